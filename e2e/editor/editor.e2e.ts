import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BackendClient } from '../../client/foundation/backend';
import type { Scene } from '../../client/pipeline/records';
import type { Script } from '../../client/projects/scripts';
import {
  grantCredits,
  signedInPage as signedInWindow,
  signUp,
  startApp,
  WINDOW_SIZES,
  type TestApp,
  type Theme,
  type UiLanguage,
} from '../support/app';
import { expectMessage, openProject, openTab, pageSuccess } from '../support/workspace';

// The client's modules make the document's own backend client when loaded,
// and its realtime part asks for a WebSocket class, which Node 20 lacks. It
// never connects here (every call passes the test's client), so a stand-in
// class is enough, set before the modules load.
if (!('WebSocket' in globalThis)) Object.assign(globalThis, { WebSocket: class {} });
const { generateScenes, generateShotPrompts, generateShots } = await import('../../client/pipeline/ai');
const { loadScenes } = await import('../../client/pipeline/scenes/scenes');
const { loadShots } = await import('../../client/pipeline/storyboard/shots');
const { createProject } = await import('../../client/projects/projects');
const { loadCurrentScript } = await import('../../client/projects/scripts');

// The project editor as users reach it: the built client served by the local
// backend with its built-in AI engine, in Chromium, opened through the
// workspace's buttons. Records are seeded and checked from Node with the same
// operations the client uses.

const SHOTS = process.env.QUILLARY_EDITOR_SCREENSHOTS ?? join(tmpdir(), 'quillary-editor-shots');

const SCREENPLAY = [
  'INT. LIGHTHOUSE - NIGHT',
  '',
  'MARA climbs the spiral stairs with a lantern.',
  '',
  'MARA',
  'Someone has been here.',
  '',
  'EXT. CLIFF PATH - NIGHT',
  '',
  'Wind tears at the grass. Mara follows fresh footprints toward the edge.',
  '',
  'She finds a letter pinned under a stone.',
  '',
  "INT. KEEPER'S ROOM - DAWN",
  '',
  'Mara opens the letter at the table. It is in her own handwriting.',
  '',
  'MARA',
  'Tomorrow.',
].join('\n');

// The second scene split in two: numbers 1 to 4 afterwards.
const SPLIT = SCREENPLAY.replace(
  'She finds a letter pinned under a stone.',
  'EXT. CLIFF EDGE - NIGHT\n\nShe finds a letter pinned under a stone.',
);

let app: TestApp;

interface Account {
  email: string;
  client: BackendClient;
}

async function account(name: string, extraCredits: number): Promise<Account> {
  const email = `${name}.${process.pid}@example.com`;
  const sb = await signUp(app.backend, email);
  if (extraCredits > 0) await grantCredits(app.backend, email, extraCredits);
  return { email, client: sb as unknown as BackendClient };
}

function signedInPage(who: Account, preferences: { language?: UiLanguage; theme?: Theme } = {}): Promise<Page> {
  return signedInWindow(app, who.email, {
    preferences: { language: preferences.language ?? 'en', projectLanguage: 'en', theme: preferences.theme ?? 'dark' },
  });
}

const editor = (page: Page) => page.locator('.project-edit-modal');

async function editorReady(page: Page): Promise<void> {
  await editor(page).waitFor();
  await editor(page).locator('.project-edit-loading').waitFor({ state: 'detached' });
}

/** Accepts the next confirmation and gives back its question. */
function acceptNextConfirm(page: Page): Promise<string> {
  return new Promise((resolve) =>
    page.once('dialog', (dialog) => {
      const message = dialog.message();
      void dialog.accept().then(() => resolve(message));
    }),
  );
}

interface Seeded {
  projectId: string;
  script: Script;
  scenes: Scene[];
}

