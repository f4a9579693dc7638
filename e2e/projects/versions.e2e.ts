import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createProject, listProjects } from '../../client/projects/projects';
import { loadCurrentScript, saveScriptVersion } from '../../client/projects/scripts';
import type { BackendClient } from '../../client/foundation/backend';
import { signUp } from '../support/app';
import { startBackend } from '../support/backend';

// Project and screenplay-version operations against the real local backend,
// through the same supabase-js client the desktop document uses.

let backend: Awaited<ReturnType<typeof startBackend>>;
let client: BackendClient;

beforeAll(async () => {
  backend = await startBackend();
  client = (await signUp(backend, `writer.${process.pid}@example.com`)) as unknown as BackendClient;
});

afterAll(async () => {
  await backend?.stop();
});

describe('screenplay versions on the backend', () => {
  it('a saved version becomes current with the next number, trimmed, and moves its project to the top', async () => {
    const first = await createProject('First', 'import', 'INT. HALL - DAY\n\nA door opens.', 'en', null, client);
    const second = await createProject('Second', 'import', 'EXT. ROOF - NIGHT\n\nWind.', 'ru', 90, client);
    expect(second).toMatchObject({ status: 'preproduction', target_runtime_seconds: 90, logline: null });
    expect((await listProjects(client)).map((p) => p.title)).toEqual(['Second', 'First']);

    const current = await loadCurrentScript(first.id, client);
    expect(current).toMatchObject({ version_number: 1, language: 'en', content: 'INT. HALL - DAY\n\nA door opens.' });

    const saved = await saveScriptVersion(first.id, current!, '\n\nINT. HALL - NIGHT\n\nThe door closes.\n  ', client);
    expect(saved).toMatchObject({ content: 'INT. HALL - NIGHT\n\nThe door closes.', language: 'en' });
    const now = await loadCurrentScript(first.id, client);
    expect(now).toMatchObject({ id: saved.id, version_number: 2, is_current: true, content: saved.content });

    const projects = await listProjects(client);
    expect(projects.map((p) => p.title)).toEqual(['First', 'Second']);
    expect(projects[0].source_text).toBe('INT. HALL - NIGHT\n\nThe door closes.');
  });

  it('a project without a screenplay has no current version', async () => {
    const { data, error } = await client
      .from('projects')
      .insert({ title: 'Empty', source_type: 'idea', source_text: 'x', status: 'draft' })
      .select('id')
      .single();
    if (error) throw error;
    expect(await loadCurrentScript(data.id, client)).toBeNull();
  });
});
