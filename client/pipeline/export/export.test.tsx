import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import Papa from 'papaparse';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LanguageProvider } from '../../foundation/language';
import type { Character, Location, Scene, Shot } from '../records';
import { composeShotPrompt } from '../storyboard/composeShotPrompt';
import type { WorkspaceTabProps } from '../workspace/tabProps';
import { biblesHtml } from './bibles';
import { fileName } from './document';
import { BiblesExport, ShotListExport } from './ExportButtons';
import { csvField, csvNumber } from './csv';
import { headingParts } from './heading';
import { shotListCsv, shotListHtml, shotListRows, shotListTable } from './shotList';
import { XLSX_TYPE, xlsxFile } from './xlsx';

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

function scene(id: string, number: number, title: string): Scene {
  return {
    id,
    project_id: 'p',
    script_id: 's',
    scene_number: number,
    title,
    synopsis: null,
    script_text: null,
    mood: null,
    time_of_day: null,
    start_seconds: 0,
    end_seconds: 10,
    duration_seconds: 10,
    status: 'draft',
  };
}

function shot(id: string, sceneId: string, number: number, extra: Partial<Shot> = {}): Shot {
  return {
    id,
    scene_id: sceneId,
    shot_number: number,
    start_seconds: number * 4,
    end_seconds: number * 4 + 4,
    duration_seconds: 4,
    shot_size: 'Wide',
    camera_angle: 'Eye level',
    camera_movement: 'Static',
    composition: null,
    characters_visible: ['Marta'],
    action: 'Marta counts crates.',
    location: null,
    lighting: null,
    emotion: null,
    dialogue: null,
    audio_notes: null,
    continuity_notes: null,
    storyboard_text: null,
    image_prompt: 'Harbour office at night',
    video_prompt: 'She counts',
    negative_prompt: 'blur',
    image_prompt_ru: null,
    video_prompt_ru: null,
    negative_prompt_ru: null,
    final_prompt_en: null,
    final_prompt_ru: null,
    final_prompt_style_id: null,
    status: 'draft',
    ...extra,
  };
}

// The workspace holds shots by scene id; the storyboard shows them scene by scene.
const SCENES = [scene('b', 1, 'INT. OFFICE, "NIGHT" ROOM - NIGHT'), scene('a', 2, 'Dock')];
const SHOTS = [
  shot('a1', 'a', 1, {
    storyboard_text: 'Gulls, rain,\nand "the" padlock',
    camera_movement: null,
    characters_visible: ['Marta', ' Joe '],
  }),
  shot('b1', 'b', 1, { duration_seconds: 4.5 }),
  shot('b2', 'b', 2, {
    image_prompt: null,
    video_prompt: null,
    negative_prompt: null,
    shot_size: '=1+1',
    duration_seconds: null,
  }),
];
const STYLE = 'Noir, "wet" streets, 35mm';

