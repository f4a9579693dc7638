// A new scene breakdown never throws away paid work silently: scenes whose
// heading and text come back unchanged keep their row, and with it their shots
// and prompts; the answer says how many were kept.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBackend, type RunningBackend } from '../../e2e/support/backend';
import { balance, call, grant, newAccount, project, screenplayVersion, type Account } from './functions-support';

let be: RunningBackend;
let a: Account;
beforeAll(async () => {
  be = await startBackend({ args: ['--engine', 'test'] });
  a = await newAccount(be, 'protect');
  await grant(be, a, 490);
});
afterAll(async () => {
  await be?.stop();
});

interface SceneRow {
  id: string;
  script_id: string;
  scene_number: number;
  title: string;
}

const A = 'INT. KITCHEN - DAY\nMARTA pours tea.';
const B = 'EXT. HARBOUR - NIGHT\nBoats knock together.';
const C = 'INT. ATTIC - NIGHT\nA letter under the floorboards.';
const B2 = 'EXT. HARBOUR - NIGHT\nBoats knock together. A bell rings.';

async function scenesOf(scriptId: string): Promise<SceneRow[]> {
  const { data, error } = await a.sb
    .from('scenes')
    .select('id,script_id,scene_number,title')
    .eq('script_id', scriptId)
    .order('scene_number');
  if (error) throw new Error(error.message);
  return data as SceneRow[];
}

async function breakdown(projectId: string, scriptId: string, text: string) {
  const r = await call(a.sb, 'quillary-ai', {
    task: 'script_to_scenes',
    text,
    project_id: projectId,
    script_id: scriptId,
    language: 'en',
  });
  expect(r.status).toBe(200);
  return r.body.data as { scenes: number; kept: number; kept_shots: number; replaced: number };
}

/** Shots, each with a prompt, for every scene; returns the shot ids by scene id. */
async function storyboard(projectId: string, scriptId: string, scenes: SceneRow[]) {
  const shots = new Map<string, string[]>();
  for (const scene of scenes) {
    const r = await call(a.sb, 'quillary-ai', {
      task: 'scene_to_storyboard',
      text: '',
      project_id: projectId,
      script_id: scriptId,
      scene_id: scene.id,
      language: 'en',
    });
    expect(r.status).toBe(200);
    const { data } = await a.sb.from('shots').select('id').eq('scene_id', scene.id).order('shot_number');
    const ids = (data ?? []).map((row: { id: string }) => row.id);
    for (const id of ids)
      expect(
        (
          await call(a.sb, 'quillary-ai', {
            task: 'shot_prompts',
            text: '',
            project_id: projectId,
            script_id: scriptId,
            scene_id: scene.id,
            shot_id: id,
            language: 'en',
          })
        ).status,
      ).toBe(200);
    shots.set(scene.id, ids);
  }
  return shots;
}

const join = (...scenes: string[]) => scenes.join('\n\n');

describe('a new breakdown keeps the scenes it left unchanged', () => {
  // before: the screenplay broken down and storyboarded first; after: the
  // screenplay broken down again, as a new version or (same) the same one.
  // keeps: per new scene, the position of the old scene whose row (and shots)
  // it keeps, or null for a new row.
  const cases: Array<{ name: string; before: string; after: string; same: boolean; keeps: Array<number | null> }> = [
    { name: 'the same screenplay again', before: join(A, B, C), after: join(A, B, C), same: true, keeps: [0, 1, 2] },
    { name: 'one scene rewritten', before: join(A, B, C), after: join(A, B2, C), same: false, keeps: [0, null, 2] },
    { name: 'a scene added in front', before: join(A, B), after: join(C, A, B), same: false, keeps: [null, 0, 1] },
    {
      name: 'blanks and line ends changed only',
      before: join(A, B),
      after: join(A.replace('\n', '   \r\n'), `${B}  `),
      same: true,
      keeps: [0, 1],
    },
    { name: 'two equal scenes each keep one row', before: join(A, A, B), after: join(A, A), same: true, keeps: [0, 1] },
    { name: 'a scene taken out', before: join(A, B, C), after: join(A, C), same: true, keeps: [0, 2] },
  ];

  for (const c of cases)
    it(c.name, async () => {
      const projectId = await project(a.sb, c.name);
      const firstVersion = await screenplayVersion(a, projectId, c.before);
      await breakdown(projectId, firstVersion, c.before);
      const old = await scenesOf(firstVersion);
      const oldShots = await storyboard(projectId, firstVersion, old);

      const target = c.same ? firstVersion : await screenplayVersion(a, projectId, c.after);
      const spentBefore = await balance(a.sb);
      const answer = await breakdown(projectId, target, c.after);
      expect(await balance(a.sb)).toBe(spentBefore - 3);

      const now = await scenesOf(target);
      expect(now.map((s) => s.scene_number)).toEqual(c.keeps.map((_, i) => i + 1));
      const kept = c.keeps.filter((k) => k !== null);
      expect(answer).toMatchObject({ scenes: c.keeps.length, kept: kept.length, kept_shots: kept.length * 2 });
      for (const [i, from] of c.keeps.entries()) {
        const scene = now[i];
        const { data: shots } = await a.sb
          .from('shots')
          .select('id,image_prompt')
          .eq('scene_id', scene.id)
          .order('shot_number');
        if (from === null) {
          expect(old.some((o) => o.id === scene.id)).toBe(false);
          expect(shots).toEqual([]);
        } else {
          expect(scene.id).toBe(old[from].id);
          expect(shots!.map((s) => s.id)).toEqual(oldShots.get(old[from].id));
          expect(shots!.every((s) => typeof s.image_prompt === 'string' && s.image_prompt !== '')).toBe(true);
        }
      }
      // Old scenes of the same version that found no match are gone, shots and all.
      if (c.same) {
        const gone = old.filter((_, i) => !c.keeps.includes(i)).map((s) => s.id);
        for (const id of gone) {
          expect((await a.sb.from('scenes').select('id').eq('id', id)).data).toEqual([]);
          expect((await a.sb.from('shots').select('id').eq('scene_id', id)).data).toEqual([]);
        }
      }
    });

  it('a failed breakdown keeps every scene and shot and charges nothing', async () => {
    const projectId = await project(a.sb, 'failing');
    const version = await screenplayVersion(a, projectId, join(A, B));
    await breakdown(projectId, version, join(A, B));
    const old = await scenesOf(version);
    await storyboard(projectId, version, old);
    const before = await balance(a.sb);
    const r = await call(a.sb, 'quillary-ai', {
      task: 'script_to_scenes',
      text: `${join(A, B)}\n[engine:fail]`,
      project_id: projectId,
      script_id: version,
      language: 'en',
    });
    expect(r.status).toBe(502);
    expect(r.body).toMatchObject({ ok: false, error: 'AI_GENERATION_FAILED' });
    expect(await balance(a.sb)).toBe(before);
    expect((await scenesOf(version)).map((s) => s.id)).toEqual(old.map((s) => s.id));
  });
});