/** An imported project broken into scenes, with shots (and prompts) where asked. */
async function seedProject(who: Account, title: string, plan: Record<number, 'shots' | 'prompts'>): Promise<Seeded> {
  const project = await createProject(title, 'import', SCREENPLAY, 'en', null, who.client);
  const script = (await loadCurrentScript(project.id, who.client))!;
  await generateScenes(project.id, script, who.client);
  const scenes = await loadScenes(project.id, script.id, who.client);
  for (const scene of scenes) {
    const wanted = plan[scene.scene_number];
    if (!wanted) continue;
    await generateShots(project.id, script, scene, who.client);
    if (wanted !== 'prompts') continue;
    for (const shot of await loadShots([scene.id], who.client)) {
      await generateShotPrompts(project.id, script, scene, shot, who.client);
    }
  }
  return { projectId: project.id, script, scenes };
}

async function usageCount(who: Account, projectId: string): Promise<Record<string, number>> {
  const { data, error } = await who.client.from('ai_usage').select('action').eq('project_id', projectId);
  if (error) throw error;
  const counts: Record<string, number> = {};
  for (const row of data as Array<{ action: string }>) counts[row.action] = (counts[row.action] ?? 0) + 1;
  return counts;
}

const prompted = (shot: { image_prompt: string | null; video_prompt: string | null; negative_prompt: string | null }) =>
  [shot.image_prompt, shot.video_prompt, shot.negative_prompt].some((part) => (part ?? '').trim() !== '');