describe('shot list', () => {
  it('the CSV parses back to the shots as shown, in order, one line per row, commas and quotes intact', () => {
    const rows = shotListRows(SCENES, SHOTS, STYLE);
    const csv = shotListCsv(rows, 'en');
    expect(csv.startsWith('\uFEFFScene,Scene title,INT/EXT,')).toBe(true);
    expect(csv.endsWith('\r\n')).toBe(true);
    // every row on its own line: no line break inside a cell
    expect(csv.split('\r\n')).toHaveLength(rows.length + 2);

    const parsed = Papa.parse<string[]>(csv.slice(1), { skipEmptyLines: true });
    expect(parsed.errors).toEqual([]);
    const flat = (text: string) => text.replace(/\s*\n\s*/g, ' ');
    expect(parsed.data).toEqual([
      [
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
      ],
      [
        '1',
        'INT. OFFICE, "NIGHT" ROOM - NIGHT',
        'INT',
        'NIGHT',
        'OFFICE, "NIGHT" ROOM',
        '1',
        'Wide',
        'Eye level',
        'Static',
        'Marta',
        '4.5',
        '00:00:04 — 00:00:08',
        'Marta counts crates.',
        flat(composeShotPrompt(STYLE, SHOTS[1])),
      ],
      [
        '1',
        'INT. OFFICE, "NIGHT" ROOM - NIGHT',
        'INT',
        'NIGHT',
        'OFFICE, "NIGHT" ROOM',
        '2',
        "'=1+1",
        'Eye level',
        'Static',
        'Marta',
        '4',
        '00:00:08 — 00:00:12',
        'Marta counts crates.',
        '',
      ],
      [
        '2',
        'Dock',
        '',
        '',
        'Dock',
        '1',
        'Wide',
        'Eye level',
        '',
        'Marta, Joe',
        '4',
        '00:00:04 — 00:00:08',
        'Gulls, rain, and "the" padlock',
        flat(composeShotPrompt(STYLE, SHOTS[0])),
      ],
    ]);
    expect(composeShotPrompt(STYLE, SHOTS[0])).toContain('Style: Noir, "wet" streets, 35mm');
  });

  it('a Russian CSV splits on semicolons, writes decimal commas and Russian headers', () => {
    const csv = shotListCsv(shotListRows(SCENES, SHOTS, STYLE), 'ru');
    expect(csv.startsWith('\uFEFFСцена;Название сцены;ИНТ/НАТ;День/ночь;Место;Кадр;')).toBe(true);
    const parsed = Papa.parse<string[]>(csv.slice(1), { delimiter: ';', skipEmptyLines: true });
    expect(parsed.errors).toEqual([]);
    expect(parsed.data[1].slice(2, 5)).toEqual(['ИНТ', 'НОЧЬ', 'OFFICE, "NIGHT" ROOM']);
    expect(parsed.data[1][10]).toBe('4,5');
    expect(parsed.data.every((row) => row.length === 14)).toBe(true);
  });

  it.each([
    ['plain', ',', 'plain'],
    ['a, b', ',', '"a, b"'],
    ['a, b', ';', 'a, b'],
    ['a; b', ';', '"a; b"'],
    ['say "hi"', ',', '"say ""hi"""'],
    ['two\nlines', ',', 'two lines'],
    ['two \r\n\n lines', ';', 'two lines'],
    ['@cmd', ',', "'@cmd"],
    ['+1, 2', ',', `"'+1, 2"`],
    ['-3 dB', ',', '-3 dB'],
  ] as const)('field %j with %j is written as %j', (value, separator, written) => {
    expect(csvField(value, separator)).toBe(written);
  });

  it.each([
    [2.5, 'en', '2.5'],
    [2.5, 'ru', '2,5'],
    [1 / 3, 'ru', '0,33'],
    [4, 'ru', '4'],
    [null, 'en', ''],
  ] as const)('number %j in %s reads %j', (value, language, written) => {
    expect(csvNumber(value, language)).toBe(written);
  });

  it.each([
    ['INT. GARAGE - DAY', 'INT', 'DAY', 'GARAGE'],
    ['EXT. PIER - NIGHT', 'EXT', 'NIGHT', 'PIER'],
    ['INT./EXT. CAR - MOVING - EVENING', 'INT/EXT', 'DUSK', 'CAR - MOVING'],
    ['12. ИНТ. КВАРТИРА - УТРО', 'INT', 'DAY', 'КВАРТИРА'],
    ['НАТ. ПРИЧАЛ, НОЧЬ', 'EXT', 'NIGHT', 'ПРИЧАЛ'],
    ['INT. HALL - CONTINUOUS', 'INT', '', 'HALL - CONTINUOUS'],
    ['Dock', '', '', 'Dock'],
  ])('heading %j is %s, %s at %j', (title, intExt, dayNight, place) => {
    expect(headingParts(title)).toEqual({ intExt, dayNight, place });
  });

  it('the printable document escapes what it shows and groups shots by scene', () => {
    const html = shotListHtml('A <b> film', shotListRows(SCENES, SHOTS, STYLE), 'ru');
    expect(html).toContain('<title>A &lt;b&gt; film — Список кадров</title>');
    expect(html).toContain('<html lang="ru">');
    expect(html.match(/<section>/g)).toHaveLength(2);
    expect(html).toContain('Сцена 1 · INT. OFFICE, &quot;NIGHT&quot; ROOM - NIGHT');
    expect(html).toContain('Gulls, rain,\nand &quot;the&quot; padlock');
    expect(html).toContain('<td>4,5</td>');
    expect(html).not.toContain('<b>');
  });
});

