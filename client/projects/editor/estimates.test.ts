import { describe, expect, it } from 'vitest';
import { sceneEstimate, screenplayEstimate, shotHasPrompt } from './estimates';

type Prompts = Record<
  'image_prompt' | 'video_prompt' | 'negative_prompt' | 'final_prompt_en' | 'final_prompt_ru',
  string | null
>;
const none: Prompts = {
  image_prompt: null,
  video_prompt: null,
  negative_prompt: null,
  final_prompt_en: null,
  final_prompt_ru: null,
};
const shot = (scene_id: string, prompt: Partial<Prompts> = {}) => ({ scene_id, ...none, ...prompt });
const scenes = (...ids: string[]) => ids.map((id) => ({ id }));

describe('credit estimates', () => {
  it.each([
    ['no shots anywhere', scenes('a', 'b'), [], 3],
    ['no scenes at all', [], [], 3],
    [
      'shots with and without prompts and a scene without shots',
      scenes('a', 'b', 'c'),
      [shot('a', { image_prompt: 'hall' }), shot('a'), shot('b'), shot('b'), shot('b')],
      3 + (3 + 10) + 3 + 0,
    ],
    ['shots of a scene that is not in the list', scenes('a'), [shot('gone', { video_prompt: 'x' })], 3],
  ])('screenplay: %s', (_, sceneList, shots, expected) => {
    expect(screenplayEstimate(sceneList, shots)).toBe(expected);
  });

  it.each([
    [
      '4 shots, one with only a negative prompt',
      [shot('a', { negative_prompt: 'no blur' }), shot('a'), shot('a'), shot('a')],
      23,
    ],
    ['4 shots without any prompt', [shot('a'), shot('a'), shot('a'), shot('a')], 3],
    ['a prompt that is only blanks', [shot('a', { video_prompt: '  \n' })], 3],
    ['no shots', [], 0],
  ])('scene: %s', (_, shots, expected) => {
    expect(sceneEstimate(shots)).toBe(expected);
  });

  it.each(['image_prompt', 'video_prompt', 'negative_prompt', 'final_prompt_en', 'final_prompt_ru'] as const)(
    'a shot with only %s counts as prompted',
    (field) => {
      expect(shotHasPrompt({ ...none, [field]: 'text' })).toBe(true);
      expect(shotHasPrompt({ ...none, [field]: '' })).toBe(false);
    },
  );
});
