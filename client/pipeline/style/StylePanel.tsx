import type { StylePanelProps } from '../workspace/tabProps';

// Placeholder until this tab lands.
export function StylePanel(_props: StylePanelProps) {
  return null;
}
