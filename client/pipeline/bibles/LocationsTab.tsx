import { extractLocations } from '../ai';
import type { LocationsTabProps } from '../workspace/tabProps';
import { BibleTab, firstFilled, type BibleTexts } from './BibleTab';
import { saveLocationPrompt } from './locations';

const TEXTS: BibleTexts = {
  counted: (count) => `${count} locations`,
  none: 'No locations yet',
  hint: 'Expand only the location whose prompt you need.',
  refresh: ['Обновить локации · 3 кредита', 'Refresh locations · 3 credits'],
  extract: 'Extract locations · 3 credits',
  synced: 'Locations synced.',
  numberPrefix: 'LOCATION ',
  emptyTitle: 'No location bible',
  emptyText: 'Extract locations from the screenplay.',
};

export function LocationsTab({ expandedLocation, ...tab }: LocationsTabProps) {
  return (
    <BibleTab
      kind="location"
      busyKey="locations"
      texts={TEXTS}
      entities={tab.locations}
      opened={expandedLocation}
      summary={(location) => firstFilled(location.description, location.atmosphere)}
      extract={extractLocations}
      save={saveLocationPrompt}
      tab={tab}
    />
  );
}
