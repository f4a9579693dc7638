import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../client/foundation/backend';
import { generateScenes, generateStyle, setActiveStyle } from '../../client/pipeline/ai';
import { loadScenes } from '../../client/pipeline/scenes/scenes';
import { composeShotPrompt } from '../../client/pipeline/storyboard/composeShotPrompt';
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
  WINDOW_SIZES,
  type TestApp,
  type Theme,
  type UiLanguage,
} from '../support/app';
import { expectMessage, openProject, openTab, pageError, pageSuccess } from '../support/workspace';

// The document's own backend client cannot be made in Node (no WebSocket
// there); every operation below is handed the test's client instead.
vi.mock('../../client/foundation/backend', () => ({ supabase: null }));

// The Storyboard tab as a user gets it: the built client in Chromium against
// the local backend with its built-in AI engine. The tests run in order on one
// project: shots, a prompt, a new approved style, the translation.

const SCREENPLAY = join(SHARED_DATA, 'screenplays', 'brick_and_steel.fountain');
const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/tmp/quillary-storyboard';
const TITLE = 'Brick and Steel';

let app: TestApp;
let page: Page;
let sb: BackendClient;
let project: Project;
let script: Script;
/** Server-function calls the page made, by function name. */
const functionCalls: string[] = [];

beforeAll(async () => {
  app = await startApp('storyboard');
  await mkdir(SHOTS_DIR, { recursive: true });

  const email = `boards.${process.pid}@example.com`;
  sb = (await signUp(app.backend, email)) as unknown as BackendClient;
  await grantCredits(app.backend, email, 100);

  const text = await readFile(SCREENPLAY, 'utf8');
  project = await createProject(TITLE, 'import', text, 'en', null, sb);
  script = (await loadCurrentScript(project.id, sb))!;

  page = await signedInPage(app, email, {
    prepare: (opened) => {
      opened.on('request', (request) => {
        const match = /\/functions\/v1\/([^/?]+)/.exec(request.url());
        if (match) functionCalls.push(match[1]);
      });
    },
  });
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

const tab = () => page.locator('.storyboard-stack');
const blocks = () => tab().locator('.storyboard-block');
const shotEntries = () => blocks().first().locator('.integrated-shot');
const panel = () => tab().locator('.combined-prompt-panel');
const output = () => panel().locator('.combined-prompt-output');
const success = () => pageSuccess(page);
const failure = () => pageError(page);

/** Opens the project from the library (a fresh workspace) and shows its Storyboard tab. */
async function openStoryboard(): Promise<void> {
  await page.goto(app.home);
  await openProject(page, TITLE);
  await openTab(page, '04');
  await tab().waitFor();
}

/** Reopens the Storyboard in a language, theme and window size, with its first shot open. */
async function openFirstShotIn(language: UiLanguage, theme: Theme, size: { width: number; height: number }) {
  await storePreferences(page, { language, theme });
  await page.setViewportSize(size);
  await openStoryboard();
  await shotEntries().first().locator('.integrated-shot-toggle').click();
  await panel().waitFor();
}

async function firstSceneShots() {
  const scenes = await loadScenes(project.id, script.id, sb);
  const shots = await loadShots([scenes[0].id], sb);
  return { scene: scenes[0], shots };
}

async function showRussianView(): Promise<void> {
  await panel().locator('.language-target-button').click();
  await panel().locator('.combined-translate-empty').waitFor();
}

async function approveNewStyle(inputText: string): Promise<{ id: string; prompt: string }> {
  await generateStyle(project.id, { sourceType: 'text', inputText }, sb);
  const { data, error } = await sb
    .from('project_styles')
    .select('id,style_prompt_en')
    .eq('project_id', project.id)
    .eq('input_text', inputText)
    .single();
  if (error) throw error;
  await setActiveStyle(project.id, data.id, sb);
  return { id: data.id, prompt: data.style_prompt_en };
}

describe.skipIf(!existsSync(SCREENPLAY))('storyboard', () => {
  it('asks for scenes first, then opens the first scene of the breakdown', async () => {
    await openStoryboard();
    await expect(tab().locator('.empty-card h3').textContent()).resolves.toBe('Generate scenes first');
    expect(await tab().locator('.style-reminder .eyebrow').textContent()).toBe('NO APPROVED STYLE');

    await generateScenes(project.id, script, sb);
    await openStoryboard();
    const scenes = await loadScenes(project.id, script.id, sb);
    expect(scenes.length).toBeGreaterThan(1);
    await expect(blocks().count()).resolves.toBe(scenes.length);
    expect(await blocks().evaluateAll((all) => all.map((block) => block.classList.contains('expanded')))).toEqual(
      scenes.map((_, index) => index === 0),
    );
    const first = blocks().first();
    expect(await first.locator('.storyboard-toggle-copy .eyebrow').textContent()).toBe('SCENE 01');
    expect(await first.locator('.storyboard-scene-count').textContent()).toBe('0 shots');
    expect(await first.locator('.shot-empty').textContent()).toBe(
      'No shots yet. Generate storyboard shots for this scene.',
    );
  });

  it('storyboards the open scene into shots without prompts', async () => {
    const button = blocks().first().locator('.storyboard-scene-actions .secondary-button').first();
    expect(await button.textContent()).toBe('Generate shots · 3 credits');
    await button.click();
    await expectMessage(success(), 'Storyboard synced.');

    const { shots } = await firstSceneShots();
    expect(shots.length).toBeGreaterThan(0);
    expect(await button.textContent()).toBe('Regenerate shots · 3 credits');
    expect(await blocks().first().locator('.storyboard-scene-count').textContent()).toBe(`${shots.length} shots`);
    expect(await shotEntries().locator('.integrated-shot-number').allTextContents()).toEqual(
      shots.map((shot) => `SHOT ${String(shot.shot_number).padStart(2, '0')}`),
    );
    expect(new Set(await shotEntries().locator('.integrated-shot-meta span').allTextContents())).toEqual(
      new Set(['No prompt']),
    );
  });

  it('writes a shot prompt and shows it composed from the stored parts with an empty style line', async () => {
    // How the tab looks before any prompt or style: the reminder and the empty prompt state.
    for (const [language, theme] of [
      ['ru', 'light'],
      ['en', 'dark'],
    ] as const) {
      await openFirstShotIn(language, theme, WINDOW_SIZES[0]);
      await page.screenshot({ path: join(SHOTS_DIR, `${language}-${theme}-1440-reminder.png`) });
    }
    expect(await panel().locator('.prompt-empty-state strong').textContent()).toBe('No generation prompt yet.');
    const button = panel().locator('.combined-prompt-actions .primary-button');
    expect(await button.textContent()).toBe('Generate prompt · 5 credits');
    await button.click();
    await expectMessage(success(), 'Shot prompt synced.');

    const { shots } = await firstSceneShots();
    expect(await output().textContent()).toBe(composeShotPrompt('', shots[0]));
    expect((await output().textContent())?.split('\n')[8]).toBe('Style: ');
    expect(await button.textContent()).toBe('Regenerate · 5 credits');
    expect(await shotEntries().first().locator('.integrated-shot-meta span').textContent()).toBe('Prompt ready');
    expect(await panel().locator('.copy-button').isEnabled()).toBe(true);
  });

  it('an approved style rewrites only the style line, with no AI call for the prompt', async () => {
    const before = ((await output().textContent()) ?? '').split('\n');
    const style = await approveNewStyle('Rain-soaked neon noir,\n  deep teal shadows');
    const calls = functionCalls.length;

    await openStoryboard();
    expect(await tab().locator('.style-reminder').count()).toBe(0);
    await shotEntries().first().locator('.integrated-shot-toggle').click();
    const after = ((await output().textContent()) ?? '').split('\n');
    expect(after[8]).toBe(`Style: ${style.prompt.replace(/\s+/g, ' ').trim()}`);
    expect(after[8]).not.toBe('Style: ');
    expect(after.filter((line, index) => line !== before[index])).toEqual([after[8]]);
    expect(functionCalls.slice(calls)).toEqual([]);
  });

  it('translates the full prompt as shown, bound to the approved style', async () => {
    const shown = (await output().textContent()) ?? '';
    await showRussianView();
    // The shot's own Russian parts are shown and can be copied before any paid translation.
    expect(await panel().locator('.copy-button').isDisabled()).toBe(false);
    const translate = panel().locator('.translate-button');
    expect(await translate.textContent()).toBe('Translate full prompt to RU · 1 credit');
    await translate.click();
    await expectMessage(success(), 'Full Russian prompt created.');

    const { shots } = await firstSceneShots();
    const { data } = await sb.from('project_styles').select('id').eq('is_active', true).single();
    expect(shots[0].final_prompt_style_id).toBe(data!.id);
    expect(shots[0].final_prompt_en).toContain(shown.split('\n')[8]);
    expect(shots[0].final_prompt_ru).toMatch(/[А-Яа-яЁё]/);
    // The ru view shows the stored translation and still offers a new one.
    expect(await panel().locator('.combined-prompt-output[lang="ru"]').textContent()).toBe(shots[0].final_prompt_ru);
    expect(await panel().locator('.combined-translate-empty p').textContent()).toBe(
      'Translate the entire prompt once instead of translating separate blocks.',
    );
  });

  it('refuses a translation made with a style that is no longer approved, and keeps the stored one', async () => {
    const { shots: before } = await firstSceneShots();
    await approveNewStyle('Bright pastel daylight, soft film grain');
    await panel().locator('.translate-button').click();
    await expectMessage(failure(), 'The approved project style changed. Refresh and try again.');
    const { shots: after } = await firstSceneShots();
    expect(after[0].final_prompt_ru).toBe(before[0].final_prompt_ru);
    expect(after[0].final_prompt_style_id).toBe(before[0].final_prompt_style_id);
  });

  it('regenerating the prompt clears the stored translation', async () => {
    await panel().locator('.combined-prompt-actions .primary-button').click();
    await expectMessage(success(), 'Shot prompt synced.');
    const { shots } = await firstSceneShots();
    expect([shots[0].final_prompt_en, shots[0].final_prompt_ru, shots[0].final_prompt_style_id]).toEqual([
      null,
      null,
      null,
    ]);
  });

  it('screenshots: both languages, both themes, both window sizes, en and ru views', async () => {
    for (const language of ['en', 'ru'] as const) {
      for (const theme of ['dark', 'light'] as const) {
        for (const size of WINDOW_SIZES) {
          await openFirstShotIn(language, theme, size);
          const { width } = size;
          await output().waitFor();
          await shotEntries()
            .first()
            .evaluate((entry) => entry.scrollIntoView({ block: 'start' }));
          await page.screenshot({ path: join(SHOTS_DIR, `${language}-${theme}-${width}-en.png`) });
          await showRussianView();
          await page.screenshot({ path: join(SHOTS_DIR, `${language}-${theme}-${width}-ru.png`) });
          if (language === 'ru') {
            expect(await blocks().first().locator('.storyboard-toggle-copy .eyebrow').textContent()).toBe('СЦЕНА 01');
            expect(await panel().locator('.translate-button').textContent()).toBe(
              'Перевести весь промпт на RU · 1 кредит',
            );
          }
        }
      }
    }
    await openFirstShotIn('en', 'dark', WINDOW_SIZES[0]);
  }, 120_000);
});
