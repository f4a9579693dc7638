import { AuthSessionMissingError } from '@supabase/supabase-js';
import { describe, expect, it } from 'vitest';
import { fakeBackend } from './fakeBackend';
import {
  currentUserId,
  detectScreenplayLanguage,
  loadCurrentScript,
  saveScriptVersion,
  SCRIPT_COLUMNS,
} from './scripts';

const signedIn = () => ({ data: { user: { id: 'u1' } } });
const current = { language: 'en' as const, title: null, logline: null, synopsis: null };

describe('screenplay versions', () => {
  it('reads the one current screenplay with the fixed columns', async () => {
    const backend = fakeBackend({ table: () => ({ data: { id: 's1' } }) });
    expect(await loadCurrentScript('p1', backend.client)).toEqual({ id: 's1' });
    expect(backend.tableCalls[0]).toEqual({
      table: 'scripts',
      op: 'select',
      columns:
        'id,project_id,script_type,version_number,language,title,logline,synopsis,content,is_current,approved,created_at,updated_at',
      filters: [
        ['project_id', 'p1'],
        ['script_type', 'screenplay'],
        ['is_current', true],
      ],
      shape: 'maybeSingle',
    });
    expect(SCRIPT_COLUMNS).toBe(backend.tableCalls[0].columns);
    expect(await loadCurrentScript('p2', fakeBackend({}).client)).toBeNull();
  });

  it.each([
    ['a row', { id: 'v2', content: 'INT. ROOM' }],
    ['a list of one row', [{ id: 'v2', content: 'INT. ROOM' }]],
  ])('saves trimmed text with empty texts for missing fields; the answer may be %s', async (_, answer) => {
    const backend = fakeBackend({ user: signedIn, rpc: () => ({ data: answer }) });
    const saved = await saveScriptVersion('p1', current, '\n\n  INT. ROOM  \n', backend.client);
    expect(saved).toEqual({ id: 'v2', content: 'INT. ROOM' });
    expect(backend.rpc).toHaveBeenCalledWith('save_script_version', {
      p_user_id: 'u1',
      p_project_id: 'p1',
      p_script_type: 'screenplay',
      p_language: 'en',
      p_title: '',
      p_logline: '',
      p_synopsis: '',
      p_content: 'INT. ROOM',
    });
    const [update] = backend.tableCalls;
    expect(update).toMatchObject({ table: 'projects', op: 'update', filters: [['id', 'p1']] });
    const values = update.values as { source_text: string; updated_at: string };
    expect(values.source_text).toBe('INT. ROOM');
    expect(new Date(values.updated_at).toISOString()).toBe(values.updated_at);
  });

  it('carries title, logline, synopsis and language of the current version', async () => {
    const backend = fakeBackend({ user: signedIn, rpc: () => ({ data: { id: 'v3' } }) });
    await saveScriptVersion('p1', { language: 'ru', title: 'T', logline: 'L', synopsis: 'S' }, 'x', backend.client);
    expect(backend.rpc.mock.calls[0][1]).toMatchObject({
      p_language: 'ru',
      p_title: 'T',
      p_logline: 'L',
      p_synopsis: 'S',
    });
  });

  it.each([
    ['blank text', { user: signedIn }, ' \n\t ', 'SCRIPT_CONTENT_REQUIRED', false],
    ['no user id', { user: () => ({ data: { user: null } }) }, 'x', 'USER_NOT_FOUND', false],
    ['no session', { user: () => ({ error: new AuthSessionMissingError() }) }, 'x', 'USER_NOT_FOUND', false],
    [
      'an answer without id',
      { user: signedIn, rpc: () => ({ data: [{ content: 'x' }] }) },
      'x',
      'SCRIPT_SAVE_FAILED',
      true,
    ],
    ['an empty list', { user: signedIn, rpc: () => ({ data: [] }) }, 'x', 'SCRIPT_SAVE_FAILED', true],
  ])('%s fails with its code and leaves the project alone', async (_, answers, text, code, called) => {
    const backend = fakeBackend(answers);
    await expect(saveScriptVersion('p1', current, text, backend.client)).rejects.toThrow(new Error(code));
    expect(backend.rpc).toHaveBeenCalledTimes(called ? 1 : 0);
    expect(backend.tableCalls).toEqual([]);
  });

  it('raises the service errors of the user request and the procedure', async () => {
    const authFailure = new Error('network down');
    await expect(currentUserId(fakeBackend({ user: () => ({ error: authFailure }) }).client)).rejects.toBe(authFailure);
    const rpcFailure = { message: 'denied', details: '', hint: '', code: '42501' };
    const backend = fakeBackend({ user: signedIn, rpc: () => ({ error: rpcFailure }) });
    await expect(saveScriptVersion('p1', current, 'x', backend.client)).rejects.toBe(rpcFailure);
    expect(backend.tableCalls).toEqual([]);
  });
});

describe('detectScreenplayLanguage', () => {
  it.each([
    ['an English scene', 'INT. KITCHEN - DAY\n\nMARTA pours the tea. She looks at the door and waits.', 'en'],
    ['a Russian scene', 'ИНТ. КУХНЯ - ДЕНЬ\n\nМАРТА наливает чай. Она смотрит на дверь и ждёт.', 'ru'],
    [
      'a Russian scene full of foreign names',
      'ИНТ. ОФИС - НОЧЬ\n\nJOHN SMITH и MARY JANE входят. Он говорит, что BOSTON TIMES не приедет.',
      'ru',
    ],
    [
      'an English scene with Russian names',
      'EXT. MOSCOW STREET - NIGHT\n\nНАТАША and ПЁТР walk in the snow. She is not afraid of the dark.',
      'en',
    ],
    ['an English idea', 'A lighthouse keeper finds a letter from her missing brother.', 'en'],
    ['a Russian idea', 'Смотритель маяка находит письмо от пропавшего брата.', 'ru'],
    ['too little text', 'INT.', null],
    ['no letters', '12:00 — 13:00 !!!', null],
    ['nothing', '', null],
  ] as const)('%s', (_case, text, language) => {
    expect(detectScreenplayLanguage(text)).toBe(language);
  });
});
