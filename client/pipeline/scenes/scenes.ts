// Reads the scenes of one screenplay version. The breakdown function writes
// and replaces them as a whole; the client never inserts or deletes scenes.
import { supabase, type BackendClient } from '../../foundation/backend';
import type { Scene } from '../records';

export const SCENE_COLUMNS =
  'id,project_id,script_id,scene_number,title,synopsis,script_text,mood,time_of_day,start_seconds,end_seconds,duration_seconds,status';

/**
 * A time column as a number: null or empty stays null, anything else is its
 * numeric value when that is finite (numeric columns may arrive as text).
 */
export function normalizeSeconds(value: unknown): number | null {
  let number: number;
  if (typeof value === 'number') number = value;
  else if (typeof value === 'string' && value.trim() !== '') number = Number(value);
  else return null;
  return Number.isFinite(number) ? number : null;
}

type SceneRow = Omit<Scene, 'start_seconds' | 'end_seconds' | 'duration_seconds'> & {
  start_seconds: unknown;
  end_seconds: unknown;
  duration_seconds: unknown;
};

/** The scenes of a screenplay version in story order, time columns normalised. */
export async function loadScenes(
  projectId: string,
  scriptId: string,
  client: BackendClient = supabase,
): Promise<Scene[]> {
  const { data, error } = await client
    .from('scenes')
    .select(SCENE_COLUMNS)
    .eq('project_id', projectId)
    .eq('script_id', scriptId)
    .order('scene_number', { ascending: true });
  if (error) throw error;
  return ((data ?? []) as unknown as SceneRow[]).map((row) => ({
    ...row,
    start_seconds: normalizeSeconds(row.start_seconds),
    end_seconds: normalizeSeconds(row.end_seconds),
    duration_seconds: normalizeSeconds(row.duration_seconds),
  }));
}
