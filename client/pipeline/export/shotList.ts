// The storyboard as a shot list: rows in the order the Storyboard tab shows
// them (scene by scene, each scene's shots in their order), written as CSV for
// spreadsheets and as a printable HTML document.
import type { LanguageCode } from '../../foundation/language';
import type { Scene, Shot } from '../records';
import { composeShotPrompt } from '../storyboard/composeShotPrompt';
import { hasPromptParts } from '../storyboard/shots';
import { formatTimeRange } from '../workspace/format';
import { csvNumber, csvTable } from './csv';
import { escapeHtml, inLanguage, printableDocument } from './document';
import { headingParts } from './heading';

export interface ShotListRow {
  scene: number;
  sceneTitle: string;
  /** "INT", "EXT", "INT/EXT" or empty, from the scene heading. */
  intExt: string;
  /** "DAY", "NIGHT", "DAWN", "DUSK" or empty. */
  dayNight: string;
  location: string;
  /** The people in the shot, joined by commas. */
  cast: string;
  shot: number;
  size: string;
  angle: string;
  movement: string;
  /** Seconds, as stored; null when unknown. */
  duration: number | null;
  timeRange: string;
  description: string;
  prompt: string;
}

function text(value: string | null | undefined): string {
  return typeof value === 'string' ? value.trim() : '';
}

function seconds(shot: Shot): number | null {
  return (
    shot.duration_seconds ??
    (shot.end_seconds !== null && shot.start_seconds !== null ? shot.end_seconds - shot.start_seconds : null)
  );
}

export function shotListRows(
  scenes: readonly Scene[],
  shots: readonly Shot[],
  stylePrompt: string | null,
): ShotListRow[] {
  return scenes.flatMap((scene) => {
    const heading = headingParts(scene.title);
    return shots
      .filter((shot) => shot.scene_id === scene.id)
      .map((shot) => ({
        scene: scene.scene_number,
        sceneTitle: text(scene.title),
        intExt: heading.intExt,
        dayNight: heading.dayNight,
        location: text(shot.location) || heading.place,
        cast: shot.characters_visible.map(text).filter(Boolean).join(', '),
        shot: shot.shot_number,
        size: text(shot.shot_size),
        angle: text(shot.camera_angle),
        movement: text(shot.camera_movement),
        duration: seconds(shot),
        timeRange: formatTimeRange(shot),
        description: text(shot.storyboard_text) || text(shot.action),
        prompt: hasPromptParts(shot) ? composeShotPrompt(stylePrompt, shot) : '',
      }));
  });
}

const HEADER = [
  'Scene',
  'Scene title',
  'INT/EXT',
  'Day/Night',
  'Location',
  'Shot',
  'Size',
  'Angle',
  'Movement',
  'Cast',
  'Duration, s',
  'Time range',
  'Description',
  'Prompt',
] as const;
const DURATION = HEADER.indexOf('Duration, s');

export function shotListHeader(language: LanguageCode): string[] {
  return HEADER.map((label) => inLanguage(language, label));
}

function cells(row: ShotListRow, language: LanguageCode): string[] {
  return [
    String(row.scene),
    row.sceneTitle,
    row.intExt && inLanguage(language, row.intExt),
    row.dayNight && inLanguage(language, row.dayNight),
    row.location,
    String(row.shot),
    row.size,
    row.angle,
    row.movement,
    row.cast,
    csvNumber(row.duration, language),
    row.timeRange,
    row.description,
    row.prompt,
  ];
}

/** The shot list as CSV for a spreadsheet in `language`. */
export function shotListCsv(rows: readonly ShotListRow[], language: LanguageCode): string {
  return csvTable([shotListHeader(language), ...rows.map((row) => cells(row, language))], language);
}

/** The shot list as a table of values for a spreadsheet file: numbers stay numbers. */
export function shotListTable(rows: readonly ShotListRow[], language: LanguageCode): Array<Array<string | number>> {
  return [
    shotListHeader(language),
    ...rows.map((row) =>
      cells(row, language).map((cell, index) =>
        index === DURATION && row.duration !== null ? Math.round(row.duration * 100) / 100 : cell,
      ),
    ),
  ];
}

export function shotListHtml(projectTitle: string, rows: readonly ShotListRow[], language: LanguageCode): string {
  const t = (english: string) => inLanguage(language, english);
  const header = shotListHeader(language);
  const shown = [5, 6, 7, 8, 9, DURATION, 11, 12];
  const scenes: string[] = [];
  let current: number | null = null;
  let body: string[] = [];
  const flush = (scene: number, title: string) =>
    scenes.push(
      `<section><h2>${escapeHtml(`${t('Scene')} ${scene}${title ? ` · ${title}` : ''}`)}</h2>` +
        `<table><thead><tr>${shown
          .map((index) => `<th>${escapeHtml(header[index])}</th>`)
          .join('')}</tr></thead><tbody>${body.join('')}</tbody></table></section>`,
    );
  let title = '';
  for (const row of rows) {
    if (current !== null && row.scene !== current) {
      flush(current, title);
      body = [];
    }
    current = row.scene;
    title = row.sceneTitle;
    body.push(
      `<tr><td>${row.shot}</td><td>${escapeHtml(row.size)}</td><td>${escapeHtml(row.angle)}</td>` +
        `<td>${escapeHtml(row.movement)}</td><td>${escapeHtml(row.cast)}</td>` +
        `<td>${escapeHtml(csvNumber(row.duration, language))}</td><td class="nowrap">${escapeHtml(row.timeRange)}</td>` +
        `<td>${escapeHtml(row.description)}</td></tr>` +
        (row.prompt
          ? `<tr class="prompt"><td></td><td colspan="7"><pre>${escapeHtml(row.prompt)}</pre></td></tr>`
          : ''),
    );
  }
  if (current !== null) flush(current, title);
  return printableDocument({
    lang: language,
    title: `${projectTitle} — ${t('Shot list')}`,
    body: scenes.join('') || `<p>${escapeHtml(t('No shots yet.'))}</p>`,
  });
}
