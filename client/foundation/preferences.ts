// The user's three preferences in local storage. Each is read once, when its
// context is created; anything but an exact known value reads as the default:
// for the languages the system's own, so a first run speaks it everywhere.

export type LanguageCode = 'en' | 'ru';
export type Theme = 'dark' | 'light';

export const UI_LANGUAGE_KEY = 'quillary-ui-language';
export const PROJECT_LANGUAGE_KEY = 'quillary-project-language';
export const THEME_KEY = 'quillary-theme';

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    // Storage can be unavailable (disabled, sandboxed); the defaults apply.
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The choice still applies for this document; it just is not remembered.
  }
}

/** The system's language as the web view reports it: Russian for a Russian locale, else English. */
export function systemLanguage(
  languages: readonly string[] | undefined = globalThis.navigator?.languages,
): LanguageCode {
  const first = (languages?.[0] ?? globalThis.navigator?.language ?? '').toLowerCase();
  return first === 'ru' || first.startsWith('ru-') ? 'ru' : 'en';
}

export function parseLanguage(value: string | null, fallback: LanguageCode = systemLanguage()): LanguageCode {
  return value === 'en' || value === 'ru' ? value : fallback;
}

export function parseTheme(value: string | null): Theme {
  return value === 'light' ? 'light' : 'dark';
}

export function readLanguage(key: typeof UI_LANGUAGE_KEY | typeof PROJECT_LANGUAGE_KEY): LanguageCode {
  return parseLanguage(readStored(key));
}

export function readTheme(): Theme {
  return parseTheme(readStored(THEME_KEY));
}
