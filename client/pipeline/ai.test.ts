import { createClient, PostgrestError } from '@supabase/supabase-js';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../foundation/backend';
import { translateText } from '../foundation/translate';
import { fakeBackend, type TableCall } from '../projects/fakeBackend';
import type { Script } from '../projects/scripts';
import {
  ActionError,
  creditsText,
  withBalance,
  deleteStyles,
  errorMessage,
  extractCharacters,
  extractLocations,
  generateScenes,
  generateShotPrompts,
  generateShots,
  generateStyle,
  invokeFunction,
  PROGRESS_POLL_MS,
  progressSuffix,
  REQUEST_ID_HEADER,
  sceneBreakdownText,
  setActiveStyle,
  translateFullPrompt,
  watchCallProgress,
} from './ai';
import type { Scene, Shot } from './records';

// One real backend client whose requests end in the current test's answer
// instead of the network (one client: several would share a session key).
let answerNext: () => Promise<Response> = () => Promise.reject(new Error('no answer set'));
const fetchStub = vi.fn((_input: RequestInfo | URL, _init?: RequestInit) => answerNext());
const realClient = createClient('http://backend.test', 'publishable-key-for-tests', {
  auth: { persistSession: false, autoRefreshToken: false },
  global: { fetch: fetchStub },
}) as BackendClient;

function clientAnswering(answer: () => Promise<Response>) {
  answerNext = answer;
  fetchStub.mockClear();
  return { client: realClient, fetch: fetchStub };
}

const json =
  (status: number, body: unknown, headers: Record<string, string> = {}) =>
  () =>
    Promise.resolve(
      new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json', ...headers } }),
    );
const text = (status: number, body: string) => () =>
  Promise.resolve(new Response(body, { status, headers: { 'Content-Type': 'text/plain' } }));

async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (failure) {
    return failure;
  }
  throw new Error('expected the operation to fail');
}

const script: Script = {
  id: 'script-1',
  project_id: 'project-1',
  script_type: 'screenplay',
  version_number: 2,
  language: 'ru',
  title: 'Night Ferry',
  logline: null,
  synopsis: null,
  content: 'INT. FERRY - NIGHT\nRain on glass.',
  is_current: true,
  approved: false,
  created_at: '2024-01-01T00:00:00Z',
  updated_at: '2024-01-01T00:00:00Z',
};

const scene = { id: 'scene-1', script_text: null, synopsis: null } as Scene;
const shot = { id: 'shot-1', storyboard_text: null, action: null } as Shot;

