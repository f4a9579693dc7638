// See run.sh. Starts its own backend on a free port with a temp data folder.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import { figure, writeFigures } from '../lib/figures.mjs';

const CLIENTS = Number(process.env.CLIENTS ?? 16);
const CALLS = Number(process.env.CALLS ?? 250); // per client
const CREDITS = Math.floor(CLIENTS * CALLS * 0.9); // the rest must be refused
const KEY = 'sb_publishable_quillary-local-backend-default0';
const bin = resolve(process.env.QUILLARY_BUILD_DIR ?? 'build', 'backend', 'quillary-backend');
const data = mkdtempSync(join(tmpdir(), 'quillary-bench-functions-'));

const child = spawn(bin, ['serve', '--listen', '127.0.0.1:0', '--data', data, '--publishable-key', KEY], {
  env: { ...process.env, QUILLARY_BACKEND_ENGINE: 'test' },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const url = await new Promise((res, rej) => {
  let out = '';
  child.stdout.on('data', (d) => {
    out += d;
    const m = /listening on (\S+)/.exec(out);
    if (m) res(m[1]);
  });
  child.once('exit', () => rej(new Error('backend exited')));
});
child.stdout.resume();

const client = () =>
  createClient(url, KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: class {} },
  });
const email = 'bench@example.test';
const owner = client();
const { data: up, error } = await owner.auth.signUp({ email, password: 'bench-pass' });
if (error) throw error;
execFileSync(bin, ['credits', 'grant', '--user', up.user.id, '--credits', String(CREDITS - 10), '--data', data]);

const one = (sb, table, cols, row) =>
  sb
    .from(table)
    .insert(row)
    .select(cols)
    .single()
    .then((r) => {
      if (r.error) throw r.error;
      return r.data;
    });
const project = await one(owner, 'projects', 'id', {
  title: 'Bench',
  source_type: 'idea',
  source_text: 'x',
  status: 'draft',
});
const v = await owner.rpc('save_script_version', {
  p_user_id: up.user.id,
  p_project_id: project.id,
  p_content: 'INT. PIER - NIGHT',
});
if (v.error) throw v.error;
const scene = await one(owner, 'scenes', 'id', { project_id: project.id, script_id: v.data.id, scene_number: 1 });
const shot = await one(owner, 'shots', 'id', { scene_id: scene.id, shot_number: 1 });

const clients = await Promise.all(
  Array.from({ length: CLIENTS }, async () => {
    const sb = client();
    const r = await sb.auth.signInWithPassword({ email, password: 'bench-pass' });
    if (r.error) throw r.error;
    return sb;
  }),
);

const tally = { ok: 0, refused: 0, other: 0 };
const body = {
  action: 'translate',
  project_id: project.id,
  scene_id: scene.id,
  shot_id: shot.id,
  style_id: null,
  final_prompt_en: 'Where: a pier at night',
};
const t0 = performance.now();
await Promise.all(
  clients.map(async (sb) => {
    for (let i = 0; i < CALLS; i++) {
      const { error } = await sb.functions.invoke('quillary-shot-package', { body });
      if (!error) tally.ok++;
      else if (error.context?.status === 402) {
        await error.context.text();
        tally.refused++;
      } else tally.other++;
    }
  }),
);
const secs = (performance.now() - t0) / 1000;

const [sub] = (await owner.from('subscriptions').select('ai_credits_monthly,ai_credits_used')).data;
const usage = await owner.from('ai_usage').select('credits_used', { count: 'exact', head: true });
const refunds = await owner.from('credit_refunds').select('id', { count: 'exact', head: true });
const ledgerChecks = [
  tally.ok === CREDITS,
  sub.ai_credits_used === CREDITS,
  sub.ai_credits_monthly === CREDITS,
  usage.count === CREDITS,
  refunds.count === 0,
  tally.other === 0,
];
const exact = ledgerChecks.every(Boolean);

const total = CLIENTS * CALLS;
console.log(`clients ${CLIENTS}, calls ${total}, balance ${CREDITS}`);
console.log(`spent ${tally.ok}, refused INSUFFICIENT_CREDITS ${tally.refused}, other ${tally.other}`);
console.log(
  `${(total / secs).toFixed(0)} calls/s overall, ${(tally.ok / secs).toFixed(0)} charged calls/s, ${secs.toFixed(2)} s`,
);
console.log(
  `ledger: used ${sub.ai_credits_used} of ${sub.ai_credits_monthly}, ai_usage rows ${usage.count}, refunds ${refunds.count} -> ${exact ? 'exact' : 'NOT EXACT'}`,
);

writeFigures('functions', [
  figure(
    'charged no-op calls',
    total / secs,
    'calls/s',
    null,
    `${CLIENTS} clients, ${total} calls against ${CREDITS} credits; ${(tally.ok / secs).toFixed(0)} charged calls/s`,
  ),
  figure(
    'ledger checks failed',
    ledgerChecks.filter((ok) => !ok).length,
    'checks',
    '= 0',
    `of ${ledgerChecks.length}: spent ${tally.ok} of ${CREDITS} credits, used ${sub.ai_credits_used}, ` +
      `ai_usage rows ${usage.count}, refunds ${refunds.count}, other failures ${tally.other}`,
  ),
]);

child.kill('SIGTERM');
await new Promise((r) => child.once('exit', r));
rmSync(data, { recursive: true, force: true });
if (!exact) process.exit(1);
