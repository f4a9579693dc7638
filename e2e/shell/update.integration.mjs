// The update banner of the real client build inside the test shell, under the
// virtual display (run by CTest through xvfb-run). A loopback HTTPS server
// with a certificate for the site host, made for this run, publishes a newer
// release; the test shell's updater reaches it under the site host's name.
// Checks the offer, "Update now", the success message, the saved installer
// and what reached the system's opener; takes one screenshot.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { artifacts, shell, tempDir, withTimeout, siteCertificate } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const siteHost = process.env.QUILLARY_SITE_HOST ?? 'quillary.app';
const tmp = tempDir('quillary-update-');

// A certificate for the site host, trusted by the test shell's updater only.
const { key, cert } = siteCertificate(tmp, siteHost);

// The published release: a manifest and the installer it names.
const installer = crypto.randomBytes(48 * 1024);
const digest = crypto.createHash('sha256').update(installer).digest('hex');
const installerPath = '/downloads/Quillary-0.1.8-amd64.deb';
const notes = 'Quillary 0.1.8 is ready: sharper storyboards.';
const manifest = JSON.stringify({
  version: '0.1.8',
  notes,
  url: `https://${siteHost}${installerPath}`,
  sha256: digest.toUpperCase(),
});
const requests = [];
const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
  requests.push(`${req.method} ${req.url} ${req.headers['user-agent']}`);
  if (req.url === '/updates/linux.json') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(manifest);
  } else if (req.url === installerPath) {
    res.writeHead(200, { 'Content-Type': 'application/vnd.debian.binary-package', 'Content-Length': installer.length });
    res.end(installer);
  } else {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

// The system's opener, replaced by a recorder first on PATH.
const bin = path.join(tmp, 'bin');
const recorded = path.join(tmp, 'opened.txt');
fs.mkdirSync(bin);
fs.writeFileSync(recorded, '');
fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${recorded}'\n`, { mode: 0o755 });
const tempFolder = path.join(tmp, 'temp');
fs.mkdirSync(tempFolder);

// Resolves when the recorder file holds a line (woken by file events).
function recorderLine() {
  return new Promise((resolve) => {
    const check = () => {
      const lines = fs.readFileSync(recorded, 'utf8').split('\n').filter(Boolean);
      if (lines.length > 0) {
        watcher.close();
        resolve(lines);
      }
    };
    const watcher = fs.watch(recorded, check);
    check();
  });
}

const child = spawn(shell, [], {
  env: {
    ...process.env,
    PATH: `${bin}:${process.env.PATH}`,
    TMPDIR: tempFolder,
    XDG_DATA_HOME: path.join(tmp, 'data'),
    XDG_CACHE_HOME: path.join(tmp, 'cache'),
    QUILLARY_TEST_CLIENT_BUILD: '1',
    QUILLARY_TEST_SCRIPT: path.join(here, 'update-scenario.js'),
    QUILLARY_UPDATER_TEST_CA: cert,
    QUILLARY_UPDATER_TEST_CONNECT_TO: `${siteHost}:443:127.0.0.1:${server.address().port}`,
  },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
const reports = {};
const waiters = {};
const reported = (name) =>
  new Promise((resolve, reject) => {
    waiters[name] = resolve;
    if (name in reports) resolve(reports[name]);
    exited.then(({ code }) => reject(new Error(`the shell ended early with status ${code}`)));
  });
readline.createInterface({ input: child.stdout }).on('line', (line) => {
  if (!line.startsWith('TEST ')) return;
  for (const [name, value] of Object.entries(JSON.parse(line.slice(5)))) {
    reports[name] = value;
    waiters[name]?.(value);
  }
});

try {
  const offered = await withTimeout(reported('offered'), 60_000, 'the update banner');
  assert.deepEqual(offered, {
    role: 'status',
    live: 'polite',
    kicker: 'QUILLARY UPDATE',
    heading: 'Version 0.1.8 is available',
    notes,
    action: 'Update now',
    close: 'Dismiss update',
  });

  const done = await withTimeout(reported('done'), 60_000, 'the download to finish');
  assert.deepEqual(done, {
    message: 'The update package is open. Install it, then restart Quillary.',
    action: 'Update now',
    closeEnabled: true,
  });

  // The verified installer, saved under the shell's process id, went to the opener.
  const saved = path.join(tempFolder, `Quillary-update-${child.pid}.deb`);
  assert.ok(installer.equals(fs.readFileSync(saved)), 'the saved file holds the installer bytes');
  const opened = await withTimeout(recorderLine(), 20_000, 'the opener recorder');
  assert.deepEqual(opened, [saved]);
  assert.ok(requests.includes(`GET /updates/linux.json Quillary/0.1.7`), requests.join('\n'));
  assert.ok(requests.includes(`GET ${installerPath} Quillary-Updater`), requests.join('\n'));

  fs.mkdirSync(artifacts, { recursive: true });
  execFileSync('import', ['-window', 'root', path.join(artifacts, 'shell-update-banner.png')]);
  child.kill('SIGTERM');
  await withTimeout(exited, 20_000, 'the shell to end');
  console.log('shell update banner integration: ok');
} finally {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  server.close();
  server.closeAllConnections?.();
  // The web process may still be writing its data as it goes down.
  try {
    fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  } catch {
    /* left in the temp folder */
  }
}
