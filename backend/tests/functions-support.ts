// Helpers for the server-function tests: calling a function the way the
// client does and reading its answer, account set-up, a tiny real PNG.
import { crc32, deflateSync } from 'node:zlib';
import type { SupabaseClient } from '@supabase/supabase-js';
import type { RunningBackend } from '../../e2e/support/backend';
import { newAccount, type Account } from './helpers';

export const FAIL = '[engine:fail]';

export interface Answer {
  status: number;
  body: { ok?: boolean; error?: string; data?: Record<string, unknown>; [k: string]: unknown };
}

export async function call(sb: SupabaseClient, name: string, body: unknown): Promise<Answer> {
  const { data, error } = await sb.functions.invoke(name, { body: body as Record<string, unknown> });
  if (!error) return { status: 200, body: data };
  const res = (error as { context?: Response }).context;
  if (!res) throw error;
  return { status: res.status, body: await res.json() };
}

export async function grant(be: RunningBackend, a: Account, credits: number) {
  await be.cli(['credits', 'grant', '--email', a.email, '--credits', String(credits)]);
}

export async function rows<T = Record<string, unknown>>(sb: SupabaseClient, table: string, columns = '*') {
  const { data, error } = await sb.from(table).select(columns);
  if (error) throw new Error(`${table}: ${error.message}`);
  return data as T[];
}

export async function balance(sb: SupabaseClient) {
  const [s] = await rows<{ ai_credits_monthly: number; ai_credits_used: number }>(sb, 'subscriptions');
  return s ? s.ai_credits_monthly - s.ai_credits_used : 10;
}

export async function project(sb: SupabaseClient, title = 'Harbour Lights') {
  const { data, error } = await sb
    .from('projects')
    .insert({ title, source_type: 'idea', source_text: 'idea', status: 'draft' })
    .select('id')
    .single();
  if (error) throw new Error(error.message);
  return data.id as string;
}

// A new current English screenplay version of the project; its id.
export async function screenplayVersion(a: Account, projectId: string, content: string, title = 'T') {
  const v = await a.sb.rpc('save_script_version', {
    p_user_id: a.id,
    p_project_id: projectId,
    p_script_type: 'screenplay',
    p_language: 'en',
    p_title: title,
    p_logline: '',
    p_synopsis: '',
    p_content: content,
  });
  if (v.error) throw new Error(v.error.message);
  return (v.data as { id: string }).id;
}

// A project with a current screenplay, one scene and one shot, written
// through the table interface as the client may.
export async function seeded(a: Account, content: string) {
  const projectId = await project(a.sb);
  const scriptId = await screenplayVersion(a, projectId, content);
  const scene = await a.sb
    .from('scenes')
    .insert({
      project_id: projectId,
      script_id: scriptId,
      scene_number: 1,
      title: 'INT. ROOM - DAY',
      script_text: 'Anna waits.',
    })
    .select('id')
    .single();
  if (scene.error) throw new Error(scene.error.message);
  const shot = await a.sb
    .from('shots')
    .insert({ scene_id: scene.data.id, shot_number: 1, action: 'Anna waits by the window.' })
    .select('id')
    .single();
  if (shot.error) throw new Error(shot.error.message);
  return { projectId, scriptId, sceneId: scene.data.id as string, shotId: shot.data.id as string };
}

export { newAccount, type Account };

/** An RGB PNG of `width` × `height` from its raw scanlines (each led by its filter byte). */
export function rgbPng(width: number, height: number, scanlines: Buffer, level = 6): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(scanlines, { level })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// An 8×8 RGB PNG with a gradient, valid for any decoder.
export function tinyPng(): Buffer {
  const raw: number[] = [];
  for (let y = 0; y < 8; y++) {
    raw.push(0);
    for (let x = 0; x < 8; x++) raw.push(200 - x * 10, 120 + y * 10, 40);
  }
  return rgbPng(8, 8, Buffer.from(raw));
}

export const dataUrl = (bytes: Buffer, type = 'image/png') => `data:${type};base64,${bytes.toString('base64')}`;
