// The storyboard as a shot list: rows in the order the Storyboard tab shows
// them (scene by scene, each scene's shots in their order), written as CSV for
// spreadsheets and as a printable HTML document.
import type { Scene, Shot } from '../records';
import { composeShotPrompt } from '../storyboard/composeShotPrompt';
import { hasPromptParts } from '../storyboard/shots';
import { formatTimeRange } from '../workspace/format';
import { escapeHtml, printableDocument } from './document';

type Chooser = (russian: string, english: string) => string;

export interface ShotListRow {
  scene: number;
  sceneTitle: string;
  shot: number;
  size: string;
  angle: string;
  movement: string;
  /** Seconds, as stored; empty when unknown. */
  duration: string;
  timeRange: string;
  description: string;
  prompt: string;
}

function text(value: string | null | undefined): string {
  return typeof value === 'string' ? value.trim() : '';
}

function seconds(shot: Shot): string {
  const duration =
    shot.duration_seconds ??
    (shot.end_seconds !== null && shot.start_seconds !== null ? shot.end_seconds - shot.start_seconds : null);
  return duration === null ? '' : String(Math.round(duration * 100) / 100);
}

export function shotListRows(
  scenes: readonly Scene[],
  shots: readonly Shot[],
  stylePrompt: string | null,
): ShotListRow[] {
  return scenes.flatMap((scene) =>
    shots
      .filter((shot) => shot.scene_id === scene.id)
      .map((shot) => ({
        scene: scene.scene_number,
        sceneTitle: text(scene.title),
        shot: shot.shot_number,
        size: text(shot.shot_size),
        angle: text(shot.camera_angle),
        movement: text(shot.camera_movement),
        duration: seconds(shot),
        timeRange: formatTimeRange(shot),
        description: text(shot.storyboard_text) || text(shot.action),
        prompt: hasPromptParts(shot) ? composeShotPrompt(stylePrompt, shot) : '',
      })),
  );
}

export function shotListHeader(t: Chooser): string[] {
  return [
    t('Сцена', 'Scene'),
    t('Название сцены', 'Scene title'),
    t('Кадр', 'Shot'),
    t('Крупность', 'Size'),
    t('Ракурс', 'Angle'),
    t('Движение камеры', 'Movement'),
    t('Длительность, с', 'Duration, s'),
    t('Таймкод', 'Time range'),
    t('Описание', 'Description'),
    t('Промпт', 'Prompt'),
  ];
}

function cells(row: ShotListRow): string[] {
  return [
    String(row.scene),
    row.sceneTitle,
    String(row.shot),
    row.size,
    row.angle,
    row.movement,
    row.duration,
    row.timeRange,
    row.description,
    row.prompt,
  ];
}

/**
 * One CSV field: quoted when it holds a comma, quote or line break (quotes
 * doubled). A text a spreadsheet would run as a formula gets a leading
 * apostrophe, so an exported prompt can never execute.
 */
export function csvField(value: string): string {
  const safe = /^[=+@\t\r]/.test(value) ? `'${value}` : value;
  return /[",\r\n]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

/** The shot list as CSV: a byte-order mark (so spreadsheets read UTF-8), CRLF line ends. */
export function shotListCsv(rows: readonly ShotListRow[], t: Chooser): string {
  const lines = [shotListHeader(t), ...rows.map(cells)].map((fields) => fields.map(csvField).join(','));
  return `\uFEFF${lines.join('\r\n')}\r\n`;
}

export function shotListHtml(projectTitle: string, rows: readonly ShotListRow[], t: Chooser, lang: string): string {
  const header = shotListHeader(t);
  const scenes: string[] = [];
  let current: number | null = null;
  let body: string[] = [];
  const flush = (scene: number, title: string) =>
    scenes.push(
      `<section><h2>${escapeHtml(`${t('Сцена', 'Scene')} ${scene}${title ? ` · ${title}` : ''}`)}</h2>` +
        `<table><thead><tr>${[2, 3, 4, 5, 6, 7, 8]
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
        `<td>${escapeHtml(row.movement)}</td><td>${escapeHtml(row.duration)}</td><td class="nowrap">${escapeHtml(row.timeRange)}</td>` +
        `<td>${escapeHtml(row.description)}</td></tr>` +
        (row.prompt
          ? `<tr class="prompt"><td></td><td colspan="6"><pre>${escapeHtml(row.prompt)}</pre></td></tr>`
          : ''),
    );
  }
  if (current !== null) flush(current, title);
  return printableDocument({
    lang,
    title: `${projectTitle} — ${t('Список кадров', 'Shot list')}`,
    body: scenes.join('') || `<p>${escapeHtml(t('Кадров пока нет.', 'No shots yet.'))}</p>`,
  });
}
