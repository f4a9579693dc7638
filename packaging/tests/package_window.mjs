// The unpacked desktop package used as a person uses it, under a virtual
// display: a fresh HOME, the desktop entry's launcher (no user session here,
// so it starts the package's own backend), then a sign-up typed into the
// shipped window with the keyboard. The account is then looked up in the
// backend's data folder and signed in to through the user's own backend (on
// the port the launcher chose for this user) with the same password, and
// everything the window and its backend keep under the home is private. The
// shipped window has no test hooks, so it is driven only from outside
// (xdotool) and seen only through screenshots and the backend.
//   node package_window.mjs DESKTOP_DEB
// Environment: QUILLARY_PUBLISHABLE_KEY.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { artifacts, tempDir, withTimeout, xdotool } from '../../e2e/shell/harness.mjs';

const deb = process.argv[2];
const key = process.env.QUILLARY_PUBLISHABLE_KEY;
assert.ok(deb && key, 'usage: package_window.mjs DESKTOP_DEB, with QUILLARY_PUBLISHABLE_KEY');

const tmp = tempDir('quillary-package-window-');
const root = path.join(tmp, 'root');
const home = path.join(tmp, 'home');
execFileSync('dpkg-deb', ['-x', deb, root]);
fs.mkdirSync(home);
// A desktop without a systemd user session: systemctl answers as it does there.
const bin = path.join(tmp, 'bin');
fs.mkdirSync(bin);
fs.writeFileSync(path.join(bin, 'systemctl'), '#!/bin/sh\nexit 1\n', { mode: 0o755 });
const launcher = path.join(root, 'usr/lib/quillary/quillary-launch');
const database = path.join(home, '.local/share/quillary-backend/quillary.db');
const backendPidFile = path.join(home, '.local/state/quillary/backend.pid');
const backendSettings = path.join(home, '.config/quillary/backend.env');

/** The user's own backend address, as the launcher keeps it. */
function userBackend() {
  const listen = /^QUILLARY_BACKEND_LISTEN=(127\.0\.0\.1:\d+)$/m.exec(fs.readFileSync(backendSettings, 'utf8'))?.[1];
  assert.ok(listen, `${backendSettings} names no address`);
  return listen;
}

/** Every folder under `dir` that is not 0700 and every file that is not 0600. */
function openToOthers(dir) {
  const open = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true, recursive: true })) {
    const file = path.join(entry.parentPath, entry.name);
    // the running window's database may drop a side file (-shm, -wal) meanwhile
    const stat = fs.lstatSync(file, { throwIfNoEntry: false });
    if (!stat) continue;
    const mode = stat.mode & 0o777;
    if (entry.isDirectory() ? mode !== 0o700 : entry.isFile() && mode !== 0o600)
      open.push(`${mode.toString(8)} ${path.relative(dir, file)}`);
  }
  return open;
}

const email = 'first.person@example.com';
const password = 'a-long-password-1';

let window = null;
// The desktop entry's command, in the environment a fresh session gives it.
function openWindow() {
  const child = spawn(launcher, [], {
    env: {
      PATH: `${bin}:/usr/bin:/bin`,
      HOME: home,
      DISPLAY: process.env.DISPLAY,
      XAUTHORITY: process.env.XAUTHORITY ?? '',
    },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  window = { child, exited };
  return window;
}

async function closeWindow() {
  if (!window) return;
  if (window.child.exitCode === null && window.child.signalCode === null) window.child.kill('SIGTERM');
  await withTimeout(window.exited, 20_000, 'the window to close');
  window = null;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` every `every` ms until it gives a value, failing after `ms`. */
async function until(probe, ms, what, every = 200) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (window?.child.exitCode !== null && window?.child.exitCode !== undefined)
      throw new Error(`the window ended while waiting for ${what}`);
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

// The window's pixels, raw, so two captures of the same picture are equal.
const capture = (id) => execFileSync('import', ['-window', id, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 });
const screenshot = (id, name) => {
  fs.mkdirSync(artifacts, { recursive: true });
  execFileSync('import', ['-window', id, path.join(artifacts, name)]);
};

/** Resolves once the window `id` shows a picture that has stopped changing. */
async function settled(id, what) {
  let previous = null;
  await until(
    () => {
      const now = capture(id);
      const drawn = now.some((byte) => byte !== now[0]);
      const same = previous !== null && now.equals(previous);
      previous = now;
      return drawn && same;
    },
    60_000,
    what,
    300,
  );
}

/** The window's id, once it is mapped and its first screen is drawn. */
async function settledWindow() {
  const id = await until(
    () => {
      try {
        return xdotool('search', '--onlyvisible', '--name', '^Quillary$').split('\n')[0] || null;
      } catch {
        return null; // none yet
      }
    },
    60_000,
    'the window to map',
  );
  await settled(id, 'the window to draw its first screen');
  return id;
}

function accountStored() {
  if (!fs.existsSync(database)) return false;
  const found = execFileSync(
    'sqlite3',
    ['-readonly', database, `SELECT count(*) FROM auth_users WHERE email = '${email}'`],
    { encoding: 'utf8' },
  );
  return found.trim() === '1';
}

const keys = (...names) => {
  for (const name of names) xdotool('key', '--clearmodifiers', name);
};
const type = (text) => xdotool('type', '--delay', '20', text);

try {
  let stored = false;
  // Keys sent before the page took them are lost; a new window starts over
  // from an empty sign-in form, so a second or third try is the same as the first.
  for (let attempt = 1; attempt <= 3 && !stored; attempt += 1) {
    openWindow();
    const id = await settledWindow();
    if (attempt === 1) {
      // The launcher has started the package's backend on the window's address.
      assert.ok(fs.existsSync(backendPidFile), 'the launcher started the backend');
      screenshot(id, 'package-window-sign-in.png');
    }
    xdotool('windowfocus', '--sync', id);
    // The sign-in card in tab order: e-mail, password, show password, "Sign
    // in", then "New to Quillary? Create account", which switches the card
    // to creating an account and keeps the focus; back to the e-mail field.
    keys('Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'space');
    keys('shift+Tab', 'shift+Tab', 'shift+Tab', 'shift+Tab');
    type(email);
    keys('Tab');
    type(password);
    keys('Return');
    try {
      stored = await until(accountStored, 20_000, 'the account in the backend');
      await settled(id, 'the window to show the new account');
      screenshot(id, 'package-window-signed-up.png');
    } catch (error) {
      console.log(`attempt ${attempt}: ${error.message}`);
      screenshot(id, `package-window-attempt-${attempt}.png`);
      await closeWindow();
    }
  }
  assert.ok(stored, `the account ${email} made through the window is in ${database}`);

  // The password typed into the window is the account's.
  const response = await fetch(`http://${userBackend()}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const session = await response.json();
  assert.equal(response.status, 200, `signing in with the typed password: ${JSON.stringify(session)}`);
  assert.equal(session.user?.email, email);

  // The session the window keeps, the backend's data, its settings and log: the user's alone.
  await closeWindow();
  assert.deepEqual(openToOthers(home), [], 'everything under the home is private');
  console.log('package window: signed up through the unpacked window');
} finally {
  await closeWindow().catch(() => {});
  if (fs.existsSync(backendPidFile)) {
    try {
      process.kill(Number(fs.readFileSync(backendPidFile, 'utf8')), 'SIGTERM');
    } catch {
      // already gone
    }
  }
  fs.rmSync(tmp, { recursive: true, force: true });
}
