// A new user's first session in the desktop window (run by CTest through
// xvfb-run): the test shell over the real client build, against a real local
// backend with a fresh data folder and the test AI engine, and a loopback
// update site. Through the window: the update banner, a legal page handed to
// the system's opener, signing up, a project from a pasted screenplay, scenes,
// shots and a shot prompt, the prompt copied to the system clipboard, a site
// link from the settings, the support mail link, and the language switch.
// Then screenshots of the library and the storyboard in both languages and
// themes at the default and the smallest window size.
//
// The client build talks to the one backend address compiled into it, so the
// test runs in a private network namespace where that address is free (else,
// only while nothing answers there; otherwise it is skipped with status 77).
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { artifacts, shell, tempDir, withTimeout, xdotool, siteCertificate } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '../..');
const SKIP = 77;

// The private network: this script again inside it, its loopback brought up first.
if (!process.env.QUILLARY_PRIVATE_NETWORK) {
  const unshare = ['--user', '--map-root-user', '--net'];
  if (spawnSync('unshare', [...unshare, 'ip', 'link', 'set', 'lo', 'up'], { stdio: 'ignore' }).status === 0) {
    const inner = spawn('unshare', [...unshare, process.execPath, ...process.argv.slice(1)], {
      stdio: 'inherit',
      env: { ...process.env, QUILLARY_PRIVATE_NETWORK: '1' },
    });
    for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => inner.kill(signal));
    process.exit(await new Promise((resolve) => inner.on('exit', (code) => resolve(code ?? 1))));
  }
} else {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
}
// Stopped from outside: the exit handler below still ends the window and the backend.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => process.exit(1));

// The client's compiled-in settings, read as its build reads them: .env, with
// values already in the environment winning.
const settings = {};
for (const line of fs.readFileSync(path.join(root, '.env'), 'utf8').split('\n')) {
  const match = /^(QUILLARY_[A-Z_]+)=(.*)$/.exec(line);
  if (match) settings[match[1]] = process.env[match[1]] || match[2];
}
const backendUrl = settings.QUILLARY_BACKEND_URL.replace(/\/+$/, '');
const localPort = /^http:\/\/(?:127\.0\.0\.1|localhost):(\d+)$/.exec(backendUrl)?.[1];
const listen = `127.0.0.1:${localPort}`;
if (!localPort) {
  console.log(`SKIP: the client is built for ${backendUrl}, not for a backend on this machine`);
  process.exit(SKIP);
}
const siteUrl = settings.QUILLARY_SITE_URL.endsWith('/')
  ? settings.QUILLARY_SITE_URL
  : `${settings.QUILLARY_SITE_URL}/`;
const publishableKey = settings.QUILLARY_PUBLISHABLE_KEY;
const siteHost = process.env.QUILLARY_SITE_HOST ?? 'quillary.app';
const taken = await new Promise((resolve) => {
  const socket = net.connect(Number(localPort), '127.0.0.1', () => {
    socket.destroy();
    resolve(true);
  });
  socket.on('error', () => resolve(false));
});
if (taken) {
  console.log(`SKIP: something answers on ${listen} and no private network namespace is available`);
  process.exit(SKIP);
}

const backendBinary =
  process.env.QUILLARY_BACKEND_BINARY ?? path.join(path.dirname(path.dirname(shell)), 'backend/quillary-backend');
const tmp = tempDir('quillary-journey-');
const email = 'first.user@example.com';
const password = 'a long enough secret';
const title = 'Night Ferry';
const screenplay = [
  'INT. FERRY CABIN - NIGHT',
  '',
  'ANNA counts the coins in her palm.',
  '',
  'EXT. FERRY DECK - NIGHT',
  '',
  'ANNA throws the coins into the black water.',
].join('\n');

// The system's opener, replaced by a recorder first on PATH.
const bin = path.join(tmp, 'bin');
const recorded = path.join(tmp, 'opened.txt');
fs.mkdirSync(bin);
fs.writeFileSync(recorded, '');
fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${recorded}'\n`, { mode: 0o755 });
const openedLines = () => fs.readFileSync(recorded, 'utf8').split('\n').filter(Boolean);

