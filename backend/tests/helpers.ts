import { execFile } from 'node:child_process';
import { request as httpRequest } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import type { SupabaseClient } from '@supabase/supabase-js';
import { makeClient, startBackend, type RunningBackend } from '../../e2e/support/backend';

export interface Account {
  sb: SupabaseClient;
  id: string;
  email: string;
}

export async function newAccount(be: RunningBackend, tag = 'user'): Promise<Account> {
  const sb = makeClient(be.url, be.key);
  const email = `${tag}-${Math.random().toString(36).slice(2)}@example.test`;
  const { data, error } = await sb.auth.signUp({ email, password: 'secret-pass' });
  if (error || !data.user) throw error ?? new Error('no user');
  return { sb, id: data.user.id, email };
}

// POSTs `body` as JSON to `url` from the loopback address `from` (every
// address of 127/8 reaches a backend listening on 127.0.0.1), resolving with
// the answer's status. The address, not any header, is what names a client.
export function postFrom(from: string, url: string, headers: Record<string, string>, body: unknown) {
  const target = new URL(url);
  const text = JSON.stringify(body);
  return new Promise<number>((ok, fail) => {
    const req = httpRequest(
      {
        host: target.hostname,
        port: target.port,
        path: target.pathname + target.search,
        method: 'POST',
        localAddress: from,
        headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text), ...headers },
      },
      (res) => {
        res.resume();
        res.on('end', () => ok(res.statusCode!));
      },
    );
    req.on('error', fail);
    req.end(text);
  });
}

// Rows only the server functions write, put in place the way they would be,
// in whichever store the backend uses (values in rows, `|` between columns).
export function sql(be: RunningBackend, statement: string): Promise<string> {
  const [tool, args] = be.database
    ? ['psql', ['-X', '-q', '-A', '-t', '-v', 'ON_ERROR_STOP=1', '-d', be.database, '-c', statement]]
    : ['sqlite3', ['-cmd', '.timeout 30000', join(be.dataDir, 'quillary.db'), statement]];
  return new Promise((res, rej) =>
    execFile(tool, args, (err, out, errOut) => (err ? rej(new Error(errOut || err.message)) : res(out))),
  );
}

export const q = (s: string) => `'${s.replace(/'/g, "''")}'`;

export const PROJECT_COLUMNS =
  'id,user_id,title,logline,source_type,source_text,target_runtime_seconds,status,created_at,updated_at';
export const SCRIPT_COLUMNS =
  'id,project_id,script_type,version_number,language,title,logline,synopsis,content,is_current,approved,created_at,updated_at';
export const STYLE_COLUMNS =
  'id,project_id,source_type,input_text,style_prompt_en,reference_path,reference_file_name,is_active,created_at,updated_at';
export const SCENE_COLUMNS =
  'id,project_id,script_id,scene_number,title,synopsis,script_text,mood,time_of_day,start_seconds,end_seconds,duration_seconds,status';
export const SHOT_COLUMNS =
  'id,scene_id,shot_number,start_seconds,end_seconds,duration_seconds,shot_size,camera_angle,camera_movement,composition,characters_visible,action,location,lighting,emotion,dialogue,audio_notes,continuity_notes,storyboard_text,image_prompt,video_prompt,negative_prompt,image_prompt_ru,video_prompt_ru,negative_prompt_ru,final_prompt_en,final_prompt_ru,final_prompt_style_id,status';
export const CHARACTER_COLUMNS =
  'id,project_id,name,role,description,appearance,personality,wardrobe,master_prompt,approved,sort_order';
export const LOCATION_COLUMNS =
  'id,project_id,name,description,visual_style,architecture_or_nature,lighting,atmosphere,time_of_day,color_palette,continuity_rules,master_prompt,approved,sort_order';
export const SUBSCRIPTION_COLUMNS =
  'id,user_id,plan,status,provider,provider_customer_id,provider_subscription_id,ai_credits_monthly,ai_credits_used,current_period_end,created_at,updated_at';

