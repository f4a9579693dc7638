import { describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../foundation/backend';
import { fakeBackend, type Answer, type TableCall } from '../../projects/fakeBackend';
import { listStyles, loadApprovedStylePrompt, STYLE_COLUMNS } from './styles';

const row = (id: string, reference_path: string | null) => ({
  id,
  project_id: 'p1',
  source_type: reference_path ? 'reference' : 'text',
  input_text: '',
  style_prompt_en: `prompt ${id}`,
  reference_path,
  reference_file_name: reference_path ? 'still.png' : null,
  is_active: false,
  created_at: '2024-05-01T10:00:00Z',
  updated_at: '2024-05-01T10:00:00Z',
});

/** The recording fake plus a storage whose signing the test decides per path. */
function withStorage(table: (call: TableCall) => Answer, sign: (path: string) => Promise<Answer>) {
  const backend = fakeBackend({ table });
  const signing: Array<{ bucket: string; path: string; seconds: number }> = [];
  const storage = {
    from: (bucket: string) => ({
      createSignedUrl: vi.fn(async (path: string, seconds: number) => {
        signing.push({ bucket, path, seconds });
        const answer = await sign(path);
        return { data: answer.data ?? null, error: answer.error ?? null };
      }),
    }),
  };
  const client = Object.assign(Object.create(null), backend.client, { storage }) as BackendClient;
  return { client, tableCalls: backend.tableCalls, signing };
}

describe('listStyles', () => {
  it('reads the options newest first and signs every reference for an hour, all at once', async () => {
    const pending: Array<() => void> = [];
    const { client, tableCalls, signing } = withStorage(
      () => ({ data: [row('s3', 'u/p1/c.png'), row('s2', null), row('s1', 'u/p1/a.jpg')] }),
      (path) =>
        new Promise((resolve) => pending.push(() => resolve({ data: { signedUrl: `https://files/${path}?token=t` } }))),
    );
    const listing = listStyles('p1', client);
    // Both signings are asked for before either answers.
    await vi.waitFor(() => expect(signing).toHaveLength(2));
    pending.forEach((release) => release());
    const styles = await listing;

    expect(tableCalls).toEqual([
      expect.objectContaining({
        table: 'project_styles',
        op: 'select',
        columns: STYLE_COLUMNS,
        filters: [['project_id', 'p1']],
        order: ['created_at', { ascending: false }],
        shape: 'list',
      }),
    ]);
    expect(signing).toEqual([
      { bucket: 'project-style-references', path: 'u/p1/c.png', seconds: 3600 },
      { bucket: 'project-style-references', path: 'u/p1/a.jpg', seconds: 3600 },
    ]);
    expect(styles.map((style) => [style.id, style.reference_url])).toEqual([
      ['s3', 'https://files/u/p1/c.png?token=t'],
      ['s2', null],
      ['s1', 'https://files/u/p1/a.jpg?token=t'],
    ]);
  });

  it('a signing that fails or throws leaves that image out and keeps the list', async () => {
    const { client } = withStorage(
      () => ({ data: [row('s3', 'gone.png'), row('s2', 'broken.png'), row('s1', 'fine.png')] }),
      async (path) => {
        if (path === 'gone.png') return { error: { message: 'Object not found', statusCode: '404' } };
        if (path === 'broken.png') throw new TypeError('Failed to fetch');
        return { data: { signedUrl: 'https://files/fine.png?token=t' } };
      },
    );
    const styles = await listStyles('p1', client);
    expect(styles.map((style) => style.reference_url)).toEqual([null, null, 'https://files/fine.png?token=t']);
    expect(styles[0]).toMatchObject({ id: 's3', style_prompt_en: 'prompt s3', reference_file_name: 'still.png' });
  });

  it('a failed table read raises the database failure and signs nothing', async () => {
    const failure = { message: 'down', details: '', hint: '', code: '500' };
    const { client, signing } = withStorage(
      () => ({ error: failure }),
      async () => ({}),
    );
    await expect(listStyles('p1', client)).rejects.toBe(failure);
    expect(signing).toEqual([]);
  });
});

describe('loadApprovedStylePrompt', () => {
  it.each([
    [
      'the trimmed prompt of the approved style',
      { data: { style_prompt_en: '  cold teal, hard grain \n' } },
      'cold teal, hard grain',
    ],
    ['nothing when no style is approved', { data: null }, ''],
    ['nothing when the approved style has no prompt', { data: { style_prompt_en: null } }, ''],
  ])('yields %s', async (_case, answer, expected) => {
    const backend = fakeBackend({ table: () => answer });
    expect(await loadApprovedStylePrompt('p1', backend.client)).toBe(expected);
    expect(backend.tableCalls).toEqual([
      expect.objectContaining({
        table: 'project_styles',
        columns: 'style_prompt_en',
        filters: [
          ['project_id', 'p1'],
          ['is_active', true],
        ],
        shape: 'maybeSingle',
      }),
    ]);
  });

  it('fails when the read fails, as it does for two approved styles', async () => {
    const failure = { message: 'JSON object requested, multiple (or no) rows returned', code: 'PGRST116' };
    const backend = fakeBackend({ table: () => ({ error: failure }) });
    await expect(loadApprovedStylePrompt('p1', backend.client)).rejects.toBe(failure);
  });
});
