// Downloads of the test shell's document under the virtual display (run by
// CTest through xvfb-run): a Blob saved through an anchor's download name
// opens the native save dialog titled "Quillary" in the user's Downloads
// folder with the suggested name, and the file holds exactly the document's
// bytes; a cancelled dialog writes nothing; a download of an outside address
// is refused with no dialog and no file; a download whose place cannot take
// the file ends as failed and writes nothing.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { artifacts, shell, tempDir, withTimeout, xdotool } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tmp = tempDir('quillary-downloads-');

// The user's folders: Downloads named in the XDG user-dirs file.
const downloads = path.join(tmp, 'Téléchargements');
fs.mkdirSync(downloads);
fs.mkdirSync(path.join(tmp, 'config'));
fs.writeFileSync(path.join(tmp, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);

// The loopback server hands the document its steps (step i at /next?i,
// held until the driver gives it) and plays the outside address that
// answers with a file.
const steps = [];
const waiting = new Map(); // step index -> held responses
function answerStep(index, res) {
  res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/json' });
  res.end(JSON.stringify(steps[index]));
}
let outsideHits = 0;
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://loopback');
  if (url.pathname === '/next') {
    const index = Number(url.search.slice(1));
    if (index < steps.length) answerStep(index, res);
    else waiting.set(index, [...(waiting.get(index) ?? []), res]);
    return;
  }
  if (url.pathname === '/outside.csv') {
    outsideHits += 1;
    res.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Disposition': 'attachment; filename="outside.csv"',
    });
    res.end('Scene,Shot\r\n1,1\r\n');
    return;
  }
  res.writeHead(404).end();
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const loopback = `http://127.0.0.1:${server.address().port}`;
function sendStep(step) {
  steps.push(step);
  const index = steps.length - 1;
  for (const res of waiting.get(index) ?? []) answerStep(index, res);
  waiting.delete(index);
}
const scenario = path.join(tmp, 'scenario.js');
fs.writeFileSync(
  scenario,
  fs.readFileSync(path.join(here, 'downloads-scenario.js'), 'utf8').replaceAll('__STEPS_URL__', `${loopback}/next`),
);

