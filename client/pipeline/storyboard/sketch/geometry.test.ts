import { describe, expect, it } from 'vitest';
import {
  angleClass,
  aspectRatio,
  dayTime,
  FIGURE_HEIGHT,
  frameLayout,
  movement,
  sizeClass,
  space,
  SKETCH_WIDTH,
  type FrameInput,
} from './geometry';

const input = (over: Partial<FrameInput> = {}): FrameInput => ({
  size: 'Medium shot',
  angle: 'Eye level',
  movement: 'Static',
  characters: ['MARA'],
  place: [],
  time: null,
  aspect: 16 / 9,
  ...over,
});

describe('shot size', () => {
  it.each([
    ['Extreme wide shot', 'extreme-wide'],
    ['Wide shot', 'wide'],
    ['Medium wide shot', 'medium-wide'],
    ['Medium shot', 'medium'],
    ['Medium close-up', 'medium-close'],
    ['Close-up', 'close'],
    ['Extreme close-up', 'extreme-close'],
    ['Insert', 'extreme-close'],
    ['Сверхобщий план', 'extreme-wide'],
    ['Общий план', 'wide'],
    ['Средне-общий план', 'medium-wide'],
    ['Средний план', 'medium'],
    ['Крупно-средний план', 'medium-close'],
    ['Крупный план', 'close'],
    ['Деталь', 'extreme-close'],
    ['Two-shot', 'medium'],
    ['', 'medium'],
    [null, 'medium'],
  ])('%j reads as %s', (written, expected) => {
    expect(sizeClass(written)).toBe(expected);
  });

  it('draws a person smaller the wider the shot, full height only in the wide sizes', () => {
    const order = ['extreme-wide', 'wide', 'medium-wide', 'medium', 'medium-close', 'close', 'extreme-close'] as const;
    const heights = order.map((size) => FIGURE_HEIGHT[size]);
    expect([...heights].sort((a, b) => a - b)).toEqual(heights);
    expect(order.filter((size) => FIGURE_HEIGHT[size] <= 1)).toEqual(['extreme-wide', 'wide']);
  });

  it.each([
    ['Wide shot', 0.55],
    ['Close-up', 4.6],
    ['Extreme wide shot', 0.14],
  ])('a %s figure is %d frame heights tall', (size, share) => {
    const layout = frameLayout(input({ size }));
    expect(layout.figures[0].height).toBeCloseTo(layout.height * share, 5);
  });

  it('keeps a full figure inside the frame, feet on the ground below the horizon', () => {
    for (const angle of ['Eye level', 'High angle', 'Low angle', 'Dutch angle']) {
      const layout = frameLayout(input({ size: 'Wide shot', angle }));
      const [figure] = layout.figures;
      expect(figure.top).toBeGreaterThanOrEqual(0);
      expect(figure.top + figure.height).toBeLessThanOrEqual(layout.height);
      expect(figure.top + figure.height).toBeGreaterThan(layout.horizon!);
    }
  });

  it('puts the eyes of a cropped figure on the upper third, and of a detail in the middle', () => {
    for (const [size, eyes] of [
      ['Medium shot', 1 / 3],
      ['Close-up', 1 / 3],
      ['Extreme close-up', 1 / 2],
    ] as const) {
      const layout = frameLayout(input({ size }));
      const [figure] = layout.figures;
      expect(figure.top + figure.height * 0.06).toBeCloseTo(layout.height * eyes, 5);
    }
  });

  it('shows as many people as the size holds, spaced evenly, and counts the rest', () => {
    const cast = ['A', 'B', 'C', 'D', 'E', 'F', 'G'];
    const table: Array<[string, number]> = [
      ['Extreme wide shot', 6],
      ['Medium shot', 3],
      ['Close-up', 2],
      ['Extreme close-up', 1],
    ];
    for (const [size, shown] of table) {
      const layout = frameLayout(input({ size, characters: cast }));
      expect(layout.figures.map((figure) => figure.name)).toEqual(cast.slice(0, shown));
      expect(layout.hidden).toBe(cast.length - shown);
      const gaps = layout.figures.map((figure, i) => figure.x - (i ? layout.figures[i - 1].x : 0));
      gaps.forEach((gap) => expect(gap).toBeCloseTo(SKETCH_WIDTH / (shown + 1), 5));
    }
  });

  it('skips blank names', () => {
    expect(frameLayout(input({ characters: [' ', 'LENA ', ''] })).figures.map((f) => f.name)).toEqual(['LENA']);
  });
});

describe('camera angle', () => {
  it.each([
    ['Eye level', 'eye', 0.4, 0],
    ['High angle', 'high', 0.14, 0],
    ['Верхний ракурс', 'high', 0.14, 0],
    ['Low angle', 'low', 0.82, 0],
    ["Worm's-eye view", 'low', 0.82, 0],
    ["Bird's-eye view", 'overhead', null, 0],
    ['Overhead', 'overhead', null, 0],
    ['Вид сверху', 'overhead', null, 0],
    ['Dutch angle', 'dutch', 0.42, -12],
    ['Голландский угол', 'dutch', 0.42, -12],
    ['Over-the-shoulder', 'eye', 0.4, 0],
    [null, 'eye', 0.4, 0],
  ])('%j: %s, horizon at %j of the height, roll %d°', (angle, kind, horizon, tilt) => {
    expect(angleClass(angle)).toBe(kind);
    const layout = frameLayout(input({ angle }));
    expect(layout.horizon === null ? null : layout.horizon / layout.height).toBe(horizon === null ? null : horizon);
    expect(layout.tilt).toBe(tilt);
  });

  it('sets a high horizon above the eye-level one and a low one below it', () => {
    const horizon = (angle: string) => frameLayout(input({ angle })).horizon!;
    expect(horizon('High angle')).toBeLessThan(horizon('Eye level'));
    expect(horizon('Low angle')).toBeGreaterThan(horizon('Eye level'));
  });
});

