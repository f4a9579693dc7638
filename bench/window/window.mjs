// The desktop window against a minimal WebKitGTK window, measured in one run
// under the same virtual display: start to first meaningful paint, peak
// memory of the process tree, opening the new-project dialog, key-to-screen
// latency in its first field and the web process's CPU with that field
// focused and idle. The shell shows the real client signed in to a local
// backend (on the address the client build was made for).
// Usage: node window.mjs <bench shell> <minimal window> <backend> <runs>
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { createClient } from '@supabase/supabase-js';
import { figure, writeFigures } from '../lib/figures.mjs';

const [shell, minimal, backendBin, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
const keysPerRun = 20;
const here = path.dirname(fileURLToPath(import.meta.url));
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillary-window-bench-'));
const scenario = path.join(tmp, 'scenario.js');
const env = Object.fromEntries(
  fs
    .readFileSync(path.join(here, '../../.env'), 'utf8')
    .split('\n')
    .map((l) => /^(QUILLARY_[A-Z_]+)=(.*)$/.exec(l))
    .filter(Boolean)
    .map((m) => [m[1], process.env[m[1]] ?? m[2]]),
);
const backendUrl = new URL(env.QUILLARY_BACKEND_URL);
const key = env.QUILLARY_PUBLISHABLE_KEY;
const now = () => performance.timeOrigin + performance.now();
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

// The local backend on the client build's address.
const backend = spawn(
  backendBin,
  ['serve', '--listen', backendUrl.host, '--data', path.join(tmp, 'backend'), '--publishable-key', key],
  { stdio: ['ignore', 'pipe', 'inherit'] },
);
await new Promise((resolve, reject) => {
  let out = '';
  backend.stdout.on('data', (d) => {
    out += d;
    if (/listening on/.test(out)) resolve();
  });
  backend.on('exit', (code) =>
    reject(new Error(`the backend did not start on ${backendUrl.host} (status ${code}); is the port taken?`)),
  );
});
backend.stdout.resume();
const ticks = (pid) => {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
};
const hwmKiB = (pid) => {
  try {
    return Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
};
const tree = (pid) => {
  let out = [pid];
  try {
    for (const k of execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean))
      out = out.concat(tree(Number(k)));
  } catch {
    /* no children */
  }
  return out;
};
const comm = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};
const tickHz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// One start of one window: every figure of that start.
async function measure(binary, title, data, extraEnv = {}) {
  const started = now();
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      XDG_DATA_HOME: path.join(tmp, data),
      XDG_CACHE_HOME: path.join(tmp, `${data}-cache`),
      QUILLARY_TEST_SCRIPT: scenario,
      ...extraEnv,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ?? code)));
  // Its last words, for when it ends before the scenario is done.
  let errors = '';
  child.stderr.on('data', (d) => (errors = (errors + d).slice(-2000)));
  const waiting = {};
  const next = (name) => {
    const p = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${title}: no "${name}" within 90 s`)), 90_000);
      (waiting[name] ??= []).push((v) => {
        clearTimeout(timer);
        resolve(v);
      });
      exited.then((status) => {
        clearTimeout(timer);
        reject(new Error(`${title} ended early (${status}); it wrote:\n${errors}`));
      });
    });
    p.catch(() => {}); // a wait nobody takes up any more (the other side of a race)
    return p;
  };
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (!line.startsWith('TEST ')) return;
    for (const [k, v] of Object.entries(JSON.parse(line.slice(5)))) waiting[k]?.shift()?.(v);
  });
  try {
    const phases = next('phases');
    const first = await Promise.race([next('painted'), next('seeded').then(() => null)]);
    if (first === null) return null; // the session was stored; the next start is measured
    const p = await phases;
    // Where the start goes: process start to navigation, navigation to DOMContentLoaded, to the paint.
    const startPhases = {
      toNavigation: p.navigationStart - started,
      toDomContentLoaded: p.domContentLoaded,
      toPaint: p.painted,
      slowest: p.slowest,
    };
    const opens = await next('opens');
    await next('typing');
    const id = xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n')[0];
    xdotool('windowfocus', '--sync', id);
    const keys = [];
    for (let i = 0; i < keysPerRun; i++) {
      const painted = next('key');
      const t0 = now();
      xdotool('key', 'a');
      keys.push((await painted) - t0);
    }
    // The focused field, idle: the web process's share of one core over 3 s.
    const web = tree(child.pid).filter((p) => comm(p).startsWith('WebKitWebProces'));
    const before = web.reduce((s, p) => s + ticks(p), 0);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const idleCore = (web.reduce((s, p) => s + ticks(p), 0) - before) / tickHz / 3;
    const peakMiB = tree(child.pid).reduce((s, p) => s + hwmKiB(p), 0) / 1024;
    return { firstPaintMs: first - started, startPhases, opens, keys, idleCore, peakMiB };
  } finally {
    child.kill('SIGTERM');
    await exited;
  }
}

const figures = { shell: [], minimal: [], minimalNoCompositing: [] };
try {
  // One user, signed in; the shell's document stores the session at its first start.
  const sb = createClient(backendUrl.origin, key, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: class {} },
  });
  const email = `bench.${process.pid}@example.com`;
  const password = 'long enough secret';
  await sb.auth.signUp({ email, password });
  const { data, error } = await sb.auth.signInWithPassword({ email, password });
  if (error) throw error;
  const sessionKey = `sb-${backendUrl.hostname.split('.')[0]}-auth-token`;
  fs.writeFileSync(
    scenario,
    fs
      .readFileSync(path.join(here, 'scenario.js'), 'utf8')
      .replaceAll('__SESSION_KEY__', sessionKey)
      .replaceAll('__SESSION__', JSON.stringify(data.session))
      .replaceAll('__EXTRA_CSS__', (process.env.QUILLARY_BENCH_EXTRA_CSS ?? '').replaceAll('`', '')),
  );

  await measure(shell, 'Quillary', 'shell'); // stores the session
  const shellOnly = Boolean(process.env.QUILLARY_BENCH_SHELL_ONLY); // for trying style or setting changes
  for (let i = 0; i < runs; i++) {
    if (shellOnly) {
      figures.shell.push(await measure(shell, 'Quillary', 'shell'));
      continue;
    }
    figures.minimal.push(await measure(minimal, 'Minimal', 'minimal'));
    figures.minimalNoCompositing.push(
      await measure(minimal, 'Minimal', 'minimal', { QUILLARY_TEST_COMPOSITING: 'never' }),
    );
    figures.shell.push(await measure(shell, 'Quillary', 'shell'));
  }
} finally {
  backend.kill('SIGTERM');
  try {
    fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  } catch {
    /* left in the temp folder */
  }
}

