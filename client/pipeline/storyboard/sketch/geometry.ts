// Where things sit in a framing sketch, worked out from a shot's written
// fields. The fields are free text in either language (the AI and the user
// write them), so each is read by the words it contains; what cannot be read
// falls back to the plainest framing: a medium shot at eye level, static.
import { guess, SPACE_GUESS } from '../../bibles/masterPrompt';

/** Sketch width in drawing units; the height follows the aspect ratio. */
export const SKETCH_WIDTH = 240;

export type SizeClass = 'extreme-wide' | 'wide' | 'medium-wide' | 'medium' | 'medium-close' | 'close' | 'extreme-close';
export type AngleClass = 'eye' | 'high' | 'low' | 'overhead' | 'dutch';
export type MovementKind = 'none' | 'pan' | 'tilt' | 'push' | 'pull' | 'track' | 'handheld';
export type Direction = 'left' | 'right' | 'up' | 'down';
export type Space = 'INT' | 'EXT';
export type DayTime = 'day' | 'dusk' | 'night';

type Table<T> = ReadonlyArray<readonly [result: T, fragments: readonly string[]]>;

/** The first row with a fragment found in the text (case aside), else the fallback. */
function firstMatch<T>(table: Table<T>, text: string | null | undefined, fallback: T): T {
  const haystack = (text ?? '').toLowerCase();
  for (const [result, fragments] of table) {
    if (fragments.some((fragment) => haystack.includes(fragment))) return result;
  }
  return fallback;
}

// Longer names first: "medium wide" must not be read as "wide", nor
// "extreme close-up" as "close-up".
const SIZES: Table<SizeClass> = [
  ['extreme-close', ['extreme close', 'ecu', 'деталь', 'insert', 'вставк', 'macro', 'макро']],
  ['medium-close', ['medium close', 'mcu', 'крупно-средн', 'средне-крупн']],
  ['close', ['close', 'крупн']],
  ['medium-wide', ['medium wide', 'medium long', 'cowboy', 'knee', 'средне-общ', 'американ']],
  ['extreme-wide', ['extreme wide', 'extreme long', 'establishing', 'aerial', 'сверхобщ', 'дальн', 'панорамн']],
  ['wide', ['wide', 'long shot', 'full shot', 'общий', 'общ']],
  ['medium', ['medium', 'two-shot', 'two shot', 'over-the-shoulder', 'point of view', 'pov', 'средн', 'двойн']],
];

const ANGLES: Table<AngleClass> = [
  ['dutch', ['dutch', 'canted', 'tilted', 'голландск', 'наклонн', 'завален']],
  ['overhead', ['overhead', "bird's", 'birds', 'top down', 'top-down', 'сверху', 'птичьего', 'зенит']],
  ['low', ['low', "worm's", 'нижн', 'снизу']],
  ['high', ['high', 'верхн']],
];

const MOVEMENTS: Table<MovementKind> = [
  ['handheld', ['handheld', 'hand-held', 'shaky', 'ручн']],
  ['pull', ['pull back', 'pull-back', 'pull out', 'dolly out', 'zoom out', 'отъезд', 'отдален']],
  ['push', ['push', 'dolly in', 'zoom in', 'zoom', 'наезд', 'приближ']],
  ['tilt', ['tilt', 'crane', 'pedestal', 'boom', 'вертикальн', 'кран']],
  ['pan', ['pan', 'whip', 'панорам']],
  ['track', ['track', 'dolly', 'truck', 'follow', 'steadicam', 'сопровожд', 'тревел', 'движени']],
];

const TIMES: Table<DayTime> = [
  ['night', ['night', 'midnight', 'ноч', 'полноч']],
  ['dusk', ['dusk', 'dawn', 'evening', 'sunset', 'sunrise', 'twilight', 'вечер', 'закат', 'рассвет', 'сумер', 'утро']],
];

export function sizeClass(size: string | null | undefined): SizeClass {
  return firstMatch(SIZES, size, 'medium');
}

