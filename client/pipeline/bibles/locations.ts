// The location bible's reads and the saving of an edited master prompt.
import { supabase, type BackendClient } from '../../foundation/backend';
import type { Location } from '../records';
import { clearStyleLine, locationMasterPrompt } from './masterPrompt';
import { loadBibleRows, updateTouchedRow } from './rows';

export const LOCATION_COLUMNS =
  'id,project_id,name,description,visual_style,architecture_or_nature,lighting,atmosphere,time_of_day,color_palette,continuity_rules,master_prompt,approved,sort_order';

export const LOCATION_PROMPT_SAVE_FAILED = 'LOCATION_PROMPT_SAVE_FAILED';

/** The project's locations in bible order, each `master_prompt` holding the display prompt. */
export async function loadLocations(projectId: string, client: BackendClient = supabase): Promise<Location[]> {
  return loadBibleRows(client, 'locations', LOCATION_COLUMNS, projectId, (row: Location, stylePrompt) => ({
    ...row,
    master_prompt: locationMasterPrompt(row, stylePrompt),
  }));
}

/** Stores an edited prompt with its style line emptied; a save that reaches no row fails. */
export async function saveLocationPrompt(
  projectId: string,
  locationId: string,
  text: string,
  client: BackendClient = supabase,
): Promise<void> {
  await updateTouchedRow(client, 'locations', projectId, locationId, clearStyleLine(text), LOCATION_PROMPT_SAVE_FAILED);
}
