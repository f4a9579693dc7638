// A framing sketch as SVG text. Plain SVG only (shapes clipped by the
// viewport, one rotation), so the storyboard, the printable sheet and both web
// views draw it alike; no ids, so any number of sketches share one document.
import { escapeHtml } from '../../export/document';
import type { Arrow, DayTime, FigurePlace, FrameLayout } from './geometry';

/** The interface font, for the names: the app sets it on every element, the printable sheet on its sketches. */
export const SKETCH_FONT =
  'Inter, ui-sans-serif, -apple-system, BlinkMacSystemFont, "Segoe UI", Arial, Helvetica, sans-serif';
const ARROW = '#c8402f';
const NAME_SIZE = 10;
const LONGEST_NAME = 16;

interface Palette {
  sky: string;
  ground: string;
  wall: string;
  floor: string;
  figure: string;
  outline: string;
  light: string;
}

const PALETTES: Record<DayTime, Palette> = {
  day: {
    sky: '#dce5ea',
    ground: '#c8c1b1',
    wall: '#e7e1d5',
    floor: '#cbc2b1',
    figure: '#77736b',
    outline: '#2b2a27',
    light: '#f3d36b',
  },
  dusk: {
    sky: '#ecd0b4',
    ground: '#a99b88',
    wall: '#d9c8b2',
    floor: '#ae9f8a',
    figure: '#625d55',
    outline: '#2b2a27',
    light: '#e98f4f',
  },
  night: {
    sky: '#252b3a',
    ground: '#3a3935',
    wall: '#575a62',
    floor: '#3f3e3a',
    figure: '#8a877f',
    outline: '#e7e3d9',
    light: '#e9e6d6',
  },
};

// Whole units keep the markup short (a storyboard holds a thousand sketches);
// only small shapes, such as a distant figure, keep a decimal.
function n(value: number): string {
  return String(Math.abs(value) < 24 ? Math.round(value * 10) / 10 : Math.round(value));
}

/** A rectangle; without a fill it takes its group's. */
function rect(x: number, y: number, w: number, h: number, fill: string | null, extra = ''): string {
  const paint = fill === null ? '' : ` fill="${fill}"`;
  return `<rect x="${n(x)}" y="${n(y)}" width="${n(w)}" height="${n(h)}"${paint}${extra}/>`;
}

/** Sky and ground outdoors; wall, floor and a window showing the hour indoors. Drawn past the frame so a roll leaves no gaps. */
function backdrop(layout: FrameLayout, palette: Palette): string {
  const { width, height, horizon, space } = layout;
  const pad = width * 0.6;
  const left = -pad;
  const span = width + pad * 2;
  if (horizon === null) {
    // From overhead the floor or the ground fills the frame.
    return rect(left, -pad, span, height + pad * 2, space === 'EXT' ? palette.ground : palette.floor);
  }
  const above = horizon + pad;
  const below = height - horizon + pad;
  if (space === 'EXT') {
    const sun = `<circle cx="${n(width * 0.8)}" cy="${n(Math.max(height * 0.12, horizon - height * 0.16))}" r="${n(height * 0.06)}" fill="${palette.light}"/>`;
    return (
      rect(left, -pad, span, above, palette.sky) +
      (horizon > height * 0.2 ? sun : '') +
      rect(left, horizon, span, below, palette.ground) +
      `<line x1="${n(left)}" y1="${n(horizon)}" x2="${n(left + span)}" y2="${n(horizon)}" stroke="${palette.outline}" stroke-width="0.8"/>`
    );
  }
  // Indoors the horizon is where wall meets floor; a window shows the hour.
  const windowTop = Math.max(height * 0.08, horizon - height * 0.5);
  const windowHeight = Math.max(height * 0.12, horizon - windowTop - height * 0.08);
  return (
    rect(left, -pad, span, above, palette.wall) +
    rect(left, horizon, span, below, palette.floor) +
    rect(
      width * 0.1,
      windowTop,
      width * 0.18,
      windowHeight,
      PALETTES[layout.time].sky,
      ` stroke="${palette.outline}" stroke-width="1"`,
    ) +
    `<line x1="${n(left)}" y1="${n(horizon)}" x2="${n(left + span)}" y2="${n(horizon)}" stroke="${palette.outline}" stroke-width="1"/>`
  );
}

/** A circle as path commands, so every figure of a frame is one path. */
function disc(x: number, y: number, r: number): string {
  return `M${n(x - r)} ${n(y)}a${n(r)} ${n(r)} 0 1 0 ${n(r * 2)} 0a${n(r)} ${n(r)} 0 1 0 ${n(-r * 2)} 0Z`;
}

function standing({ x, top, height: h }: FigurePlace): string {
  const r = h * 0.065;
  const shoulders = top + r * 2 + h * 0.012;
  const hips = top + h * 0.53;
  const half = h * 0.13;
  const torso =
    `M${n(x - half)} ${n(shoulders + h * 0.04)}Q${n(x - half)} ${n(shoulders)} ${n(x - half * 0.6)} ${n(shoulders)}` +
    `L${n(x + half * 0.6)} ${n(shoulders)}Q${n(x + half)} ${n(shoulders)} ${n(x + half)} ${n(shoulders + h * 0.04)}` +
    `L${n(x + half * 0.85)} ${n(hips)}L${n(x - half * 0.85)} ${n(hips)}Z`;
  const leg = h * 0.09;
  const legs = [x - leg - h * 0.01, x + h * 0.01]
    .map((left) => `M${n(left)} ${n(hips - 1)}h${n(leg)}V${n(top + h)}h${n(-leg)}Z`)
    .join('');
  return disc(x, top + r, r) + torso + legs;
}

