import type { CharactersTabProps } from '../workspace/tabProps';

// Placeholder until this tab lands.
export function CharactersTab(_props: CharactersTabProps) {
  return null;
}
