import { FunctionsHttpError } from '@supabase/supabase-js';
import { describe, expect, it } from 'vitest';
import { fakeBackend, type TableCall } from './fakeBackend';
import {
  createProject,
  creationFailureText,
  deleteProject,
  listProjects,
  PROJECT_COLUMNS,
  renameProject,
} from './projects';
import { runtimeInstruction } from './runtime';
import type { ActionError } from '../pipeline/ai';
import { translateText } from '../foundation/translate';

const COLUMNS = 'id,user_id,title,logline,source_type,source_text,target_runtime_seconds,status,created_at,updated_at';

/** A backend on which the insert gives the row id "p1" and the update echoes its changes. */
function creationBackend(
  answer: { data?: unknown; error?: unknown } = { data: { ok: true, data: { logline: 'A line.' } } },
) {
  return fakeBackend({
    table: (call: TableCall) =>
      call.op === 'insert'
        ? { data: { id: 'p1', ...(call.values as object) } }
        : { data: { id: 'p1', title: 'T', ...(call.values as object) } },
    invoke: () => answer,
  });
}

describe('project records', () => {
  it('lists with the fixed columns, newest update first; renames and deletes by id', async () => {
    expect(PROJECT_COLUMNS).toBe(COLUMNS);
    const backend = fakeBackend({ table: () => ({ data: [{ id: 'a' }] }) });
    expect(await listProjects(backend.client)).toEqual([{ id: 'a' }]);
    await renameProject('a', 'New', backend.client);
    await deleteProject('a', backend.client);
    expect(backend.tableCalls).toEqual([
      {
        table: 'projects',
        op: 'select',
        columns: COLUMNS,
        filters: [],
        order: ['updated_at', { ascending: false }],
        shape: 'list',
      },
      { table: 'projects', op: 'update', values: { title: 'New' }, filters: [['id', 'a']], shape: 'list' },
      { table: 'projects', op: 'delete', filters: [['id', 'a']], shape: 'list' },
    ]);
  });

  it('raises the service error', async () => {
    const failure = { message: 'x', details: '', hint: '', code: '42501' };
    const backend = fakeBackend({ table: () => ({ error: failure }) });
    await expect(listProjects(backend.client)).rejects.toBe(failure);
    await expect(deleteProject('a', backend.client)).rejects.toBe(failure);
  });
});

describe('createProject', () => {
  const idea = 'A lighthouse keeper finds a letter.';
  it.each([
    ['idea', null, 'idea', 'idea_to_script', idea, null],
    ['idea', 300, 'idea', 'idea_to_script', `${runtimeInstruction(300)}\n\nUSER IDEA:\n${idea}`, 300],
    ['import', null, 'script', 'import_script', idea, null],
    ['import', 3605.4, 'script', 'import_script', idea, 3605],
  ] as const)('mode %s with runtime %s', async (mode, runtime, sourceType, task, text, stored) => {
    const backend = creationBackend();
    const project = await createProject('Night Shift', mode, idea, 'en', runtime, backend.client);

    const [insert, update] = backend.tableCalls;
    expect(insert).toEqual({
      table: 'projects',
      op: 'insert',
      values: {
        title: 'Night Shift',
        source_type: sourceType,
        source_text: idea,
        target_runtime_seconds: stored,
        status: 'draft',
      },
      columns: COLUMNS,
      filters: [],
      shape: 'single',
    });
    expect(backend.invoke).toHaveBeenCalledWith('quillary-ai', {
      body: { task, text, title: 'Night Shift', project_id: 'p1', language: 'en', target_runtime_seconds: stored },
    });
    expect(update).toEqual({
      table: 'projects',
      op: 'update',
      values: { status: 'preproduction', logline: 'A line.' },
      columns: COLUMNS,
      filters: [['id', 'p1']],
      shape: 'single',
    });
    expect(project).toMatchObject({ id: 'p1', status: 'preproduction', logline: 'A line.' });
  });

  it('defaults to Russian and treats a zero or negative runtime as automatic', async () => {
    for (const runtime of [0, -5, 0.2]) {
      const backend = creationBackend({ data: { ok: true } });
      await createProject('T', 'idea', 'x', undefined, runtime, backend.client);
      expect(backend.invoke.mock.calls[0][1]).toEqual({
        body: {
          task: 'idea_to_script',
          text: 'x',
          title: 'T',
          project_id: 'p1',
          language: 'ru',
          target_runtime_seconds: null,
        },
      });
      // No logline in the answer: only the status changes.
      expect(backend.tableCalls[1].values).toEqual({ status: 'preproduction' });
    }
  });

  it.each([
    [{ data: { ok: false, error: 'INSUFFICIENT_CREDITS' } }, 'en', 'Not enough AI credits.'],
    [
      { data: { ok: false, error: 'AI_GENERATION_FAILED' } },
      'en',
      'Writing the screenplay failed. Nothing was charged: the reserved credits were returned.',
    ],
    [
      { data: { ok: false, error: 'AI_GENERATION_FAILED' } },
      'ru',
      'Шаг «Сценарий по идее» не удался. Кредиты не списаны: резерв возвращён.',
    ],
    [{ data: { ok: false, error: '' } }, 'en', 'QUILLARY REQUEST FAILED'],
    [{ data: { ok: false } }, 'en', 'QUILLARY REQUEST FAILED'],
    // The library's own "non-2xx" text never reaches the user.
    [
      { error: new FunctionsHttpError(new Response('{}', { status: 402 })) },
      'en',
      'Writing the screenplay failed: the server did not answer. Nothing was charged.',
    ],
  ] as const)(
    'a failed AI call raises %j, shown in %s, and leaves the draft alone',
    async (answer, language, message) => {
      const backend = creationBackend(answer);
      const failure = await createProject('T', 'idea', 'x', 'en', null, backend.client).catch((e: unknown) => e);
      const shown = creationFailureText(failure);
      expect(language === 'ru' ? translateText(shown) : shown).toBe(message);
      expect(backend.tableCalls.map((call) => call.op)).toEqual(['insert']);
    },
  );

  it('a refusal for want of credits states the cost and the balance', async () => {
    const backend = creationBackend({ data: { ok: false, error: 'INSUFFICIENT_CREDITS' } });
    const failure = await createProject('T', 'idea', 'x', 'en', null, backend.client).catch((e: unknown) => e);
    (failure as ActionError).balance = 2;
    expect(creationFailureText(failure)).toBe(
      'Not enough credits: Writing the screenplay costs 8 credits, your balance is 2.',
    );
    expect(translateText(creationFailureText(failure))).toBe(
      'Недостаточно кредитов: «Сценарий по идее» стоит 8 кр., на балансе 2.',
    );
  });

  it('a table failure shows the fixed text and stops before the AI call', async () => {
    const backend = fakeBackend({
      table: () => ({ error: { message: 'new row violates policy', details: null, hint: null, code: '42501' } }),
    });
    const failure = await createProject('T', 'import', 'x', 'en', null, backend.client).catch((e: unknown) => e);
    expect(creationFailureText(failure)).toBe('Project creation failed');
    expect(backend.invoke).not.toHaveBeenCalled();
  });
});
