import { execFile } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../client/foundation/backend';
import { generateScenes, generateShots } from '../../client/pipeline/ai';
import type { Scene, Shot } from '../../client/pipeline/records';
import { loadScenes } from '../../client/pipeline/scenes/scenes';
import { loadShots } from '../../client/pipeline/storyboard/shots';
import { createProject } from '../../client/projects/projects';
import { loadCurrentScript } from '../../client/projects/scripts';
import {
  grantCredits,
  signedInPage,
  signUp,
  startApp,
  storePreferences,
  WINDOW_SIZES,
  type TestApp,
} from '../support/app';
import { openProject, openTab } from '../support/workspace';

vi.mock('../../client/foundation/backend', () => ({ supabase: null }));

// The framing sketches as a user sees them: the built client in Chromium
// against the local backend and its built-in engine, on a storyboarded scene;
// then the printable storyboard saved from the tab and printed to PDF.

// A small screenplay of our own: two places, day and night, people in frame.
const SCREENPLAY = `Title: Harbour Lights

EXT. HARBOUR - NIGHT

Rain on the water. MARA (30s, a dock worker in a yellow coat) runs along the pier.

MARA
Wait! Don't cast off!

OKAFOR (50s, the harbour master) turns in the doorway of his hut, lamp in hand.

OKAFOR
You're late again, Mara.

Close on Mara's face: she is out of breath, and smiling.

INT. HARBOUR MASTER'S HUT - DAY

Morning light through a dusty window. Okafor pours two cups of tea. Mara sits on a crate, wrapped in a blanket.

OKAFOR
Drink. Then tell me what you saw out there.

MARA
A light. Where no ship should be.
`;
const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/tmp/quillary-frames';
const TITLE = 'Harbour Lights';
const run = promisify(execFile);

let app: TestApp;
let page: Page;
let scene: Scene;
let shots: Shot[];

beforeAll(async () => {
  app = await startApp('frames');
  await mkdir(SHOTS_DIR, { recursive: true });
  const email = `frames.${process.pid}@example.com`;
  const sb = (await signUp(app.backend, email)) as unknown as BackendClient;
  await grantCredits(app.backend, email, 20);
  const project = await createProject(TITLE, 'import', SCREENPLAY, 'en', null, sb);
  const script = (await loadCurrentScript(project.id, sb))!;
  await generateScenes(project.id, script, sb);
  [scene] = await loadScenes(project.id, script.id, sb);
  await generateShots(project.id, script, scene, sb);
  shots = await loadShots([scene.id], sb);
  page = await signedInPage(app, email);
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

const entries = () => page.locator('.storyboard-block').first().locator('.integrated-shot');

async function openStoryboard(): Promise<void> {
  await page.goto(app.home);
  await openProject(page, TITLE);
  await openTab(page, '04');
  await entries().first().waitFor();
}

describe('storyboard frames', () => {
  it('draws a sketch on every shot with the names of the people in frame, in both languages and themes', async () => {
    expect(shots.length).toBeGreaterThan(0);
    for (const [language, theme] of [
      ['en', 'dark'],
      ['ru', 'light'],
      ['ru', 'dark'],
      ['en', 'light'],
    ] as const) {
      await storePreferences(page, { language, theme });
      await openStoryboard();
      for (const size of WINDOW_SIZES) {
        await page.setViewportSize(size);
        await entries()
          .first()
          .evaluate((entry) => entry.scrollIntoView({ block: 'start' }));
        await page.screenshot({ path: join(SHOTS_DIR, `${language}-${theme}-${size.width}-frames.png`) });
      }
    }

    // As drawn in the last language: one sketch per shot in the 16:9 frame
    // (no approved style names another), each name under its figure, kept
    // from the Russian lookup.
    const drawn = await entries().evaluateAll((all) =>
      all.map((entry) => {
        const svg = entry.querySelector('.frame-sketch svg');
        const box = svg?.getBoundingClientRect();
        return {
          ratio: box ? box.width / box.height : 0,
          names: [...(svg?.querySelectorAll('text[translate="no"]') ?? [])].map((name) => name.textContent ?? ''),
        };
      }),
    );
    expect(drawn).toHaveLength(shots.length);
    drawn.forEach(({ ratio, names }, index) => {
      expect(ratio).toBeCloseTo(16 / 9, 1);
      const cast = shots[index].characters_visible;
      names.forEach((name, at) => expect(cast[at].startsWith(name.replace(/…$/, ''))).toBe(true));
    });
    expect(drawn.some(({ names }) => names.length > 0)).toBe(true);
  }, 120_000);

  it('saves a printable storyboard that prints every shot with its frame', async () => {
    await storePreferences(page, { language: 'ru', theme: 'dark' });
    await openStoryboard();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('.frames-sheet-bar button').click(),
    ]);
    expect(download.suggestedFilename()).toBe(`${TITLE} - раскадровка.html`);
    const html = await readFile((await download.path())!, 'utf8');

    const sheet = await page.context().newPage();
    try {
      await sheet.setContent(html);
      expect(await sheet.locator('h2').first().textContent()).toContain('Сцена 1');
      const panels = sheet.locator('.panel');
      await expect(panels.count()).resolves.toBe(shots.length);
      expect(await panels.locator('svg').count()).toBe(shots.length);
      expect(await panels.locator('.panel-head strong').allTextContents()).toEqual(
        shots.map((shot) => `КАДР ${String(shot.shot_number).padStart(2, '0')}`),
      );

      const pdf = join(SHOTS_DIR, 'storyboard.pdf');
      await writeFile(pdf, await sheet.pdf({ printBackground: true, preferCSSPageSize: true }));
      expect((await readFile(pdf)).subarray(0, 5).toString()).toBe('%PDF-');
      // A page picture to look at, where the system has the converter.
      await run('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '2', pdf, join(SHOTS_DIR, 'storyboard-page')]).catch(
        () => undefined,
      );
    } finally {
      await sheet.close();
    }
  });
});