describe('camera movement', () => {
  it.each([
    ['Static', 'none', null, 0],
    ['Freeze frame', 'none', null, 0],
    ['Pan', 'pan', 'right', 1],
    ['Pan left', 'pan', 'left', 1],
    ['Панорама влево', 'pan', 'left', 1],
    ['Tracking', 'track', 'right', 1],
    ['Tilt down', 'tilt', 'down', 1],
    ['Crane up', 'tilt', 'up', 1],
    ['Slow push in', 'push', null, 4],
    ['Медленный наезд', 'push', null, 4],
    ['Pull back', 'pull', null, 4],
    ['Отъезд', 'pull', null, 4],
    ['Handheld', 'handheld', null, 1],
    ['Ручная камера', 'handheld', null, 1],
  ])('%j: %s %j with %d arrow(s)', (written, kind, direction, arrows) => {
    expect(movement(written)).toEqual({ kind, direction });
    expect(frameLayout(input({ movement: written })).arrows).toHaveLength(arrows);
  });

  it('points the arrows the way the camera goes', () => {
    const centre = (layout: ReturnType<typeof frameLayout>) => [layout.width / 2, layout.height / 2];
    const distance = ([x, y]: readonly number[], [cx, cy]: number[]) => Math.hypot(x - cx, y - cy);
    for (const [written, inward] of [
      ['Push in', true],
      ['Pull back', false],
    ] as const) {
      const layout = frameLayout(input({ movement: written }));
      for (const { from, to } of layout.arrows) {
        expect(distance(to, centre(layout)) < distance(from, centre(layout))).toBe(inward);
      }
    }
    const [left] = frameLayout(input({ movement: 'Pan left' })).arrows;
    expect(left.to[0]).toBeLessThan(left.from[0]);
    const [down] = frameLayout(input({ movement: 'Tilt down' })).arrows;
    expect(down.to[1]).toBeGreaterThan(down.from[1]);
  });

  it('keeps every arrow inside the frame', () => {
    for (const written of ['Pan', 'Tracking left', 'Tilt up', 'Push in', 'Pull back', 'Handheld']) {
      for (const aspect of [2.39, 16 / 9, 9 / 16]) {
        const layout = frameLayout(input({ movement: written, aspect }));
        for (const [x, y] of layout.arrows.flatMap((arrow) => [arrow.from, arrow.to])) {
          expect(x).toBeGreaterThanOrEqual(0);
          expect(x).toBeLessThanOrEqual(layout.width);
          expect(y).toBeGreaterThanOrEqual(0);
          expect(y).toBeLessThanOrEqual(layout.height);
        }
      }
    }
  });
});

describe('frame and place', () => {
  it.each([
    ['', 16 / 9],
    ['Neo-noir, 2.39:1, anamorphic flares', 2.39],
    ['Shot on 35mm, 4:3 academy frame', 4 / 3],
    ['Vertical 9:16 for phones', 9 / 16],
    ['Кадр 2,35 на 1', 2.35],
    ['Anamorphic widescreen', 2.39],
    ['Square frame', 1],
    ['1920x1080 master', 16 / 9],
    ['At 10:1 odds', 16 / 9],
    ['Timecode 00:00', 16 / 9],
  ])('the style %j frames at %d', (style, ratio) => {
    expect(aspectRatio(style)).toBeCloseTo(ratio, 5);
  });

  it('gives the sketch the frame ratio', () => {
    const layout = frameLayout(input({ aspect: 2.39 }));
    expect(layout.width / layout.height).toBeCloseTo(2.39, 2);
  });

  it.each([
    [['INT. KITCHEN - NIGHT'], 'INT'],
    [['EXT. HARBOUR - DAY'], 'EXT'],
    [['ИНТ. КУХНЯ — НОЧЬ'], 'INT'],
    [['НАТ. ДВОР — ДЕНЬ'], 'EXT'],
    [['the old forest road', 'Scene 3'], 'EXT'],
    [[null, 'Office of the mayor'], 'INT'],
    [['Интерьер'], 'INT'],
    [[], 'INT'],
  ])('%j is %s', (place, expected) => {
    expect(space(...place)).toBe(expected);
  });

  it.each([
    ['NIGHT', 'night'],
    ['ночь', 'night'],
    ['Evening', 'dusk'],
    ['Рассвет', 'dusk'],
    ['DAY', 'day'],
    [null, 'day'],
  ])('%j is %s', (time, expected) => {
    expect(dayTime(time)).toBe(expected);
  });

  it("takes the hour from the scene's heading when the scene names none", () => {
    expect(frameLayout(input({ place: ['INT. KITCHEN - NIGHT'] })).time).toBe('night');
    expect(frameLayout(input({ place: ['INT. KITCHEN'], time: 'Sunset' })).time).toBe('dusk');
  });
});