const summary = (list) =>
  list.length === 0
    ? null
    : {
        firstPaintMs: Math.round(median(list.map((r) => r.firstPaintMs))),
        peakMiB: Math.round(median(list.map((r) => r.peakMiB))),
        dialogFirstOpenMs: Math.round(median(list.map((r) => r.opens[0]))),
        dialogOpenMs: Math.round(median(list.flatMap((r) => r.opens.slice(1)))),
        keyToScreenMedianMs: Math.round(median(list.flatMap((r) => r.keys))),
        keyToScreenP90Ms: Math.round(
          [...list.flatMap((r) => r.keys)].sort((a, b) => a - b)[Math.floor(list.length * keysPerRun * 0.9)],
        ),
        focusedIdleCorePercent: Math.round(median(list.map((r) => r.idleCore)) * 1000) / 10,
        startPhasesMs: {
          processToNavigation: Math.round(median(list.map((r) => r.startPhases.toNavigation))),
          navigationToDomContentLoaded: Math.round(median(list.map((r) => r.startPhases.toDomContentLoaded ?? NaN))),
          navigationToPaint: Math.round(median(list.map((r) => r.startPhases.toPaint))),
          lastResponses: list.at(-1).startPhases.slowest,
        },
      };
const shellFigures = summary(figures.shell);
const minimalFigures = summary(figures.minimal);
const minimalOff = summary(figures.minimalNoCompositing);
const ratio = (a, b) => (a && b ? +(a / b).toFixed(2) : null);
const ratios = {
  firstPaint: ratio(shellFigures.firstPaintMs, minimalFigures?.firstPaintMs),
  peakMemory: ratio(shellFigures.peakMiB, minimalFigures?.peakMiB),
  firstPaintAgainstNoCompositing: ratio(shellFigures.firstPaintMs, minimalOff?.firstPaintMs),
  peakMemoryAgainstNoCompositing: ratio(shellFigures.peakMiB, minimalOff?.peakMiB),
};
console.log(
  JSON.stringify(
    {
      runs,
      shellCompositing: process.env.QUILLARY_TEST_COMPOSITING ?? "the shell's own choice",
      extraCss: process.env.QUILLARY_BENCH_EXTRA_CSS ?? '',
      shell: shellFigures,
      minimal: minimalFigures,
      minimalNoCompositing: minimalOff,
      ratios,
    },
    null,
    1,
  ),
);

// The goals, with the minimal window of the same run beside each figure.
if (minimalFigures && minimalOff) {
  const beside = (key, unit) =>
    `minimal window ${minimalFigures[key]} ${unit}, without compositing ${minimalOff[key]} ${unit}`;
  writeFigures('window', [
    figure(
      'first paint against the minimal window',
      ratios.firstPaint,
      'x',
      '≤ 1.25 x',
      `shell ${shellFigures.firstPaintMs} ms, ${beside('firstPaintMs', 'ms')}`,
    ),
    figure(
      'peak memory against the minimal window',
      ratios.peakMemory,
      'x',
      '≤ 1.15 x',
      `shell ${shellFigures.peakMiB} MiB, ${beside('peakMiB', 'MiB')}`,
    ),
    figure(
      'key to screen, median',
      shellFigures.keyToScreenMedianMs,
      'ms',
      '< 50 ms',
      `p90 ${shellFigures.keyToScreenP90Ms} ms; ${beside('keyToScreenMedianMs', 'ms')}`,
    ),
    figure('dialog open, first', shellFigures.dialogFirstOpenMs, 'ms', '< 150 ms', beside('dialogFirstOpenMs', 'ms')),
    figure('dialog open, later', shellFigures.dialogOpenMs, 'ms', '< 150 ms', beside('dialogOpenMs', 'ms')),
    figure(
      'focused idle field, web process',
      shellFigures.focusedIdleCorePercent,
      '%',
      '< 5 %',
      `of one core; ${beside('focusedIdleCorePercent', '%')}`,
    ),
  ]);
}
