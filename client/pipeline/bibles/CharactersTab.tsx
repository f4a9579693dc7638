import { extractCharacters } from '../ai';
import type { CharactersTabProps } from '../workspace/tabProps';
import { BibleTab, firstFilled, type BibleTexts } from './BibleTab';
import { saveCharacterPrompt } from './characters';

const TEXTS: BibleTexts = {
  counted: (count) => `${count} characters`,
  none: 'No characters yet',
  hint: 'Open a character only when you need the reusable prompt.',
  refresh: ['Обновить персонажей · 4 кредита', 'Refresh characters · 4 credits'],
  extract: 'Extract characters · 4 credits',
  synced: 'Characters synced.',
  numberPrefix: 'CHARACTER ',
  emptyTitle: 'No character bible',
  emptyText: 'Extract it from the current screenplay.',
};

export function CharactersTab({ expandedCharacter, ...tab }: CharactersTabProps) {
  return (
    <BibleTab
      kind="character"
      busyKey="characters"
      texts={TEXTS}
      entities={tab.characters}
      opened={expandedCharacter}
      summary={(character) => firstFilled(character.description, character.role)}
      extract={extractCharacters}
      save={saveCharacterPrompt}
      tab={tab}
    />
  );
}
