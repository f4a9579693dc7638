import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBackend, type RunningBackend } from '../../e2e/support/backend';
import { newAccount, seedProject, type Account } from './helpers';

let be: RunningBackend;
let a: Account;
let b: Account;
let seed: Awaited<ReturnType<typeof seedProject>>;

beforeAll(async () => {
  be = await startBackend();
  a = await newAccount(be, 'alice');
  b = await newAccount(be, 'bob');
  seed = await seedProject(be, a);
});
afterAll(async () => {
  await be.stop();
});

describe("user B and user A's rows", () => {
  it('B reads nothing of A through any table', async () => {
    for (const table of ['projects', 'scripts', 'project_styles', 'scenes', 'shots', 'characters', 'locations', 'subscriptions', 'ai_usage', 'credit_refunds']) {
      const all = await b.sb.from(table).select('*');
      expect([all.error, all.data], table).toEqual([null, []]);
      const own = await a.sb.from(table).select('id');
      expect(own.data!.length, table).toBeGreaterThan(0);
      const byId = await b.sb.from(table).select('id').eq('id', own.data![0].id).maybeSingle();
      expect(byId.data, table).toBeNull();
    }
  });

  it('B changes and deletes nothing of A through any table', async () => {
    const targets: [string, string, Record<string, unknown>][] = [
      ['projects', seed.project.id, { title: 'mine now' }],
      ['scripts', seed.script.id, { content: 'mine now' }],
      ['scenes', seed.scenes.s1.id, { title: 'mine now' }],
      ['shots', seed.shots[0].id, { action: 'mine now' }],
      ['characters', seed.characters[0].id, { master_prompt: 'mine now' }],
      ['locations', seed.location.id, { master_prompt: 'mine now' }],
    ];
    for (const [table, id, patch] of targets) {
      const upd = await b.sb.from(table).update(patch).eq('id', id).select('id');
      expect([upd.error, upd.data], table).toEqual([null, []]);
      const del = await b.sb.from(table).delete().eq('id', id).select('id');
      expect([del.error, del.data], table).toEqual([null, []]);
      const still = await a.sb.from(table).select('*').eq('id', id).single();
      expect(still.data, table).not.toMatchObject(patch);
    }
    for (const table of ['project_styles', 'subscriptions', 'ai_usage', 'credit_refunds']) {
      expect((await b.sb.from(table).delete().neq('id', '')).error?.code, table).toBe('42501');
    }
    expect((await a.sb.from('project_styles').select('id')).data).toHaveLength(2);
  });

  it("B cannot attach rows to A's project, scene or screenplay, nor move own rows there", async () => {
    const mine = await b.sb.from('projects').insert({ title: 'B project' }).select('id').single();
    const refused: [string, Record<string, unknown>][] = [
      ['scenes', { project_id: seed.project.id, script_id: seed.script.id, scene_number: 9 }],
      ['scenes', { project_id: mine.data!.id, script_id: seed.script.id, scene_number: 9 }],
      ['shots', { scene_id: seed.scenes.s1.id, shot_number: 9 }],
      ['characters', { project_id: seed.project.id, name: 'Intruder' }],
      ['locations', { project_id: seed.project.id, name: 'Intruder' }],
    ];
    for (const [table, row] of refused) {
      const r = await b.sb.from(table).insert(row);
      expect(r.error?.code, `${table} ${JSON.stringify(row)}`).toBe('23503');
    }
    const ch = await b.sb.from('characters').insert({ project_id: mine.data!.id, name: 'Own' }).select('id').single();
    const move = await b.sb.from('characters').update({ project_id: seed.project.id }).eq('id', ch.data!.id);
    expect(move.error?.code).toBe('23503');
    const proc = await b.sb.rpc('save_script_version', { p_user_id: b.id, p_project_id: seed.project.id, p_content: 'x' });
    expect(proc.error?.code).toBe('42501');
    const asA = await b.sb.rpc('save_script_version', { p_user_id: a.id, p_project_id: seed.project.id, p_content: 'x' });
    expect(asA.error?.code).toBe('42501');
    expect((await a.sb.from('characters').select('name')).data!.map((c) => c.name).sort()).toEqual(['Anna', 'Boris']);
    expect((await a.sb.from('scripts').select('id')).data).toHaveLength(1);
  });
});
