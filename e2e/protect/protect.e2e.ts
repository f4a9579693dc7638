import { mkdir } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../client/foundation/backend';
import { generateScenes, generateShotPrompts, generateShots } from '../../client/pipeline/ai';
import { loadScenes } from '../../client/pipeline/scenes/scenes';
import { loadShots } from '../../client/pipeline/storyboard/shots';
import { createProject, type Project } from '../../client/projects/projects';
import { loadCurrentScript } from '../../client/projects/scripts';
import { grantCredits, signedInPage, signUp, startApp, WINDOW_SIZES, type TestApp } from '../support/app';
import { expectMessage, openProject, openTab, pageSuccess, settled } from '../support/workspace';

// The document's own backend client cannot be made in Node (no WebSocket
// there); every operation below is handed the test's client instead.
vi.mock('../../client/foundation/backend', () => ({ supabase: null }));

// Paid work is never lost silently, a refusal says why in plain words and
// leaves a way on, the editor keeps the user's place, and a batch can be
// stopped with only what ran charged. The test engine answers at once.

const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/work/shots/protect';
const SCREENPLAY = [
  'INT. KITCHEN - DAY',
  'MARTA pours tea and waits.',
  '',
  'EXT. HARBOUR - NIGHT',
  'Boats knock together in the dark.',
  '',
  'INT. ATTIC - NIGHT',
  'A letter lies under the floorboards.',
].join('\n');

let app: TestApp;
let run = 0;

