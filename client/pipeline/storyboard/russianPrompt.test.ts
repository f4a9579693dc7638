import { describe, expect, it } from 'vitest';
import type { Shot } from '../records';
import { composeShotPrompt } from './composeShotPrompt';
import { composeShotPromptRu, russianPrompt } from './russianPrompt';

type RuShot = Parameters<typeof russianPrompt>[2] & Parameters<typeof composeShotPrompt>[1];

function shot(fields: Partial<Shot>): RuShot {
  return {
    start_seconds: 65,
    end_seconds: null,
    duration_seconds: 7,
    characters_visible: ['Anna', 'Boris'],
    image_prompt: 'Wide shot',
    video_prompt: 'Anna waits',
    negative_prompt: 'blurry',
    image_prompt_ru: null,
    video_prompt_ru: null,
    negative_prompt_ru: null,
    final_prompt_en: null,
    final_prompt_ru: null,
    ...fields,
  };
}

const PARTS = {
  image_prompt_ru: 'Общий план,\n  причал',
  video_prompt_ru: 'Анна ждёт',
  negative_prompt_ru: 'размытость',
};

describe('composeShotPromptRu', () => {
  it('writes the ten lines in Russian, the English style quoted as the original', () => {
    expect(composeShotPromptRu(' Noir look ', shot(PARTS)).split('\n')).toEqual([
      'Таймкод: 00:01:05 — 00:01:12',
      'Где: Общий план, причал',
      'Кто: Anna, Boris',
      'Что делают: Анна ждёт',
      'Реакция персонажа: Следуйте актёрской и эмоциональной задаче, описанной выше.',
      'Крупность плана: Используйте кадрирование, указанное в визуальной установке выше.',
      'Ракурс камеры: Используйте ракурс, указанный в визуальной установке выше.',
      'Движение камеры: Используйте движение, указанное в промпте действия выше.',
      'Стиль: «Noir look» (в оригинале на английском)',
      'Негативный промпт: размытость',
    ]);
    expect(composeShotPromptRu(null, shot(PARTS)).split('\n')[8]).toBe('Стиль: ');
  });
});

describe('russianPrompt', () => {
  const shown = (s: RuShot) => composeShotPrompt('Noir', s);
  // `current`: the stored translation was made from the prompt as it is shown now
  it.each([
    ['nothing Russian', {}, false, 'none', ''],
    ['only Russian parts', PARTS, false, 'parts', 'Где: Общий план, причал'],
    ['a translation of the prompt as shown', { ...PARTS, final_prompt_ru: 'Перевод' }, true, 'translation', 'Перевод'],
    ['an earlier translation and parts', { ...PARTS, final_prompt_ru: 'Старый' }, false, 'parts', 'Где:'],
    ['an earlier translation alone', { final_prompt_ru: 'Старый' }, false, 'earlier-translation', 'Старый'],
  ] as const)('with %s', (_name, fields, current, source, contains) => {
    const base = shot({ ...fields, final_prompt_en: 'an earlier prompt' });
    const s = current ? { ...base, final_prompt_en: shown(base) } : base;
    const got = russianPrompt(shown(s), 'Noir', s);
    expect(got.source).toBe(source);
    expect(got.text).toContain(contains);
  });
});