/** Resolves with the recorder's lines once it holds `count` (woken by file events). */
function opened(count) {
  return new Promise((resolve) => {
    const check = () => {
      const lines = openedLines();
      if (lines.length < count) return;
      watcher.close();
      resolve(lines);
    };
    const watcher = fs.watch(recorded, check);
    check();
  });
}

// The update site: a certificate for the site host made for this run and
// trusted by the test shell's updater only, and a manifest of a newer release.
const { key, cert } = siteCertificate(tmp, siteHost);
const notes = 'Quillary 0.1.8 is ready: sharper storyboards.';
const manifest = JSON.stringify({
  version: '0.1.8',
  notes,
  url: `https://${siteHost}/downloads/Quillary-0.1.8-amd64.deb`,
  sha256: crypto.createHash('sha256').update('installer').digest('hex'),
});
const siteRequests = [];
const site = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
  siteRequests.push(`${req.method} ${req.url} ${req.headers['user-agent']}`);
  if (req.url === '/updates/linux.json') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(manifest);
  } else {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));

// The channel to the document: each POST carries what the last step found and
// is answered with the next step when the journey gets there.
const inbox = [];
let deliver = null;
let held = null;
const channel = http.createServer((req, res) => {
  if (req.method !== 'POST') {
    res.writeHead(405);
    res.end();
    return;
  }
  let body = '';
  req.on('data', (chunk) => (body += chunk));
  req.on('end', () => {
    // A request left over from a document that has since been replaced is dropped.
    if (held) held.destroy();
    held = res;
    inbox.push(JSON.parse(body));
    deliver?.();
  });
});
await new Promise((resolve) => channel.listen(0, '127.0.0.1', resolve));
const scenario = path.join(tmp, 'journey-scenario.js');
fs.writeFileSync(
  scenario,
  fs
    .readFileSync(path.join(here, 'journey-scenario.js'), 'utf8')
    .replaceAll('__CHANNEL__', `http://127.0.0.1:${channel.address().port}/`),
);

let backend = null;
let window = null;
const stopped = [];
// Whatever ends this process ends the window and the backend with it.
process.on('exit', () => {
  for (const child of [window?.child, backend])
    if (child?.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
});
function stop(child, what) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  stopped.push(withTimeout(new Promise((resolve) => child.once('exit', resolve)), 20_000, what));
}

/** The next message from the document, failing when the window ends first. */
async function nextMessage(what) {
  const ended = new Promise((_, reject) =>
    window.exited.then(({ code }) => reject(new Error(`the window ended (${code})`))),
  );
  const arrived = new Promise((resolve) => {
    deliver = () => inbox.length > 0 && resolve(inbox.shift());
    deliver();
  });
  return withTimeout(Promise.race([arrived, ended]), 90_000, what);
}

/** Hands the document its next actions; the message it answers with. */
function perform(what, actions) {
  held.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
  held.end(JSON.stringify({ actions }));
  held = null;
  return nextMessage(what);
}

/** Performs the actions in the document; the list of what each found. */
async function step(what, ...actions) {
  const message = await perform(what, actions);
  assert.ok(!message.loaded, `${what}: the document was loaded anew instead`);
  if (message.error) throw new Error(`${what}: ${message.error} (messages ${JSON.stringify(message.messages)})`);
  return message.results;
}

/** Performs actions that end in a new document; resolves when it has loaded. */
async function stepToReload(what, ...actions) {
  const message = await perform(what, actions);
  assert.ok(message.loaded, `${what}: ${JSON.stringify(message)}`);
}

// Actions, as the scenario performs them.
const wait = (sel, more = {}) => ({ do: 'wait', sel, ...more });
const click = (sel, more = {}) => ({ do: 'click', sel, ...more });
const fill = (sel, value) => ({ do: 'fill', sel, value });
const read = (fields) => ({ do: 'read', fields });
const settledWorkspace = wait('.workspace-status', { pattern: '^(?!Sync|Синхр).+' });
const success = (content) => wait('.form-message.success.page-message', { content });

