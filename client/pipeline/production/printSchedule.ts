// The shooting schedule as a printable stripboard (strips in their colours,
// a line at the end of each day) with the cast's day-out-of-days, and as CSV.
import type { LanguageCode } from '../../foundation/language';
import { csvTable } from '../export/csv';
import { escapeHtml, inLanguage } from '../export/document';
import { stripColour } from './printSheet';
import { dayOutOfDays, type ShootingDay } from './schedule';
import { pagesLabel } from './sheets';

const STYLE = `
body { margin: 0; padding: 12mm; color: #111; background: #fff; font: 11px/1.35 -apple-system, "Segoe UI", Roboto, Arial, sans-serif; }
h1 { font-size: 17px; margin: 0 0 10px; }
h2 { font-size: 13px; margin: 18px 0 6px; }
table { width: 100%; border-collapse: collapse; }
td, th { border: 1px solid #444; padding: 3px 6px; text-align: left; vertical-align: top; }
tr.strip td { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
tr.day td { background: #111; color: #fff; font-weight: 600; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
tr { break-inside: avoid; }
.dood td, .dood th { text-align: center; }
.dood th:first-child { text-align: left; }
@page { size: A4 landscape; margin: 0; }
`;

function say(language: LanguageCode, english: string): string {
  return escapeHtml(inLanguage(language, english));
}

export function scheduleHtml(title: string, days: readonly ShootingDay[], language: LanguageCode): string {
  const head = ['Scene', 'INT/EXT', 'Location', 'Day/Night', 'Cast', 'Pages']
    .map((label) => `<th>${say(language, label)}</th>`)
    .join('');
  const rows = days
    .map(
      (day) =>
        day.strips
          .map(
            (strip) =>
              `<tr class="strip" style="background:${stripColour(strip.sheet.int_ext, strip.sheet.day_night)}">` +
              `<td>${strip.scene.scene_number}</td><td>${strip.sheet.int_ext ? say(language, strip.sheet.int_ext) : ''}</td>` +
              `<td translate="no">${escapeHtml(strip.sheet.location ?? strip.scene.title ?? '')}</td>` +
              `<td>${strip.sheet.day_night ? say(language, strip.sheet.day_night) : ''}</td>` +
              `<td translate="no">${escapeHtml(strip.cast.join(', '))}</td><td>${pagesLabel(strip.sheet.eighths)}</td></tr>`,
          )
          .join('') +
        `<tr class="day"><td colspan="6">${say(language, 'End of day')} ${day.number} · ${pagesLabel(day.eighths)}</td></tr>`,
    )
    .join('');
  const dood = dayOutOfDays(days);
  const doodTable =
    `<table class="dood"><thead><tr><th>${say(language, 'Cast')}</th>` +
    days.map((day) => `<th>${day.number}</th>`).join('') +
    `<th>${say(language, 'Work')}</th><th>${say(language, 'Hold')}</th></tr></thead><tbody>` +
    dood
      .map(
        (row) =>
          `<tr><th translate="no">${escapeHtml(row.name)}</th>${row.marks.map((mark) => `<td>${mark}</td>`).join('')}` +
          `<td>${row.work}</td><td>${row.hold}</td></tr>`,
      )
      .join('') +
    `</tbody></table>`;
  return (
    `<!doctype html>\n<html lang="${language}"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
    `<style>${STYLE}</style></head><body><h1>${escapeHtml(title)} — ${say(language, 'Shooting schedule')}</h1>` +
    `<table><thead><tr>${head}</tr></thead><tbody>${rows}</tbody></table>` +
    `<h2>${say(language, 'Day out of days')}</h2>${doodTable}</body></html>\n`
  );
}

/** A row per strip with its shooting day. */
export function scheduleTable(days: readonly ShootingDay[], language: LanguageCode): Array<Array<string | number>> {
  const header = ['Shooting day', 'Scene', 'INT/EXT', 'Day/Night', 'Location', 'Pages', 'Eighths', 'Cast'].map(
    (label) => inLanguage(language, label),
  );
  const rows = days.flatMap((day) =>
    day.strips.map((strip) => [
      day.number,
      strip.scene.scene_number,
      strip.sheet.int_ext ? inLanguage(language, strip.sheet.int_ext) : '',
      strip.sheet.day_night ? inLanguage(language, strip.sheet.day_night) : '',
      strip.sheet.location ?? '',
      pagesLabel(strip.sheet.eighths),
      strip.sheet.eighths,
      strip.cast.join(', '),
    ]),
  );
  return [header, ...rows];
}

/** The cast's day-out-of-days: a row per person, a column per shooting day. */
export function dayOutOfDaysTable(days: readonly ShootingDay[], language: LanguageCode): Array<Array<string | number>> {
  const header = [inLanguage(language, 'Cast'), ...days.map((day) => day.number), inLanguage(language, 'Work')];
  return [
    [...header, inLanguage(language, 'Hold')],
    ...dayOutOfDays(days).map((row) => [row.name, ...row.marks, row.work, row.hold]),
  ];
}

export function scheduleCsv(days: readonly ShootingDay[], language: LanguageCode): string {
  return csvTable(
    scheduleTable(days, language).map((row) => row.map(String)),
    language,
  );
}
