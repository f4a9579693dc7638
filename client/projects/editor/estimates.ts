// Credit estimates shown before an editor save. They mirror the server's
// prices: a scene breakdown and the shots of one scene cost 3 each, the
// prompts of one shot 5. Shots and prompts are only counted where they exist,
// because the editor regenerates only what was there before.
import type { Scene, Shot } from '../../pipeline/records';

export const SCENE_BREAKDOWN_COST = 3;
export const SCENE_SHOTS_COST = 3;
export const SHOT_PROMPT_COST = 5;

type PromptFields = Pick<
  Shot,
  'image_prompt' | 'video_prompt' | 'negative_prompt' | 'final_prompt_en' | 'final_prompt_ru'
>;

const PROMPT_FIELDS = [
  'image_prompt',
  'video_prompt',
  'negative_prompt',
  'final_prompt_en',
  'final_prompt_ru',
] as const;

/** True when any prompt part or either full prompt of the shot holds text. */
export function shotHasPrompt(shot: PromptFields): boolean {
  return PROMPT_FIELDS.some((field) => {
    const value = shot[field];
    return typeof value === 'string' && value.trim() !== '';
  });
}

export function shotsOfScene<T extends Pick<Shot, 'scene_id'>>(sceneId: string, shots: readonly T[]): T[] {
  return shots.filter((shot) => shot.scene_id === sceneId);
}

/** What regenerating one scene's existing storyboard costs: 0 without shots. */
export function sceneEstimate(sceneShots: readonly PromptFields[]): number {
  if (sceneShots.length === 0) return 0;
  const prompts = sceneShots.some(shotHasPrompt) ? SHOT_PROMPT_COST * sceneShots.length : 0;
  return SCENE_SHOTS_COST + prompts;
}

/** A new breakdown plus the rebuild of every scene that has shots now. */
export function screenplayEstimate(
  scenes: readonly Pick<Scene, 'id'>[],
  shots: readonly (PromptFields & Pick<Shot, 'scene_id'>)[],
): number {
  return scenes.reduce((sum, scene) => sum + sceneEstimate(shotsOfScene(scene.id, shots)), SCENE_BREAKDOWN_COST);
}
