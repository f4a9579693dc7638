// The Russian full prompt of a shot: the paid translation of the prompt as it is
// now shown, else one composed from the shot's Russian parts, else an earlier
// translation. Never a mix: the English style is quoted and marked as the original.
import type { Shot } from '../records';
import { formatTimeRange } from '../workspace/format';
import { flattenPromptText } from './composeShotPrompt';

type RussianShot = Pick<
  Shot,
  | 'start_seconds'
  | 'end_seconds'
  | 'duration_seconds'
  | 'characters_visible'
  | 'image_prompt_ru'
  | 'video_prompt_ru'
  | 'negative_prompt_ru'
  | 'final_prompt_en'
  | 'final_prompt_ru'
>;

export type RussianSource = 'translation' | 'parts' | 'earlier-translation' | 'none';

/** The same ten lines as the English prompt, in Russian. */
export function composeShotPromptRu(stylePrompt: string | null | undefined, shot: RussianShot): string {
  const characters = Array.isArray(shot.characters_visible) ? shot.characters_visible.join(', ') : '';
  const style = flattenPromptText(stylePrompt);
  return [
    `Таймкод: ${formatTimeRange(shot)}`,
    `Где: ${flattenPromptText(shot.image_prompt_ru)}`,
    `Кто: ${characters}`,
    `Что делают: ${flattenPromptText(shot.video_prompt_ru)}`,
    'Реакция персонажа: Следуйте актёрской и эмоциональной задаче, описанной выше.',
    'Крупность плана: Используйте кадрирование, указанное в визуальной установке выше.',
    'Ракурс камеры: Используйте ракурс, указанный в визуальной установке выше.',
    'Движение камеры: Используйте движение, указанное в промпте действия выше.',
    `Стиль: ${style && `«${style}» (в оригинале на английском)`}`,
    `Негативный промпт: ${flattenPromptText(shot.negative_prompt_ru)}`,
  ].join('\n');
}

export function hasRussianParts(shot: RussianShot): boolean {
  return [shot.image_prompt_ru, shot.video_prompt_ru, shot.negative_prompt_ru].some(
    (part) => flattenPromptText(part) !== '',
  );
}

/** The Russian prompt to show beside `fullPrompt` (the English prompt as shown), and where it comes from. */
export function russianPrompt(
  fullPrompt: string,
  stylePrompt: string | null | undefined,
  shot: RussianShot,
): { text: string; source: RussianSource } {
  const translation = (shot.final_prompt_ru ?? '').trim();
  if (translation !== '' && (shot.final_prompt_en ?? '') === fullPrompt) {
    return { text: translation, source: 'translation' };
  }
  if (hasRussianParts(shot)) return { text: composeShotPromptRu(stylePrompt, shot), source: 'parts' };
  if (translation !== '') return { text: translation, source: 'earlier-translation' };
  return { text: '', source: 'none' };
}
