// Starts the test build of the shell under the virtual display (run by CTest
// through xvfb-run), lets its test document call the bridge and click links,
// checks what reached the system's opener, takes one screenshot and quits
// through the menu's key. A second start checks that local storage persisted.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { artifacts, shell, tempDir, withTimeout, xdotool } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tmp = tempDir('quillary-shell-');

// The system's opener, replaced by a recorder first on PATH.
const bin = path.join(tmp, 'bin');
const recorded = path.join(tmp, 'opened.txt');
fs.mkdirSync(bin);
fs.writeFileSync(recorded, '');
fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${recorded}'\n`, { mode: 0o755 });

// A loopback server of another origin: the cross-origin fetch, a frame that
// tries the shell from inside the start document, and a foreign top document.
const attempt = fs.readFileSync(path.join(here, 'frame-attempt.js'), 'utf8');
let seenOrigin = null;
const server = http.createServer((req, res) => {
  if (req.url === '/frame') {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><script>${attempt}
frameAttempt('https://example.com/from-cross-origin-frame').then((found) => parent.postMessage({ crossFrame: found }, '*'));
</script>`);
    return;
  }
  if (req.url === '/foreign') {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>Foreign</title><p>another origin');
    return;
  }
  seenOrigin = req.headers.origin ?? null;
  res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/plain' });
  res.end('pong');
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const loopback = `http://127.0.0.1:${server.address().port}`;
const scenario = path.join(tmp, 'scenario.js');
fs.writeFileSync(
  scenario,
  attempt +
    fs
      .readFileSync(path.join(here, 'scenario.js'), 'utf8')
      .replaceAll('__CORS_URL__', `${loopback}/ping`)
      .replaceAll('__FRAME_URL__', `${loopback}/frame`)
      .replaceAll('__FOREIGN_URL__', `${loopback}/foreign`),
);

const children = [];
function startShell() {
  const child = spawn(shell, [], {
    env: {
      ...process.env,
      PATH: `${bin}:${process.env.PATH}`,
      XDG_DATA_HOME: path.join(tmp, 'data'),
      XDG_CACHE_HOME: path.join(tmp, 'cache'),
      QUILLARY_TEST_SCRIPT: scenario,
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  children.push(child);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const results = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (!line.startsWith('TEST ')) return;
      const message = JSON.parse(line.slice(5));
      if (message.results) resolve(message.results);
      if (message.foreignTop) foreignTop(message.foreignTop);
    });
    exited.then(({ code }) => reject(new Error(`the shell ended early with status ${code}`)));
  });
  let foreignTop;
  const foreign = new Promise((resolve) => {
    foreignTop = resolve;
  });
  return { child, exited, results, foreign };
}

// Resolves when the recorder file holds `count` lines (woken by file events).
function recorderLines(count) {
  return new Promise((resolve) => {
    const check = () => {
      const lines = fs.readFileSync(recorded, 'utf8').split('\n').filter(Boolean);
      if (lines.length >= count) {
        watcher.close();
        resolve(lines);
      }
    };
    const watcher = fs.watch(recorded, check);
    check();
  });
}

try {
  // First start.
  const first = startShell();
  const r = await withTimeout(first.results, 60_000, 'the test document');

  assert.equal(r.bridgeBeforePageScripts, 'function', 'the bridge exists before the page scripts');
  assert.equal(r.status, 'script bundle loaded from the local origin');
  assert.equal(r.secureContext, true);
  assert.deepEqual(r.version, { ok: true, value: '0.1.7' });
  for (const [name, words] of [
    ['unknown', ['no_such_command', 'not found']],
    ['notGranted', ['plugin:window|close', 'not allowed']],
    ['missingKey', ['check_for_update', 'currentVersion']],
    ['wrongType', ['download_and_install_update', 'sha256']],
    ['openFile', ['file:///etc/passwd']],
  ]) {
    assert.equal(r[name].ok, false, `${name} is rejected`);
    assert.equal(typeof r[name].value, 'string', `${name} rejects with a plain text`);
    for (const w of words) assert.ok(r[name].value.includes(w), `${name}: "${r[name].value}" names ${w}`);
  }
  assert.deepEqual(r.openHttps, { ok: true, value: null });
  assert.equal(r.cors, 'pong');
  assert.equal(seenOrigin, 'quillary://localhost');
  assert.equal(r.persisted, null);

  // Every asset answer carries its type as a header, seen by fetch; the
  // local origin's host matches in any letter case.
  assert.deepEqual(r.fetched, {
    '/assets/index-test.js': { status: 200, type: 'text/javascript', blobType: 'text/javascript' },
    '/robots.txt': { status: 200, type: 'text/plain', blobType: 'text/plain' },
    '/': { status: 200, type: 'text/html', blobType: 'text/html' },
    'quillary://LOCALHOST/assets/index-test.css': { status: 200, type: 'text/css', blobType: 'text/css' },
  });

  // Frames inside the start document, of another origin and of the local
  // origin, find neither the bridge nor its channel; nothing they try runs.
  for (const [name, found] of [
    ['cross-origin frame', r.crossFrame],
    ['local-origin frame', r.localFrame],
  ]) {
    assert.deepEqual(found, { internals: 'undefined', channel: 'undefined', tries: [] }, name);
  }

  const expectedClicks = {
    'blank {}': true,
    'blank {"metaKey":true}': false,
    'blank {"altKey":true}': false,
    'blank {"button":1}': false,
    'plain {}': false,
    'plain {"ctrlKey":true}': true,
    'plain {"shiftKey":true}': true,
    'mail {}': true,
    'script {}': false,
    'local {}': false,
    'svg {}': true,
  };
  const seenClicks = Object.fromEntries(r.clicks.map((c) => [`${c.id} ${JSON.stringify(c.init)}`, c.intercepted]));
  assert.deepEqual(seenClicks, expectedClicks);

  // What reached the system: the direct https call and the intercepted clicks, never file:.
  const expectedOpened = [
    'https://example.com/shell-test',
    'https://example.com/blank-click',
    'https://example.com/plain-click',
    'https://example.com/plain-click',
    'mailto:support@example.com',
    'https://example.com/svg-click',
  ].sort();
  const opened = await withTimeout(recorderLines(expectedOpened.length), 20_000, 'the opener recorder');
  assert.deepEqual([...opened].sort(), expectedOpened);

  // The window: one, titled "Quillary", its document area 1440 x 900 under
  // the menu bar, centred on the 1920 x 1080 screen.
  assert.deepEqual(r.documentArea, [1440, 900]);
  const ids = xdotool('search', '--onlyvisible', '--name', '^Quillary$').split('\n').filter(Boolean);
  assert.equal(ids.length, 1, 'one window titled Quillary');
  const geometry = xdotool('getwindowgeometry', '--shell', ids[0]);
  const g = Object.fromEntries(geometry.split('\n').map((l) => l.split('=')));
  const [width, height] = [Number(g.WIDTH), Number(g.HEIGHT)];
  assert.equal(width, 1440);
  assert.ok(height > 900 && height < 960, `the menu bar adds its own height (${height})`);
  assert.deepEqual([Number(g.X), Number(g.Y)], [(1920 - width) / 2, Math.floor((1080 - height) / 2)]);

  fs.mkdirSync(artifacts, { recursive: true });
  execFileSync('import', ['-window', 'root', path.join(artifacts, 'shell-window.png')]);

  // Quit through the File menu's key.
  xdotool('windowfocus', '--sync', ids[0]);
  xdotool('key', '--clearmodifiers', 'ctrl+q');
  const end = await withTimeout(first.exited, 20_000, 'the shell to quit');
  assert.deepEqual(end, { code: 0, signal: null });

  // Nothing the frames tried reached the system's opener, also after the end.
  const lines = () => fs.readFileSync(recorded, 'utf8').split('\n').filter(Boolean).sort();
  assert.deepEqual(lines(), expectedOpened);

  // Second start: local storage kept what the first run wrote.
  fs.writeFileSync(recorded, '');
  const second = startShell();
  const r2 = await withTimeout(second.results, 60_000, 'the test document (second start)');
  assert.equal(r2.persisted, 'kept');
  // The top frame then shows a document of another origin: no bridge there.
  const foreignTop = await withTimeout(second.foreign, 30_000, 'the foreign top document');
  assert.deepEqual(foreignTop, { internals: 'undefined', channel: 'undefined', tries: [] });
  second.child.kill('SIGTERM');
  await second.exited;
  // Nor what the foreign document tried.
  assert.deepEqual(
    lines().filter((l) => l.includes('/from-')),
    [],
  );
  console.log('shell window integration: ok');
} finally {
  for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill('SIGKILL');
  server.close();
  // The web process may still be writing its data as it goes down.
  try {
    fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  } catch {
    /* left in the temp folder */
  }
}
