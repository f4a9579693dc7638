// Dates and numbers in the interface language's own format, whatever the
// locale of the web view: "Dec 17, 2026, 9:51 PM" in English,
// "17 дек. 2026 г., 21:51" in Russian. A value that is no date stays as given.
import type { LanguageCode } from './preferences';

const LOCALES: Record<LanguageCode, string> = { en: 'en-US', ru: 'ru-RU' };

const dateFormats = {
  date: { dateStyle: 'medium' },
  // For tables: digits only, "12/17/2026" or "17.12.2026".
  numeric: { year: 'numeric', month: '2-digit', day: '2-digit' },
  dateTime: { dateStyle: 'medium', timeStyle: 'short' },
} satisfies Record<string, Intl.DateTimeFormatOptions>;

export type DateFormat = keyof typeof dateFormats;

/**
 * A date (an ISO text, a time in milliseconds or a Date) as the interface
 * shows it; "—" for none, the text itself when it is no date. `timeZone` is
 * for tests; the interface uses the system's own.
 */
export function formatDate(
  language: LanguageCode,
  value: string | number | Date | null | undefined,
  format: DateFormat = 'date',
  timeZone?: string,
): string {
  if (value === null || value === undefined || value === '') return '—';
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return String(value);
  return new Intl.DateTimeFormat(LOCALES[language], { ...dateFormats[format], timeZone }).format(date);
}

/** A number with the language's digit grouping and decimal sign. */
export function formatNumber(language: LanguageCode, value: number): string {
  return new Intl.NumberFormat(LOCALES[language]).format(value);
}