describe('invokeFunction', () => {
  it.each([
    ['{"ok":true}', json(200, { ok: true }), { ok: true }],
    ['an answer without ok', json(200, { data: { count: 3 } }), { data: { count: 3 } }],
    ['ok that is not exactly false', json(200, { ok: 'false', error: 'X' }), { ok: 'false', error: 'X' }],
    ['a plain-text answer', text(200, 'done'), 'done'],
  ])('counts %s as success', async (_case, answer, expected) => {
    const { client } = clientAnswering(answer);
    await expect(invokeFunction('quillary-ai', { task: 't' }, 'QUILLARY_REQUEST_FAILED', client)).resolves.toEqual(
      expected,
    );
  });

  it.each([
    [
      'a non-2xx status with a JSON error',
      json(402, { ok: false, error: 'INSUFFICIENT_CREDITS' }),
      'Not enough AI credits.',
    ],
    [
      'a relay failure with a JSON error',
      json(200, { error: 'CURRENT_SCREENPLAY_NOT_FOUND' }, { 'x-relay-error': 'true' }),
      'Current screenplay not found.',
    ],
    [
      'a non-2xx status with a body that is not JSON',
      text(500, '<html>gateway</html>'),
      'The server did not answer. Try again.',
    ],
    ['a non-2xx status whose JSON has no error', json(500, { ok: false }), 'The server did not answer. Try again.'],
    ['a non-2xx status whose error is empty', json(500, { error: '' }), 'The server did not answer. Try again.'],
    [
      'a request that does not reach the function',
      () => Promise.reject(new TypeError('fetch failed')),
      'The server did not answer. Try again.',
    ],
    [
      'a 2xx answer with ok false and a code',
      json(200, { ok: false, error: 'STYLE_NOT_FOUND' }),
      'This style no longer exists.',
    ],
    ['a 2xx answer with ok false and no code', json(200, { ok: false }), 'QUILLARY REQUEST FAILED'],
    ['a 2xx answer with ok false and an empty code', json(200, { ok: false, error: '' }), 'QUILLARY REQUEST FAILED'],
    ['an unknown code', json(400, { error: 'SCENE_TOO_LONG' }), 'SCENE TOO LONG'],
  ])('turns %s into its message', async (_case, answer, message) => {
    const { client } = clientAnswering(answer);
    const failure = await failureOf(invokeFunction('quillary-ai', { task: 't' }, 'QUILLARY_REQUEST_FAILED', client));
    expect(errorMessage(failure)).toBe(message);
  });

  it('reads the failed answer without consuming it', async () => {
    const response = new Response(JSON.stringify({ error: 'INSUFFICIENT_CREDITS' }), {
      status: 402,
      headers: { 'Content-Type': 'application/json' },
    });
    const { client } = clientAnswering(() => Promise.resolve(response));
    await failureOf(invokeFunction('quillary-ai', {}, 'QUILLARY_REQUEST_FAILED', client));
    expect(response.bodyUsed).toBe(false);
  });

  it('raises the fallback code for a failure without a message', async () => {
    const { client } = fakeBackend({ invoke: () => ({ error: new Error('') }) });
    const failure = await failureOf(invokeFunction('quillary-style', {}, 'STYLE_DELETE_FAILED', client));
    expect((failure as Error).message).toBe('STYLE_DELETE_FAILED');
  });

  it('sends the body as JSON to the named function', async () => {
    const { client, fetch } = clientAnswering(json(200, { ok: true }));
    await invokeFunction('quillary-style', { action: 'set_active', style_id: '' }, 'STYLE_ACTIVATE_FAILED', client);
    const [url, init] = fetch.mock.calls[0];
    expect(String(url)).toBe('http://backend.test/functions/v1/quillary-style');
    expect(init?.method).toBe('POST');
    expect(JSON.parse(String(init?.body))).toEqual({ action: 'set_active', style_id: '' });
  });
});

