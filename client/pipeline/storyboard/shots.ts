// Storyboard shots: the one read that fills the workspace's shot list.
import { supabase, type BackendClient } from '../../foundation/backend';
import type { Shot } from '../records';

export const SHOT_COLUMNS =
  'id,scene_id,shot_number,start_seconds,end_seconds,duration_seconds,shot_size,camera_angle,camera_movement,' +
  'composition,characters_visible,action,location,lighting,emotion,dialogue,audio_notes,continuity_notes,' +
  'storyboard_text,image_prompt,video_prompt,negative_prompt,image_prompt_ru,video_prompt_ru,negative_prompt_ru,' +
  'final_prompt_en,final_prompt_ru,final_prompt_style_id,status';

/** A stored time as a number of seconds, or null when it is absent or not a finite number. */
export function normalizeSeconds(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  // Numeric columns may come back as text; a blank text is no value, not zero.
  if (typeof value === 'string') {
    if (value.trim() === '') return null;
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

/** One row of `shots` in the client's shape. */
export function normalizeShot(row: Record<string, unknown>): Shot {
  return {
    ...(row as unknown as Shot),
    start_seconds: normalizeSeconds(row.start_seconds),
    end_seconds: normalizeSeconds(row.end_seconds),
    duration_seconds: normalizeSeconds(row.duration_seconds),
    characters_visible: Array.isArray(row.characters_visible) ? (row.characters_visible as string[]) : [],
  };
}

// Scene ids per request: each is 36 characters of the address, and the server
// refuses addresses over 8 KB, which a feature of ~190 scenes would pass.
const SCENES_PER_REQUEST = 100;

/** All shots of the given scenes, by scene id then shot number. */
export async function loadShots(sceneIds: readonly string[], client: BackendClient = supabase): Promise<Shot[]> {
  if (sceneIds.length === 0) return [];
  const chunks: string[][] = [];
  for (let at = 0; at < sceneIds.length; at += SCENES_PER_REQUEST)
    chunks.push(sceneIds.slice(at, at + SCENES_PER_REQUEST));
  const answers = await Promise.all(
    chunks.map((ids) =>
      client
        .from('shots')
        .select(SHOT_COLUMNS)
        .in('scene_id', ids)
        .order('scene_id', { ascending: true })
        .order('shot_number', { ascending: true }),
    ),
  );
  const rows: Record<string, unknown>[] = [];
  for (const { data, error } of answers) {
    if (error) throw error;
    rows.push(...((data ?? []) as unknown as Record<string, unknown>[]));
  }
  const shots = rows.map(normalizeShot);
  if (chunks.length > 1)
    shots.sort((a, b) =>
      a.scene_id === b.scene_id ? a.shot_number - b.shot_number : a.scene_id < b.scene_id ? -1 : 1,
    );
  return shots;
}

/** True when the shot has at least one English prompt part, so a full prompt can be composed. */
export function hasPromptParts(shot: Pick<Shot, 'image_prompt' | 'video_prompt' | 'negative_prompt'>): boolean {
  return [shot.image_prompt, shot.video_prompt, shot.negative_prompt].some(
    (part) => typeof part === 'string' && part.trim() !== '',
  );
}
