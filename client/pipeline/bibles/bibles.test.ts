import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeBackend, type TableCall } from '../../projects/fakeBackend';
import { errorMessage } from '../ai';
import { CHARACTER_COLUMNS, loadCharacters, saveCharacterPrompt } from './characters';
import { LOCATION_COLUMNS, loadLocations, saveLocationPrompt } from './locations';
import { CHARACTER_SHEET } from './masterPrompt';

const STORED_CHARACTER =
  'Sheet. Gender: Male Age: 40 Appearance: a Clothing: b Activity: c Distinguishing features: d Style: old';

function reads(rows: Record<string, unknown>[], style: { data?: unknown; error?: unknown } = {}) {
  return fakeBackend({
    table: (call) => (call.table === 'project_styles' ? style : { data: rows }),
  });
}

describe('loadCharacters and loadLocations', () => {
  it('reads the project’s characters in bible order with display prompts and normalised objects', async () => {
    const backend = reads(
      [
        {
          id: 'c1',
          name: 'Ann',
          appearance: null,
          personality: 'brave',
          wardrobe: ['coat'],
          master_prompt: STORED_CHARACTER,
        },
        {
          id: 'c2',
          name: 'Bob',
          role: 'her brother',
          appearance: { hair: 'grey' },
          personality: {},
          wardrobe: {},
          master_prompt: null,
        },
      ],
      { data: { style_prompt_en: '  noir\n film ' } },
    );
    const characters = await loadCharacters('p1', backend.client);

    const read = backend.tableCalls.find((call) => call.table === 'characters') as TableCall;
    expect(read).toMatchObject({ op: 'select', columns: CHARACTER_COLUMNS, filters: [['project_id', 'p1']] });
    expect(backend.tableCalls.find((call) => call.table === 'project_styles')?.filters).toEqual([
      ['project_id', 'p1'],
      ['is_active', true],
    ]);
    expect(characters.map((c) => [c.appearance, c.personality, c.wardrobe])).toEqual([
      [{}, {}, {}],
      [{ hair: 'grey' }, {}, {}],
    ]);
    expect(characters[0].master_prompt?.split('\n').at(-1)).toBe('Style: noir film');
    expect(characters[1].master_prompt).toBe(
      [
        CHARACTER_SHEET,
        'Gender: Male',
        'Age: ',
        'Appearance: grey',
        'Clothing: ',
        'Activity: her brother',
        'Distinguishing features: ',
        'Style: noir film',
      ].join('\n'),
    );
  });

  it('reads the locations with display prompts', async () => {
    const backend = reads([{ id: 'l1', name: 'Forest road', master_prompt: null }]);
    const [place] = await loadLocations('p1', backend.client);
    expect(backend.tableCalls.find((call) => call.table === 'locations')?.columns).toBe(LOCATION_COLUMNS);
    expect(place.master_prompt).toMatch(/^Space INT\/EXT: EXT\n[\s\S]*\nStyle: $/);
  });

  const failure = { message: 'boom' };
  it.each([
    [
      'characters',
      'the rows',
      () =>
        loadCharacters(
          'p1',
          fakeBackend({ table: (c) => (c.table === 'characters' ? { error: failure } : {}) }).client,
        ),
    ],
    ['characters', 'the style', () => loadCharacters('p1', reads([], { error: failure }).client)],
    [
      'locations',
      'the rows',
      () =>
        loadLocations('p1', fakeBackend({ table: (c) => (c.table === 'locations' ? { error: failure } : {}) }).client),
    ],
    ['locations', 'the style', () => loadLocations('p1', reads([], { error: failure }).client)],
  ])('a failed read of %s (%s) raises the database failure', async (_table, _which, load) => {
    await expect(load()).rejects.toBe(failure);
  });
});

describe('saveCharacterPrompt and saveLocationPrompt', () => {
  afterEach(() => vi.useRealTimers());

  const saves = [
    ['characters', saveCharacterPrompt, 'CHARACTER_PROMPT_SAVE_FAILED', 'Could not save the character prompt.'],
    ['locations', saveLocationPrompt, 'LOCATION_PROMPT_SAVE_FAILED', 'Could not save the location prompt.'],
  ] as const;

  it.each(saves)('%s: stores the text with its style line emptied, filtered by id and project', async (table, save) => {
    vi.useFakeTimers({ now: new Date('2025-03-04T05:06:07.089Z') });
    const backend = fakeBackend({ table: () => ({ data: [{ id: 'x1' }] }) });
    await save('p1', 'x1', 'A\nstyle: red\nB', backend.client);
    expect(backend.tableCalls).toEqual([
      expect.objectContaining({
        table,
        op: 'update',
        values: { master_prompt: 'A\nStyle:\nB', updated_at: '2025-03-04T05:06:07.089Z' },
        filters: [
          ['id', 'x1'],
          ['project_id', 'p1'],
        ],
      }),
    ]);
  });

  it.each(
    saves.flatMap(([table, save, code, message]) => [
      [table, 'touches no row (deleted meanwhile)', save, { data: [] }, code, message],
      [table, 'gets no rows back', save, { data: null }, code, message],
      [table, 'is refused by the service', save, { error: { message: 'denied', code: '42501' } }, code, message],
    ]),
  )('%s: a save that %s fails with its code', async (_table, _case, save, answer, code, message) => {
    const backend = fakeBackend({ table: () => answer });
    const failure = await save('p1', 'gone', 'A', backend.client).then(
      () => null,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(code);
    expect(errorMessage(failure)).toBe(message);
  });
});
