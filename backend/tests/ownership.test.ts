import { describe, expect, it } from 'vitest';
import { useSeededBackend } from './helpers';

const env = useSeededBackend('alice', 'bob');

describe("user B and user A's rows", () => {
  it('B reads nothing of A through any table', async () => {
    for (const table of [
      'projects',
      'scripts',
      'project_styles',
      'scenes',
      'shots',
      'characters',
      'locations',
      'subscriptions',
      'ai_usage',
      'credit_refunds',
    ]) {
      const all = await env.b.sb.from(table).select('*');
      expect([all.error, all.data], table).toEqual([null, []]);
      const own = await env.a.sb.from(table).select('id');
      expect(own.data!.length, table).toBeGreaterThan(0);
      const byId = await env.b.sb.from(table).select('id').eq('id', own.data![0].id).maybeSingle();
      expect(byId.data, table).toBeNull();
    }
  });

  it('B changes and deletes nothing of A through any table', async () => {
    const targets: [string, string, Record<string, unknown>][] = [
      ['projects', env.seed.project.id, { title: 'mine now' }],
      ['scripts', env.seed.script.id, { content: 'mine now' }],
      ['scenes', env.seed.scenes.s1.id, { title: 'mine now' }],
      ['shots', env.seed.shots[0].id, { action: 'mine now' }],
      ['characters', env.seed.characters[0].id, { master_prompt: 'mine now' }],
      ['locations', env.seed.location.id, { master_prompt: 'mine now' }],
    ];
    for (const [table, id, patch] of targets) {
      const upd = await env.b.sb.from(table).update(patch).eq('id', id).select('id');
      expect([upd.error, upd.data], table).toEqual([null, []]);
      const del = await env.b.sb.from(table).delete().eq('id', id).select('id');
      expect([del.error, del.data], table).toEqual([null, []]);
      const still = await env.a.sb.from(table).select('*').eq('id', id).single();
      expect(still.data, table).not.toMatchObject(patch);
    }
    for (const table of ['project_styles', 'subscriptions', 'ai_usage', 'credit_refunds']) {
      expect((await env.b.sb.from(table).delete().neq('id', '')).error?.code, table).toBe('42501');
    }
    expect((await env.a.sb.from('project_styles').select('id')).data).toHaveLength(2);
  });

  it("B cannot attach rows to A's project, scene or screenplay, nor move own rows there", async () => {
    const mine = await env.b.sb.from('projects').insert({ title: 'B project' }).select('id').single();
    const refused: [string, Record<string, unknown>][] = [
      ['scenes', { project_id: env.seed.project.id, script_id: env.seed.script.id, scene_number: 9 }],
      ['scenes', { project_id: mine.data!.id, script_id: env.seed.script.id, scene_number: 9 }],
      ['shots', { scene_id: env.seed.scenes.s1.id, shot_number: 9 }],
      ['characters', { project_id: env.seed.project.id, name: 'Intruder' }],
      ['locations', { project_id: env.seed.project.id, name: 'Intruder' }],
    ];
    for (const [table, row] of refused) {
      const r = await env.b.sb.from(table).insert(row);
      expect(r.error?.code, `${table} ${JSON.stringify(row)}`).toBe('23503');
    }
    const ch = await env.b.sb
      .from('characters')
      .insert({ project_id: mine.data!.id, name: 'Own' })
      .select('id')
      .single();
    const move = await env.b.sb.from('characters').update({ project_id: env.seed.project.id }).eq('id', ch.data!.id);
    expect(move.error?.code).toBe('23503');
    const proc = await env.b.sb.rpc('save_script_version', {
      p_user_id: env.b.id,
      p_project_id: env.seed.project.id,
      p_content: 'x',
    });
    expect(proc.error?.code).toBe('42501');
    const asA = await env.b.sb.rpc('save_script_version', {
      p_user_id: env.a.id,
      p_project_id: env.seed.project.id,
      p_content: 'x',
    });
    expect(asA.error?.code).toBe('42501');
    expect((await env.a.sb.from('characters').select('name')).data!.map((c) => c.name).sort()).toEqual([
      'Anna',
      'Boris',
    ]);
    expect((await env.a.sb.from('scripts').select('id')).data).toHaveLength(1);
  });
});
