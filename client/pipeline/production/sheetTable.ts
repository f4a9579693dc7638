// The breakdown of every scene as one table: a row per scene with its place,
// light and length, and a column per category listing its elements.
import type { LanguageCode } from '../../foundation/language';
import { csvTable } from '../export/csv';
import { inLanguage } from '../export/document';
import type { Scene } from '../records';
import {
  CATEGORIES,
  CATEGORY_LABELS,
  elementsByCategory,
  pagesLabel,
  type BreakdownElement,
  type BreakdownSheet,
} from './sheets';

export function breakdownTable(
  scenes: readonly Scene[],
  sheets: readonly BreakdownSheet[],
  elements: readonly BreakdownElement[],
  language: LanguageCode,
): Array<Array<string | number>> {
  const say = (english: string) => inLanguage(language, english);
  const bySceneId = new Map(sheets.map((sheet) => [sheet.scene_id, sheet]));
  const header = ['Scene', 'INT/EXT', 'Day/Night', 'Location', 'Pages', 'Eighths']
    .concat(CATEGORIES.map((c) => CATEGORY_LABELS[c]))
    .map(say);
  const rows = scenes.flatMap((scene) => {
    const sheet = bySceneId.get(scene.id);
    if (!sheet) return [];
    const grouped = elementsByCategory(elements, scene.id);
    return [
      [
        scene.scene_number,
        sheet.int_ext ? say(sheet.int_ext) : '',
        sheet.day_night ? say(sheet.day_night) : '',
        sheet.location ?? '',
        pagesLabel(sheet.eighths),
        sheet.eighths,
        ...CATEGORIES.map((c) => grouped[c].map((e) => e.name).join(', ')),
      ],
    ];
  });
  return [header, ...rows];
}

export function breakdownCsv(table: ReadonlyArray<ReadonlyArray<string | number>>, language: LanguageCode): string {
  return csvTable(
    table.map((row) => row.map(String)),
    language,
  );
}