describe('progress of a watched call', () => {
  afterEach(() => {
    vi.useRealTimers();
    fetchStub.mockImplementation(() => answerNext());
  });

  const progressAnswer = { ok: true, data: { stage: 'receiving', received_chars: 812, items_done: 2, items_total: 5 } };

  it('names the call, polls its progress one read at a time while it is pending, and stops when it ends', async () => {
    vi.useFakeTimers();
    let finish!: () => void;
    const { client, fetch } = clientAnswering(() => Promise.reject(new Error('unused')));
    fetch.mockImplementation((input) =>
      String(input).includes('/quillary-progress/')
        ? json(200, progressAnswer)()
        : new Promise<Response>(
            (resolve) =>
              (finish = () =>
                resolve(new Response('{"ok":true}', { status: 200, headers: { 'Content-Type': 'application/json' } }))),
          ),
    );
    const seen: unknown[] = [];
    const unwatch = watchCallProgress((p) => seen.push(p));
    const pending = invokeFunction('quillary-ai', { task: 't' }, 'QUILLARY_REQUEST_FAILED', client);
    unwatch(); // a call keeps the listeners it started with

    await vi.advanceTimersByTimeAsync(PROGRESS_POLL_MS - 1);
    expect(fetch).toHaveBeenCalledTimes(1); // no read before the first interval
    await vi.advanceTimersByTimeAsync(2 * PROGRESS_POLL_MS);
    const [[callUrl, callInit], [pollUrl, pollInit]] = fetch.mock.calls;
    expect(String(callUrl)).toBe('http://backend.test/functions/v1/quillary-ai');
    const requestId = new Headers(callInit?.headers).get(REQUEST_ID_HEADER);
    expect(requestId).toMatch(/^req-[0-9a-f-]{36}$/);
    expect(String(pollUrl)).toBe(`http://backend.test/functions/v1/quillary-progress/${requestId}`);
    expect(pollInit?.method).toBe('GET');
    expect(seen).toEqual([
      { stage: 'receiving', receivedChars: 812, itemsDone: 2, itemsTotal: 5 },
      { stage: 'receiving', receivedChars: 812, itemsDone: 2, itemsTotal: 5 },
    ]);

    finish();
    await expect(pending).resolves.toEqual({ ok: true });
    expect(seen.at(-1)).toBeNull();
    const reads = fetch.mock.calls.length;
    await vi.advanceTimersByTimeAsync(10 * PROGRESS_POLL_MS);
    expect(fetch).toHaveBeenCalledTimes(reads);
  });

  it("a failed or missing progress read reports nothing, and the answer stays the call's own", async () => {
    vi.useFakeTimers();
    let finish!: () => void;
    const { client, fetch } = clientAnswering(() => Promise.reject(new Error('unused')));
    fetch.mockImplementation((input) =>
      String(input).includes('/quillary-progress/')
        ? json(404, { ok: false, error: 'CALL_NOT_FOUND' })()
        : new Promise<Response>(
            (resolve) =>
              (finish = () =>
                resolve(
                  new Response('{"ok":false,"error":"INSUFFICIENT_CREDITS"}', {
                    status: 402,
                    headers: { 'Content-Type': 'application/json' },
                  }),
                )),
          ),
    );
    const seen: unknown[] = [];
    const unwatch = watchCallProgress((p) => seen.push(p));
    const pending = failureOf(invokeFunction('quillary-ai', { task: 't' }, 'QUILLARY_REQUEST_FAILED', client));
    await vi.advanceTimersByTimeAsync(3 * PROGRESS_POLL_MS);
    finish();
    expect(errorMessage(await pending)).toBe('Not enough AI credits.');
    unwatch();
    expect(seen).toEqual([null]);
  });

  it('an unwatched call carries no request id and reads no progress', async () => {
    const { client, fetch } = clientAnswering(json(200, { ok: true }));
    await invokeFunction('quillary-ai', { task: 't' }, 'QUILLARY_REQUEST_FAILED', client);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(new Headers(fetch.mock.calls[0][1]?.headers).has(REQUEST_ID_HEADER)).toBe(false);
  });

  it.each<[string, Parameters<typeof progressSuffix>[0], string]>([
    ['no progress', null, ''],
    ['a call still working', { stage: 'working', receivedChars: 0, itemsDone: 0, itemsTotal: 0 }, ''],
    ['a model still reading the request', { stage: 'waiting', receivedChars: 0, itemsDone: 0, itemsTotal: 0 }, ''],
    ['a list answer', { stage: 'receiving', receivedChars: 640, itemsDone: 3, itemsTotal: 12 }, '3/12'],
    [
      'a list answer counted past its end',
      { stage: 'receiving', receivedChars: 640, itemsDone: 13, itemsTotal: 12 },
      '12/12',
    ],
    ['a text answer', { stage: 'receiving', receivedChars: 1234, itemsDone: 0, itemsTotal: 0 }, '1234 chars'],
  ])('the busy label suffix of %s', (_case, progress, suffix) => {
    expect(progressSuffix(progress)).toBe(suffix);
  });

  it('counts characters in the interface language, and items the same in both', () => {
    const text = { stage: 'receiving', receivedChars: 1234, itemsDone: 0, itemsTotal: 0 };
    expect(translateText(progressSuffix(text))).toBe('1234 зн.');
    expect(translateText(progressSuffix({ ...text, itemsDone: 3, itemsTotal: 12 }))).toBe('3/12');
  });
});

