import { describe, expect, it } from 'vitest';
import type { Scene } from '../records';
import { breakdownSheetsHtml, stripColour } from './printSheet';
import { breakdownCsv, breakdownTable } from './sheetTable';
import { elementsByCategory, pagesLabel, removeElement, type BreakdownElement, type BreakdownSheet } from './sheets';
import type { BackendClient } from '../../foundation/backend';

function element(id: string, fields: Partial<BreakdownElement> = {}): BreakdownElement {
  return { id, scene_id: 's1', category: 'props', name: id, origin: 'engine', hidden: false, sort_order: 0, ...fields };
}

function scene(id: string, number: number): Scene {
  return {
    id,
    project_id: 'p',
    script_id: 'v',
    scene_number: number,
    title: `INT. ROOM ${number} - DAY`,
    synopsis: 'Marta waits <alone>.',
    script_text: null,
    mood: null,
    time_of_day: null,
    start_seconds: null,
    end_seconds: null,
    duration_seconds: null,
    status: 'draft',
  };
}

describe('page lengths', () => {
  it.each([
    [1, '1/8'],
    [8, '1'],
    [11, '1 3/8'],
    [16, '2'],
  ])('%i eighths read %s', (eighths, label) => {
    expect(pagesLabel(eighths)).toBe(label);
  });
});

describe('elements of a sheet', () => {
  it('groups the visible elements of one scene by category in their stored order', () => {
    const grouped = elementsByCategory(
      [
        element('knife', { sort_order: 2 }),
        element('gun', { sort_order: 1 }),
        element('hidden', { hidden: true }),
        element('other scene', { scene_id: 's2' }),
        element('Marta', { category: 'cast' }),
        element('odd', { category: 'unknown' as never }),
      ],
      's1',
    );
    expect(grouped.props.map((e) => e.name)).toEqual(['gun', 'knife']);
    expect(grouped.cast.map((e) => e.name)).toEqual(['Marta']);
    expect(Object.values(grouped).flat()).toHaveLength(3);
  });

  it('hides a removed engine element so a rebuild keeps it away, and deletes a removed user element', async () => {
    const calls: string[] = [];
    const query = {
      update: (fields: Record<string, unknown>) => {
        calls.push(`update ${JSON.stringify({ hidden: fields.hidden, origin: fields.origin })}`);
        return query;
      },
      delete: () => {
        calls.push('delete');
        return query;
      },
      eq: (column: string, value: string) => {
        calls.push(`${column}=${value}`);
        return Promise.resolve({ error: null });
      },
    };
    const client = { from: () => query } as unknown as BackendClient;
    await removeElement(element('gun'), client);
    await removeElement(element('kite', { origin: 'user' }), client);
    expect(calls).toEqual(['update {"hidden":true,"origin":"user"}', 'id=gun', 'delete', 'id=kite']);
  });
});

describe('strip colours', () => {
  it.each([
    ['INT', 'DAY', '#ffffff'],
    ['EXT', 'DAY', '#fbf0a0'],
    ['INT', 'NIGHT', '#b9d3f2'],
    ['EXT', 'NIGHT', '#bfe3b4'],
    [null, null, '#ffffff'],
  ])('%s %s is %s', (intExt, dayNight, colour) => {
    expect(stripColour(intExt, dayNight)).toBe(colour);
  });
});

describe('printable sheets', () => {
  const sheets: BreakdownSheet[] = [
    {
      id: 'a',
      scene_id: 's1',
      int_ext: 'EXT',
      day_night: 'NIGHT',
      eighths: 11,
      location: 'PIER',
      strip_order: null,
      day_break: false,
    },
  ];
  const elements = [element('<revolver>'), element('Marta', { category: 'cast' })];
  const input = { title: 'Film', scenes: [scene('s1', 1), scene('s2', 2)], sheets, elements };

  it('gives one page per scene with a sheet, user text escaped and kept from translation', () => {
    const html = breakdownSheetsHtml({ ...input, language: 'en' });
    expect(html.match(/<article class="sheet"/g)).toHaveLength(1);
    expect(html).toContain('<li translate="no">&lt;revolver&gt;</li>');
    expect(html).toContain('Marta waits &lt;alone&gt;.');
    expect(html).toContain('1 3/8');
    expect(html).toContain('background:#bfe3b4');
  });

  it('writes its labels in the interface language', () => {
    const html = breakdownSheetsHtml({ ...input, language: 'ru' });
    expect(html).toContain('<html lang="ru">');
    for (const russian of ['Лист разбивки', 'Реквизит', 'Актёры', 'НАТ', 'НОЧЬ']) expect(html).toContain(russian);
    expect(html).not.toContain('>Props<');
  });
});

describe('breakdown table', () => {
  const sheets: BreakdownSheet[] = [
    {
      id: 'a',
      scene_id: 's2',
      int_ext: 'EXT',
      day_night: 'NIGHT',
      eighths: 11,
      location: 'PIER, EAST',
      strip_order: null,
      day_break: false,
    },
  ];
  const elements = [
    element('revolver', { scene_id: 's2' }),
    element('knife', { scene_id: 's2', sort_order: 1 }),
    element('Marta', { scene_id: 's2', category: 'cast' }),
  ];

  it('gives a row per scene with a sheet and a column per category', () => {
    const table = breakdownTable([scene('s1', 1), scene('s2', 2)], sheets, elements, 'en');
    expect(table).toHaveLength(2);
    expect(table[0].slice(0, 8)).toEqual([
      'Scene',
      'INT/EXT',
      'Day/Night',
      'Location',
      'Pages',
      'Eighths',
      'Cast',
      'Background',
    ]);
    expect(table[1].slice(0, 9)).toEqual([
      2,
      'EXT',
      'NIGHT',
      'PIER, EAST',
      '1 3/8',
      11,
      'Marta',
      '',
      'revolver, knife',
    ]);
  });

  it('is written for a Russian spreadsheet with semicolons', () => {
    const csv = breakdownCsv(breakdownTable([scene('s2', 2)], sheets, elements, 'ru'), 'ru');
    const [header, row] = csv.slice(1).split('\r\n');
    expect(header.split(';').slice(0, 3)).toEqual(['Сцена', 'ИНТ/НАТ', 'День/ночь']);
    expect(row).toBe('2;НАТ;НОЧЬ;PIER, EAST;1 3/8;11;Marta;;revolver, knife;;;;;;;;');
  });
});
