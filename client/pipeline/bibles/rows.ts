// Row helpers the two bibles share.
import type { BackendClient } from '../../foundation/backend';
import { loadApprovedStylePrompt } from '../style/styles';

/**
 * A bible's rows of a project in bible order (sort order, then name), each
 * made into what the tab shows with the approved style's prompt.
 */
export async function loadBibleRows<Row, Shown>(
  client: BackendClient,
  table: 'characters' | 'locations',
  columns: string,
  projectId: string,
  show: (row: Row, stylePrompt: string) => Shown,
): Promise<Shown[]> {
  const [rows, stylePrompt] = await Promise.all([
    client
      .from(table)
      .select(columns)
      .eq('project_id', projectId)
      .order('sort_order', { ascending: true })
      .order('name', { ascending: true })
      .then(({ data, error }) => {
        if (error) throw error;
        return (data ?? []) as unknown as Row[];
      }),
    loadApprovedStylePrompt(projectId, client),
  ]);
  return rows.map((row) => show(row, stylePrompt));
}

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
  let touched: boolean;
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