describe('fallback code of each operation for {"ok": false}', () => {
  const styleFile = new File([new Uint8Array([1, 2, 3])], 'still.png', { type: 'image/png' });
  it.each<[string, (client: BackendClient) => Promise<unknown>, string]>([
    ['generateShots', (c) => generateShots('p', script, scene, c), 'QUILLARY REQUEST FAILED'],
    ['extractCharacters', (c) => extractCharacters('p', 'en', c), 'QUILLARY REQUEST FAILED'],
    ['extractLocations', (c) => extractLocations('p', 'en', c), 'QUILLARY REQUEST FAILED'],
    [
      'generateStyle',
      (c) => generateStyle('p', { sourceType: 'reference', file: styleFile }, c),
      'Could not generate the project style. Reserved credits were refunded.',
    ],
    ['setActiveStyle', (c) => setActiveStyle('p', 's', c), 'Could not approve this style.'],
    ['deleteStyles', (c) => deleteStyles('p', ['s'], c), 'Could not delete the selected styles.'],
    [
      'translateFullPrompt',
      (c) => translateFullPrompt('p', scene, shot, 's', 'prompt', c),
      'Could not translate the full prompt. Reserved credit was refunded.',
    ],
  ])('%s', async (_name, operation, message) => {
    const { client } = fakeBackend({ invoke: () => ({ data: { ok: false } }) });
    expect(errorMessage(await failureOf(operation(client)))).toBe(message);
  });

  it.each<[string, (client: BackendClient) => Promise<unknown>]>([
    ['generateStyle', (c) => generateStyle('p', { sourceType: 'text', inputText: 'noir' }, c)],
    ['translateFullPrompt', (c) => translateFullPrompt('p', scene, shot, null, 'prompt', c)],
  ])('%s shows the code the function answered', async (_name, operation) => {
    const { client } = fakeBackend({ invoke: () => ({ data: { ok: false, error: 'STYLE_NOT_APPROVED' } }) });
    expect(errorMessage(await failureOf(operation(client)))).toBe(
      'The approved project style changed. Refresh and try again.',
    );
  });
});

describe('errorMessage', () => {
  it.each([
    ['INSUFFICIENT_CREDITS', 'Not enough AI credits.'],
    ['CURRENT_SCREENPLAY_NOT_FOUND', 'Current screenplay not found.'],
    ['AI_GENERATION_FAILED', 'AI generation failed. Reserved credits were refunded.'],
    ['STYLE_GENERATION_FAILED', 'Could not generate the project style. Reserved credits were refunded.'],
    ['STYLE_DELETE_FAILED', 'Could not delete the selected styles.'],
    ['STYLE_ACTIVATE_FAILED', 'Could not approve this style.'],
    ['STYLE_NOT_FOUND', 'This style no longer exists.'],
    ['REFERENCE_IMAGE_REQUIRED', 'Choose a reference image first.'],
    ['INVALID_REFERENCE_IMAGE', 'Use a JPG, PNG or WEBP image.'],
    ['REFERENCE_IMAGE_TOO_LARGE', 'Reference image must be 10 MB or smaller.'],
    ['FINAL_PROMPT_TRANSLATION_FAILED', 'Could not translate the full prompt. Reserved credit was refunded.'],
    ['STYLE_NOT_APPROVED', 'The approved project style changed. Refresh and try again.'],
    ['CHARACTER_PROMPT_SAVE_FAILED', 'Could not save the character prompt.'],
    ['LOCATION_PROMPT_SAVE_FAILED', 'Could not save the location prompt.'],
    ['QUILLARY_REQUEST_FAILED', 'QUILLARY REQUEST FAILED'],
    ['REFERENCE_READ_FAILED', 'REFERENCE READ FAILED'],
    ['Failed to send a request to the Edge Function', 'Failed to send a request to the Edge Function'],
    // Inherited names of the lookup object are not codes of the table.
    ['constructor', 'constructor'],
    ['toString', 'toString'],
  ])('%s reads "%s"', (code, message) => {
    expect(errorMessage(new Error(code))).toBe(message);
  });

  it.each([
    ['a table failure', new PostgrestError({ message: 'permission denied', details: '', hint: '', code: '42501' })],
    [
      'a table failure as a plain record',
      { message: 'relation does not exist', details: null, hint: null, code: '42P01' },
    ],
    ['an error without a message', new Error('')],
    ['a blank message', new Error('   ')],
    ['nothing', undefined],
    ['null', null],
    ['a number', 42],
  ])('%s reads "UNKNOWN ERROR"', (_case, failure) => {
    expect(errorMessage(failure)).toBe('UNKNOWN ERROR');
  });

  it('takes a thrown string as the code', () => {
    expect(errorMessage('STYLE_NOT_FOUND')).toBe('This style no longer exists.');
  });
});

/** Records each function call's name and body; tables answer through `table`. */
function recording(table?: (call: TableCall) => { data?: unknown; error?: unknown }) {
  const backend = fakeBackend({ invoke: () => ({ data: { ok: true } }), table });
  const body = (index = 0) => backend.invoke.mock.calls[index][1].body as Record<string, unknown>;
  return { ...backend, body };
}