beforeAll(async () => {
  app = await startApp('editor');
  await mkdir(SHOTS, { recursive: true });
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

/**
 * Resolves when the editor's progress line shows `text`, watched from inside
 * the page as it changes, so a reload right after cannot hide it.
 */
async function progressShown(page: Page, text: string): Promise<void> {
  let seen!: () => void;
  const shown = new Promise<void>((resolve) => (seen = resolve));
  const name = `progressShown${Math.random().toString(36).slice(2)}`;
  await page.exposeFunction(name, () => seen());
  await page.evaluate(
    ({ name, text }) => {
      const report = (window as unknown as Record<string, () => void>)[name];
      const check = () => {
        if (document.querySelector('.project-edit-progress')?.textContent?.includes(text)) {
          observer.disconnect();
          report();
        }
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      check();
    },
    { name, text },
  );
  return shown;
}

describe('project editor', () => {
  let writer: Account;

  beforeAll(async () => {
    writer = await account('writer', 500);
  });

  it('a scene edit rebuilds its shots and prompts and changes the screenplay text in place', async () => {
    const seeded = await seedProject(writer, 'Lighthouse', { 2: 'prompts' });
    const cliff = seeded.scenes.find((scene) => scene.scene_number === 2)!;
    const oldShots = await loadShots([cliff.id], writer.client);
    expect(oldShots.length).toBeGreaterThan(0);
    const before = await usageCount(writer, seeded.projectId);

    const page = await signedInPage(writer);
    await openProject(page, 'Lighthouse');
    await openTab(page, '03');
    await page.locator('.minimal-accordion-toggle', { hasText: 'SCENE 02' }).click();
    await page.locator('.minimal-accordion-body button', { hasText: 'Edit scene' }).click();
    await editorReady(page);

    expect(await editor(page).locator('.project-edit-tabs .active').textContent()).toBe('Scenes');
    expect(await editor(page).locator('.project-edit-scene-list .active strong').textContent()).toBe(cliff.title);
    const estimate = 3 + 5 * oldShots.length;
    expect(await editor(page).locator('.project-edit-credit').textContent()).toBe(`≈ ${estimate} credits`);

    const sceneText = editor(page).locator('.project-edit-scene-text textarea');
    const edited = (await sceneText.inputValue()).replace('Wind tears at the grass.', 'Rain lashes the grass.');
    await sceneText.fill(edited);
    const asked = acceptNextConfirm(page);
    const done = progressShown(page, 'Done. Refreshing project…');
    await editor(page).locator('.primary-button', { hasText: 'Save scene' }).click();
    expect(await asked).toBe(
      `Save scene changes? Existing shots will be rebuilt and prompts regenerated. Estimated cost: ${estimate} AI credits.`,
    );
    await done;
    // The editor closes onto the same project, re-read in place.
    await editor(page).waitFor({ state: 'detached', timeout: 120_000 });
    await expectMessage(pageSuccess(page), 'Changes saved.');
    expect(await page.locator('.real-project-grid').count()).toBe(0);

    const script = (await loadCurrentScript(seeded.projectId, writer.client))!;
    expect(script).toMatchObject({ id: seeded.script.id, version_number: 1, approved: false });
    expect(script.content).toBe(SCREENPLAY.replace('Wind tears at the grass.', 'Rain lashes the grass.'));
    const [scene] = (await loadScenes(seeded.projectId, script.id, writer.client)).filter((s) => s.id === cliff.id);
    expect(scene).toMatchObject({ script_text: edited.trim(), status: 'draft' });
    const newShots = await loadShots([cliff.id], writer.client);
    expect(newShots.length).toBeGreaterThan(0);
    expect(newShots.every(prompted)).toBe(true);
    expect(newShots.some((shot) => /rain/i.test(`${shot.storyboard_text} ${shot.action}`))).toBe(true);
    const after = await usageCount(writer, seeded.projectId);
    expect((after.scene_to_storyboard ?? 0) - (before.scene_to_storyboard ?? 0)).toBe(1);
    expect((after.shot_prompts ?? 0) - (before.shot_prompts ?? 0)).toBe(newShots.length);
    expect(after.script_to_scenes).toBe(before.script_to_scenes);
  }, 180_000);

  it('a screenplay version that splits a scene rebuilds shots and prompts by scene number only', async () => {
    // Scene 1 without shots, scene 2 with prompted shots, scene 3 with shots only.
    const seeded = await seedProject(writer, 'Cliff', { 2: 'prompts', 3: 'shots' });
    const shotsBefore = await loadShots(
      seeded.scenes.map((s) => s.id),
      writer.client,
    );
    const count = (n: number) => shotsBefore.filter((shot) => shot.scene_id === seeded.scenes[n - 1].id).length;
    const estimate = 3 + (3 + 5 * count(2)) + 3;
    const before = await usageCount(writer, seeded.projectId);

    const page = await signedInPage(writer);
    await openProject(page, 'Cliff');
    await page.locator('.script-panel button', { hasText: 'Edit screenplay' }).click();
    await editorReady(page);
    expect(await editor(page).locator('.project-edit-info-row strong').textContent()).toBe('Version 1');
    expect(await editor(page).locator('.project-edit-credit').textContent()).toBe(`≈ ${estimate} credits`);

    await editor(page).locator('textarea.project-edit-script').fill(`\n${SPLIT}\n\n`);
    const asked = acceptNextConfirm(page);
    await editor(page).locator('.primary-button', { hasText: 'Save & sync' }).click();
    expect(await asked).toBe(
      `Save a new screenplay version and automatically update already-generated scenes, shots and prompts? Estimated cost: ${estimate} AI credits. Actual cost depends on the regenerated shot count.`,
    );
    await editor(page).waitFor({ state: 'detached', timeout: 120_000 });
    await expectMessage(pageSuccess(page), 'Changes saved.');

    const script = (await loadCurrentScript(seeded.projectId, writer.client))!;
    expect(script).toMatchObject({ version_number: 2, content: SPLIT });
    const scenes = await loadScenes(seeded.projectId, script.id, writer.client);
    expect(scenes.map((s) => s.scene_number)).toEqual([1, 2, 3, 4]);
    expect(scenes[2].script_text).toContain('CLIFF EDGE');
    const shots = await loadShots(
      scenes.map((s) => s.id),
      writer.client,
    );
    const of = (n: number) => shots.filter((shot) => shot.scene_id === scenes[n - 1].id);
    expect(of(1)).toEqual([]);
    expect(of(2).length).toBeGreaterThan(0);
    expect(of(2).every(prompted)).toBe(true);
    // The split-off part is the new scene 3: it takes the old scene 3's place, shots without prompts.
    expect(of(3).length).toBeGreaterThan(0);
    expect(of(3).some(prompted)).toBe(false);
    // The unchanged last scene keeps its id and its shots, now as scene 4.
    expect(scenes[3].id).toBe(seeded.scenes[2].id);
    expect(of(4).map((shot) => shot.id)).toEqual(
      shotsBefore.filter((shot) => shot.scene_id === seeded.scenes[2].id).map((shot) => shot.id),
    );
    const after = await usageCount(writer, seeded.projectId);
    expect(after.script_to_scenes - before.script_to_scenes).toBe(1);
    expect(after.scene_to_storyboard - before.scene_to_storyboard).toBe(2);
    expect(after.shot_prompts - before.shot_prompts).toBe(of(2).length);
  }, 180_000);

  it('when the credits run out mid-sync the saved version stays and the failure note shows', async () => {
    // The free allowance (10): breakdown 3 and one storyboard 3 leave 4, enough
    // for the new breakdown but not for rebuilding scene 1's shots.
    const poor = await account('poor', 0);
    const seeded = await seedProject(poor, 'Short of credits', { 1: 'shots' });
    const page = await signedInPage(poor);
    await openProject(page, 'Short of credits');
    await page.locator('.script-panel button', { hasText: 'Edit screenplay' }).click();
    await editorReady(page);

    // Scene 1 changes, so its shots must be rebuilt; the unchanged scenes are kept as they are.
    const edited = SCREENPLAY.replace('with a lantern.', 'with a lantern. Again.');
    await editor(page).locator('textarea.project-edit-script').fill(edited);
    const asked = acceptNextConfirm(page);
    await editor(page).locator('.primary-button', { hasText: 'Save & sync' }).click();
    expect(await asked).toContain('Estimated cost: 6 AI credits.');

    await editor(page).locator('.project-edit-message').waitFor({ timeout: 60_000 });
    await editor(page).locator('.project-edit-loading').waitFor({ state: 'detached' });
    expect(await editor(page).locator('.project-edit-message').textContent()).toBe('INSUFFICIENT CREDITS');
    expect(await editor(page).locator('.project-edit-progress').textContent()).toBe(
      'The screenplay was saved, but automatic sync stopped. You can retry after checking credits.',
    );
    expect(await editor(page).locator('.project-edit-info-row strong').textContent()).toBe('Version 2');
    expect(await editor(page).locator('textarea.project-edit-script').inputValue()).toBe(edited);
    expect(await editor(page).locator('.primary-button').textContent()).toBe('Save & sync');
    await page.screenshot({ path: join(SHOTS, 'failure-en-dark-1440.png') });

    const script = (await loadCurrentScript(seeded.projectId, poor.client))!;
    expect(script).toMatchObject({ version_number: 2, content: edited });
    expect(await usageCount(poor, seeded.projectId)).toEqual({ script_to_scenes: 2, scene_to_storyboard: 1 });
  }, 180_000);

  it('screenshots of both modes in both languages and themes at both window sizes', async () => {
    for (const language of ['ru', 'en'] as const) {
      for (const theme of ['dark', 'light'] as const) {
        const page = await signedInPage(writer, { language, theme });
        await openProject(page, 'Cliff');
        for (const size of WINDOW_SIZES) {
          await page.setViewportSize(size);
          const { width } = size;
          await openTab(page, '01');
          await page.locator('.script-panel .secondary-button').click();
          await editorReady(page);
          await page.screenshot({ path: join(SHOTS, `script-${language}-${theme}-${width}.png`) });
          await editor(page).locator('.project-edit-tabs button').nth(1).click();
          await editor(page).locator('.project-edit-scene-list button').nth(1).click();
          await page.screenshot({ path: join(SHOTS, `scene-${language}-${theme}-${width}.png`) });
          await editor(page).locator('.project-edit-close').click();
          expect(await editor(page).count()).toBe(0);
        }
      }
    }
  }, 240_000);
});
