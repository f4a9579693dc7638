// Server functions with the built-in engine: every action's success path and
// the rows it leaves, the spend it records, and the legal pages.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBackend, type RunningBackend } from '../../e2e/support/backend';
import { sql } from './helpers';
import {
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
let a: Account;
beforeAll(async () => {
  be = await startBackend({
    env: { QUILLARY_SITE_URL: 'https://site.example/', QUILLARY_SUPPORT_EMAIL: 'help@site.example' },
  });
  a = await newAccount(be, 'pipeline');
  await grant(be, a, 90); // 10 free + 90
});
afterAll(async () => {
  await be.stop();
});

const SCENE_COLS = 'id,project_id,script_id,scene_number,title,script_text,start_seconds,duration_seconds';

describe('the production pipeline', () => {
  it('writes each step’s rows and charges each step once', async () => {
    const projectId = await project(a.sb);
    const idea = await call(a.sb, 'quillary-ai', {
      task: 'idea_to_script',
      text: 'A lighthouse keeper finds a letter from her missing brother during a storm.',
      title: 'Harbour Lights',
      project_id: projectId,
      language: 'en',
      target_runtime_seconds: 300,
    });
    expect(idea.status).toBe(200);
    expect(idea.body.ok).toBe(true);
    expect(typeof idea.body.data?.logline).toBe('string');
    expect((idea.body.data!.logline as string).length).toBeGreaterThan(10);
    const scripts = await rows<{
      id: string;
      is_current: boolean;
      version_number: number;
      content: string;
      language: string;
    }>(a.sb, 'scripts', 'id,is_current,version_number,content,language');
    expect(scripts).toHaveLength(1);
    expect(scripts[0]).toMatchObject({ is_current: true, version_number: 1, language: 'en' });
    const script = scripts[0];

    const breakdown = {
      task: 'script_to_scenes',
      text: script.content,
      project_id: projectId,
      script_id: script.id,
      language: 'en',
    };
    expect((await call(a.sb, 'quillary-ai', breakdown)).status).toBe(200);
    const first = await a.sb.from('scenes').select(SCENE_COLS).eq('script_id', script.id).order('scene_number');
    expect(first.data!.length).toBeGreaterThan(0);
    expect(first.data!.map((s) => s.scene_number)).toEqual(first.data!.map((_, i) => i + 1));
    expect(first.data!.every((s) => s.project_id === projectId && s.script_text)).toBe(true);
    // A second breakdown of the same text keeps every scene, ids included.
    const again = await call(a.sb, 'quillary-ai', breakdown);
    expect(again.status).toBe(200);
    expect(again.body.data?.kept).toBe(first.data!.length);
    const scenes = (await a.sb.from('scenes').select(SCENE_COLS).order('scene_number')).data!;
    expect(scenes.map((s) => s.id)).toEqual(first.data!.map((f) => f.id));

    const scene = scenes[0];
    expect(
      (
        await call(a.sb, 'quillary-ai', {
          task: 'scene_to_storyboard',
          text: scene.script_text,
          project_id: projectId,
          script_id: script.id,
          scene_id: scene.id,
          language: 'en',
        })
      ).status,
    ).toBe(200);
    const shots = (
      await a.sb
        .from('shots')
        .select('id,scene_id,shot_number,characters_visible')
        .eq('scene_id', scene.id)
        .order('shot_number')
    ).data!;
    expect(shots.length).toBeGreaterThan(0);
    expect(shots.map((s) => s.shot_number)).toEqual(shots.map((_, i) => i + 1));
    expect(shots.every((s) => Array.isArray(s.characters_visible))).toBe(true);

    const shot = shots[0];
    await a.sb
      .from('shots')
      .update({ final_prompt_en: 'old', final_prompt_ru: 'старый', final_prompt_style_id: 'x' })
      .eq('id', shot.id);
    expect(
      (
        await call(a.sb, 'quillary-ai', {
          task: 'shot_prompts',
          text: 'Generate prompts',
          project_id: projectId,
          script_id: script.id,
          scene_id: scene.id,
          shot_id: shot.id,
          language: 'en',
        })
      ).status,
    ).toBe(200);
    const prompted = (
      await a.sb
        .from('shots')
        .select('image_prompt,video_prompt,negative_prompt,final_prompt_en,final_prompt_ru,final_prompt_style_id')
        .eq('id', shot.id)
        .single()
    ).data!;
    expect(prompted.image_prompt && prompted.video_prompt && prompted.negative_prompt).toBeTruthy();
    expect([prompted.final_prompt_en, prompted.final_prompt_ru, prompted.final_prompt_style_id]).toEqual([
      null,
      null,
      null,
    ]);

    for (const [task, table] of [
      ['extract_characters', 'characters'],
      ['extract_locations', 'locations'],
    ]) {
      const first = await call(a.sb, 'quillary-ai', { task, text: '', project_id: projectId, language: 'en' });
      expect(first.status).toBe(200);
      const before = await rows<{ id: string; name: string; project_id: string }>(a.sb, table, 'id,name,project_id');
      expect(before.length).toBeGreaterThan(0);
      expect((await call(a.sb, 'quillary-ai', { task, text: '', project_id: projectId, language: 'en' })).status).toBe(
        200,
      );
      const after = await rows<{ id: string; name: string }>(a.sb, table, 'id,name');
      expect(after.map((r) => r.name).sort()).toEqual(before.map((r) => r.name).sort());
      expect(after.some((r) => before.some((b) => b.id === r.id))).toBe(false);
    }

    // Styles: two candidates, approval moves, translation binds to the approved one.
    const text = await call(a.sb, 'quillary-style', {
      action: 'generate',
      project_id: projectId,
      source_type: 'text',
      input_text: 'cold blue night, heavy film grain',
    });
    expect(text.status).toBe(200);
    const png = tinyPng();
    const ref = await call(a.sb, 'quillary-style', {
      action: 'generate',
      project_id: projectId,
      source_type: 'reference',
      input_text: '',
      reference_image: dataUrl(png, 'image/jpeg'),
      reference_file_name: 'still.png',
    });
    expect(ref.status).toBe(200);
    const styles = (
      await a.sb
        .from('project_styles')
        .select('id,source_type,input_text,style_prompt_en,reference_path,reference_file_name,is_active')
        .order('created_at')
    ).data!;
    expect(styles).toHaveLength(2);
    expect(styles[0]).toMatchObject({
      source_type: 'text',
      input_text: 'cold blue night, heavy film grain',
      reference_path: null,
      is_active: false,
    });
    expect(styles[1]).toMatchObject({ source_type: 'reference', reference_file_name: 'still.png', is_active: false });
    expect(styles.every((s) => s.style_prompt_en.length > 0)).toBe(true);
    const signed = await a.sb.storage.from('project-style-references').createSignedUrl(styles[1].reference_path!, 60);
    const img = await fetch(signed.data!.signedUrl);
    expect(img.headers.get('content-type')).toBe('image/png');
    expect(Buffer.from(await img.arrayBuffer()).equals(png)).toBe(true);

    const active = async () =>
      (await a.sb.from('project_styles').select('id').eq('is_active', true)).data!.map((s) => s.id);
    for (const id of [styles[0].id, styles[1].id]) {
      expect(
        (await call(a.sb, 'quillary-style', { action: 'set_active', project_id: projectId, style_id: id })).status,
      ).toBe(200);
      expect(await active()).toEqual([id]);
    }

    const en = 'Timecode: 00:00:00 — 00:00:04\nWhere: a lighthouse at night';
    const tr = await call(a.sb, 'quillary-shot-package', {
      action: 'translate',
      project_id: projectId,
      scene_id: scene.id,
      shot_id: shot.id,
      style_id: styles[1].id,
      final_prompt_en: en,
    });
    expect(tr.status).toBe(200);
    const translated = (
      await a.sb
        .from('shots')
        .select('final_prompt_en,final_prompt_ru,final_prompt_style_id')
        .eq('id', shot.id)
        .single()
    ).data!;
    expect(translated.final_prompt_style_id).toBe(styles[1].id);
    expect(translated.final_prompt_en).toBeTruthy();
    expect(translated.final_prompt_ru).toMatch(/[а-яё]/i);

    expect(
      (await call(a.sb, 'quillary-style', { action: 'set_active', project_id: projectId, style_id: '' })).status,
    ).toBe(200);
    expect(await active()).toEqual([]);
    const del = await call(a.sb, 'quillary-style', {
      action: 'delete',
      project_id: projectId,
      style_ids: styles.map((s) => s.id),
    });
    expect(del).toMatchObject({ status: 200, body: { ok: true, deleted: 2 } });
    expect(await rows(a.sb, 'project_styles')).toEqual([]);
    const gone = await fetch(signed.data!.signedUrl);
    expect(gone.ok).toBe(false);
    expect(await gone.json()).toMatchObject({ error: 'not_found' });

    // Every charged step is one spend; nothing is reserved any more.
    const usage = await rows<{ action: string; credits_used: number; project_id: string }>(
      a.sb,
      'ai_usage',
      'action,credits_used,project_id',
    );
    const spent = Object.fromEntries(
      [
        'idea_to_script',
        'script_to_scenes',
        'scene_to_storyboard',
        'shot_prompts',
        'extract_characters',
        'extract_locations',
        'generate_project_style',
        'translate_prompt',
      ].map((k) => [k, usage.filter((u) => u.action === k).map((u) => u.credits_used)]),
    );
    expect(spent).toEqual({
      idea_to_script: [8],
      script_to_scenes: [3, 3],
      scene_to_storyboard: [3],
      shot_prompts: [5],
      extract_characters: [4, 4],
      extract_locations: [3, 3],
      generate_project_style: [2, 2],
      translate_prompt: [1],
    });
    expect(usage.every((u) => u.project_id === projectId)).toBe(true);
    expect(await rows(a.sb, 'credit_refunds')).toEqual([]);
    expect(await balance(a.sb)).toBe(100 - 41);
  });

  it('imports a screenplay unchanged and free of charge', async () => {
    const b = await newAccount(be, 'import');
    const projectId = await project(b.sb, 'Imported');
    const text = 'INT. KITCHEN - NIGHT\n\nMARTA\nWho left the door open?\n';
    const r = await call(b.sb, 'quillary-ai', {
      task: 'import_script',
      text,
      title: 'Imported',
      project_id: projectId,
      language: 'ru',
      target_runtime_seconds: null,
    });
    expect(r).toMatchObject({ status: 200, body: { ok: true } });
    expect(await rows(b.sb, 'scripts', 'content,is_current,language,version_number')).toEqual([
      { content: text, is_current: true, language: 'ru', version_number: 1 },
    ]);
    expect(await rows(b.sb, 'ai_usage')).toEqual([]);
    expect(await rows(b.sb, 'subscriptions')).toEqual([]);
  });
});

describe('replaced rows', () => {
  it('a new breakdown takes the earlier scenes’ shots with them; bibles keep their JSON fields as objects', async () => {
    const c = await newAccount(be, 'rerun');
    const p = await seeded(c, 'INT. ROOM - DAY\n\nANNA\nHello.\n\nEXT. PIER - NIGHT\n\nBORIS\nGoodbye.\n');
    expect(
      (
        await call(c.sb, 'quillary-ai', {
          task: 'script_to_scenes',
          text: '',
          project_id: p.projectId,
          script_id: p.scriptId,
          language: 'en',
        })
      ).status,
    ).toBe(200);
    const scenes = await rows<{ id: string; script_id: string }>(c.sb, 'scenes', 'id,script_id');
    expect(scenes.length).toBeGreaterThan(1);
    expect(scenes.every((s) => s.id !== p.sceneId && s.script_id === p.scriptId)).toBe(true);
    expect(await rows(c.sb, 'shots', 'id')).toEqual([]);

    expect(
      (
        await call(c.sb, 'quillary-ai', {
          task: 'extract_characters',
          text: '',
          project_id: p.projectId,
          language: 'en',
        })
      ).status,
    ).toBe(200);
    const people = await rows<Record<string, unknown>>(
      c.sb,
      'characters',
      'name,appearance,personality,wardrobe,approved,sort_order',
    );
    expect(people.map((x) => x.name)).toEqual(
      expect.arrayContaining([expect.stringMatching(/anna/i), expect.stringMatching(/boris/i)]),
    );
    for (const x of people) {
      for (const k of ['appearance', 'personality', 'wardrobe'])
        expect([k, typeof x[k], Array.isArray(x[k])]).toEqual([k, 'object', false]);
      expect([typeof x.approved, typeof x.sort_order]).toEqual(['boolean', 'number']);
    }
  });
});

describe('input the engine cannot use', () => {
  it('is refused with the engine’s code, spends nothing and records no refund', async () => {
    const b = await newAccount(be, 'unusable');
    await grant(be, b, 20);
    const p = await seeded(b, 'INT. ROOM - DAY\n\nANNA\nHello.\n');
    const broken = Buffer.concat([tinyPng().subarray(0, 16), Buffer.from('not the rest of a picture')]);
    const instructionOnly =
      'TARGET FINISHED RUNTIME: 300 seconds (5m).\nTreat this as the intended finished film duration.\n\nUSER IDEA:\n';
    const cases: [string, object, number, string][] = [
      [
        'quillary-style',
        {
          action: 'generate',
          project_id: p.projectId,
          source_type: 'reference',
          input_text: '',
          reference_image: dataUrl(broken),
          reference_file_name: 'x.png',
        },
        400,
        'INVALID_REFERENCE_IMAGE',
      ],
      [
        'quillary-ai',
        {
          task: 'idea_to_script',
          text: instructionOnly,
          title: 'T',
          project_id: p.projectId,
          language: 'en',
          target_runtime_seconds: 300,
        },
        400,
        'EMPTY_INPUT',
      ],
      [
        'quillary-shot-package',
        {
          action: 'translate',
          project_id: p.projectId,
          scene_id: p.sceneId,
          shot_id: p.shotId,
          style_id: null,
          final_prompt_en: 'Where: '.repeat(40_000),
        },
        413,
        'INPUT_TOO_LARGE',
      ],
    ];
    const start = await balance(b.sb);
    for (const [name, body, status, code] of cases)
      expect([name, await call(b.sb, name, body)]).toEqual([name, { status, body: { ok: false, error: code } }]);
    expect(await balance(b.sb)).toBe(start);
    for (const t of ['credit_refunds', 'ai_usage', 'project_styles']) expect([t, await rows(b.sb, t)]).toEqual([t, []]);
    expect(await rows(b.sb, 'scripts', 'id')).toHaveLength(1);
    expect(await sql(be, 'SELECT COUNT(*) FROM credit_reservations')).toBe('0\n');
    expect(await sql(be, "SELECT COUNT(*) FROM storage_objects WHERE bucket = 'project-style-references'")).toBe('0\n');
  });
});

describe('legal pages', () => {
  it('serve the site’s documents without a key, filled for this deployment', async () => {
    for (const [path, title] of [
      ['terms', 'Terms of Use'],
      ['privacy', 'Privacy Policy'],
    ]) {
      const res = await fetch(`${be.url}/functions/v1/quillary-legal/${path}`);
      expect(res.status).toBe(200);
      expect(res.headers.get('content-type')).toMatch(/^text\/html/);
      const html = await res.text();
      expect(html).toContain(`<title>${title} — Quillary</title>`);
      expect(html).toContain('mailto:help@site.example');
      expect(html).toContain(`href="https://site.example/${path}/"`);
      expect(html).not.toMatch(/%QUILLARY_|href="\//);
    }
    expect((await fetch(`${be.url}/functions/v1/quillary-legal/cookies`)).status).toBe(404);
  });
});
