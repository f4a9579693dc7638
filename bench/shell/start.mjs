// Shell start: time from process start to the start document's first paint
// (two animation frames after load, reported by the bench build's hook), and
// resident memory of the shell and its web process after load. Run under xvfb-run.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const shell = process.argv[2];
const runs = Number(process.argv[3] ?? 3);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillary-bench-'));
const script = path.join(tmp, 'paint.js');
fs.writeFileSync(
  script,
  `requestAnimationFrame(() => requestAnimationFrame(() =>
  window.webkit.messageHandlers.quillaryTest.postMessage('painted')));`,
);

const rssKiB = (pid) => {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
};
const descendants = (pid) => {
  let out = [];
  try {
    const kids = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean);
    for (const k of kids) out = out.concat([Number(k)], descendants(Number(k)));
  } catch {
    /* no children */
  }
  return out;
};
const name = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};

const results = [];
for (let i = 0; i < runs; i++) {
  const started = process.hrtime.bigint();
  const child = spawn(shell, [], {
    env: {
      ...process.env,
      XDG_DATA_HOME: path.join(tmp, 'data'),
      XDG_CACHE_HOME: path.join(tmp, 'cache'),
      QUILLARY_TEST_SCRIPT: script,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ?? code)));
  // Its last words, for when it ends before painting.
  let errors = '';
  child.stderr.on('data', (d) => (errors = (errors + d).slice(-2000)));
  await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (l) => {
      if (l.includes('painted')) resolve();
    });
    exited.then((status) =>
      reject(new Error(`the shell ended (${status}) before its first paint; it wrote:\n${errors}`)),
    );
  });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  const web = descendants(child.pid).filter((p) => name(p).startsWith('WebKitWebProces'));
  results.push({ ms, shellKiB: rssKiB(child.pid), webKiB: web.reduce((s, p) => s + rssKiB(p), 0) });
  child.kill('SIGTERM');
  await exited;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(
  JSON.stringify({
    runs,
    startToFirstPaintMs: Math.round(median(results.map((r) => r.ms))),
    shellRssMiB: +(median(results.map((r) => r.shellKiB)) / 1024).toFixed(1),
    webProcessRssMiB: +(median(results.map((r) => r.webKiB)) / 1024).toFixed(1),
  }),
);
// The web process may still be writing its data as it goes down.
try {
  fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
} catch {
  /* left in the temp folder */
}