// A project with a current screenplay, two scenes, shots, a character, a
// location, two styles (one active) and account rows, all owned by `a`.
export async function seedProject(be: RunningBackend, a: Account) {
  const { data: project, error } = await a.sb
    .from('projects')
    .insert({
      title: 'Night Train',
      source_type: 'idea',
      source_text: 'idea',
      target_runtime_seconds: null,
      status: 'draft',
    })
    .select(PROJECT_COLUMNS)
    .single();
  if (error) throw error;
  const v = await a.sb.rpc('save_script_version', {
    p_user_id: a.id,
    p_project_id: project.id,
    p_script_type: 'screenplay',
    p_language: 'en',
    p_title: '',
    p_logline: '',
    p_synopsis: '',
    p_content: 'INT. TRAIN - NIGHT\nA whistle.',
  });
  if (v.error) throw v.error;
  const script = v.data as { id: string };
  const scenes = await a.sb
    .from('scenes')
    .insert([
      { project_id: project.id, script_id: script.id, scene_number: 2, title: 'Two', script_text: 'B' },
      {
        project_id: project.id,
        script_id: script.id,
        scene_number: 1,
        title: 'One',
        script_text: 'A',
        start_seconds: 0,
        end_seconds: 12.5,
      },
    ])
    .select('id,scene_number');
  if (scenes.error) throw scenes.error;
  const [s2, s1] = scenes.data!;
  const shots = await a.sb
    .from('shots')
    .insert([
      {
        scene_id: s1.id,
        shot_number: 2,
        characters_visible: ['ANNA'],
        final_prompt_en: 'x',
        final_prompt_ru: 'y',
        final_prompt_style_id: 's',
      },
      { scene_id: s1.id, shot_number: 1, characters_visible: [] },
      { scene_id: s2.id, shot_number: 1 },
    ])
    .select('id,scene_id,shot_number');
  if (shots.error) throw shots.error;
  const ch = await a.sb
    .from('characters')
    .insert([
      { project_id: project.id, name: 'Boris', sort_order: 1, appearance: { hair: 'grey' } },
      { project_id: project.id, name: 'Anna', sort_order: 1 },
    ])
    .select('id,name');
  if (ch.error) throw ch.error;
  const loc = await a.sb
    .from('locations')
    .insert({ project_id: project.id, name: 'Platform', sort_order: 0 })
    .select('id')
    .single();
  if (loc.error) throw loc.error;
  const now = new Date().toISOString();
  const later = new Date(Date.now() + 1000).toISOString();
  const styleA = crypto.randomUUID();
  const styleB = crypto.randomUUID();
  await sql(
    be,
    `
    INSERT INTO project_styles (id, user_id, project_id, source_type, input_text, style_prompt_en, is_active, created_at, updated_at)
      VALUES (${q(styleA)}, ${q(a.id)}, ${q(project.id)}, 'text', 'noir', '  high contrast noir  ', TRUE, ${q(now)}, ${q(now)}),
             (${q(styleB)}, ${q(a.id)}, ${q(project.id)}, 'reference', '', 'pastel', FALSE, ${q(later)}, ${q(later)});
    INSERT INTO subscriptions (id, user_id, plan, status, ai_credits_monthly, ai_credits_used, created_at, updated_at)
      VALUES (${q(crypto.randomUUID())}, ${q(a.id)}, 'creator', 'active', 300, 12, ${q(now)}, ${q(now)});
    INSERT INTO ai_usage (id, user_id, project_id, action, credits_used, created_at)
      VALUES (${q(crypto.randomUUID())}, ${q(a.id)}, ${q(project.id)}, 'scene_breakdown', 3, ${q(now)});
    INSERT INTO credit_refunds (id, user_id, credits, reason, created_at)
      VALUES (${q(crypto.randomUUID())}, ${q(a.id)}, 3, 'AI_GENERATION_FAILED', ${q(now)});`,
  );
  return {
    project,
    script,
    scenes: { s1, s2 },
    shots: shots.data!,
    characters: ch.data!,
    location: loc.data!,
    styles: { active: styleA, other: styleB },
  };
}

export interface SeededBackend {
  be: RunningBackend;
  /** Owns the seeded project. */
  a: Account;
  /** A second account, signed up only when a tag for it is given. */
  b: Account;
  seed: Awaited<ReturnType<typeof seedProject>>;
}

// A backend of the test file's own with account `a` (and `b` when asked for)
// signed up and a project seeded for `a`; stopped after the file.
export function useSeededBackend(aTag: string, bTag?: string): SeededBackend {
  const env = {} as SeededBackend;
  beforeAll(async () => {
    env.be = await startBackend();
    env.a = await newAccount(env.be, aTag);
    if (bTag !== undefined) env.b = await newAccount(env.be, bTag);
    env.seed = await seedProject(env.be, env.a);
  });
  afterAll(async () => {
    await env.be.stop();
  });
  return env;
}