export function angleClass(angle: string | null | undefined): AngleClass {
  return firstMatch(ANGLES, angle, 'eye');
}

export function dayTime(text: string | null | undefined): DayTime {
  return firstMatch(TIMES, text, 'day');
}

/**
 * How tall a standing person is in frame heights. Anything above 1 means the
 * frame crops the figure: waist up for a medium shot, the face for a close-up.
 */
export const FIGURE_HEIGHT: Record<SizeClass, number> = {
  'extreme-wide': 0.14,
  wide: 0.55,
  'medium-wide': 1.3,
  medium: 1.9,
  'medium-close': 2.9,
  close: 4.6,
  'extreme-close': 9,
};

/** How many people a frame of that size can show side by side. */
const MOST_FIGURES: Record<SizeClass, number> = {
  'extreme-wide': 6,
  wide: 5,
  'medium-wide': 4,
  medium: 3,
  'medium-close': 2,
  close: 2,
  'extreme-close': 1,
};

/** Horizon as a share of the frame height from the top, and the frame's roll in degrees; no horizon from overhead. */
export const HORIZON: Record<AngleClass, { y: number | null; tilt: number }> = {
  eye: { y: 0.4, tilt: 0 },
  high: { y: 0.14, tilt: 0 },
  low: { y: 0.82, tilt: 0 },
  overhead: { y: null, tilt: 0 },
  dutch: { y: 0.42, tilt: -12 },
};

export interface Movement {
  kind: MovementKind;
  direction: Direction | null;
}

export function movement(text: string | null | undefined): Movement {
  const kind = firstMatch(MOVEMENTS, text, 'none' as MovementKind);
  const lower = (text ?? '').toLowerCase();
  const has = (...words: string[]) => words.some((word) => lower.includes(word));
  if (kind === 'pan' || kind === 'track') return { kind, direction: has('left', 'лев', 'влев') ? 'left' : 'right' };
  if (kind === 'tilt') return { kind, direction: has('down', 'вниз', 'опуск') ? 'down' : 'up' };
  return { kind, direction: null };
}

/**
 * Width over height of the project's frame, read from its approved style
 * ("2.39:1", "4:3", "9:16", "anamorphic", "vertical"); 16:9 when the style
 * names none. Ratios outside 1:3 to 3:1 are taken as a misreading.
 */
export function aspectRatio(style: string | null | undefined): number {
  const text = (style ?? '').toLowerCase();
  const written = /(\d+(?:[.,]\d+)?)\s*(?::|x|×|на)\s*(\d+(?:[.,]\d+)?)/.exec(text);
  if (written) {
    const ratio = Number(written[1].replace(',', '.')) / Number(written[2].replace(',', '.'));
    if (Number.isFinite(ratio) && ratio >= 1 / 3 && ratio <= 3) return ratio;
  }
  if (/anamorphic|scope|анаморф|широкоэкран/.test(text)) return 2.39;
  if (/vertical|portrait|вертикальн/.test(text)) return 9 / 16;
  if (/square|квадрат/.test(text)) return 1;
  return 16 / 9;
}

