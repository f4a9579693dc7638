import { describe, expect, it } from 'vitest';
import {
  CHARACTER_COLUMNS,
  LOCATION_COLUMNS,
  PROJECT_COLUMNS,
  SCENE_COLUMNS,
  SCRIPT_COLUMNS,
  SHOT_COLUMNS,
  STYLE_COLUMNS,
  SUBSCRIPTION_COLUMNS,
  newAccount,
  useSeededBackend,
} from './helpers';

const env = useSeededBackend('owner');

describe('the client operations on every table', () => {
  it('projects: create, list newest first, rename, mark in pre-production, delete with dependants', async () => {
    const created = await env.a.sb
      .from('projects')
      .insert({
        title: 'Second',
        source_type: 'script',
        source_text: 'FADE IN:',
        target_runtime_seconds: 300,
        status: 'draft',
      })
      .select(PROJECT_COLUMNS)
      .single();
    expect(created.error).toBeNull();
    expect(created.data).toMatchObject({
      user_id: env.a.id,
      title: 'Second',
      logline: null,
      target_runtime_seconds: 300,
    });
    expect(created.data!.created_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(Object.keys(created.data!)).toEqual(PROJECT_COLUMNS.split(','));

    const upd = await env.a.sb
      .from('projects')
      .update({ status: 'preproduction', logline: 'A line.' })
      .eq('id', created.data!.id)
      .select(PROJECT_COLUMNS)
      .single();
    expect(upd.data).toMatchObject({ status: 'preproduction', logline: 'A line.' });

    const touched = new Date(Date.now() + 60_000).toISOString();
    expect(
      (
        await env.a.sb
          .from('projects')
          .update({ source_text: 'new', updated_at: touched })
          .eq('id', env.seed.project.id)
      ).error,
    ).toBeNull();
    const list = await env.a.sb.from('projects').select(PROJECT_COLUMNS).order('updated_at', { ascending: false });
    expect(list.data!.map((p) => p.id)).toEqual([env.seed.project.id, created.data!.id]);
    expect(list.data![0].updated_at).toBe(touched);

    const ren = await env.a.sb.from('projects').update({ title: 'Renamed' }).eq('id', created.data!.id);
    expect(ren).toMatchObject({ error: null, status: 204 });

    // Deleting a project takes its scripts with it.
    await env.a.sb.rpc('save_script_version', { p_user_id: env.a.id, p_project_id: created.data!.id, p_content: 'x' });
    expect((await env.a.sb.from('projects').delete().eq('id', created.data!.id)).error).toBeNull();
    const left = await env.a.sb.from('scripts').select('id').eq('project_id', created.data!.id);
    expect(left.data).toEqual([]);
  });

  it('scripts: the procedure adds the next current version; the current one is read with maybeSingle', async () => {
    const load = () =>
      env.a.sb
        .from('scripts')
        .select(SCRIPT_COLUMNS)
        .eq('project_id', env.seed.project.id)
        .eq('script_type', 'screenplay')
        .eq('is_current', true)
        .maybeSingle();
    const before = (await load()).data!;
    expect(before).toMatchObject({ version_number: 1, is_current: true, approved: false, language: 'en' });

    const saved = await env.a.sb.rpc('save_script_version', {
      p_user_id: env.a.id,
      p_project_id: env.seed.project.id,
      p_script_type: 'screenplay',
      p_language: 'en',
      p_title: 'T',
      p_logline: '',
      p_synopsis: '',
      p_content: 'INT. TRAIN - DAY',
    });
    expect(saved.error).toBeNull();
    expect(saved.data).toMatchObject({
      version_number: 2,
      content: 'INT. TRAIN - DAY',
      title: 'T',
      logline: '',
      is_current: true,
    });
    const now = (await load()).data!;
    expect(now.id).toBe((saved.data as { id: string }).id);
    const all = await env.a.sb
      .from('scripts')
      .select('id,version_number,is_current,content')
      .eq('project_id', env.seed.project.id)
      .order('version_number');
    expect(all.data!.map((s) => [s.version_number, s.is_current])).toEqual([
      [1, false],
      [2, true],
    ]);
    expect(all.data![0].content).toBe('INT. TRAIN - NIGHT\nA whistle.');

    // In-place scene write-back on the current version.
    const inPlace = await env.a.sb
      .from('scripts')
      .update({ content: 'edited', approved: false, updated_at: new Date().toISOString() })
      .eq('id', now.id)
      .eq('project_id', env.seed.project.id);
    expect(inPlace.error).toBeNull();
    expect((await load()).data).toMatchObject({ content: 'edited', version_number: 2 });
  });

  it('procedure refusals write nothing', async () => {
    const count = async () =>
      (await env.a.sb.from('scripts').select('id').eq('project_id', env.seed.project.id)).data!.length;
    const n = await count();
    const cases: [Record<string, unknown>, string][] = [
      [{ p_user_id: crypto.randomUUID(), p_project_id: env.seed.project.id, p_content: 'x' }, '42501'],
      [{ p_user_id: env.a.id, p_project_id: crypto.randomUUID(), p_content: 'x' }, '42501'],
      [{ p_user_id: env.a.id, p_project_id: env.seed.project.id }, 'PGRST202'],
      [{ p_user_id: env.a.id, p_project_id: env.seed.project.id, p_content: 'x', p_language: 'de' }, '23514'],
    ];
    for (const [args, code] of cases) {
      const r = await env.a.sb.rpc('save_script_version', args);
      expect(r.error?.code, JSON.stringify(args)).toBe(code);
    }
    expect((await env.a.sb.rpc('no_such_function', {})).error?.code).toBe('PGRST202');
    expect(await count()).toBe(n);
  });

  it('scenes, shots, characters and locations: the workspace reads and the editor writes', async () => {
    const scenes = await env.a.sb
      .from('scenes')
      .select(SCENE_COLUMNS)
      .eq('project_id', env.seed.project.id)
      .eq('script_id', env.seed.script.id)
      .order('scene_number', { ascending: true });
    expect(scenes.data!.map((s) => s.title)).toEqual(['One', 'Two']);
    expect(scenes.data![0]).toMatchObject({
      start_seconds: 0,
      end_seconds: 12.5,
      duration_seconds: null,
      status: 'draft',
    });

    const edit = await env.a.sb
      .from('scenes')
      .update({
        title: 'Uno',
        synopsis: null,
        script_text: 'A!',
        status: 'draft',
        updated_at: new Date().toISOString(),
      })
      .eq('id', env.seed.scenes.s1.id)
      .eq('project_id', env.seed.project.id)
      .eq('script_id', env.seed.script.id)
      .select(SCENE_COLUMNS)
      .single();
    expect(edit.data).toMatchObject({ title: 'Uno', script_text: 'A!' });

    const shots = await env.a.sb
      .from('shots')
      .select(SHOT_COLUMNS)
      .in('scene_id', [env.seed.scenes.s2.id, env.seed.scenes.s1.id])
      .order('scene_id', { ascending: true })
      .order('shot_number', { ascending: true });
    const sorted = [...shots.data!].sort((x, y) =>
      x.scene_id < y.scene_id ? -1 : x.scene_id > y.scene_id ? 1 : x.shot_number - y.shot_number,
    );
    expect(shots.data).toEqual(sorted);
    expect(shots.data!.length).toBe(3);
    const withPrompt = shots.data!.find((s) => s.final_prompt_en === 'x')!;
    expect(withPrompt.characters_visible).toEqual(['ANNA']);

    const cleared = await env.a.sb
      .from('shots')
      .update({ final_prompt_en: null, final_prompt_ru: null, final_prompt_style_id: null })
      .eq('id', withPrompt.id);
    expect(cleared.error).toBeNull();
    expect((await env.a.sb.from('shots').select('final_prompt_en').eq('id', withPrompt.id).single()).data).toEqual({
      final_prompt_en: null,
    });

    const chars = await env.a.sb
      .from('characters')
      .select(CHARACTER_COLUMNS)
      .eq('project_id', env.seed.project.id)
      .order('sort_order', { ascending: true })
      .order('name', { ascending: true });
    expect(chars.data!.map((c) => c.name)).toEqual(['Anna', 'Boris']);
    expect(chars.data![1]).toMatchObject({ appearance: { hair: 'grey' }, personality: {}, approved: false });
    const save = await env.a.sb
      .from('characters')
      .update({ master_prompt: 'Anna, sheet', updated_at: new Date().toISOString() })
      .eq('id', chars.data![0].id)
      .eq('project_id', env.seed.project.id);
    expect(save.error).toBeNull();

    const locs = await env.a.sb
      .from('locations')
      .select(LOCATION_COLUMNS)
      .eq('project_id', env.seed.project.id)
      .order('sort_order')
      .order('name');
    expect(locs.data).toHaveLength(1);
    expect(
      (
        await env.a.sb
          .from('locations')
          .update({ master_prompt: 'wide' })
          .eq('id', env.seed.location.id)
          .eq('project_id', env.seed.project.id)
      ).error,
    ).toBeNull();
  });

  it('styles and account tables are readable by their owner and read-only', async () => {
    const styles = await env.a.sb
      .from('project_styles')
      .select(STYLE_COLUMNS)
      .eq('project_id', env.seed.project.id)
      .order('created_at', { ascending: false });
    expect(styles.data!.map((s) => s.id)).toEqual([env.seed.styles.other, env.seed.styles.active]);
    const approved = await env.a.sb
      .from('project_styles')
      .select('style_prompt_en')
      .eq('project_id', env.seed.project.id)
      .eq('is_active', true)
      .maybeSingle();
    expect(approved.data).toEqual({ style_prompt_en: '  high contrast noir  ' });

    const sub = await env.a.sb.from('subscriptions').select(SUBSCRIPTION_COLUMNS).maybeSingle();
    expect(sub.data).toMatchObject({
      plan: 'creator',
      ai_credits_monthly: 300,
      ai_credits_used: 12,
      current_period_end: null,
    });
    const usage = await env.a.sb
      .from('ai_usage')
      .select('id,project_id,action,credits_used,created_at')
      .order('created_at', { ascending: false })
      .limit(100);
    expect(usage.data).toHaveLength(1);
    const refunds = await env.a.sb
      .from('credit_refunds')
      .select('id,credits,reason,created_at')
      .order('created_at', { ascending: false })
      .limit(100);
    expect(refunds.data![0]).toMatchObject({ credits: 3, reason: 'AI_GENERATION_FAILED' });
    const titles = await env.a.sb.from('projects').select('id,title').in('id', [env.seed.project.id]);
    expect(titles.data).toEqual([{ id: env.seed.project.id, title: 'Night Train' }]);

    for (const table of ['project_styles', 'subscriptions', 'ai_usage', 'credit_refunds']) {
      const ins = await env.a.sb.from(table).insert({ project_id: env.seed.project.id });
      expect([ins.status, ins.error?.code], table).toEqual([403, '42501']);
      const upd = await env.a.sb.from(table).update({ created_at: new Date().toISOString() }).eq('user_id', env.a.id);
      expect(upd.error?.code, table).toBe('42501');
      const del = await env.a.sb.from(table).delete().eq('user_id', env.a.id);
      expect(del.error?.code, table).toBe('42501');
    }
    expect((await env.a.sb.from('ai_usage').select('id')).data).toHaveLength(1);
  });
});

describe('single and maybeSingle', () => {
  it('answer 0, 1 and 2 rows as the client library expects', async () => {
    const b = await newAccount(env.be, 'counts');
    await b.sb.from('projects').insert([{ title: 'P1' }, { title: 'P2' }]);
    const byTitle = (t: string) => b.sb.from('projects').select('id,title').eq('title', t);
    const all = () => b.sb.from('projects').select('id,title');

    const none1 = await byTitle('nope').single();
    expect([none1.status, none1.error?.code, none1.error?.details]).toEqual([
      406,
      'PGRST116',
      'The result contains 0 rows',
    ]);
    const one1 = await byTitle('P1').single();
    expect(one1.data).toMatchObject({ title: 'P1' });
    const two1 = await all().single();
    expect([two1.status, two1.error?.code]).toEqual([406, 'PGRST116']);

    const none2 = await byTitle('nope').maybeSingle();
    expect([none2.data, none2.error]).toEqual([null, null]);
    const one2 = await byTitle('P2').maybeSingle();
    expect(one2.data).toMatchObject({ title: 'P2' });
    const two2 = await all().maybeSingle();
    expect(two2.error?.code).toBe('PGRST116');

    // A write that expects one row but would change two changes nothing.
    const wide = await b.sb.from('projects').update({ status: 'x' }).in('title', ['P1', 'P2']).select('id').single();
    expect(wide.error?.code).toBe('PGRST116');
    expect((await b.sb.from('projects').select('status').eq('status', 'x')).data).toEqual([]);
  });
});

describe('errors', () => {
  it('carry the status and code of the case', async () => {
    const cases: [PromiseLike<{ status: number; error: { code: string } | null }>, number, string][] = [
      [env.a.sb.from('no_table').select('*'), 404, 'PGRST205'],
      [env.a.sb.from('projects').select('id,nope'), 400, '42703'],
      [env.a.sb.from('projects').select('id').eq('nope', 1), 400, '42703'],
      [env.a.sb.from('projects').select('id').filter('title', 'eqx', 'a'), 400, 'PGRST100'],
      [env.a.sb.from('projects').select('id').eq('target_runtime_seconds', 'ten'), 400, '22P02'],
      [env.a.sb.from('projects').insert({ title: 'x', nope: 1 }), 400, 'PGRST204'],
      [env.a.sb.from('projects').insert({ title: 'x', id: crypto.randomUUID() }), 403, '42501'],
      [env.a.sb.from('projects').insert({ title: 'x', user_id: crypto.randomUUID() }), 403, '42501'],
      [env.a.sb.from('projects').insert({ source_text: 'no title' }), 400, '23502'],
      [env.a.sb.from('scripts').update({ version_number: 9 }).eq('project_id', env.seed.project.id), 403, '42501'],
      [env.a.sb.from('scripts').update({ is_current: false }).eq('project_id', env.seed.project.id), 403, '42501'],
    ];
    for (const [call, status, code] of cases) {
      const r = await call;
      expect([r.status, r.error?.code]).toEqual([status, code]);
    }
  });

  it('refuses a request without the key, and answers every error with CORS headers', async () => {
    const noKey = await fetch(`${env.be.url}/rest/v1/projects?select=id`);
    expect(noKey.status).toBe(401);
    expect(noKey.headers.get('access-control-allow-origin')).toBe('*');
    const pre = await fetch(`${env.be.url}/rest/v1/projects`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'null',
        'Access-Control-Request-Method': 'PATCH',
        'Access-Control-Request-Headers': 'authorization,apikey,prefer',
        'Access-Control-Request-Private-Network': 'true',
      },
    });
    expect(pre.status).toBe(204);
    expect(pre.headers.get('access-control-allow-headers')).toBe('authorization,apikey,prefer');
    expect(pre.headers.get('access-control-allow-methods')).toContain('PATCH');
    expect(pre.headers.get('access-control-allow-private-network')).toBe('true');
    const bad = await fetch(`${env.be.url}/rest/v1/projects?select=id`, {
      headers: { apikey: env.be.key, Authorization: 'Bearer not.a.jwt' },
    });
    expect(bad.status).toBe(401);
    expect(bad.headers.get('access-control-expose-headers')).toContain('Content-Range');
    const fn = await fetch(`${env.be.url}/functions/v1/no-such-function`, {
      method: 'POST',
      headers: { apikey: env.be.key },
    });
    expect([fn.status, (await fn.json()).ok]).toEqual([404, false]);
  });
});