beforeAll(async () => {
  app = await startApp('protect', { backend: { args: ['--engine', 'test'] } });
  await mkdir(SHOTS_DIR, { recursive: true });
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

/** A new account with `credits` on top of the free ten, its client and its window. */
async function account(credits: number): Promise<{ email: string; sb: BackendClient; page: Page }> {
  const email = `protect.${process.pid}.${++run}@example.com`;
  const sb = (await signUp(app.backend, email)) as unknown as BackendClient;
  if (credits > 0) await grantCredits(app.backend, email, credits);
  const page = await signedInPage(app, email);
  return { email, sb, page };
}

async function balance(sb: BackendClient): Promise<number> {
  const { data } = await sb.from('subscriptions').select('ai_credits_monthly,ai_credits_used').maybeSingle();
  const row = data as { ai_credits_monthly: number; ai_credits_used: number } | null;
  return row ? row.ai_credits_monthly - row.ai_credits_used : 10;
}

/** An imported project broken down into scenes; with `storyboard`, shots (and one prompt) for scene 1. */
async function seeded(sb: BackendClient, title: string, storyboard = false): Promise<Project> {
  const project = await createProject(title, 'import', SCREENPLAY, 'en', null, sb);
  const script = (await loadCurrentScript(project.id, sb))!;
  await generateScenes(project.id, script, sb);
  if (storyboard) {
    const [first] = await loadScenes(project.id, script.id, sb);
    await generateShots(project.id, script, first, sb);
    const [shot] = await loadShots([first.id], sb);
    await generateShotPrompts(project.id, script, first, shot, sb);
  }
  return project;
}

async function shoot(page: Page, name: string) {
  for (const size of WINDOW_SIZES) {
    await page.setViewportSize(size);
    await page.screenshot({ path: `${SHOTS_DIR}/${name}-${size.width}x${size.height}.png` });
  }
  await page.setViewportSize(WINDOW_SIZES[0]);
}

/** Answers the next page dialog; gives its text. */
function nextDialog(page: Page, accept: boolean): Promise<string> {
  return new Promise((resolve) =>
    page.once('dialog', (dialog) => {
      resolve(dialog.message());
      void (accept ? dialog.accept() : dialog.dismiss());
    }),
  );
}

const sceneMeta = (page: Page) => page.locator('.minimal-accordion .minimal-meta').allTextContents();

it('regenerating scenes asks first and keeps the shots and prompts of unchanged scenes', async () => {
  const { sb, page } = await account(100);
  await seeded(sb, 'Harbour', true);
  await page.reload();
  await page.locator('.real-project-grid').waitFor();
  await openProject(page, 'Harbour');
  await openTab(page, '03');
  expect(await sceneMeta(page)).toEqual(['2 shots', '0 shots', '0 shots']);
  const before = await balance(sb);

  // Refused: nothing is sent, nothing charged.
  const refused = nextDialog(page, false);
  await page.locator('.action-card .primary-button').click();
  expect(await refused).toContain('up to 2 shots and 1 prompt');
  expect(await balance(sb)).toBe(before);

  const agreed = nextDialog(page, true);
  await page.locator('.action-card .primary-button').click();
  await agreed;
  await expectMessage(pageSuccess(page), 'Scenes synced: 3 of 3 kept unchanged with their shots and prompts.');
  expect(await sceneMeta(page)).toEqual(['2 shots', '0 shots', '0 shots']);
  expect(await balance(sb)).toBe(before - 3);
  await shoot(page, 'scenes-kept');

  // The message belongs to the Scenes tab.
  await openTab(page, '05');
  expect(await pageSuccess(page).count()).toBe(0);
  expect(await page.locator('.action-card .primary-button').textContent()).toBe('Extract characters · 4 credits');
  await openTab(page, '04');
  await page.locator('.integrated-shot-toggle').first().click();
  expect(await page.locator('.integrated-shot-meta span').allTextContents()).toEqual(['Prompt ready', 'No prompt']);
  await page.context().close();
}, 120_000);

it('a refused idea says not enough credits with cost and balance, and the draft can write its screenplay later', async () => {
  const { email, sb, page } = await account(0);
  await createProject('First', 'import', SCREENPLAY, 'en', null, sb);
  // 10 free credits: the first idea leaves 2.
  await createProject('Paid idea', 'idea', 'A ferry captain hides a stowaway.', 'en', null, sb);
  expect(await balance(sb)).toBe(2);
  await page.reload();
  await page.locator('.real-project-grid').waitFor();

  await page.locator('.new-card').click();
  const dialog = page.locator('.new-project-modal');
  await dialog.locator('.modal-field input').fill('Lighthouse');
  await dialog.locator('.modal-field textarea').fill('A lighthouse keeper finds a letter from her missing brother.');
  // An English idea is offered English output.
  expect(await dialog.locator('.project-language-row button.active').textContent()).toBe('English');
  await dialog.locator('.modal-actions .primary-button').click();
  await expect
    .poll(() => dialog.locator('.form-message.error').textContent(), { timeout: 30_000 })
    .toBe('Not enough credits: Writing the screenplay costs 8 credits, your balance is 2.');
  await shoot(page, 'idea-refused');
  await dialog.locator('.modal-actions .secondary-button').click();

  await grantCredits(app.backend, email, 10);
  await page.reload();
  await page.locator('.real-project-grid').waitFor();
  await openProject(page, 'Lighthouse');
  const card = page.locator('.first-script-card');
  await card.waitFor();
  await shoot(page, 'draft-retry');
  await card.locator('.primary-button').click();
  await expectMessage(pageSuccess(page), 'Screenplay saved.');
  expect(await page.locator('.script-panel .card-head strong').textContent()).toBe('Version 1');
  expect(await card.count()).toBe(0);
  expect(await balance(sb)).toBe(4);
  await page.context().close();
}, 120_000);

it('saving a scene in the editor keeps the project and the tab open, with the estimate explained', async () => {
  const { sb, page } = await account(20);
  await seeded(sb, 'Attic');
  await page.reload();
  await page.locator('.real-project-grid').waitFor();
  await openProject(page, 'Attic');
  await openTab(page, '03');
  await page.locator('.minimal-accordion-toggle').nth(1).click();
  await page.locator('.minimal-body-actions .secondary-button').click();
  const editor = page.locator('.project-edit-modal');
  await editor.locator('.project-edit-scene-form input').waitFor();
  expect(await editor.locator('.project-edit-info-row > span').first().isVisible()).toBe(true);
  expect(await editor.locator('.project-edit-foot > span').isVisible()).toBe(true);
  await shoot(page, 'editor-scene');
  await editor.locator('.project-edit-scene-form input').fill('The harbour at night');
  const asked = nextDialog(page, true);
  await editor.locator('.project-edit-foot .primary-button').click();
  expect(await asked).toContain('Save scene changes?');
  await editor.waitFor({ state: 'detached' });
  await settled(page);
  expect(await page.locator('.workspace-nav-item.active span').first().textContent()).toBe('03');
  await expectMessage(pageSuccess(page), 'Changes saved.');
  expect(await page.locator('.minimal-accordion .minimal-main strong').nth(1).textContent()).toBe(
    'The harbour at night',
  );
  expect(await page.locator('.real-project-grid').count()).toBe(0);
  await page.context().close();
}, 120_000);

it('a batch shows its cost up front, counts as it goes, and a stop keeps and charges only what ran', async () => {
  const { sb, page } = await account(100);
  const project = await seeded(sb, 'Ferry');
  await page.reload();
  await page.locator('.real-project-grid').waitFor();
  await openProject(page, 'Ferry');
  await openTab(page, '04');
  const batch = page.locator('.storyboard-batch');
  const shotsButton = batch.locator('.storyboard-batch-actions > button').nth(0);
  expect(await shotsButton.textContent()).toBe('Generate shots for all scenes · 9 credits');
  const askedShots = nextDialog(page, true);
  await shotsButton.click();
  expect(await askedShots).toContain('Estimated cost: 9 credits');
  await expectMessage(pageSuccess(page), 'Scene shots: 3 of 3 done, 9 credits charged.');
  const start = await balance(sb);

  // Each prompt call takes a while, so the stop lands in the middle.
  await page.route('**/functions/v1/quillary-ai', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 1200));
    await route.continue();
  });
  const promptsButton = batch.locator('.storyboard-batch-actions > button').nth(1);
  expect(await promptsButton.textContent()).toBe('Generate prompts for all shots of the project · 30 credits');
  const askedPrompts = nextDialog(page, true);
  await promptsButton.click();
  expect(await askedPrompts).toContain('prompts for 6 shots');
  const progress = batch.locator('.batch-progress strong');
  await expect.poll(() => progress.textContent(), { timeout: 30_000 }).toBe('2/6');
  await shoot(page, 'batch-running');
  await batch.locator('.batch-progress button').click();
  const summary = /^Shot prompts: (\d) of 6 done, (\d+) credits charged\. Stopped as you asked\.$/;
  await expect.poll(() => pageSuccess(page).textContent(), { timeout: 30_000 }).toMatch(summary);
  const [, done, charged] = summary.exec((await pageSuccess(page).textContent())!)!;
  expect(Number(done)).toBeGreaterThanOrEqual(2);
  expect(Number(done)).toBeLessThan(6);
  expect(Number(charged)).toBe(5 * Number(done));
  expect(await balance(sb)).toBe(start - Number(charged));
  const script = (await loadCurrentScript(project.id, sb))!;
  const scenes = await loadScenes(project.id, script.id, sb);
  const shots = await loadShots(
    scenes.map((scene) => scene.id),
    sb,
  );
  expect(shots.filter((shot) => (shot.image_prompt ?? '') !== '')).toHaveLength(Number(done));
  await shoot(page, 'batch-stopped');
  await page.context().close();
}, 120_000);

