import type { StoryboardTabProps } from '../workspace/tabProps';

// Placeholder until this tab lands.
export function StoryboardTab(_props: StoryboardTabProps) {
  return null;
}
