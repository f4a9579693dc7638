// CSV files a spreadsheet opens as a table in the interface's language: a
// Russian spreadsheet splits on semicolons and reads decimal commas, an
// English one splits on commas. One line per row: a line break inside a text
// would open a new row in many tools, so it becomes a blank.
import type { LanguageCode } from '../../foundation/language';

export function csvSeparator(language: LanguageCode): ',' | ';' {
  return language === 'ru' ? ';' : ',';
}

/**
 * One CSV field on one line: quoted when it holds the separator or a quote
 * (quotes doubled). A text a spreadsheet would run as a formula gets a leading
 * apostrophe, so an exported prompt can never execute.
 */
export function csvField(value: string, separator: ',' | ';' = ','): string {
  const flat = value.replace(/\s*[\r\n]+\s*/g, ' ');
  const safe = /^[=+@\t]/.test(flat) ? `'${flat}` : flat;
  return safe.includes(separator) || safe.includes('"') ? `"${safe.replace(/"/g, '""')}"` : safe;
}

/** A number as the language writes it: "2.5" or "2,5"; empty for none. */
export function csvNumber(value: number | null, language: LanguageCode): string {
  if (value === null || !Number.isFinite(value)) return '';
  const text = String(Math.round(value * 100) / 100);
  return language === 'ru' ? text.replace('.', ',') : text;
}

/** The table as CSV: a byte-order mark (so spreadsheets read UTF-8), CRLF line ends. */
export function csvTable(rows: ReadonlyArray<readonly string[]>, language: LanguageCode): string {
  const separator = csvSeparator(language);
  const lines = rows.map((fields) => fields.map((field) => csvField(field, separator)).join(separator));
  return `\uFEFF${lines.join('\r\n')}\r\n`;
}