it('the new states read well in both languages and themes at both window sizes', async () => {
  const { sb, page } = await account(100);
  await seeded(sb, 'Ferry', true);
  const { error } = await sb.from('projects').insert({
    title: 'Ferry draft',
    source_type: 'idea',
    source_text: 'A night ferry and a stowaway.',
    status: 'draft',
  });
  expect(error).toBeNull();
  for (const language of ['en', 'ru'] as const)
    for (const theme of ['dark', 'light'] as const) {
      await page.evaluate(
        ([l, t]) => {
          localStorage.setItem('quillary-ui-language', l);
          localStorage.setItem('quillary-theme', t);
        },
        [language, theme],
      );
      await page.reload();
      await page.locator('.real-project-grid').waitFor();
      const tag = `${language}-${theme}`;

      await page.locator('.new-card').click();
      const dialog = page.locator('.new-project-modal');
      await dialog.locator('.choice-card').nth(1).click();
      await dialog.locator('.runtime-mode button').nth(1).click();
      await dialog.locator('.modal-field textarea').fill(SCREENPLAY);
      for (const size of [...WINDOW_SIZES, { width: 1280, height: 800 }]) {
        await page.setViewportSize(size);
        // The actions stay inside the window and the card.
        const box = (await dialog.locator('.modal-actions .primary-button').boundingBox())!;
        expect(box.y + box.height).toBeLessThanOrEqual(size.height);
        await page.screenshot({ path: `${SHOTS_DIR}/dialog-import-${tag}-${size.width}x${size.height}.png` });
      }
      await page.setViewportSize(WINDOW_SIZES[0]);
      await dialog.locator('.modal-actions .secondary-button').click();

      await openProject(page, 'Ferry draft');
      await page.locator('.first-script-card').waitFor();
      await shoot(page, `draft-${tag}`);
      await page.locator('.back-button').click();
      await openProject(page, 'Ferry');
      await openTab(page, '04');
      await page.locator('.storyboard-batch').waitFor();
      await shoot(page, `storyboard-batch-${tag}`);
      await openTab(page, '06');
      await shoot(page, `locations-${tag}`);
      await page.locator('.back-button').click();
    }
  await page.context().close();
}, 360_000);