describe('request bodies', () => {
  it('generateScenes reads the target runtime, then sends the breakdown in field order', async () => {
    const backend = recording(() => ({ data: { target_runtime_seconds: null } }));
    await generateScenes('project-1', script, backend.client);

    expect(backend.tableCalls).toEqual([
      expect.objectContaining({
        table: 'projects',
        op: 'select',
        columns: 'target_runtime_seconds',
        filters: [['id', 'project-1']],
        shape: 'maybeSingle',
      }),
    ]);
    expect(backend.invoke.mock.calls[0][0]).toBe('quillary-ai');
    expect(Object.entries(backend.body())).toEqual([
      ['task', 'script_to_scenes'],
      ['text', script.content],
      ['project_id', 'project-1'],
      ['script_id', 'script-1'],
      ['language', 'ru'],
    ]);
  });

  it('generateScenes puts a target runtime in front of the screenplay', async () => {
    const backend = recording(() => ({ data: { target_runtime_seconds: 5400 } }));
    await generateScenes('project-1', script, backend.client);
    const sent = String(backend.body().text);
    expect(sent.split('\n')[0]).toBe('TARGET FINISHED RUNTIME: 5400 seconds.');
    expect(sent.endsWith(`\n\nSCREENPLAY:\n${script.content}`)).toBe(true);
  });

  it('generateScenes sends nothing when the runtime cannot be read', async () => {
    const backend = recording(() => ({
      error: new PostgrestError({ message: 'boom', details: '', hint: '', code: '500' }),
    }));
    const failure = await failureOf(generateScenes('project-1', script, backend.client));
    expect(errorMessage(failure)).toBe('UNKNOWN ERROR');
    expect(backend.invoke).not.toHaveBeenCalled();
  });

  it.each([
    ['the scene text', { script_text: 'EXT. PIER', synopsis: 'Arrival' }, 'EXT. PIER'],
    ['the synopsis without scene text', { script_text: '  ', synopsis: 'Arrival' }, 'Arrival'],
    ['the fixed text without either', { script_text: null, synopsis: '' }, 'Storyboard this scene'],
  ])('generateShots sends %s', async (_case, fields, expected) => {
    const backend = recording();
    await generateShots('project-1', { ...script, language: 'en' }, { ...scene, ...fields } as Scene, backend.client);
    expect(Object.entries(backend.body())).toEqual([
      ['task', 'scene_to_storyboard'],
      ['text', expected],
      ['project_id', 'project-1'],
      ['script_id', 'script-1'],
      ['scene_id', 'scene-1'],
      ['language', 'en'],
    ]);
  });

  it.each([
    ['the storyboard text', { storyboard_text: 'Wide on the deck', action: 'She waits' }, 'Wide on the deck'],
    ['the action without storyboard text', { storyboard_text: null, action: 'She waits' }, 'She waits'],
    ['the fixed text without either', { storyboard_text: '', action: null }, 'Generate prompts'],
  ])(
    'generateShotPrompts sends %s, always in English, then clears the cached full prompt',
    async (_c, fields, expected) => {
      const backend = recording();
      await generateShotPrompts('project-1', script, scene, { ...shot, ...fields } as Shot, backend.client);
      expect(Object.entries(backend.body())).toEqual([
        ['task', 'shot_prompts'],
        ['text', expected],
        ['project_id', 'project-1'],
        ['script_id', 'script-1'],
        ['scene_id', 'scene-1'],
        ['shot_id', 'shot-1'],
        ['language', 'en'],
      ]);
      expect(backend.tableCalls).toEqual([
        expect.objectContaining({
          table: 'shots',
          op: 'update',
          values: { final_prompt_en: null, final_prompt_ru: null, final_prompt_style_id: null },
          filters: [['id', 'shot-1']],
        }),
      ]);
    },
  );

  it('generateShotPrompts clears nothing when the call fails, and reports a failed clearing', async () => {
    const failed = fakeBackend({ invoke: () => ({ data: { ok: false, error: 'AI_GENERATION_FAILED' } }) });
    await failureOf(generateShotPrompts('project-1', script, scene, shot, failed.client));
    expect(failed.tableCalls).toEqual([]);

    const clearing = fakeBackend({
      invoke: () => ({ data: { ok: true } }),
      table: () => ({ error: new PostgrestError({ message: 'denied', details: '', hint: '', code: '42501' }) }),
    });
    expect(errorMessage(await failureOf(generateShotPrompts('project-1', script, scene, shot, clearing.client)))).toBe(
      'UNKNOWN ERROR',
    );
  });

  it('the extractions send no text and the given language', async () => {
    const backend = recording();
    await extractCharacters('project-1', 'en', backend.client);
    await extractLocations('project-1', 'ru', backend.client);
    expect(Object.entries(backend.body(0))).toEqual([
      ['task', 'extract_characters'],
      ['text', ''],
      ['project_id', 'project-1'],
      ['language', 'en'],
    ]);
    expect(Object.entries(backend.body(1))).toEqual([
      ['task', 'extract_locations'],
      ['text', ''],
      ['project_id', 'project-1'],
      ['language', 'ru'],
    ]);
  });

  it('generateStyle from a description sends the trimmed text and no image', async () => {
    const backend = recording();
    await generateStyle('project-1', { sourceType: 'text', inputText: '  warm noir, 35mm \n' }, backend.client);
    expect(backend.invoke.mock.calls[0][0]).toBe('quillary-style');
    expect(Object.entries(backend.body())).toEqual([
      ['action', 'generate'],
      ['project_id', 'project-1'],
      ['source_type', 'text'],
      ['input_text', 'warm noir, 35mm'],
    ]);
  });

  it('generateStyle from a reference sends the whole file as a base64 data URL with its name', async () => {
    const bytes = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0xfe]);
    const file = new File([bytes], 'harbour at dusk.webp', { type: 'image/webp' });
    const backend = recording();
    await generateStyle('project-1', { sourceType: 'reference', file }, backend.client);
    expect(Object.entries(backend.body())).toEqual([
      ['action', 'generate'],
      ['project_id', 'project-1'],
      ['source_type', 'reference'],
      ['input_text', ''],
      ['reference_image', `data:image/webp;base64,${Buffer.from(bytes).toString('base64')}`],
      ['reference_file_name', 'harbour at dusk.webp'],
    ]);
  });

  it('generateStyle from a reference without a file sends nothing', async () => {
    const backend = recording();
    const failure = await failureOf(
      generateStyle('project-1', { sourceType: 'reference', file: null }, backend.client),
    );
    expect(errorMessage(failure)).toBe('Choose a reference image first.');
    expect(backend.invoke).not.toHaveBeenCalled();
  });

  it('setActiveStyle sends the empty id to cancel the approval', async () => {
    const backend = recording();
    await setActiveStyle('project-1', '', backend.client);
    expect(Object.entries(backend.body())).toEqual([
      ['action', 'set_active'],
      ['project_id', 'project-1'],
      ['style_id', ''],
    ]);
  });

  it('deleteStyles sends the ids, and an empty list makes no call', async () => {
    const backend = recording();
    await expect(deleteStyles('project-1', [], backend.client)).resolves.toEqual({ ok: true, deleted: 0 });
    expect(backend.invoke).not.toHaveBeenCalled();

    await deleteStyles('project-1', ['a', 'b'], backend.client);
    expect(Object.entries(backend.body())).toEqual([
      ['action', 'delete'],
      ['project_id', 'project-1'],
      ['style_ids', ['a', 'b']],
    ]);
  });

  it('translateFullPrompt sends the prompt as composed and null without an approved style', async () => {
    const backend = recording();
    await translateFullPrompt('project-1', scene, shot, null, '  Wide shot, rain.  ', backend.client);
    expect(backend.invoke.mock.calls[0][0]).toBe('quillary-shot-package');
    expect(Object.entries(backend.body())).toEqual([
      ['action', 'translate'],
      ['project_id', 'project-1'],
      ['scene_id', 'scene-1'],
      ['shot_id', 'shot-1'],
      ['style_id', null],
      ['final_prompt_en', '  Wide shot, rain.  '],
    ]);
  });
});

