// The printable breakdown sheets: one page per scene, laid out as crews
// expect them. The header band is coloured like the scene's strip on a
// stripboard, each category box like the marks of a breakdown.
import type { LanguageCode } from '../../foundation/language';
import { translateText } from '../../foundation/translate';
import { escapeHtml } from '../export/document';
import type { Scene } from '../records';
import {
  CATEGORIES,
  CATEGORY_COLOURS,
  CATEGORY_LABELS,
  elementsByCategory,
  pagesLabel,
  type BreakdownElement,
  type BreakdownSheet,
} from './sheets';

/** The strip colour of a scene: white interior day, yellow exterior day, blue interior night, green exterior night. */
export function stripColour(intExt: string | null, dayNight: string | null): string {
  const exterior = intExt === 'EXT';
  if (dayNight === 'NIGHT') return exterior ? '#bfe3b4' : '#b9d3f2';
  if (dayNight === 'DAWN' || dayNight === 'DUSK') return exterior ? '#f8c9a0' : '#f6d2e0';
  return exterior ? '#fbf0a0' : '#ffffff';
}

const STYLE = `
* { box-sizing: border-box; }
body { margin: 0; color: #111; background: #fff; font: 12px/1.4 -apple-system, "Segoe UI", Roboto, Arial, sans-serif; }
.sheet { padding: 14mm 12mm; break-after: page; }
.sheet:last-child { break-after: auto; }
.band { border: 2px solid #111; padding: 8px 10px; display: grid; grid-template-columns: repeat(6, auto); gap: 4px 16px; align-items: end; }
.band h1 { grid-column: 1 / -1; margin: 0 0 4px; font-size: 15px; letter-spacing: .12em; text-transform: uppercase; }
.band .field span { display: block; font-size: 9px; text-transform: uppercase; letter-spacing: .06em; color: #444; }
.band .field strong { font-size: 13px; }
.band .wide { grid-column: 1 / -1; }
.boxes { margin-top: 10px; display: grid; grid-template-columns: repeat(3, 1fr); gap: 8px; }
.box { border: 1.5px solid #111; min-height: 90px; break-inside: avoid; }
.box h2 { margin: 0; padding: 3px 6px; font-size: 10px; text-transform: uppercase; letter-spacing: .06em; color: #fff;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.box ul { margin: 0; padding: 5px 6px 6px 20px; }
.band { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
@page { size: A4; margin: 0; }
`;

export interface SheetDocumentInput {
  title: string;
  language: LanguageCode;
  scenes: readonly Scene[];
  sheets: readonly BreakdownSheet[];
  elements: readonly BreakdownElement[];
}

/** A whole document of sheets, one page per scene that has a sheet. */
export function breakdownSheetsHtml({ title, language, scenes, sheets, elements }: SheetDocumentInput): string {
  const say = (english: string) => escapeHtml(language === 'ru' ? translateText(english) : english);
  const bySceneId = new Map(sheets.map((sheet) => [sheet.scene_id, sheet]));
  const pages = scenes
    .filter((scene) => bySceneId.has(scene.id))
    .map((scene) => {
      const sheet = bySceneId.get(scene.id) as BreakdownSheet;
      const grouped = elementsByCategory(elements, scene.id);
      const field = (label: string, value: string, wide = false) =>
        `<div class="field${wide ? ' wide' : ''}"><span>${say(label)}</span><strong translate="no">${escapeHtml(value)}</strong></div>`;
      const boxes = CATEGORIES.map((category) => {
        const items = grouped[category]
          .map((element) => `<li translate="no">${escapeHtml(element.name)}</li>`)
          .join('');
        return (
          `<section class="box"><h2 style="background:${CATEGORY_COLOURS[category]}">${say(CATEGORY_LABELS[category])}</h2>` +
          `<ul>${items}</ul></section>`
        );
      }).join('');
      return (
        `<article class="sheet"><header class="band" style="background:${stripColour(sheet.int_ext, sheet.day_night)}">` +
        `<h1>${say('Breakdown sheet')}</h1>` +
        field('Scene', String(scene.scene_number)) +
        field('INT/EXT', sheet.int_ext ? say(sheet.int_ext) : '—') +
        field('Day/Night', sheet.day_night ? say(sheet.day_night) : '—') +
        field('Pages', pagesLabel(sheet.eighths)) +
        field('Location', sheet.location ?? '—', true) +
        field('Description', (scene.synopsis ?? scene.title ?? '').trim() || '—', true) +
        `</header><div class="boxes">${boxes}</div></article>`
      );
    })
    .join('');
  return (
    `<!doctype html>\n<html lang="${language}"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
    `<style>${STYLE}</style></head><body>${pages}</body></html>\n`
  );
}

/** Prints a document through the window's print path, from a frame that goes away afterwards. */
export function printDocument(html: string, doc: Document = document): void {
  const frame = doc.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = 'position:fixed;width:0;height:0;border:0;right:0;bottom:0';
  frame.srcdoc = html;
  frame.addEventListener('load', () => {
    const win = frame.contentWindow;
    if (!win) return frame.remove();
    win.addEventListener('afterprint', () => frame.remove());
    win.focus();
    win.print();
  });
  doc.body.appendChild(frame);
}
