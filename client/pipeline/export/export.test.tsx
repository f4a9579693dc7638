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
import { csvField, shotListCsv, shotListHtml, shotListRows } from './shotList';

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

const en = (_ru: string, english: string) => english;
const ru = (russian: string) => russian;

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
const SCENES = [scene('b', 1, 'Office, "night"'), scene('a', 2, 'Dock')];
const SHOTS = [
  shot('a1', 'a', 1, { storyboard_text: 'Gulls, rain,\nand "the" padlock', camera_movement: null }),
  shot('b1', 'b', 1),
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
  it('the CSV parses back to the shots as shown, in order, with commas, quotes and line breaks intact', () => {
    const rows = shotListRows(SCENES, SHOTS, STYLE);
    const csv = shotListCsv(rows, en);
    expect(csv.startsWith('\uFEFFScene,Scene title,Shot,')).toBe(true);
    expect(csv.endsWith('\r\n')).toBe(true);

    const parsed = Papa.parse<string[]>(csv.slice(1), { skipEmptyLines: true });
    expect(parsed.errors).toEqual([]);
    expect(parsed.data).toEqual([
      [
        'Scene',
        'Scene title',
        'Shot',
        'Size',
        'Angle',
        'Movement',
        'Duration, s',
        'Time range',
        'Description',
        'Prompt',
      ],
      [
        '1',
        'Office, "night"',
        '1',
        'Wide',
        'Eye level',
        'Static',
        '4',
        '00:00:04 — 00:00:08',
        'Marta counts crates.',
        composeShotPrompt(STYLE, SHOTS[1]),
      ],
      [
        '1',
        'Office, "night"',
        '2',
        "'=1+1",
        'Eye level',
        'Static',
        '4',
        '00:00:08 — 00:00:12',
        'Marta counts crates.',
        '',
      ],
      [
        '2',
        'Dock',
        '1',
        'Wide',
        'Eye level',
        '',
        '4',
        '00:00:04 — 00:00:08',
        'Gulls, rain,\nand "the" padlock',
        composeShotPrompt(STYLE, SHOTS[0]),
      ],
    ]);
    expect(composeShotPrompt(STYLE, SHOTS[0])).toContain('Style: Noir, "wet" streets, 35mm');
  });

  it.each([
    ['plain', 'plain'],
    ['a, b', '"a, b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['@cmd', "'@cmd"],
    ['+1, 2', `"'+1, 2"`],
    ['-3 dB', '-3 dB'],
  ])('field %j is written as %j', (value, written) => {
    expect(csvField(value)).toBe(written);
  });

  it('the printable document escapes what it shows and groups shots by scene', () => {
    const html = shotListHtml('A <b> film', shotListRows(SCENES, SHOTS, STYLE), ru, 'ru');
    expect(html).toContain('<title>A &lt;b&gt; film — Список кадров</title>');
    expect(html).toContain('<html lang="ru">');
    expect(html.match(/<section>/g)).toHaveLength(2);
    expect(html).toContain('Сцена 1 · Office, &quot;night&quot;');
    expect(html).toContain('Gulls, rain,\nand &quot;the&quot; padlock');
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
    const html = biblesHtml('Harbour', [character], [location], en, 'en');
    expect(html).toContain('<h3>Marta &lt;M&gt;</h3><p>Dock clerk</p><pre>Gender: Female\nStyle: Noir</pre>');
    expect(html).toContain('<h3>Harbour</h3><p>Wet</p><pre>Space INT/EXT: INT\nStyle: Noir</pre>');
    expect(biblesHtml('H', [], [], en, 'en')).toContain('No characters yet.');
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
    expect(read).toContain('Сцена,Название сцены,Кадр');
  });

  it('outside the language context the stored language decides; nothing to export disables the button', () => {
    localStorage.setItem('quillary-ui-language', 'en');
    render(<BiblesExport tab={tab({ characters: [], locations: [] })} />);
    expect(screen.getByRole('button', { name: 'Printable document' })).toBeDisabled();
  });
});