describe('bibles document and saving', () => {
  const character = {
    id: 'c',
    name: 'Marta <M>',
    description: 'Dock clerk',
    role: null,
    master_prompt: 'Gender: Female\nStyle: Noir',
  } as Character;
  const location = {
    id: 'l',
    name: 'Harbour',
    description: null,
    atmosphere: 'Wet',
    master_prompt: 'Space INT/EXT: INT\nStyle: Noir',
  } as Location;

  it('lists every character and location with its shown master prompt', () => {
    const html = biblesHtml('Harbour', [character], [location], 'en');
    expect(html).toContain('<h3>Marta &lt;M&gt;</h3><p>Dock clerk</p><pre>Gender: Female\nStyle: Noir</pre>');
    expect(html).toContain('<h3>Harbour</h3><p>Wet</p><pre>Space INT/EXT: INT\nStyle: Noir</pre>');
    expect(biblesHtml('H', [], [], 'en')).toContain('No characters yet.');
  });

  it.each([
    ['Harbour: part 1/2', 'shot list', 'csv', 'Harbour part 1 2 - shot list.csv'],
    ['...', 'bibles', 'html', 'Quillary - bibles.html'],
  ])('file name of %j', (base, suffix, extension, name) => {
    expect(fileName(base, suffix, extension)).toBe(name);
  });

  function tab(extra: Partial<WorkspaceTabProps> = {}): WorkspaceTabProps {
    return {
      projectId: 'p',
      script: null,
      scenes: SCENES,
      shots: SHOTS,
      characters: [character],
      locations: [location],
      activeStyle: null,
      loading: false,
      busy: null,
      run: vi.fn(),
      copy: vi.fn(),
      ...extra,
    };
  }

  it('a button saves a download with the CSV, labelled in the interface language', async () => {
    localStorage.setItem('quillary-ui-language', 'ru');
    const created: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      created.push(blob as Blob);
      return 'blob:test';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clicks: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this);
    });

    render(
      <LanguageProvider reload={() => {}}>
        <ShotListExport tab={tab()} />
      </LanguageProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Таблица CSV' }));
    expect(clicks.map((anchor) => [anchor.download, anchor.getAttribute('href')])).toEqual([
      ['Quillary - список кадров.csv', 'blob:test'],
    ]);
    expect(clicks[0].isConnected).toBe(false);
    expect(created[0].type).toBe('text/csv;charset=utf-8');
    const read = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as string);
      reader.readAsText(created[0]);
    });
    expect(read).toContain('Сцена;Название сцены;ИНТ/НАТ;День/ночь;Место;Кадр');
  });

  it('outside the language context the stored language decides; nothing to export disables the button', () => {
    localStorage.setItem('quillary-ui-language', 'en');
    render(<BiblesExport tab={tab({ characters: [], locations: [] })} />);
    expect(screen.getByRole('button', { name: 'Printable document' })).toBeDisabled();
  });
});

describe('spreadsheet file', () => {
  it('reads back with the same library: texts stay texts, numbers stay numbers, one sheet per table', async () => {
    const ExcelJS = (await import('exceljs')).default;
    const rows = shotListRows(SCENES, SHOTS, STYLE);
    const blob = await xlsxFile([
      { name: 'Shot list: all/of it', rows: shotListTable(rows, 'ru') },
      { name: 'Second', rows: [['a'], [1]] },
    ]);
    expect(blob.type).toBe(XLSX_TYPE);
    const book = new ExcelJS.Workbook();
    const bytes = await new Promise<ArrayBuffer>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.readAsArrayBuffer(blob);
    });
    await book.xlsx.load(bytes);
    expect(book.worksheets.map((sheet) => sheet.name)).toEqual(['Shot list  all of it', 'Second']);
    const sheet = book.worksheets[0];
    expect(sheet.rowCount).toBe(rows.length + 1);
    expect(sheet.getRow(1).getCell(1).value).toBe('Сцена');
    expect(sheet.getRow(2).getCell(11).value).toBe(4.5);
    // a formula-looking text is stored as text, never as a formula
    expect(sheet.getRow(3).getCell(7).value).toBe('=1+1');
    expect(sheet.getRow(3).getCell(7).formula).toBeUndefined();
    expect(sheet.getRow(2).getCell(14).value).toBe(composeShotPrompt(STYLE, SHOTS[1]));
  });
});
