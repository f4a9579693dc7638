import { describe, expect, it } from 'vitest';
import { fakeBackend } from '../../projects/fakeBackend';
import { loadScenes, normalizeSeconds, SCENE_COLUMNS } from './scenes';

describe('scene time columns', () => {
  it.each([
    [null, null],
    [undefined, null],
    ['', null],
    ['   ', null],
    [0, 0],
    [12.5, 12.5],
    ['42', 42],
    [' 7.25 ', 7.25],
    ['abc', null],
    ['12s', null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    ['Infinity', null],
    [true, null],
    [{}, null],
  ])('%j reads as %j', (value, expected) => {
    expect(normalizeSeconds(value)).toBe(expected);
  });
});

describe('loadScenes', () => {
  it('reads one screenplay version in scene order with its times normalised', async () => {
    const backend = fakeBackend({
      table: () => ({
        data: [
          {
            id: 'a',
            scene_number: 1,
            title: 'INT. LIBRARY',
            start_seconds: '0',
            end_seconds: '65.5',
            duration_seconds: '',
          },
          { id: 'b', scene_number: 2, title: null, start_seconds: null, end_seconds: 'n/a', duration_seconds: 30 },
        ],
      }),
    });
    const scenes = await loadScenes('p1', 'v3', backend.client);
    expect(backend.tableCalls).toEqual([
      expect.objectContaining({
        table: 'scenes',
        op: 'select',
        columns: SCENE_COLUMNS,
        filters: [
          ['project_id', 'p1'],
          ['script_id', 'v3'],
        ],
        order: ['scene_number', { ascending: true }],
        shape: 'list',
      }),
    ]);
    expect(
      scenes.map(({ id, start_seconds, end_seconds, duration_seconds }) => [
        id,
        start_seconds,
        end_seconds,
        duration_seconds,
      ]),
    ).toEqual([
      ['a', 0, 65.5, null],
      ['b', null, null, 30],
    ]);
    expect(scenes[0].title).toBe('INT. LIBRARY');
  });

  it('raises the database failure', async () => {
    const failure = { message: 'down', details: '', hint: '', code: '' };
    const backend = fakeBackend({ table: () => ({ error: failure }) });
    await expect(loadScenes('p1', 'v3', backend.client)).rejects.toBe(failure);
  });
});
