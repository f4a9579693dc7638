// The printable storyboard: scene by scene, a grid of numbered frames, each
// with its framing sketch, size, angle and movement, and the action under it.
import type { Scene, Shot } from '../records';
import { SKETCH_FONT } from '../storyboard/sketch/drawing';
import { shotSketch } from '../storyboard/sketch/shotSketch';
import type { LanguageCode } from '../../foundation/language';
import { escapeHtml, inLanguage, printableDocument } from './document';

// Three frames a row on a landscape page; a frame and its caption never split.
const SHEET_STYLE = `<style>
@page { size: A4 landscape; margin: 12mm; }
.board { display: grid; grid-template-columns: repeat(3, minmax(0, 1fr)); gap: 16px 18px; }
.panel { break-inside: avoid; margin: 0; }
.panel-head { display: flex; justify-content: space-between; gap: 8px; margin-bottom: 4px; font-size: 11px; }
.panel-head strong { letter-spacing: .06em; }
.panel-head span { color: #555; text-align: right; }
.panel svg { display: block; width: 100%; height: auto; font-family: ${SKETCH_FONT}; }
.panel figcaption { margin-top: 6px; font-size: 12px; line-height: 1.4; }
.panel .move { color: #8a2d20; font-size: 11px; }
</style>`;

function text(value: string | null | undefined): string {
  return typeof value === 'string' ? value.trim() : '';
}

function panel(shot: Shot, scene: Scene, stylePrompt: string, language: LanguageCode): string {
  const framing = [text(shot.shot_size), text(shot.camera_angle)].filter(Boolean).join(' · ');
  const action = text(shot.storyboard_text) || text(shot.action);
  const movement = text(shot.camera_movement);
  return (
    `<figure class="panel"><div class="panel-head"><strong>${escapeHtml(inLanguage(language, 'Shot').toUpperCase())} ${String(shot.shot_number).padStart(2, '0')}</strong>` +
    `<span translate="no">${escapeHtml(framing)}</span></div>` +
    shotSketch(shot, scene, stylePrompt) +
    `<figcaption>${movement ? `<div class="move" translate="no">${escapeHtml(movement)}</div>` : ''}` +
    `<div translate="no">${escapeHtml(action)}</div></figcaption></figure>`
  );
}

export function storyboardSheetHtml(
  projectTitle: string,
  scenes: readonly Scene[],
  shots: readonly Shot[],
  stylePrompt: string,
  language: LanguageCode,
): string {
  const sections = scenes.flatMap((scene) => {
    const own = shots.filter((shot) => shot.scene_id === scene.id);
    if (own.length === 0) return [];
    const title = text(scene.title);
    const heading = `${inLanguage(language, 'Scene')} ${scene.scene_number}`;
    return [
      `<section><h2>${escapeHtml(heading)}${title ? ` · <span translate="no">${escapeHtml(title)}</span>` : ''}</h2>` +
        `<div class="board">${own.map((shot) => panel(shot, scene, stylePrompt, language)).join('')}</div></section>`,
    ];
  });
  return printableDocument({
    lang: language,
    title: `${projectTitle} — ${inLanguage(language, 'Storyboard')}`,
    body: SHEET_STYLE + (sections.join('') || `<p>${escapeHtml(inLanguage(language, 'No shots yet.'))}</p>`),
  });
}