/** Polls `probe` every `every` ms until it gives a value, failing after `ms`. */
async function until(probe, ms, what, every = 100) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}

// The backend as the user: their rows through the REST interface.
async function userSession() {
  const response = await fetch(`${backendUrl}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: publishableKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const body = await response.json();
  assert.equal(response.status, 200, `signing in with the password typed in the window: ${JSON.stringify(body)}`);
  return body;
}
async function rows(session, table, query) {
  const response = await fetch(`${backendUrl}/rest/v1/${table}?${query}`, {
    headers: { apikey: publishableKey, Authorization: `Bearer ${session.access_token}` },
  });
  assert.equal(response.status, 200, `reading ${table}`);
  return response.json();
}

let windowId = null;
let menuBar = 0;
/** Saves the window's picture; the mean brightness (0 to 1) of its menu bar. */
function screenshot(name) {
  fs.mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, `shell-journey-${name}.png`);
  execFileSync('import', ['-window', windowId, file]);
  const bar = `${geometryOf(windowId).WIDTH}x${menuBar}+0+0`;
  return Number(
    execFileSync('convert', [file, '-crop', bar, '-colorspace', 'gray', '-format', '%[fx:mean]', 'info:'], {
      encoding: 'utf8',
    }),
  );
}
const geometryOf = (id) =>
  Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', id)
      .split('\n')
      .map((l) => l.split('=')),
  );
/** No part of the document reaches past the window's right edge. */
const fits = read({ scroll: { sel: 'html', prop: 'scrollWidth' }, client: { sel: 'html', prop: 'clientWidth' } });

try {
  backend = spawn(
    backendBinary,
    [
      'serve',
      '--listen',
      listen,
      '--data',
      path.join(tmp, 'backend'),
      '--publishable-key',
      publishableKey,
      '--engine',
      'test',
    ],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  await withTimeout(
    new Promise((resolve, reject) => {
      const lines = readline.createInterface({ input: backend.stdout });
      lines.on('line', (line) => line.includes('listening on') && resolve());
      backend.once('exit', (code) => reject(new Error(`the backend ended before it was ready (${code})`)));
    }),
    30_000,
    'the backend',
  );

  const child = spawn(shell, [], {
    env: {
      ...process.env,
      // A Russian system: the first start follows the system's language.
      LANGUAGE: 'ru',
      PATH: `${bin}:${process.env.PATH}`,
      XDG_DATA_HOME: path.join(tmp, 'data'),
      XDG_CACHE_HOME: path.join(tmp, 'cache'),
      QUILLARY_TEST_CLIENT_BUILD: '1',
      QUILLARY_TEST_SCRIPT: scenario,
      QUILLARY_UPDATER_TEST_CA: cert,
      QUILLARY_UPDATER_TEST_CONNECT_TO: `${siteHost}:443:127.0.0.1:${site.address().port}`,
    },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  window = { child, exited: new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal }))) };
  assert.ok((await nextMessage('the first document')).loaded);

  windowId = await until(
    () => {
      try {
        return xdotool('search', '--onlyvisible', '--name', '^Quillary$').split('\n')[0] || null;
      } catch {
        return null; // not mapped yet
      }
    },
    30_000,
    'the window',
  );
  const geometry = geometryOf(windowId);
  const [first] = await step('the document area', { do: 'view' });
  assert.deepEqual(first, { size: [1440, 900], lang: 'ru', theme: 'dark' });
  menuBar = Number(geometry.HEIGHT) - 900;

  // A new user: the sign-in screen, in Russian by default, with the update on offer.
  const [, , banner] = await step(
    'the sign-in screen and the update banner',
    wait('.auth-card h2', { content: 'С возвращением' }),
    wait('aside.update-banner .update-banner-action'),
    read({
      heading: { sel: '.update-banner strong' },
      notes: { sel: '.update-banner p' },
      action: { sel: '.update-banner-action' },
      close: { sel: '.update-banner-close', attr: 'aria-label' },
    }),
  );
  assert.deepEqual(banner, {
    heading: 'Доступна версия 0.1.8',
    notes,
    action: 'Обновить сейчас',
    close: 'Скрыть обновление',
  });
  assert.deepEqual(siteRequests, ['GET /updates/linux.json Quillary/0.1.7']);
  screenshot('sign-in-ru-dark-1440');

  // The privacy policy opens outside the window; the banner is dismissed.
  await step('the privacy policy', click('.auth-card .text-button', { content: 'Политика конфиденциальности' }));
  assert.deepEqual(await withTimeout(opened(1), 20_000, 'the opener'), [
    `${backendUrl}/functions/v1/quillary-legal/privacy`,
  ]);
  await step('dismissing the update', click('.update-banner-close'), wait('.update-banner', { gone: true }));

  // Signing up lands in the empty library.
  const [, , , , , , library] = await step(
    'signing up',
    click('.auth-card .text-button', { content: 'Впервые в Quillary? Создайте аккаунт' }),
    wait('.auth-card h2', { content: 'Создайте аккаунт' }),
    fill('.auth-card input[type="email"]', email),
    fill('.auth-card .password-field input', password),
    click('.auth-card button.primary-button', { content: 'Создать аккаунт' }),
    wait('.app-shell .real-project-grid .new-card'),
    read({ cards: { sel: '.real-project-card', all: true } }),
  );
  assert.deepEqual(library.cards, []);
  const session = await userSession();
  assert.equal(session.user.email, email);
  // An import is free; scenes, shots and one prompt cost 3 + 3 + 5 of the
  // 10 free credits, so the administrator adds a few.
  execFileSync(backendBinary, [
    'credits',
    'grant',
    '--email',
    email,
    '--credits',
    '10',
    '--data',
    path.join(tmp, 'backend'),
  ]);

  // A project from a pasted screenplay opens on its Script tab.
  const [, , , , , , , side] = await step(
    'creating the project',
    click('.new-card'),
    click('.new-project-modal .choice-card', { nth: 1 }),
    fill('.new-project-modal .modal-field input', title),
    fill('.new-project-modal .modal-field textarea', screenplay),
    click('.new-project-modal .modal-actions .primary-button'),
    wait('.workspace-shell'),
    settledWorkspace,
    read({
      title: { sel: '.workspace-project h2' },
      tab: { sel: '.workspace-top h1' },
      action: { sel: '.script-panel .screenplay-action', all: true },
    }),
  );
  // The Script tab lays the screenplay out: its two action lines, as written.
  assert.deepEqual(side, {
    title,
    tab: 'Сценарий',
    action: screenplay.split('\n\n').filter((block) => !/^(INT|EXT)\./.test(block)),
  });
  const [project] = await rows(
    session,
    'projects',
    `select=id,title,source_type&title=eq.${encodeURIComponent(title)}`,
  );
  assert.deepEqual({ title: project.title, source: project.source_type }, { title, source: 'script' });
  const versions = await rows(session, 'scripts', `select=content,is_current&project_id=eq.${project.id}`);
  assert.deepEqual(versions, [{ content: screenplay, is_current: true }]);

  // Scenes, then the first scene's shots, then the first shot's prompt.
  const [, , scenesButton] = await step(
    'generating scenes',
    click('.workspace-nav-item', { nth: 2 }),
    wait('.workspace-top h1', { content: 'Сцены' }),
    click('.action-card .primary-button'),
    success('Сцены синхронизированы.'),
  );
  assert.equal(scenesButton, 'Создать сцены · 3 кредита');
  const scenes = await rows(
    session,
    'scenes',
    `select=id,scene_number,title&project_id=eq.${project.id}&order=scene_number`,
  );
  assert.deepEqual(
    scenes.map((s) => s.title),
    ['INT. FERRY CABIN - NIGHT', 'EXT. FERRY DECK - NIGHT'],
  );

  const [, , shotsButton, , shotNumbers] = await step(
    'generating shots',
    click('.workspace-nav-item', { nth: 3 }),
    wait('.storyboard-block.expanded'),
    click('.storyboard-block.expanded .storyboard-scene-actions .secondary-button'),
    success('Раскадровка синхронизирована.'),
    read({ numbers: { sel: '.storyboard-block.expanded .integrated-shot-number', all: true } }),
  );
  assert.equal(shotsButton, 'Создать кадры · 3 кредита');
  const shots = await rows(session, 'shots', `select=shot_number&scene_id=eq.${scenes[0].id}&order=shot_number`);
  assert.ok(shots.length > 0, 'the first scene has shots');
  assert.deepEqual(
    shotNumbers.numbers,
    shots.map((s) => `КАДР ${String(s.shot_number).padStart(2, '0')}`),
  );

  const [, promptButton, , , shown] = await step(
    'generating the first prompt',
    click('.integrated-shot-toggle'),
    click('.combined-prompt-actions .primary-button'),
    success('Промпт кадра синхронизирован.'),
    wait('.combined-prompt-output'),
    read({ prompt: { sel: '.combined-prompt-output', prop: 'textContent' } }),
  );
  assert.equal(promptButton, 'Создать промпт · 5 кредитов');
  const [prompted] = await rows(
    session,
    'shots',
    `select=characters_visible,image_prompt,video_prompt,negative_prompt&scene_id=eq.${scenes[0].id}&shot_number=eq.1`,
  );
  const lines = shown.prompt.split('\n');
  assert.equal(lines.length, 10, shown.prompt);
  assert.deepEqual(
    [lines[1], lines[2], lines[3], lines[8], lines[9]],
    [
      `Where: ${prompted.image_prompt}`,
      `Who: ${prompted.characters_visible.join(', ')}`,
      `What they are doing: ${prompted.video_prompt}`,
      'Style: ',
      `Negative prompt: ${prompted.negative_prompt}`,
    ],
  );
  const spent = await rows(session, 'ai_usage', 'select=credits_used&order=created_at');
  assert.deepEqual(
    spent.map((r) => r.credits_used),
    [3, 3, 5],
  );

  // "Copy", pressed with the pointer: the system clipboard holds the prompt as shown.
  const [copy] = await step('the copy button', { do: 'locate', sel: '.combined-prompt-actions .copy-button' });
  xdotool('mousemove', '--window', windowId, String(copy.x), String(copy.y + menuBar));
  xdotool('click', '1');
  await step('the copy confirmation', success('Промпт кадра 1 (EN) скопирован в буфер обмена.'));
  const clipboard = () => {
    try {
      return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 5_000 });
    } catch {
      return null; // nothing offered yet
    }
  };
  assert.equal(await until(clipboard, 10_000, 'the clipboard'), shown.prompt);

  // Back in the library: a site link from the settings, then the support mail link.
  await step(
    'the terms of use',
    click('.back-button'),
    wait('.real-project-card h3', { content: title }),
    click('.sidebar nav .nav-item', { nth: 2 }),
    click('.legal-settings-link', { nth: 1 }),
  );
  assert.deepEqual((await withTimeout(opened(2), 20_000, 'the opener')).slice(1), [`${siteUrl}terms/`]);

  const message = '  Prompts & scenes = fine?\n\n#2 copied  ';
  const [, , , account] = await step(
    'the support mail',
    click('.support-nav'),
    fill('.support-card textarea', message),
    click('.support-actions .primary-button', { content: 'Написать на почту' }),
    wait('.support-diagnostic strong'),
  );
  assert.equal(account, email);
  const body = `Quillary support request\nAccount: ${email}\n\n${message.trim()}`;
  const mail = `mailto:${settings.QUILLARY_SUPPORT_EMAIL}?subject=Quillary%20support&body=${encodeURIComponent(body)}`;
  assert.deepEqual((await withTimeout(opened(3), 20_000, 'the opener')).slice(2), [mail]);
  // The address went to the mail program, not into the window: the view keeps what was typed.
  const [kept] = await step(
    'the support view',
    read({ heading: { sel: '.page-header h1' }, message: { sel: '.support-card textarea', prop: 'value' } }),
  );
  assert.deepEqual(kept, { heading: 'Написать разработчикам', message });

  // English through the settings: the document is loaded anew in English, the update offered again.
  await step('the settings', click('.sidebar nav .nav-item', { nth: 2 }), wait('.settings-choice-card'));
  await stepToReload(
    'choosing English',
    click('.settings-choice-card .segmented-control button', { content: 'English', reloads: true }),
  );
  const [, english] = await step(
    'the English library',
    wait('.update-banner-action'),
    read({
      nav: { sel: '.sidebar nav .nav-item > span:last-child', all: true },
      banner: { sel: '.update-banner strong' },
      action: { sel: '.update-banner-action' },
      lang: { sel: 'html', attr: 'lang' },
    }),
  );
  assert.deepEqual(english, {
    nav: ['Projects', 'Billing', 'Settings'],
    banner: 'Version 0.1.8 is available',
    action: 'Update now',
    lang: 'en',
  });

  // How it looks: the library with the banner and the storyboard with the
  // open prompt, in both languages and themes, at both window sizes.
  const sizes = [
    [1440, 900],
    [1100, 700],
  ];
  const overflowing = [];
  const wrongBar = [];
  for (const [language, theme] of [
    ['en', 'dark'],
    ['en', 'light'],
    ['ru', 'light'],
    ['ru', 'dark'],
  ]) {
    await stepToReload(`the ${language} ${theme} window`, {
      do: 'reload',
      storage: { 'quillary-ui-language': language, 'quillary-theme': theme },
    });
    await step('the library', wait('.real-project-card'), wait('.update-banner-action'));
    // Each view: how to reach it, and what to bring into sight at each size.
    for (const [view, show, frame] of [
      ['library', [], []],
      [
        'storyboard',
        [
          click('.update-banner-close'),
          click('.real-project-card .project-card-actions .primary-button'),
          settledWorkspace,
          click('.workspace-nav-item', { nth: 3 }),
          click('.storyboard-block.expanded .integrated-shot-toggle'),
          wait('.combined-prompt-output'),
        ],
        [{ do: 'locate', sel: '.integrated-shot.expanded', block: 'start' }],
      ],
    ]) {
      if (show.length > 0) await step(`the ${view}`, ...show);
      for (const [width, height] of sizes) {
        const name = `${view}-${language}-${theme}-${width}`;
        xdotool('windowsize', windowId, String(width), String(height + menuBar));
        const found = await step(name, { do: 'view', width, height }, ...frame, fits);
        assert.deepEqual(found[0], { size: [width, height], lang: language, theme });
        const { scroll, client } = found.at(-1);
        if (scroll > client) overflowing.push(name);
        // The menu bar takes the page's theme, so its labels stay readable.
        const bar = screenshot(name);
        if (bar > 0.5 !== (theme === 'light')) wrongBar.push(`${name}: ${bar.toFixed(2)}`);
      }
      xdotool('windowsize', windowId, String(sizes[0][0]), String(sizes[0][1] + menuBar));
      await step('the default size', { do: 'view', width: sizes[0][0], height: sizes[0][1] });
    }
  }
  assert.deepEqual(overflowing, []);
  assert.deepEqual(wrongBar, []);

  // Every document checked for the update once, with the shell's version.
  assert.deepEqual(siteRequests, Array(6).fill('GET /updates/linux.json Quillary/0.1.7'));
  assert.equal(openedLines().length, 3, 'nothing else reached the opener');
  console.log('shell journey integration: ok');
} finally {
  stop(window?.child, 'the window to close');
  stop(backend, 'the backend to stop');
  await Promise.allSettled(stopped);
  if (window?.child.exitCode === null && window?.child.signalCode === null) window.child.kill('SIGKILL');
  if (backend?.exitCode === null && backend?.signalCode === null) backend.kill('SIGKILL');
  held?.destroy();
  channel.close();
  channel.closeAllConnections?.();
  site.close();
  site.closeAllConnections?.();
  // The web process may still be writing its data as it goes down.
  try {
    fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  } catch {
    /* left in the temp folder */
  }
}
