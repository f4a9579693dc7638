// The character bible's reads and the saving of an edited master prompt.
import { supabase, type BackendClient } from '../../foundation/backend';
import type { Character } from '../records';
import { characterMasterPrompt, clearStyleLine } from './masterPrompt';
import { asObject, loadBibleRows, updateTouchedRow } from './rows';

export const CHARACTER_COLUMNS =
  'id,project_id,name,role,description,appearance,personality,wardrobe,master_prompt,approved,sort_order';

export const CHARACTER_PROMPT_SAVE_FAILED = 'CHARACTER_PROMPT_SAVE_FAILED';

/** The project's characters in bible order, each `master_prompt` holding the display prompt. */
export async function loadCharacters(projectId: string, client: BackendClient = supabase): Promise<Character[]> {
  return loadBibleRows(client, 'characters', CHARACTER_COLUMNS, projectId, (row: Character, stylePrompt) => {
    const character: Character = {
      ...row,
      appearance: asObject(row.appearance),
      personality: asObject(row.personality),
      wardrobe: asObject(row.wardrobe),
    };
    return { ...character, master_prompt: characterMasterPrompt(character, stylePrompt) };
  });
}

/**
 * Stores an edited prompt with its style line emptied. A save that reaches no
 * row (the character was deleted meanwhile) fails like any other.
 */
export async function saveCharacterPrompt(
  projectId: string,
  characterId: string,
  text: string,
  client: BackendClient = supabase,
): Promise<void> {
  await updateTouchedRow(
    client,
    'characters',
    projectId,
    characterId,
    clearStyleLine(text),
    CHARACTER_PROMPT_SAVE_FAILED,
  );
}
