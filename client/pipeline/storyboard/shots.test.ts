import { describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../foundation/backend';
import { hasPromptParts, loadShots, SHOT_COLUMNS } from './shots';

// A recording stand-in for the one query chain loadShots builds.
function shotsBackend(answer: { data?: unknown; error?: unknown }) {
  const calls: Array<[string, ...unknown[]]> = [];
  const builder = {
    select: (...args: unknown[]) => (calls.push(['select', ...args]), builder),
    in: (...args: unknown[]) => (calls.push(['in', ...args]), builder),
    order: (...args: unknown[]) => (calls.push(['order', ...args]), builder),
    then: <T>(resolve: (value: { data: unknown; error: unknown }) => T) =>
      Promise.resolve({ data: answer.data ?? null, error: answer.error ?? null }).then(resolve),
  };
  const from = vi.fn((table: string) => (calls.push(['from', table]), builder));
  return { client: { from } as unknown as BackendClient, calls, from };
}

const row = (fields: Record<string, unknown>) => ({
  id: 'h1',
  scene_id: 's1',
  shot_number: 1,
  start_seconds: null,
  end_seconds: null,
  duration_seconds: null,
  characters_visible: [],
  ...fields,
});

describe('loadShots', () => {
  it('makes no request for an empty list of scenes', async () => {
    const backend = shotsBackend({ data: [row({})] });
    await expect(loadShots([], backend.client)).resolves.toEqual([]);
    expect(backend.from).not.toHaveBeenCalled();
  });

  it('reads all scenes in one request, ordered by scene then shot number', async () => {
    const backend = shotsBackend({ data: [] });
    await loadShots(['s1', 's2'], backend.client);
    expect(backend.calls).toEqual([
      ['from', 'shots'],
      ['select', SHOT_COLUMNS],
      ['in', 'scene_id', ['s1', 's2']],
      ['order', 'scene_id', { ascending: true }],
      ['order', 'shot_number', { ascending: true }],
    ]);
    expect(SHOT_COLUMNS.split(',')).toHaveLength(29);
    expect(SHOT_COLUMNS.startsWith('id,scene_id,shot_number,start_seconds,')).toBe(true);
    expect(SHOT_COLUMNS.endsWith(',final_prompt_en,final_prompt_ru,final_prompt_style_id,status')).toBe(true);
  });

  it('reads a long feature in requests the server accepts, shots still in scene order', async () => {
    const ids = Array.from({ length: 250 }, (_, i) => `s${String(i).padStart(3, '0')}`);
    const asked: string[][] = [];
    const client = {
      from: () => {
        let scenes: string[] = [];
        const builder = {
          select: () => builder,
          in: (_column: string, values: string[]) => ((scenes = values), asked.push(values), builder),
          order: () => builder,
          then: <T>(resolve: (value: { data: unknown; error: unknown }) => T) =>
            Promise.resolve({
              data: [...scenes].reverse().map((scene_id) => row({ id: `h-${scene_id}`, scene_id })),
              error: null,
            }).then(resolve),
        };
        return builder;
      },
    } as unknown as BackendClient;
    const shots = await loadShots(ids, client);
    expect(asked.map((chunk) => chunk.length)).toEqual([100, 100, 50]);
    expect(shots.map((shot) => shot.scene_id)).toEqual(ids);
  });

  it.each([
    ['null', null, null],
    ['empty text', '', null],
    ['blank text', '  ', null],
    ['a number', 12.5, 12.5],
    ['zero', 0, 0],
    ['numeric text', '65', 65],
    ['non-numeric text', 'soon', null],
    ['infinity', Infinity, null],
    ['an object', { at: 3 }, null],
    ['a boolean', true, null],
  ])('normalises a time given as %s', async (_name, value, expected) => {
    const backend = shotsBackend({
      data: [row({ start_seconds: value, end_seconds: value, duration_seconds: value })],
    });
    const [shot] = await loadShots(['s1'], backend.client);
    expect([shot.start_seconds, shot.end_seconds, shot.duration_seconds]).toEqual([expected, expected, expected]);
  });

  it.each([
    ['a list', ['Anna', 'Boris'], ['Anna', 'Boris']],
    ['null', null, []],
    ['a text', 'Anna, Boris', []],
    ['an object', { 0: 'Anna' }, []],
  ])('keeps visible characters given as %s only when they are a list', async (_name, value, expected) => {
    const backend = shotsBackend({ data: [row({ characters_visible: value, image_prompt: 'pier' })] });
    const [shot] = await loadShots(['s1'], backend.client);
    expect(shot.characters_visible).toEqual(expected);
    expect(shot.image_prompt).toBe('pier');
  });

  it('raises the database failure', async () => {
    const failure = { message: '', code: '42501' };
    const backend = shotsBackend({ error: failure });
    await expect(loadShots(['s1'], backend.client)).rejects.toBe(failure);
  });
});

describe('hasPromptParts', () => {
  it.each([
    [{ image_prompt: null, video_prompt: null, negative_prompt: null }, false],
    [{ image_prompt: '', video_prompt: ' \n', negative_prompt: null }, false],
    [{ image_prompt: null, video_prompt: null, negative_prompt: 'no text' }, true],
    [{ image_prompt: 'a pier', video_prompt: null, negative_prompt: null }, true],
  ])('%o → %s', (parts, expected) => {
    expect(hasPromptParts(parts)).toBe(expected);
  });
});