const child = spawn(shell, [], {
  env: {
    ...process.env,
    HOME: tmp,
    GSETTINGS_BACKEND: 'memory', // the file chooser's own settings stay in the run
    XDG_CONFIG_HOME: path.join(tmp, 'config'),
    XDG_DATA_HOME: path.join(tmp, 'data'),
    XDG_CACHE_HOME: path.join(tmp, 'cache'),
    QUILLARY_TEST_SCRIPT: scenario,
  },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

// What the shell reports (save dialogs shown and downloads ended), in order.
const events = [];
let eventArrived = null;
readline.createInterface({ input: child.stdout }).on('line', (line) => {
  if (!line.startsWith('TEST ')) return;
  const message = JSON.parse(line.slice(5));
  if (!message.dialog && !message.download) return;
  events.push(message);
  if (eventArrived) eventArrived();
});
async function nextEvent(what) {
  const ended = exited.then(({ code, signal }) => {
    throw new Error(`the shell ended early (${code ?? signal})`);
  });
  await withTimeout(
    Promise.race([
      ended,
      new Promise((resolve) => {
        eventArrived = resolve;
        if (events.length) resolve();
      }),
    ]),
    60_000,
    what,
  );
  eventArrived = null;
  return events.shift();
}

let screenshot = false;
// Answers the open save dialog with keys, as a user would.
function answerSaveDialog(keys) {
  // The dialog's own window: of the visible windows titled "Quillary", the narrowest.
  const ids = xdotool('search', '--onlyvisible', '--name', '^Quillary$').split('\n').filter(Boolean);
  assert.equal(ids.length, 2, 'the window and its save dialog, both titled Quillary');
  const width = (w) => Number(/WIDTH=(\d+)/.exec(xdotool('getwindowgeometry', '--shell', w))[1]);
  const [dialog] = ids.sort((a, b) => width(a) - width(b));
  if (!screenshot) {
    fs.mkdirSync(artifacts, { recursive: true });
    execFileSync('import', ['-window', 'root', path.join(artifacts, 'shell-save-dialog.png')]);
    screenshot = true;
  }
  xdotool('windowfocus', '--sync', dialog);
  for (const [action, value] of keys) {
    if (action === 'type') xdotool('type', '--delay', '20', value);
    else xdotool('key', '--clearmodifiers', value);
  }
}

const filesUnder = (dir) => fs.readdirSync(dir, { recursive: true }).map((f) => path.join(dir, f));

try {
  // Saved where the dialog starts, under the suggested name, byte for byte.
  const csvName = 'Night Train - shot list.csv';
  const csv = Buffer.concat([
    Buffer.from([0xef, 0xbb, 0xbf]),
    Buffer.from('Scene,Shot,Description\r\n1,1,"Перрон, ночь; ""Поезд"""\r\n', 'utf8'),
  ]);
  sendStep({ name: csvName, type: 'text/csv;charset=utf-8', base64: csv.toString('base64') });
  assert.deepEqual(await nextEvent('the save dialog'), {
    dialog: { kind: 'save', title: 'Quillary', message: downloads, default: csvName },
  });
  answerSaveDialog([['key', 'Return']]);
  const saved = path.join(downloads, csvName);
  assert.deepEqual(await nextEvent('the saved download'), { download: { outcome: 'saved', detail: saved } });
  assert.deepEqual(fs.readFileSync(saved), csv);

  // Cancelled: nothing written.
  const storyboard = 'Night Train - storyboard.html';
  sendStep({
    name: storyboard,
    type: 'text/html',
    base64: Buffer.from('<!doctype html><title>Storyboard</title>').toString('base64'),
  });
  assert.equal((await nextEvent('the second save dialog')).dialog?.default, storyboard);
  answerSaveDialog([['key', 'Escape']]);
  assert.equal((await nextEvent('the cancelled download')).download?.outcome, 'cancelled');
  assert.deepEqual(fs.readdirSync(downloads), [csvName]);

  // An outside address answering with a file: refused before any dialog.
  const outside = `${loopback}/outside.csv`;
  sendStep({ name: 'outside.csv', href: outside });
  assert.deepEqual(await nextEvent('the refused download'), { download: { outcome: 'refused', detail: outside } });
  assert.equal(outsideHits, 1, 'the outside address was asked for once');
  assert.deepEqual(fs.readdirSync(downloads), [csvName]);
  assert.deepEqual(
    filesUnder(tmp).filter((f) => path.basename(f).startsWith('outside')),
    [],
  );

  // A place that cannot take the file (nothing may create files in /proc):
  // the download ends as failed, with nothing written and nothing else shown.
  const bibles = 'Night Train - bibles.html';
  sendStep({
    name: bibles,
    type: 'text/html',
    base64: Buffer.from('<!doctype html><title>Bibles</title>').toString('base64'),
  });
  assert.equal((await nextEvent('the third save dialog')).dialog?.default, bibles);
  answerSaveDialog([
    ['key', 'ctrl+a'],
    ['type', '/proc/quillary-bibles.html'],
    ['key', 'Return'],
  ]);
  assert.equal((await nextEvent('the failed download')).download?.outcome, 'failed');
  assert.equal(fs.existsSync('/proc/quillary-bibles.html'), false);
  assert.deepEqual(fs.readdirSync(downloads), [csvName]);
  assert.deepEqual(fs.readFileSync(saved), csv);
  assert.equal(
    xdotool('search', '--onlyvisible', '--name', '^Quillary$').split('\n').filter(Boolean).length,
    1,
    'only the window is open',
  );

  sendStep({ done: true });
  child.kill('SIGTERM');
  await withTimeout(exited, 20_000, 'the shell to end');
  assert.deepEqual(events, [], 'nothing else was reported');
  console.log('shell downloads integration: ok');
} finally {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  server.closeAllConnections();
  server.close();
  try {
    fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  } catch {
    /* left in the temp folder */
  }
}