/** Interior or exterior from a scene heading ("INT. KITCHEN – NIGHT") or, failing that, from the place's words. */
export function space(...texts: Array<string | null | undefined>): Space {
  const joined = texts.filter(Boolean).join(' ');
  const heading = /(?:^|[\s.(])(INT|EXT|ИНТ|НАТ|ЭКСТ)[./\s]/i.exec(joined);
  if (heading) return heading[1].toUpperCase() === 'INT' || heading[1].toUpperCase() === 'ИНТ' ? 'INT' : 'EXT';
  return guess(SPACE_GUESS, joined) === 'EXT' ? 'EXT' : 'INT';
}

export interface FigurePlace {
  name: string;
  /** Centre of the figure across the frame, in drawing units. */
  x: number;
  /** Top of the head and the figure's full height, in drawing units (the feet may lie below the frame). */
  top: number;
  height: number;
}

export interface Arrow {
  from: readonly [number, number];
  to: readonly [number, number];
}

export interface FrameLayout {
  width: number;
  height: number;
  size: SizeClass;
  angle: AngleClass;
  /** Horizon height in drawing units, or null when the camera looks straight down. */
  horizon: number | null;
  tilt: number;
  figures: FigurePlace[];
  /** People in frame beyond those drawn. */
  hidden: number;
  movement: Movement;
  arrows: Arrow[];
  space: Space;
  time: DayTime;
}

export interface FrameInput {
  size: string | null | undefined;
  angle: string | null | undefined;
  movement: string | null | undefined;
  characters: readonly string[];
  /** Where and when: the shot's location, the scene's heading and its time of day. */
  place: ReadonlyArray<string | null | undefined>;
  time: string | null | undefined;
  aspect: number;
}

// Where the eyes sit in a body's height, from the top of the head.
const EYE_LINE = 0.06;

function placeFigures(names: string[], size: SizeClass, width: number, height: number, horizon: number | null) {
  const tall = FIGURE_HEIGHT[size] * height;
  // Full figures stand on the ground a little below the horizon; cropped ones
  // keep their eyes on the upper third, and a detail centres on them.
  // The ground line never puts the head of a full figure above the frame.
  const ground = Math.min(height * 0.94, Math.max(tall + height * 0.04, (horizon ?? height * 0.5) + height * 0.28));
  const eyes = size === 'extreme-close' ? height * 0.5 : height / 3;
  const top = FIGURE_HEIGHT[size] < 1 ? ground - tall : eyes - tall * EYE_LINE;
  const step = width / (names.length + 1);
  return names.map((name, index) => ({ name, x: step * (index + 1), top, height: tall }));
}

function movementArrows({ kind, direction }: Movement, width: number, height: number): Arrow[] {
  const inset = Math.min(width, height) * 0.1;
  const middle = height / 2;
  const centre = width / 2;
  const sideways = (y: number): Arrow =>
    direction === 'left'
      ? { from: [width * 0.7, y], to: [width * 0.3, y] }
      : { from: [width * 0.3, y], to: [width * 0.7, y] };
  switch (kind) {
    case 'pan':
      return [sideways(inset)];
    case 'track':
      return [sideways(height - inset)];
    case 'tilt':
      return [
        direction === 'down'
          ? { from: [width - inset, height * 0.3], to: [width - inset, height * 0.7] }
          : { from: [width - inset, height * 0.7], to: [width - inset, height * 0.3] },
      ];
    case 'push':
    case 'pull': {
      // Four corner arrows: towards the centre for a push, away for a pull.
      const corners: Array<[number, number]> = [
        [inset, inset],
        [width - inset, inset],
        [inset, height - inset],
        [width - inset, height - inset],
      ];
      return corners.map(([x, y]) => {
        const inner: [number, number] = [x + (centre - x) * 0.3, y + (middle - y) * 0.3];
        return kind === 'push' ? { from: [x, y], to: inner } : { from: inner, to: [x, y] };
      });
    }
    case 'handheld':
      return [{ from: [width * 0.3, height - inset], to: [width * 0.7, height - inset] }];
    default:
      return [];
  }
}

/** The whole layout of one sketch. */
export function frameLayout(input: FrameInput): FrameLayout {
  const width = SKETCH_WIDTH;
  const height = Math.round((width / input.aspect) * 100) / 100;
  const size = sizeClass(input.size);
  const angle = angleClass(input.angle);
  const { y, tilt } = HORIZON[angle];
  const horizon = y === null ? null : y * height;
  const names = input.characters.map((name) => name.trim()).filter(Boolean);
  const shown = names.slice(0, MOST_FIGURES[size]);
  const move = movement(input.movement);
  return {
    width,
    height,
    size,
    angle,
    horizon,
    tilt,
    figures: placeFigures(shown, size, width, height, horizon),
    hidden: names.length - shown.length,
    movement: move,
    arrows: movementArrows(move, width, height),
    space: space(...input.place),
    time: dayTime([input.time, ...input.place].filter(Boolean).join(' ')),
  };
}
