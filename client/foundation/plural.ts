// Counts in words, by the language's own plural rules: English has one and
// other ("1 scene", "2 scenes"); Russian one, few and many ("1 сцена",
// "2 сцены", "5 сцен", "21 сцена"). The rules come from Intl.PluralRules.
import type { LanguageCode } from './preferences';

/** The forms of one counted phrase; `{n}` stands for the number. */
export interface CountForms {
  en: { one: string; other: string };
  ru: { one: string; few: string; many: string };
}

const rules: Record<LanguageCode, Intl.PluralRules> = {
  en: new Intl.PluralRules('en'),
  ru: new Intl.PluralRules('ru'),
};

/** The form of `forms` that goes with `count` in `language`, with the number put in. */
export function plural(language: LanguageCode, count: number, forms: CountForms): string {
  const category = rules[language].select(count);
  let form: string;
  if (language === 'en') form = category === 'one' ? forms.en.one : forms.en.other;
  // Fractions read "other" in Russian and take the genitive singular, as "few" does.
  else form = category === 'one' ? forms.ru.one : category === 'many' ? forms.ru.many : forms.ru.few;
  return form.replaceAll('{n}', String(count));
}

/** The counted phrases the interface shows, in both languages. */
export const COUNTS = {
  scenes: {
    en: { one: '{n} scene', other: '{n} scenes' },
    ru: { one: '{n} сцена', few: '{n} сцены', many: '{n} сцен' },
  },
  scenesSaved: {
    en: { one: '{n} scene saved', other: '{n} scenes saved' },
    ru: { one: '{n} сцена сохранена', few: '{n} сцены сохранены', many: '{n} сцен сохранено' },
  },
  shots: { en: { one: '{n} shot', other: '{n} shots' }, ru: { one: '{n} кадр', few: '{n} кадра', many: '{n} кадров' } },
  prompts: {
    en: { one: '{n} prompt', other: '{n} prompts' },
    ru: { one: '{n} промпт', few: '{n} промпта', many: '{n} промптов' },
  },
  characters: {
    en: { one: '{n} character', other: '{n} characters' },
    ru: { one: '{n} персонаж', few: '{n} персонажа', many: '{n} персонажей' },
  },
  locations: {
    en: { one: '{n} location', other: '{n} locations' },
    ru: { one: '{n} локация', few: '{n} локации', many: '{n} локаций' },
  },
  styles: {
    en: { one: '{n} style', other: '{n} styles' },
    ru: { one: '{n} стиль', few: '{n} стиля', many: '{n} стилей' },
  },
  lines: {
    en: { one: '{n} line', other: '{n} lines' },
    ru: { one: '{n} строка', few: '{n} строки', many: '{n} строк' },
  },
  credits: {
    en: { one: '{n} credit', other: '{n} credits' },
    ru: { one: '{n} кредит', few: '{n} кредита', many: '{n} кредитов' },
  },
  aiCredits: {
    en: { one: '{n} AI credit', other: '{n} AI credits' },
    ru: { one: '{n} AI-кредит', few: '{n} AI-кредита', many: '{n} AI-кредитов' },
  },
  projects: {
    en: { one: '{n} project', other: '{n} projects' },
    ru: { one: '{n} проект', few: '{n} проекта', many: '{n} проектов' },
  },
  users: {
    en: { one: '{n} user', other: '{n} users' },
    ru: { one: '{n} пользователь', few: '{n} пользователя', many: '{n} пользователей' },
  },
  movements: {
    en: { one: 'Last {n} movement', other: 'Last {n} movements' },
    ru: { one: 'Последние операции: {n}', few: 'Последние операции: {n}', many: 'Последние операции: {n}' },
  },
  aiCreditsRemaining: {
    en: { one: 'of {n} AI credit remaining', other: 'of {n} AI credits remaining' },
    ru: { one: 'из {n} AI-кредита осталось', few: 'из {n} AI-кредитов осталось', many: 'из {n} AI-кредитов осталось' },
  },
} satisfies Record<string, CountForms>;

export type CountKey = keyof typeof COUNTS;

/** A counted phrase of the interface, as "3 scenes" or "3 сцены". */
export function counted(language: LanguageCode, count: number, key: CountKey): string {
  return plural(language, count, COUNTS[key]);
}
