// The credit discipline with the test engine: refusals that write and charge
// nothing, refunds after a failed AI step, and no overdraw under concurrency.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeClient, startBackend, type RunningBackend } from '../../e2e/support/backend';
import { sql } from './helpers';
import {
  FAIL,
  balance,
  call,
  dataUrl,
  grant,
  newAccount,
  project,
  rows,
  seeded,
  tinyPng,
  type Account,
} from './functions-support';

let be: RunningBackend;
beforeAll(async () => {
  be = await startBackend({ args: ['--engine', 'test'] });
});
afterAll(async () => {
  await be.stop();
});

const SCREENPLAY = 'INT. ROOM - DAY\n\nANNA\nHello.\n\nEXT. PIER - NIGHT\n\nBORIS\nGoodbye.\n';

// Everything a function could have written for this account.
async function snapshot(a: Account) {
  const out: Record<string, unknown> = {};
  for (const t of [
    'subscriptions',
    'ai_usage',
    'credit_refunds',
    'scripts',
    'scenes',
    'shots',
    'characters',
    'locations',
    'project_styles',
  ])
    out[t] = await rows(a.sb, t);
  out.reservations = await sql(be, 'SELECT COUNT(*) FROM credit_reservations');
  return out;
}

describe('refusals', () => {
  it('answer their codes and write and charge nothing', async () => {
    const a = await newAccount(be, 'refusals');
    const other = await newAccount(be, 'other');
    const mine = await seeded(a, SCREENPLAY);
    const theirs = await seeded(other, SCREENPLAY);
    const bare = await project(a.sb, 'No screenplay yet');
    // A current script of another kind is not a screenplay.
    const treatment = await project(a.sb, 'Treatment only');
    const t = await a.sb.rpc('save_script_version', {
      p_user_id: a.id,
      p_project_id: treatment,
      p_script_type: 'treatment',
      p_language: 'en',
      p_title: 'T',
      p_logline: '',
      p_synopsis: '',
      p_content: SCREENPLAY,
    });
    expect(t.error).toBeNull();
    const gif = dataUrl(Buffer.from('GIF89a\x01\x00\x01\x00\x00\x00\x00;', 'latin1'), 'image/png');
    const huge = dataUrl(Buffer.concat([tinyPng(), Buffer.alloc(10_485_760 - tinyPng().length + 1)]));
    const ai = (body: object) =>
      ['quillary-ai', { text: 'x', project_id: mine.projectId, language: 'en', ...body }] as const;
    const cases: [string, object, number, string][] = [
      ...[
        [{ task: 'write_novel' }, 400, 'INVALID_TASK'],
        [{ task: 'script_to_scenes', project_id: 42 }, 400, 'INVALID_PROJECT_ID'],
        [{ task: 'script_to_scenes', project_id: theirs.projectId }, 404, 'PROJECT_NOT_FOUND'],
        [{ task: 'script_to_scenes', project_id: bare }, 404, 'CURRENT_SCREENPLAY_NOT_FOUND'],
        [{ task: 'extract_locations', project_id: bare }, 404, 'CURRENT_SCREENPLAY_NOT_FOUND'],
        [{ task: 'extract_characters', project_id: treatment }, 404, 'CURRENT_SCREENPLAY_NOT_FOUND'],
        [{ task: 'script_to_scenes', project_id: treatment }, 404, 'CURRENT_SCREENPLAY_NOT_FOUND'],
        [{ task: 'script_to_scenes', script_id: theirs.scriptId }, 404, 'SCRIPT_NOT_FOUND'],
        [{ task: 'scene_to_storyboard', scene_id: theirs.sceneId }, 404, 'SCENE_NOT_FOUND'],
        [{ task: 'shot_prompts', scene_id: mine.sceneId, shot_id: theirs.shotId }, 404, 'SHOT_NOT_FOUND'],
        [{ task: 'idea_to_script', text: '   ' }, 400, 'INVALID_TEXT'],
        [{ task: 'idea_to_script', language: 'de' }, 400, 'INVALID_LANGUAGE'],
        [{ task: 'idea_to_script', target_runtime_seconds: 'long' }, 400, 'INVALID_TARGET_RUNTIME'],
        [{ task: 'import_script', target_runtime_seconds: 'long' }, 400, 'INVALID_TARGET_RUNTIME'],
        [{ task: 'import_script', target_runtime_seconds: -5 }, 400, 'INVALID_TARGET_RUNTIME'],
        [{ task: 'script_to_scenes', text: 'x'.repeat(8 * 1024 * 1024) }, 413, 'REQUEST_TOO_LARGE'],
      ].map(([body, status, code]) => [...ai(body as object), status, code] as [string, object, number, string]),
      [
        'quillary-style',
        { action: 'generate', project_id: mine.projectId, source_type: 'video' },
        400,
        'INVALID_SOURCE_TYPE',
      ],
      [
        'quillary-style',
        { action: 'generate', project_id: mine.projectId, source_type: 'text', input_text: '  ' },
        400,
        'STYLE_INPUT_REQUIRED',
      ],
      [
        'quillary-style',
        { action: 'generate', project_id: mine.projectId, source_type: 'reference', input_text: '' },
        400,
        'REFERENCE_IMAGE_REQUIRED',
      ],
      [
        'quillary-style',
        { action: 'generate', project_id: mine.projectId, source_type: 'reference', reference_image: gif },
        400,
        'INVALID_REFERENCE_IMAGE',
      ],
      [
        'quillary-style',
        { action: 'generate', project_id: mine.projectId, source_type: 'reference', reference_image: huge },
        413,
        'REFERENCE_IMAGE_TOO_LARGE',
      ],
      [
        'quillary-style',
        { action: 'generate', project_id: theirs.projectId, source_type: 'text', input_text: 'noir' },
        404,
        'PROJECT_NOT_FOUND',
      ],
      [
        'quillary-style',
        { action: 'set_active', project_id: mine.projectId, style_id: crypto.randomUUID() },
        404,
        'STYLE_NOT_FOUND',
      ],
      ['quillary-style', { action: 'set_active', project_id: mine.projectId, style_id: null }, 400, 'INVALID_STYLE_ID'],
      ['quillary-style', { action: 'delete', project_id: mine.projectId, style_ids: [7] }, 400, 'INVALID_STYLE_IDS'],
      ['quillary-style', { action: 'restyle', project_id: mine.projectId }, 400, 'INVALID_ACTION'],
      [
        'quillary-shot-package',
        {
          action: 'translate',
          project_id: mine.projectId,
          scene_id: mine.sceneId,
          shot_id: mine.shotId,
          style_id: crypto.randomUUID(),
          final_prompt_en: 'Where: a pier',
        },
        409,
        'STYLE_NOT_APPROVED',
      ],
      [
        'quillary-shot-package',
        {
          action: 'translate',
          project_id: mine.projectId,
          scene_id: theirs.sceneId,
          shot_id: theirs.shotId,
          style_id: null,
          final_prompt_en: 'Where: a pier',
        },
        404,
        'SHOT_NOT_FOUND',
      ],
      [
        'quillary-shot-package',
        {
          action: 'translate',
          project_id: mine.projectId,
          scene_id: mine.sceneId,
          shot_id: mine.shotId,
          style_id: null,
        },
        400,
        'INVALID_FINAL_PROMPT',
      ],
      ['create-checkout', { plan: 'free' }, 400, 'INVALID_PLAN'],
      ['create-checkout', { plan: 'enterprise' }, 400, 'INVALID_PLAN'],
    ];
    const before = [await snapshot(a), await snapshot(other)];
    for (const [name, body, status, code] of cases) {
      const r = await call(a.sb, name, body);
      expect({ name, body: Object.keys(body), status: r.status, answer: r.body }).toEqual({
        name,
        body: Object.keys(body),
        status,
        answer: { ok: false, error: code },
      });
    }
    expect([await snapshot(a), await snapshot(other)]).toEqual(before);

    // Not JSON, and no session at all.
    const text = await a.sb.functions.invoke('quillary-ai', { body: 'task=script_to_scenes' });
    expect(await (text.error as { context: Response }).context.json()).toEqual({
      ok: false,
      error: 'INVALID_REQUEST_BODY',
    });
    const anon = makeClient(be.url, be.key);
    const r = await call(anon, 'quillary-ai', { task: 'script_to_scenes', project_id: mine.projectId });
    expect(r).toMatchObject({ status: 401, body: { ok: false, error: 'UNAUTHORIZED' } });
  });

  it('INSUFFICIENT_CREDITS leaves the rows and the balance as they were', async () => {
    const a = await newAccount(be, 'poor');
    const p = await seeded(a, SCREENPLAY);
    const idea = await call(a.sb, 'quillary-ai', {
      task: 'idea_to_script',
      text: 'An idea',
      title: 'X',
      project_id: p.projectId,
      language: 'en',
    });
    expect(idea.status).toBe(200);
    expect(await balance(a.sb)).toBe(2);
    const before = await snapshot(a);
    for (const body of [
      { task: 'script_to_scenes', text: '', project_id: p.projectId, language: 'en' },
      {
        task: 'shot_prompts',
        text: '',
        project_id: p.projectId,
        scene_id: p.sceneId,
        shot_id: p.shotId,
        language: 'en',
      },
    ])
      expect(await call(a.sb, 'quillary-ai', body)).toEqual({
        status: 402,
        body: { ok: false, error: 'INSUFFICIENT_CREDITS' },
      });
    expect(await snapshot(a)).toEqual(before);
  });
});

