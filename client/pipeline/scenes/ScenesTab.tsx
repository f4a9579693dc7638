import type { ScenesTabProps } from '../workspace/tabProps';

// Placeholder until this tab lands.
export function ScenesTab(_props: ScenesTabProps) {
  return null;
}
