// Saving one edited scene in place, and carrying its new text into the
// current screenplay where the old text can still be found there.
import { supabase, type BackendClient } from '../../foundation/backend';
import type { Scene } from '../../pipeline/records';
import { normalizeSeconds, SCENE_COLUMNS } from '../../pipeline/scenes/scenes';
import type { Script } from '../scripts';

/**
 * The screenplay with the first occurrence of `oldText` replaced by `newText`,
 * or null when nothing is to be written: the old text is blank, unchanged or
 * no longer in the screenplay. The texts are taken as given (the caller trims).
 */
export function writeSceneBack(content: string, oldText: string, newText: string): string | null {
  if (oldText === '' || oldText === newText) return null;
  const at = content.indexOf(oldText);
  if (at < 0) return null;
  // Sliced rather than String.replace, whose replacement text reads "$&" and the like as patterns.
  return content.slice(0, at) + newText + content.slice(at + oldText.length);
}

function blankToNull(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

/**
 * Stores the edited title, synopsis and text of `scene` (marking it a draft)
 * and writes the new text into the screenplay's current version in place,
 * which then needs approving again. Gives the updated scene.
 */
export async function saveSceneEdit(
  projectId: string,
  screenplay: Pick<Script, 'id' | 'content'>,
  scene: Pick<Scene, 'id' | 'script_text'>,
  title: string,
  synopsis: string,
  sceneText: string,
  client: BackendClient = supabase,
): Promise<Scene> {
  const text = sceneText.trim();
  if (text === '') throw new Error('SCENE_TEXT_REQUIRED');

  const { data, error } = await client
    .from('scenes')
    .update({
      title: blankToNull(title),
      synopsis: blankToNull(synopsis),
      script_text: text,
      status: 'draft',
      updated_at: new Date().toISOString(),
    })
    .eq('id', scene.id)
    .eq('project_id', projectId)
    .eq('script_id', screenplay.id)
    .select(SCENE_COLUMNS)
    .single();
  if (error) throw error;
  const row = data as unknown as Scene & Record<'start_seconds' | 'end_seconds' | 'duration_seconds', unknown>;
  const updated: Scene = {
    ...row,
    start_seconds: normalizeSeconds(row.start_seconds),
    end_seconds: normalizeSeconds(row.end_seconds),
    duration_seconds: normalizeSeconds(row.duration_seconds),
  };

  const content = writeSceneBack(screenplay.content ?? '', (scene.script_text ?? '').trim(), text);
  if (content !== null) {
    const { error: scriptError } = await client
      .from('scripts')
      .update({ content, approved: false, updated_at: new Date().toISOString() })
      .eq('id', screenplay.id)
      .eq('project_id', projectId);
    if (scriptError) throw scriptError;
    const { error: projectError } = await client
      .from('projects')
      .update({ source_text: content, updated_at: new Date().toISOString() })
      .eq('id', projectId);
    if (projectError) throw projectError;
  }
  return updated;
}
