import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../client/foundation/backend';
import { generateScenes, generateShotPrompts, generateShots } from '../../client/pipeline/ai';
import { loadScenes } from '../../client/pipeline/scenes/scenes';
import { loadShots } from '../../client/pipeline/storyboard/shots';
import { createProject, type Project } from '../../client/projects/projects';
import { loadCurrentScript, type Script } from '../../client/projects/scripts';
import {
  grantCredits,
  SHARED_DATA,
  signedInPage,
  signUp,
  startApp,
  storePreferences,
  type TestApp,
  type Theme,
  type UiLanguage,
} from '../support/app';
import { expectMessage, openProject, openTab, pageSuccess } from '../support/workspace';

// The document's own backend client cannot be made in Node (no WebSocket
// there); every operation below is handed the test's client instead.
vi.mock('../../client/foundation/backend', () => ({ supabase: null }));

// A Russian screenplay's shot in the storyboard: the ru view shows the Russian
// prompt the engine wrote, the paid translation replaces it as soon as it
// arrives, and Copy puts the Russian text on the clipboard.

const SCREENPLAY = join(process.env.QUILLARY_SHARED_DATA ?? SHARED_DATA, 'screenplays', 'ru_prostokvashino.txt');
const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/work/shots/eng-lang';
const TITLE = 'Простоквашино';

let app: TestApp;
let page: Page;
let sb: BackendClient;
let project: Project;
let script: Script;

beforeAll(async () => {
  if (!existsSync(SCREENPLAY)) return;
  app = await startApp('prompt-language');
  await mkdir(SHOTS_DIR, { recursive: true });
  const email = `prompt.language.${process.pid}@example.com`;
  sb = (await signUp(app.backend, email)) as unknown as BackendClient;
  await grantCredits(app.backend, email, 100);

  const text = await readFile(SCREENPLAY, 'utf8');
  project = await createProject(TITLE, 'import', text, 'ru', null, sb);
  script = (await loadCurrentScript(project.id, sb))!;
  await generateScenes(project.id, script, sb);
  const [scene] = await loadScenes(project.id, script.id, sb);
  await generateShots(project.id, script, scene, sb);
  const [shot] = await loadShots([scene.id], sb);
  await generateShotPrompts(project.id, script, scene, shot, sb);

  page = await signedInPage(app, email, { preferences: { language: 'en', theme: 'dark' }, clipboard: true });
}, 240_000);

afterAll(async () => {
  await app?.stop();
});

const panel = () => page.locator('.storyboard-stack .combined-prompt-panel');
const output = () => panel().locator('.combined-prompt-output');

async function openFirstShot(language: UiLanguage, theme: Theme): Promise<void> {
  await storePreferences(page, { language, theme });
  await page.goto(app.home);
  await openProject(page, TITLE);
  await openTab(page, '04');
  await page.locator('.storyboard-stack .integrated-shot-toggle').first().click();
  await panel().waitFor();
}

async function showRussianView(): Promise<void> {
  // The style sheet hides the view switch; a test reaches it all the same.
  await panel()
    .locator('.language-target-button')
    .evaluate((button: HTMLButtonElement) => button.click());
  await panel().locator('.combined-translate-empty').waitFor();
}

describe.skipIf(!existsSync(SCREENPLAY))('prompt language', () => {
  it('shows the Russian prompt of the shot and copies it', async () => {
    await openFirstShot('en', 'dark');
    const english = (await output().textContent()) ?? '';
    expect(english.split('\n')[1]).toMatch(/^Where: /);
    await showRussianView();
    const russian = (await output().textContent()) ?? '';
    expect(russian.split('\n')[1]).toMatch(/^Где: .*[А-Яа-яЁё]/);
    expect(await output().getAttribute('lang')).toBe('ru');
    await panel().locator('.copy-button').click();
    await expectMessage(pageSuccess(page), 'Shot 1 RU prompt copied to clipboard.');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(russian);
  });

  it('translates the prompt and shows the translation at once', async () => {
    await panel().locator('.translate-button').click();
    await expectMessage(pageSuccess(page), 'Full Russian prompt created.');
    const scenes = await loadScenes(project.id, script.id, sb);
    const [shot] = await loadShots([scenes[0].id], sb);
    expect(shot.final_prompt_ru).toMatch(/^Таймкод: /);
    await expect.poll(async () => output().textContent()).toBe(shot.final_prompt_ru);
    await panel().locator('.copy-button').click();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(shot.final_prompt_ru);
  });

  it('screenshots the ru view in both interface languages and themes', async () => {
    for (const language of ['en', 'ru'] as const)
      for (const theme of ['dark', 'light'] as const) {
        await openFirstShot(language, theme);
        await showRussianView();
        await output().waitFor();
        await panel().evaluate((element) => element.scrollIntoView({ block: 'start' }));
        await page.screenshot({ path: join(SHOTS_DIR, `prompt-ru-${language}-${theme}.png`) });
      }
  }, 120_000);
});