describe('a failed AI step', () => {
  it('answers the action’s code, refunds with a reason and keeps the earlier rows', async () => {
    const a = await newAccount(be, 'refund');
    await grant(be, a, 40);
    const ok = await seeded(a, SCREENPLAY);
    const failing = await seeded(a, `${SCREENPLAY}\n${FAIL}\n`);
    // Rows from an earlier successful run that a failed rerun must keep.
    expect(
      (
        await call(a.sb, 'quillary-ai', {
          task: 'script_to_scenes',
          text: '',
          project_id: ok.projectId,
          language: 'en',
        })
      ).status,
    ).toBe(200);
    const scene = (await a.sb.from('scenes').select('id').eq('project_id', ok.projectId).eq('scene_number', 1).single())
      .data!;
    expect(
      (
        await call(a.sb, 'quillary-ai', {
          task: 'scene_to_storyboard',
          text: '',
          project_id: ok.projectId,
          scene_id: scene.id,
          language: 'en',
        })
      ).status,
    ).toBe(200);
    const shot = (await a.sb.from('shots').select('id').eq('scene_id', scene.id).eq('shot_number', 1).single()).data!;
    Object.assign(ok, { sceneId: scene.id, shotId: shot.id });
    const kept = await snapshot(a);
    const style = (body: object) => ({ action: 'generate', project_id: ok.projectId, ...body });
    const cases: [string, object, string, number][] = [
      [
        'quillary-ai',
        { task: 'idea_to_script', text: `idea ${FAIL}`, project_id: ok.projectId },
        'AI_GENERATION_FAILED',
        8,
      ],
      [
        'quillary-ai',
        { task: 'script_to_scenes', text: `INT. A - DAY ${FAIL}`, project_id: ok.projectId },
        'AI_GENERATION_FAILED',
        3,
      ],
      [
        'quillary-ai',
        { task: 'scene_to_storyboard', text: FAIL, project_id: ok.projectId, scene_id: ok.sceneId },
        'AI_GENERATION_FAILED',
        3,
      ],
      [
        'quillary-ai',
        { task: 'shot_prompts', text: FAIL, project_id: ok.projectId, scene_id: ok.sceneId, shot_id: ok.shotId },
        'AI_GENERATION_FAILED',
        5,
      ],
      [
        'quillary-ai',
        { task: 'extract_characters', text: '', project_id: failing.projectId },
        'AI_GENERATION_FAILED',
        4,
      ],
      [
        'quillary-ai',
        { task: 'extract_locations', text: '', project_id: failing.projectId },
        'AI_GENERATION_FAILED',
        3,
      ],
      ['quillary-style', style({ source_type: 'text', input_text: `noir ${FAIL}` }), 'STYLE_GENERATION_FAILED', 2],
      [
        'quillary-style',
        style({ source_type: 'reference', input_text: FAIL, reference_image: dataUrl(tinyPng()) }),
        'STYLE_GENERATION_FAILED',
        2,
      ],
      [
        'quillary-shot-package',
        {
          action: 'translate',
          project_id: ok.projectId,
          scene_id: ok.sceneId,
          shot_id: ok.shotId,
          style_id: null,
          final_prompt_en: FAIL,
        },
        'FINAL_PROMPT_TRANSLATION_FAILED',
        1,
      ],
    ];
    const start = await balance(a.sb);
    for (const [name, body, code] of cases)
      expect([name, await call(a.sb, name, { language: 'en', ...body })]).toEqual([
        name,
        { status: 502, body: { ok: false, error: code } },
      ]);
    expect(await balance(a.sb)).toBe(start);
    const refunds = await a.sb.from('credit_refunds').select('credits,reason,project_id,action').order('created_at');
    expect(refunds.data!.map((r) => r.credits)).toEqual(cases.map((c) => c[3]));
    expect(refunds.data!.every((r) => typeof r.reason === 'string' && /returned/.test(r.reason))).toBe(true);
    const now = await snapshot(a);
    expect({ ...now, credit_refunds: null, subscriptions: null }).toEqual({
      ...kept,
      credit_refunds: null,
      subscriptions: null,
    });
    // The stored reference image of the failed detection is not kept either.
    expect(await sql(be, "SELECT COUNT(*) FROM storage_objects WHERE bucket = 'project-style-references'")).toBe('0\n');
  });
});