function fromAbove({ x, height: h }: FigurePlace, frameHeight: number): string {
  const y = frameHeight * 0.55;
  const rx = h * 0.14;
  const ry = h * 0.06;
  const shoulders = `M${n(x - rx)} ${n(y)}a${n(rx)} ${n(ry)} 0 1 0 ${n(rx * 2)} 0a${n(rx)} ${n(ry)} 0 1 0 ${n(-rx * 2)} 0Z`;
  return shoulders + disc(x, y, h * 0.055);
}

function figures(layout: FrameLayout, palette: Palette): string {
  if (layout.figures.length === 0) return '';
  const drawn = layout.figures
    .map((figure) => (layout.horizon === null ? fromAbove(figure, layout.height) : standing(figure)))
    .join('');
  return `<path d="${drawn}" fill="${palette.figure}" stroke="${palette.outline}" stroke-width="1" stroke-linejoin="round"/>`;
}

const LETTER = NAME_SIZE * 0.6;

/** A name cut to the room its figure has, with an ellipsis when cut. */
function shortName(name: string, room: number): string {
  const most = Math.max(3, Math.min(LONGEST_NAME, Math.floor((room - 6) / LETTER)));
  return name.length > most ? `${name.slice(0, most - 1)}…` : name;
}

/** Each name on a dark tab under its figure: under the feet when they are in frame, else at the bottom edge. */
function names(layout: FrameLayout): string {
  const labels: Array<{ x: number; text: string; figure: FigurePlace | null }> = layout.figures.map((figure) => ({
    x: figure.x,
    text: shortName(figure.name, layout.width / (layout.figures.length + 1)),
    figure,
  }));
  if (layout.hidden > 0) labels.push({ x: layout.width - 18, text: `+${layout.hidden}`, figure: null });
  return labels
    .map(({ x, text, figure }) => {
      const feet = figure && layout.horizon !== null ? figure.top + figure.height + NAME_SIZE + 3 : Infinity;
      const baseline = Math.min(feet, layout.height - 5);
      const wide = Math.min(layout.width - 4, text.length * LETTER + 8);
      const left = Math.max(2, Math.min(layout.width - wide - 2, x - wide / 2));
      const tab = rect(left, baseline - NAME_SIZE - 1, wide, NAME_SIZE + 5, '#141310', ' fill-opacity="0.72" rx="3"');
      const name = figure ? `translate="no"` : '';
      return (
        tab +
        `<text x="${n(left + wide / 2)}" y="${n(baseline)}" ${name} text-anchor="middle" fill="#f4f1ea" ` +
        `font-size="${NAME_SIZE}" font-weight="600">${escapeHtml(text)}</text>`
      );
    })
    .join('');
}

function arrowHead([fx, fy]: readonly [number, number], [tx, ty]: readonly [number, number]): string {
  const angle = Math.atan2(ty - fy, tx - fx);
  const size = 7;
  const point = (turn: number) => `${n(tx - size * Math.cos(angle + turn))} ${n(ty - size * Math.sin(angle + turn))}`;
  return `M${n(tx)} ${n(ty)}L${point(0.45)}L${point(-0.45)}Z`;
}

/** All shafts as one stroked path and all heads as one filled path. */
function arrows(layout: FrameLayout): string {
  if (layout.arrows.length === 0) return '';
  const wavy = layout.movement.kind === 'handheld';
  const shafts = layout.arrows
    .map(({ from, to }: Arrow) => (wavy ? wave(from, to) : `M${n(from[0])} ${n(from[1])}L${n(to[0])} ${n(to[1])}`))
    .join('');
  const heads = layout.arrows.map(({ from, to }) => arrowHead(from, to)).join('');
  return (
    `<path class="camera-move" d="${shafts}" fill="none" stroke="${ARROW}" stroke-width="2.4" stroke-linecap="round"/>` +
    `<path class="camera-move" d="${heads}" fill="${ARROW}"/>`
  );
}

/** A wavering line for a handheld camera, from left to right. */
function wave(from: readonly [number, number], to: readonly [number, number]): string {
  const steps = 6;
  const dx = (to[0] - from[0]) / steps;
  let d = `M${n(from[0])} ${n(from[1])}`;
  for (let i = 1; i <= steps; i += 1)
    d += `Q${n(from[0] + dx * (i - 0.5))} ${n(from[1] + (i % 2 ? -5 : 5))} ${n(from[0] + dx * i)} ${n(to[1])}`;
  return d;
}

/** The sketch of one layout, scaled to the width of its container. */
export function sketchSvg(layout: FrameLayout): string {
  const { width, height, tilt } = layout;
  const palette = PALETTES[layout.time];
  const scene = backdrop(layout, palette) + figures(layout, palette);
  const rolled = tilt ? `<g transform="rotate(${tilt} ${n(width / 2)} ${n(height / 2)})">${scene}</g>` : scene;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" class="frame-sketch-svg" viewBox="0 0 ${n(width)} ${n(height)}" ` +
    `overflow="hidden" aria-hidden="true">` +
    `${rolled}${arrows(layout)}${names(layout)}` +
    `<rect x="0.5" y="0.5" width="${n(width - 1)}" height="${n(height - 1)}" fill="none" stroke="#1c1b19" stroke-width="1"/>` +
    `</svg>`
  );
}
