// The full generation prompt of a shot, composed on every redraw from the
// shot's parts and the approved style, so a new approval rewrites every
// prompt without an AI call.
import type { Shot } from '../records';
import { formatTimeRange } from '../workspace/format';

type PromptShot = Pick<
  Shot,
  | 'start_seconds'
  | 'end_seconds'
  | 'duration_seconds'
  | 'characters_visible'
  | 'image_prompt'
  | 'video_prompt'
  | 'negative_prompt'
>;

/** Every run of white space as one blank, trimmed; a missing value is empty. */
export function flattenPromptText(text: string | null | undefined): string {
  return typeof text === 'string' ? text.replace(/\s+/g, ' ').trim() : '';
}

export function composeShotPrompt(stylePrompt: string | null | undefined, shot: PromptShot): string {
  const characters = Array.isArray(shot.characters_visible) ? shot.characters_visible.join(', ') : '';
  return [
    `Timecode: ${formatTimeRange(shot)}`,
    `Where: ${flattenPromptText(shot.image_prompt)}`,
    `Who: ${characters}`,
    `What they are doing: ${flattenPromptText(shot.video_prompt)}`,
    'Character reaction: Follow the performance and emotional direction described above.',
    'Shot size: Use the framing specified in the visual setup above.',
    'Camera angle: Use the camera angle specified in the visual setup above.',
    'Camera movement: Use the movement specified in the action prompt above.',
    `Style: ${flattenPromptText(stylePrompt)}`,
    `Negative prompt: ${flattenPromptText(shot.negative_prompt)}`,
  ].join('\n');
}
