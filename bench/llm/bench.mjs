// See run.sh. Starts a fake model server and one backend per engine, each on
// a free port with a temp data folder. One client calls them in turn, one
// call each per round, so that a busy machine slows all three alike.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import { figure, writeFigures } from '../lib/figures.mjs';

const CALLS = Number(process.env.CALLS ?? 300); // per task and engine
const SCENES = Number(process.env.SCENES ?? 40); // in the breakdown's screenplay
const KEY = 'sb_publishable_quillary-local-backend-default0';
const bin = resolve(process.env.QUILLARY_BUILD_DIR ?? 'build', 'backend', 'quillary-backend');

// ---- the fake model: an answer made from the request, sent at once ----------
let modelCalls = 0;
const PROMPTS = {
  image_prompt: 'A woman at a rain-streaked window, 35mm, cold dawn light',
  video_prompt: 'She turns slowly from the window; the camera holds',
  negative_prompt: 'text, watermark',
  image_prompt_ru: 'Женщина у окна в каплях дождя, 35 мм, холодный рассвет',
  video_prompt_ru: 'Она медленно отворачивается от окна; камера неподвижна',
  negative_prompt_ru: 'текст, водяной знак',
};
function answerFor(data) {
  if (Array.isArray(data.scenes))
    return {
      scenes: data.scenes.map((s) => ({
        scene_number: s.scene_number,
        synopsis: `What happens in scene ${s.scene_number}, in two sentences of plain prose.`,
        mood: 'quiet, tense',
      })),
    };
  return PROMPTS;
}
const model = createServer((req, res) => {
  let body = '';
  req.on('data', (d) => (body += d));
  req.on('end', () => {
    modelCalls++;
    const request = JSON.parse(body);
    const streaming = req.url.startsWith('/sse/');
    const content = JSON.stringify(answerFor(JSON.parse(request.messages[1].content)));
    if (!streaming) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(
        JSON.stringify({
          id: 'c',
          object: 'chat.completion',
          choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
        }),
      );
      return;
    }
    // About four characters a piece, as a model's tokens come.
    res.writeHead(200, { 'content-type': 'text/event-stream' });
    let out = '';
    for (let i = 0; i < content.length; i += 4)
      out += `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content: content.slice(i, i + 4) }, finish_reason: null }] })}\n\n`;
    res.end(
      out +
        `data: ${JSON.stringify({ choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] })}\n\ndata: [DONE]\n\n`,
    );
  });
});
await new Promise((ok) => model.listen(0, '127.0.0.1', ok));
const modelUrl = (kind) => `http://127.0.0.1:${model.address().port}/${kind}/v1`;

// ---- one backend, one account, one project ------------------------------------
async function backend(engineArgs) {
  const data = mkdtempSync(join(tmpdir(), 'quillary-bench-llm-'));
  const child = spawn(
    bin,
    ['serve', '--listen', '127.0.0.1:0', '--data', data, '--publishable-key', KEY, ...engineArgs],
    {
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
  const url = await new Promise((ok, fail) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (\S+)/.exec(out);
      if (m) ok(m[1]);
    });
    child.once('exit', () => fail(new Error('backend exited')));
  });
  child.stdout.resume();
  const sb = createClient(url, KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: class {} },
  });
  const { data: up, error } = await sb.auth.signUp({ email: 'bench@example.test', password: 'bench-pass' });
  if (error) throw error;
  execFileSync(bin, ['credits', 'grant', '--user', up.user.id, '--credits', String(CALLS * 10), '--data', data]);
  const one = (table, row) =>
    sb
      .from(table)
      .insert(row)
      .select('id')
      .single()
      .then((r) => {
        if (r.error) throw r.error;
        return r.data.id;
      });
  const projectId = await one('projects', { title: 'Bench', source_type: 'idea', source_text: 'x', status: 'draft' });
  const screenplay = Array.from(
    { length: SCENES },
    (_, i) => `INT. ROOM ${i + 1} - DAY\n\nANNA waits by window ${i + 1}.\n\nANNA\nStill here.\n`,
  ).join('\n');
  const v = await sb.rpc('save_script_version', {
    p_user_id: up.user.id,
    p_project_id: projectId,
    p_content: screenplay,
    p_language: 'en',
  });
  if (v.error) throw v.error;
  const sceneId = await one('scenes', {
    project_id: projectId,
    script_id: v.data.id,
    scene_number: 1,
    title: 'INT. ROOM 1 - DAY',
    script_text: 'Anna waits.',
  });
  const shotId = await one('shots', { scene_id: sceneId, shot_number: 1, action: 'Anna waits by the window.' });
  return {
    sb,
    scriptId: v.data.id,
    projectId,
    sceneId,
    shotId,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
      rmSync(data, { recursive: true, force: true });
    },
  };
}

