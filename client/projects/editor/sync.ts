// The save sequences of the editor. Each step waits for
// the one before; a failure stops the sequence where it is and leaves what was
// already done in place (a saved version stays current, spent credits stay
// spent), so the caller only reports it and reads the records again.
import { supabase, type BackendClient } from '../../foundation/backend';
import { generateScenes, generateShotPrompts, generateShots } from '../../pipeline/ai';
import type { Scene, Shot } from '../../pipeline/records';
import { loadScenes } from '../../pipeline/scenes/scenes';
import { loadShots } from '../../pipeline/storyboard/shots';
import { saveScriptVersion, type Script } from '../scripts';
import { shotHasPrompt, shotsOfScene } from './estimates';
import { saveSceneEdit } from './saveSceneEdit';
import { progressText } from './texts';

/** A draft that differs from the stored text only by surrounding blanks is no change. */
export function draftUnchanged(draft: string, content: string | null | undefined): boolean {
  const text = draft.trim();
  return text === '' || text === (content ?? '').trim();
}

export interface SceneForm {
  title: string;
  synopsis: string;
  sceneText: string;
}

export function sceneFormOf(scene: Pick<Scene, 'title' | 'synopsis' | 'script_text'> | null): SceneForm {
  return { title: scene?.title ?? '', synopsis: scene?.synopsis ?? '', sceneText: scene?.script_text ?? '' };
}

export function sceneFormUnchanged(form: SceneForm, scene: Pick<Scene, 'title' | 'synopsis' | 'script_text'>): boolean {
  const stored = sceneFormOf(scene);
  return (
    form.title.trim() === stored.title.trim() &&
    form.synopsis.trim() === stored.synopsis.trim() &&
    form.sceneText.trim() === stored.sceneText.trim()
  );
}

interface Progress {
  progress: (text: string) => void;
}

/** New prompts for every shot the scene has now, read afresh, one after another. */
export async function regenerateScenePrompts(
  projectId: string,
  screenplay: Script,
  scene: Scene,
  { progress }: Progress,
  client: BackendClient = supabase,
): Promise<void> {
  const shots = await loadShots([scene.id], client);
  for (const [index, shot] of shots.entries()) {
    progress(progressText.updatingPrompt(scene.scene_number, index + 1, shots.length));
    await generateShotPrompts(projectId, screenplay, scene, shot, client);
  }
}

/**
 * Saves `draft` as a new screenplay version, breaks it down into scenes again
 * and rebuilds shots (and prompts) of each new scene whose number had shots
 * (and prompts) in the old breakdown. Matching is by scene number; a scene the
 * breakdown kept as it was keeps its shots and costs nothing more.
 */
export async function syncScreenplay(
  args: Progress & {
    projectId: string;
    screenplay: Script;
    draft: string;
    oldScenes: readonly Scene[];
    oldShots: readonly Shot[];
  },
  client: BackendClient = supabase,
): Promise<void> {
  const { projectId, screenplay, draft, oldScenes, oldShots, progress } = args;
  const draftText = draft.trim();

  progress(progressText.savingVersion);
  const saved = await saveScriptVersion(projectId, screenplay, draftText, client);
  // The answer row carries the new version; anything it leaves out is the old version's.
  const version: Script = { ...screenplay, ...saved, content: saved.content ?? draftText };

  progress(progressText.updatingScenes);
  await generateScenes(projectId, version, client);
  const scenes = await loadScenes(projectId, version.id, client);

  for (const [index, scene] of scenes.entries()) {
    // A scene the breakdown kept (same heading and text) still has its shots and prompts.
    if (oldScenes.some((candidate) => candidate.id === scene.id)) continue;
    const old = oldScenes.find((candidate) => candidate.scene_number === scene.scene_number);
    const shotsBefore = old ? shotsOfScene(old.id, oldShots) : [];
    if (shotsBefore.length === 0) continue;
    progress(progressText.rebuildingShots(scene.scene_number, index + 1, scenes.length));
    await generateShots(projectId, version, scene, client);
    if (shotsBefore.some(shotHasPrompt)) await regenerateScenePrompts(projectId, version, scene, { progress }, client);
  }
}

/**
 * Saves the scene form (writing the new text into the screenplay) and, when
 * the scene had shots, directs them again, and their prompts when it had some.
 */
export async function syncScene(
  args: Progress & {
    projectId: string;
    screenplay: Script;
    scene: Scene;
    sceneShots: readonly Shot[];
    form: SceneForm;
  },
  client: BackendClient = supabase,
): Promise<void> {
  const { projectId, screenplay, scene, sceneShots, form, progress } = args;
  const hadShots = sceneShots.length > 0;
  const hadPrompt = sceneShots.some(shotHasPrompt);

  progress(progressText.savingScene);
  const updated = await saveSceneEdit(projectId, screenplay, scene, form.title, form.synopsis, form.sceneText, client);
  if (!hadShots) return;

  progress(progressText.rebuildingSceneShots);
  await generateShots(projectId, screenplay, updated, client);
  if (hadPrompt) await regenerateScenePrompts(projectId, screenplay, updated, { progress }, client);
}