describe('sceneBreakdownText', () => {
  const lines = (runtime: string) => [
    `TARGET FINISHED RUNTIME: ${runtime} seconds.`,
    'Scale scene start times and durations so the complete screenplay approximately fits this intended finished runtime. Preserve the screenplay story and dialogue; do not rewrite or remove major story beats solely to hit the number.',
    '',
    'SCREENPLAY:',
    'FADE IN:\n  INT. ROOM',
  ];

  it.each([
    ['missing', undefined],
    ['null', null],
    ['empty', ''],
    ['zero', 0],
    ['negative', -30],
    ['not a number', 'soon'],
  ])('is the screenplay alone when the runtime is %s', (_case, runtime) => {
    expect(sceneBreakdownText('FADE IN:\n  INT. ROOM', runtime)).toBe('FADE IN:\n  INT. ROOM');
  });

  it.each([
    [5400, '5400'],
    ['300', '300'],
    [90.4, '90'],
    [1e7, '10000000'],
  ])('puts the runtime %s in front as %s seconds', (runtime, written) => {
    expect(sceneBreakdownText('FADE IN:\n  INT. ROOM', runtime)).toBe(lines(written).join('\n'));
  });
});

describe('failed paid steps in plain words', () => {
  // Each line as written, and as the Russian interface shows it.
  it.each([
    [
      'AI_GENERATION_FAILED',
      'script_to_scenes',
      'Scene breakdown failed. Nothing was charged: the reserved credits were returned.',
      'Шаг «Разбор на сцены» не удался. Кредиты не списаны: резерв возвращён.',
    ],
    [
      'AI_GENERATION_FAILED',
      'shot_prompts',
      'Shot prompt failed. Nothing was charged: the reserved credits were returned.',
      'Шаг «Промпт кадра» не удался. Кредиты не списаны: резерв возвращён.',
    ],
    [
      'FUNCTION_CALL_FAILED',
      'extract_locations',
      'Location extraction failed: the server did not answer. Nothing was charged.',
      'Шаг «Извлечение локаций» не выполнен: сервер не ответил. Кредиты не списаны.',
    ],
    [
      'FUNCTION_CALL_FAILED',
      undefined,
      'The server did not answer. Try again.',
      'Сервер не ответил. Попробуйте ещё раз.',
    ],
    ['INSUFFICIENT_CREDITS', 'scene_to_storyboard', 'Not enough AI credits.', 'Недостаточно AI-кредитов.'],
    ['CURRENT_SCREENPLAY_NOT_FOUND', undefined, 'Current screenplay not found.', 'Текущий сценарий не найден.'],
    ['STYLE_NOT_FOUND', 'generate_style', 'This style no longer exists.', 'Этого стиля больше нет.'],
  ] as const)('%s of %s', (code, step, english, russian) => {
    const message = errorMessage(new ActionError(code, step));
    expect(message).toBe(english);
    expect(translateText(message)).toBe(russian);
  });

  it('a refusal for want of credits names the step, its cost and the balance read after it', async () => {
    const { client } = fakeBackend({ table: () => ({ data: { ai_credits_monthly: 10, ai_credits_used: 9 } }) });
    const failure = await failureOf(
      invokeFunction(
        'quillary-ai',
        { task: 'extract_characters' },
        'QUILLARY_REQUEST_FAILED',
        fakeBackend({
          invoke: () => ({ data: { ok: false, error: 'INSUFFICIENT_CREDITS' } }),
        }).client,
      ),
    );
    await withBalance(failure, client);
    expect(errorMessage(failure)).toBe('Not enough credits: Character extraction costs 4 credits, your balance is 1.');
    expect(translateText(errorMessage(failure))).toBe(
      'Недостаточно кредитов: «Извлечение персонажей» стоит 4 кр., на балансе 1.',
    );
  });

  it.each([
    [1, '1 credit', '1 кредит'],
    [3, '3 credits', '3 кредита'],
    [8, '8 credits', '8 кредитов'],
    [12, '12 credits', '12 кредитов'],
    [21, '21 credits', '21 кредит'],
    [115, '115 credits', '115 кредитов'],
  ] as const)('%i reads "%s", in Russian "%s"', (count, english, russian) => {
    expect(creditsText(count)).toBe(english);
    expect(translateText(creditsText(count))).toBe(russian);
  });
});