const tasks = (b) => [
  [
    'shot_prompts',
    { task: 'shot_prompts', project_id: b.projectId, scene_id: b.sceneId, shot_id: b.shotId, language: 'en', text: '' },
    CALLS,
  ],
  [
    `script_to_scenes (${SCENES} scenes)`,
    { task: 'script_to_scenes', project_id: b.projectId, script_id: b.scriptId, language: 'en', text: '' },
    Math.ceil(CALLS / 3),
  ],
];

const modes = [
  ['test engine (no model)', ['--engine', 'test']],
  ['llm, one JSON reply', ['--engine', 'llm', '--llm-url', modelUrl('json'), '--llm-model', 'fake']],
  ['llm, streamed reply', ['--engine', 'llm', '--llm-url', modelUrl('sse'), '--llm-model', 'fake']],
];
const backends = [];
for (const [, args] of modes) backends.push(await backend(args));

async function once(b, body) {
  const t0 = performance.now();
  const { error } = await b.sb.functions.invoke('quillary-ai', { body });
  if (error) throw new Error(`${body.task}: ${error.context?.status} ${await error.context?.text?.()}`);
  return performance.now() - t0;
}
const stats = (ms) => {
  ms.sort((x, y) => x - y);
  return { median: ms[ms.length >> 1], mean: ms.reduce((x, y) => x + y, 0) / ms.length };
};

const results = {};
try {
  for (let t = 0; t < tasks(backends[0]).length; t++) {
    const [name, , calls] = tasks(backends[0])[t];
    const ms = modes.map(() => []);
    for (let i = 0; i < calls + 10; i++)
      for (let m = 0; m < modes.length; m++) {
        const took = await once(backends[m], tasks(backends[m])[t][1]);
        if (i >= 10) ms[m].push(took); // the first ten rounds warm up
      }
    results[name] = Object.fromEntries(modes.map(([mode], m) => [mode, stats(ms[m])]));
  }
} finally {
  for (const b of backends) await b.stop();
  model.close();
}

console.log(
  `sequential calls from one client, the three engines in turn; ${CALLS} shot_prompts and ${Math.ceil(CALLS / 3)} breakdowns each; ${modelCalls} model calls`,
);
for (const [name, byMode] of Object.entries(results)) {
  const base = byMode['test engine (no model)'];
  console.log(`\n${name}`);
  for (const [mode, r] of Object.entries(byMode)) {
    const extra =
      r === base
        ? ''
        : `  (${r.median >= base.median ? '+' : ''}${(r.median - base.median).toFixed(2)} ms, x${(r.median / base.median).toFixed(2)} of the test engine)`;
    console.log(`  ${mode.padEnd(24)} median ${r.median.toFixed(2)} ms, mean ${r.mean.toFixed(2)} ms${extra}`);
  }
}

// What the llm engine adds: its median less the test engine's in the same rounds.
const figures = [];
for (const [name, byMode] of Object.entries(results)) {
  const base = byMode['test engine (no model)'];
  for (const [mode, label] of [
    ['llm, one JSON reply', 'one JSON reply'],
    ['llm, streamed reply', 'streamed'],
  ])
    figures.push(
      figure(
        `${name.split(' ')[0]} overhead, ${label}`,
        +(byMode[mode].median - base.median).toFixed(2),
        'ms',
        null,
        `test engine ${base.median.toFixed(2)} ms, llm ${byMode[mode].median.toFixed(2)} ms (medians, same rounds)` +
          (name.includes('(') ? `; ${name.slice(name.indexOf('(') + 1, -1)}` : ''),
      ),
    );
}
writeFigures('llm', figures);