describe('concurrent charged calls', () => {
  it('twenty at once against a balance for ten: ten succeed and the ledger balances', async () => {
    const a = await newAccount(be, 'race');
    const p = await seeded(a, SCREENPLAY);
    const answers = await Promise.all(
      Array.from({ length: 20 }, (_, i) =>
        call(a.sb, 'quillary-shot-package', {
          action: 'translate',
          project_id: p.projectId,
          scene_id: p.sceneId,
          shot_id: p.shotId,
          style_id: null,
          final_prompt_en: `Where: pier ${i}`,
        }),
      ),
    );
    expect(answers.filter((r) => r.status === 200)).toHaveLength(10);
    expect(answers.filter((r) => r.status === 402 && r.body.error === 'INSUFFICIENT_CREDITS')).toHaveLength(10);
    const [sub] = await rows<{ ai_credits_monthly: number; ai_credits_used: number }>(a.sb, 'subscriptions');
    const usage = await rows<{ credits_used: number }>(a.sb, 'ai_usage', 'credits_used');
    expect(sub).toMatchObject({ ai_credits_monthly: 10, ai_credits_used: 10 });
    expect(usage.reduce((n, u) => n + u.credits_used, 0)).toBe(10);
    expect(await rows(a.sb, 'credit_refunds')).toEqual([]);
    expect(await sql(be, `SELECT COUNT(*) FROM credit_reservations`)).toBe('0\n');
  });
});
