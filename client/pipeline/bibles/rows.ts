// Row helpers the two bibles share.
import type { BackendClient } from '../../foundation/backend';

/** A JSON object as read, or the empty object for anything else (null, text, list). */
export function asObject(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/**
 * Writes one bible row's master prompt and asks for the touched row back: an
 * update that matches no row (deleted meanwhile, or not the user's) succeeds
 * at the service, so the empty answer is what tells the save failed.
 */
export async function updateTouchedRow(
  client: BackendClient,
  table: 'characters' | 'locations',
  projectId: string,
  id: string,
  masterPrompt: string,
  failureCode: string,
): Promise<void> {
  let touched = false;
  try {
    const { data, error } = await client
      .from(table)
      .update({ master_prompt: masterPrompt, updated_at: new Date().toISOString() })
      .eq('id', id)
      .eq('project_id', projectId)
      .select('id');
    touched = !error && Array.isArray(data) && data.length > 0;
  } catch {
    touched = false;
  }
  if (!touched) throw new Error(failureCode);
}
