import Papa from 'papaparse';
import { describe, expect, it } from 'vitest';
import type { Scene } from '../records';
import { scheduleCsv } from './printSchedule';
import { dayOutOfDays, groupedByLocation, moved, shootingDays, stripsInOrder, type Strip } from './schedule';
import type { BreakdownElement, BreakdownSheet } from './sheets';

function strip(
  number: number,
  eighths: number,
  location: string,
  cast: string[],
  extra: Partial<BreakdownSheet> = {},
): Strip {
  const scene = { id: `s${number}`, scene_number: number, title: `INT. ${location} - DAY` } as Scene;
  const sheet: BreakdownSheet = {
    id: `h${number}`,
    scene_id: scene.id,
    int_ext: 'INT',
    day_night: 'DAY',
    eighths,
    location,
    strip_order: null,
    day_break: false,
    ...extra,
  };
  return { scene, sheet, cast };
}

const numbers = (strips: readonly Strip[]) => strips.map((s) => s.scene.scene_number);

describe('shooting days', () => {
  it('close a day before the strip that would pass the pages a day allows, and at every break', () => {
    const strips = [
      strip(1, 16, 'A', []),
      strip(2, 20, 'A', []),
      strip(3, 8, 'B', []),
      strip(4, 48, 'B', []), // longer than a day: a day of its own
      strip(5, 2, 'C', [], { day_break: true }),
      strip(6, 3, 'C', []),
    ];
    const days = shootingDays(strips, 5);
    expect(days.map((d) => numbers(d.strips))).toEqual([[1, 2], [3], [4], [5, 6]]);
    expect(days.map((d) => d.eighths)).toEqual([36, 8, 48, 5]);
    expect(shootingDays([], 5)).toEqual([]);
  });

  it('follow the stored order, scenes not placed yet after the others in story order', () => {
    const scenes = [1, 2, 3].map((n) => ({ id: `s${n}`, scene_number: n }) as Scene);
    const sheets = [
      strip(1, 1, 'A', [], { strip_order: 1 }),
      strip(2, 1, 'A', []),
      strip(3, 1, 'A', [], { strip_order: 0 }),
    ];
    const elements = [{ id: 'e', scene_id: 's3', category: 'cast', name: 'Anna', hidden: false } as BreakdownElement];
    const ordered = stripsInOrder(
      scenes,
      sheets.map((s) => s.sheet),
      elements,
    );
    expect(numbers(ordered)).toEqual([3, 1, 2]);
    expect(ordered[0].cast).toEqual(['Anna']);
  });

  it('group by place, inside before outside and day before night, story order last', () => {
    const strips = [
      strip(1, 1, 'PIER', [], { int_ext: 'EXT', day_night: 'NIGHT' }),
      strip(2, 1, 'KITCHEN', []),
      strip(3, 1, 'PIER', [], { int_ext: 'EXT', day_night: 'DAY' }),
      strip(4, 1, 'KITCHEN', [], { day_night: 'NIGHT' }),
      strip(5, 1, 'KITCHEN', []),
    ];
    expect(numbers(groupedByLocation(strips))).toEqual([2, 5, 4, 3, 1]);
  });

  it.each([
    [0, 2, [2, 3, 1]],
    [2, 0, [3, 1, 2]],
    [1, 9, [1, 3, 2]],
    [5, 0, [1, 2, 3]],
  ])('moving %i to %i gives %j', (from, to, order) => {
    expect(moved([1, 2, 3], from, to)).toEqual(order);
  });
});

describe('day out of days', () => {
  it('marks start, work, finish and hold days', () => {
    const days = shootingDays(
      [
        strip(1, 8, 'A', ['Anna', 'Boris']),
        strip(2, 8, 'A', ['Anna']),
        strip(3, 8, 'A', ['Vera']),
        strip(4, 8, 'A', ['Anna']),
      ],
      1,
    );
    expect(dayOutOfDays(days)).toEqual([
      { name: 'Anna', marks: ['SW', 'W', 'H', 'WF'], work: 3, hold: 1 },
      { name: 'Boris', marks: ['SWF', '', '', ''], work: 1, hold: 0 },
      { name: 'Vera', marks: ['', '', 'SWF', ''], work: 1, hold: 0 },
    ]);
  });
});

describe('schedule CSV', () => {
  it('gives a row per strip with its shooting day, in the interface language', () => {
    const days = shootingDays([strip(1, 4, 'PIER; EAST', ['Anna', 'Boris']), strip(2, 8, 'HALL', [])], 1);
    const csv = scheduleCsv(days, 'ru');
    const rows = Papa.parse<string[]>(csv.slice(1), { delimiter: ';', skipEmptyLines: true }).data;
    expect(rows).toEqual([
      ['Съёмочный день', 'Сцена', 'ИНТ/НАТ', 'День/ночь', 'Место', 'Страниц', 'Восьмые', 'Актёры'],
      ['1', '1', 'ИНТ', 'ДЕНЬ', 'PIER; EAST', '4/8', '4', 'Anna, Boris'],
      ['2', '2', 'ИНТ', 'ДЕНЬ', 'HALL', '1', '8', ''],
    ]);
  });
});
