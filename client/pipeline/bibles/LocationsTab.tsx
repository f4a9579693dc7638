import type { LocationsTabProps } from '../workspace/tabProps';

// Placeholder until this tab lands.
export function LocationsTab(_props: LocationsTabProps) {
  return null;
}
