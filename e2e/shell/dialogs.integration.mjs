// The document's prompt and confirm as native dialogs of the test shell,
// under the virtual display (run by CTest through xvfb-run): each dialog is
// titled "Quillary" and shows the document's text; what the user types,
// accepts or cancels comes back to the document as the built-in dialogs
// would return it. A confirmation answers Cancel to Enter; once the document
// is Russian, the buttons and the menu bar are too.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { artifacts, shell, tempDir, withTimeout, xdotool } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tmp = tempDir('quillary-dialogs-');

// What the user does in each dialog, in the order the document asks.
const rename = 'Project title';
const remove = 'Delete “Night Train”? This deletes its project data too.';
const removeRu = 'Удалить «Ночной поезд»? Данные проекта тоже будут удалены.';
// The toolkit's own button labels, untranslated under the test's locale.
const english = ['_Cancel', '_OK'];
const russian = ['_Отмена', '_ОК'];
const steps = [
  {
    kind: 'prompt',
    message: rename,
    default: 'Night Train',
    buttons: english,
    keys: [
      ['key', 'ctrl+a'],
      ['type', 'Night Train II'],
      ['key', 'Return'],
    ],
  },
  {
    kind: 'prompt',
    message: rename,
    default: 'Night Train',
    buttons: english,
    keys: [
      ['type', ' (draft)'],
      ['key', 'Escape'],
    ],
  },
  // Enter on a confirmation is Cancel; Tab moves to OK.
  { kind: 'confirm', message: remove, default: '', buttons: english, keys: [['key', 'Return']] },
  {
    kind: 'confirm',
    message: removeRu,
    default: '',
    buttons: russian,
    keys: [
      ['key', 'Tab'],
      ['key', 'Return'],
    ],
  },
];

const child = spawn(shell, [], {
  env: {
    ...process.env,
    XDG_DATA_HOME: path.join(tmp, 'data'),
    XDG_CACHE_HOME: path.join(tmp, 'cache'),
    QUILLARY_TEST_SCRIPT: path.join(here, 'dialogs-scenario.js'),
  },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
const seen = [];
const menus = [];
let screenshot = false;
const answers = new Promise((resolve, reject) => {
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (!line.startsWith('TEST ')) return;
    const message = JSON.parse(line.slice(5));
    if (message.answers) resolve(message.answers);
    if (message.menu) menus.push(message.menu);
    if (!message.dialog) return;
    seen.push(message.dialog);
    const step = steps[seen.length - 1];
    try {
      // The dialog's own window (reported once mapped): of the two visible
      // windows titled "Quillary", the one narrower than the main window.
      const ids = xdotool('search', '--onlyvisible', '--name', '^Quillary$').split('\n').filter(Boolean);
      const width = (w) => Number(/WIDTH=(\d+)/.exec(xdotool('getwindowgeometry', '--shell', w))[1]);
      const dialogs = ids.filter((w) => width(w) < 1100);
      assert.equal(dialogs.length, 1, `one dialog window titled Quillary among ${ids.length}`);
      const id = dialogs[0];
      if (!screenshot) {
        fs.mkdirSync(artifacts, { recursive: true });
        execFileSync('import', ['-window', 'root', path.join(artifacts, 'shell-native-prompt.png')]);
        screenshot = true;
      }
      xdotool('windowfocus', '--sync', id);
      for (const [action, value] of step.keys) {
        if (action === 'type') xdotool('type', '--delay', '20', value);
        else xdotool('key', '--clearmodifiers', value);
      }
    } catch (error) {
      reject(error);
    }
  });
  exited.then(({ code }) => reject(new Error(`the shell ended early with status ${code}`)));
});

try {
  const got = await withTimeout(answers, 60_000, "the document's answers");
  assert.deepEqual(
    seen,
    steps.map(({ kind, message, default: text, buttons }) => ({
      kind,
      title: 'Quillary',
      message,
      default: text,
      buttons,
    })),
  );
  // Accepted rename: the typed title; cancelled: null; delete: Enter keeps it, OK deletes.
  assert.deepEqual(got, ['Night Train II', null, false, true]);
  // The menu bar took the document's Russian texts; those it was not given stay English.
  const menu = menus.at(-1) ?? [];
  assert.deepEqual(
    [menu[0], menu.includes('_Правка'), menu.includes('_Справка'), menu.includes('_Quit')],
    ['_Файл', true, true, true],
  );
  child.kill('SIGTERM');
  await withTimeout(exited, 20_000, 'the shell to end');
  console.log('shell native dialogs integration: ok');
} finally {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  try {
    fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  } catch {
    /* left in the temp folder */
  }
}
