import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import type { Dialog, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  grantCredits,
  SHARED_DATA,
  signedInPage,
  signUp,
  startApp,
  storePreferences,
  WINDOW_SIZES,
  type TestApp,
} from '../support/app';
import {
  expectMessage,
  navItem as workspaceNavItem,
  openProject,
  openTab as openWorkspaceTab,
  pageError,
  pageSuccess,
  settled as workspaceSettled,
} from '../support/workspace';

// The Scenes and Style tabs as a user gets them: the built client in Chromium
// against the local backend with its built-in AI engine. The tests run in
// order on one imported screenplay.

const SCREENPLAY = join(SHARED_DATA, 'screenplays', 'my_living_memory.fountain');
const PHOTO = join(SHARED_DATA, 'images', 'rocket.jpg');
const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/tmp/quillary-style-scenes';
const TITLE = 'My Living Memory';

let app: TestApp;
let page: Page;
let sb: SupabaseClient;
let projectId: string;
let scriptId: string;

beforeAll(async () => {
  app = await startApp('style-scenes');
  await mkdir(SHOTS_DIR, { recursive: true });

  const email = `styles.${process.pid}@example.com`;
  sb = await signUp(app.backend, email);
  await grantCredits(app.backend, email, 50);

  page = await signedInPage(app, email, {
    preferences: { language: 'en', projectLanguage: 'en', theme: 'dark' },
    clipboard: true,
    // Every edit request the page raises, as the project editor hears it.
    prepare: (opened) =>
      opened.addInitScript(() => {
        const heard: unknown[] = [];
        (window as unknown as { editRequests: unknown[] }).editRequests = heard;
        window.addEventListener('quillary:edit-project', (event) => heard.push((event as CustomEvent).detail));
      }),
  });
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

const navItem = (number: string) => workspaceNavItem(page, number);
const badge = (number: string) => navItem(number).locator('span').nth(2);
const success = () => pageSuccess(page);
const failure = () => pageError(page);
const sections = () => page.locator('.minimal-accordion');
const styleCards = () => page.locator('.style-version-card');
const headAction = (className: string) => page.locator(`.style-approval-actions .${className}`);

const settled = () => workspaceSettled(page);

/** Opens the project from the library: a fresh workspace, on the given tab. */
async function openTab(number: string): Promise<void> {
  await page.goto(app.home);
  await openProject(page, TITLE);
  await openWorkspaceTab(page, number);
}

/** Answers the next system dialog and gives back what it asked. */
function answerNext(answer: (dialog: Dialog) => Promise<void>): Promise<{ type: string; message: string }> {
  return new Promise((done) =>
    page.once('dialog', (dialog) => {
      const asked = { type: dialog.type(), message: dialog.message() };
      void answer(dialog).then(() => done(asked));
    }),
  );
}

async function storedScenes() {
  const { data, error } = await sb
    .from('scenes')
    .select('id,scene_number,title,synopsis,script_text')
    .eq('project_id', projectId)
    .eq('script_id', scriptId)
    .order('scene_number', { ascending: true });
  if (error) throw error;
  return data as Array<{
    id: string;
    scene_number: number;
    title: string | null;
    synopsis: string | null;
    script_text: string | null;
  }>;
}

async function storedStyles() {
  const { data, error } = await sb
    .from('project_styles')
    .select('id,source_type,input_text,style_prompt_en,is_active,reference_path')
    .eq('project_id', projectId)
    .order('created_at', { ascending: false });
  if (error) throw error;
  return data as Array<{
    id: string;
    source_type: string;
    input_text: string;
    style_prompt_en: string;
    is_active: boolean;
    reference_path: string | null;
  }>;
}

const radiosOn = () =>
  styleCards().evaluateAll((cards) =>
    cards.map((card) => card.querySelector<HTMLInputElement>('input[type="radio"]')!.checked),
  );

describe.skipIf(!existsSync(SCREENPLAY) || !existsSync(PHOTO))('scenes and style tabs', () => {
  it('imports a screenplay and opens it on an empty Scenes tab', async () => {
    const text = (await readFile(SCREENPLAY, 'utf8')).trim();
    await page.locator('.page-header .primary-button').click();
    const dialog = page.locator('.new-project-modal');
    await dialog.locator('.choice-card', { hasText: 'Import screenplay' }).click();
    await dialog.getByPlaceholder('Project title').fill(TITLE);
    await dialog.locator('textarea').fill(text);
    await dialog.locator('.modal-actions .primary-button').click();
    await page.locator('.workspace-shell').waitFor({ timeout: 60_000 });

    const { data, error } = await sb.from('scripts').select('id,project_id').eq('is_current', true).single();
    if (error) throw error;
    ({ id: scriptId, project_id: projectId } = data);

    await navItem('03').click();
    await settled();
    expect(await page.locator('.action-card strong').textContent()).toBe('No scenes yet');
    expect(await page.locator('.action-card .primary-button').textContent()).toBe('Generate scenes · 3 credits');
    expect(await page.locator('.empty-card h3').textContent()).toBe('No scenes');
    expect(await badge('03').textContent()).toBe('');
    await page.screenshot({ path: join(SHOTS_DIR, 'scenes-empty-en-dark-1440.png') });
  });

  it('generates the scenes: the badge counts them and the list shows every one', async () => {
    await page.locator('.action-card .primary-button').click();
    await expectMessage(success(), 'Scenes synced.');
    const scenes = await storedScenes();
    expect(scenes.length).toBeGreaterThan(1);
    expect(await badge('03').textContent()).toBe(String(scenes.length));
    expect(await page.locator('.action-card strong').textContent()).toBe(`${scenes.length} scenes saved`);
    expect(await page.locator('.action-card .primary-button').textContent()).toBe('Regenerate · 3 credits');
    expect(await page.locator('.empty-card').count()).toBe(0);

    const rows = await sections().evaluateAll((all) =>
      all.map((section) => ({
        number: section.querySelector('.minimal-number')!.textContent,
        title: section.querySelector('.minimal-main strong')!.textContent,
        meta: section.querySelector('.minimal-meta')!.textContent,
      })),
    );
    expect(rows).toEqual(
      scenes.map((scene) => ({
        number: `SCENE ${String(scene.scene_number).padStart(2, '0')}`,
        title: scene.title?.trim() ? scene.title : `Scene ${scene.scene_number}`,
        meta: '0 shots',
      })),
    );
  });

  it('opens one scene at a time, copies it and hands it to the editor', async () => {
    const scenes = await storedScenes();
    const [first, second] = scenes;
    await sections().nth(0).locator('.minimal-accordion-toggle').click();
    await sections().nth(1).locator('.minimal-accordion-toggle').click();
    expect(await sections().evaluateAll((all) => all.map((section) => section.classList.contains('expanded')))).toEqual(
      scenes.map((scene) => scene.id === second.id),
    );
    const body = sections().nth(1).locator('.minimal-accordion-body');
    const text = second.script_text?.trim() ? second.script_text : (second.synopsis ?? '');
    expect(await body.locator('.minimal-script-text').textContent()).toBe(text);

    await body.getByRole('button', { name: 'Copy scene' }).click();
    await expectMessage(success(), `Scene ${second.scene_number} copied to clipboard.`);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(text);

    await body.getByRole('button', { name: 'Edit scene' }).click();
    expect(await page.evaluate(() => (window as unknown as { editRequests: unknown[] }).editRequests)).toEqual([
      { mode: 'scene', sceneId: second.id },
    ]);
    // Back to the list: the editor, when it opened, is closed from its backdrop.
    const editor = page.locator('.project-edit-backdrop');
    if (await editor.count()) await editor.click({ position: { x: 4, y: 4 } });

    await sections().nth(1).locator('.minimal-accordion-toggle').click();
    expect(await page.locator('.minimal-accordion.expanded').count()).toBe(0);
    expect(first.id).not.toBe(second.id);
  });

  it('makes two text styles and one from a reference photograph, numbered newest first', async () => {
    await openTab('02');
    expect(await page.locator('.style-empty-card strong').textContent()).toBe('No project styles yet');
    await page.screenshot({ path: join(SHOTS_DIR, 'style-empty-en-dark-1440.png') });
    const generate = page.locator('.style-action-card .primary-button');
    expect(await generate.isDisabled()).toBe(true);

    const idea = page.locator('.style-text-input textarea');
    for (const [look, count] of [
      ['cold teal noir, hard contrast, film grain', 1],
      ['warm sodium-lit night, soft halation', 2],
    ] as const) {
      await idea.fill(look);
      await generate.click();
      await expectMessage(success(), 'New style candidate generated.');
      await expect.poll(() => styleCards().count()).toBe(count);
    }
    // The text and mode stay for the next option.
    expect(await idea.inputValue()).toBe('warm sodium-lit night, soft halation');

    await page.locator('.style-method-switch button', { hasText: 'Upload reference' }).click();
    const direction = page.locator('.style-reference-controls textarea');
    expect(await direction.inputValue()).toBe('warm sodium-lit night, soft halation');
    await direction.fill('launch-pad daylight');
    const detect = page.locator('.style-reference-controls .primary-button');
    expect(await detect.isDisabled()).toBe(true);
    await page.screenshot({ path: join(SHOTS_DIR, 'style-dropzone-empty-en-dark-1440.png') });
    const picker = page.locator('.style-dropzone input[type="file"]');
    await picker.setInputFiles(PHOTO);
    const preview = page.locator('.style-dropzone.has-preview img[alt="Project style reference"]');
    await preview.waitFor();
    const previewUrl = await preview.getAttribute('src');
    expect(previewUrl).toMatch(/^blob:/);
    // A GIF and a file one byte over 10 MB are refused silently; the photograph stays.
    await picker.setInputFiles({ name: 'loop.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
    await picker.setInputFiles({ name: 'huge.png', mimeType: 'image/png', buffer: Buffer.alloc(10_485_761) });
    expect(await preview.getAttribute('src')).toBe(previewUrl);
    expect(await failure().count()).toBe(0);

    await detect.click();
    await expectMessage(success(), 'New style candidate detected.');
    await expect.poll(() => styleCards().count()).toBe(3);

    const stored = await storedStyles();
    expect(stored.map(({ source_type, input_text }) => [source_type, input_text])).toEqual([
      ['reference', 'launch-pad daylight'],
      ['text', 'warm sodium-lit night, soft halation'],
      ['text', 'cold teal noir, hard contrast, film grain'],
    ]);
    const shown = await styleCards().evaluateAll((cards) =>
      cards.map((card) => ({
        badge: card.querySelector('.style-version-badges > :first-child')!.textContent,
        prompt: card.querySelector('.style-version-prompt')!.textContent,
        number: card.querySelector('.style-version-foot span')!.textContent!.split(' · ')[0],
      })),
    );
    expect(shown).toEqual(
      stored.map((style, index) => ({
        badge: style.source_type === 'reference' ? 'REFERENCE' : 'TEXT',
        prompt: style.style_prompt_en,
        number: `Style ${3 - index}`,
      })),
    );
    // The reference card's picture comes through its signed address.
    const image = styleCards().nth(0).locator('img.style-version-image');
    await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(640);
    expect(await styleCards().nth(1).locator('img').count()).toBe(0);
    expect(await page.locator('.style-library-head strong').textContent()).toBe('No style is approved yet');
    expect(await radiosOn()).toEqual([false, false, false]);
  });

  it('approves one option: the card is marked and the Style tab gets its tick', async () => {
    const approve = headAction('primary-button');
    expect(await approve.isDisabled()).toBe(true);
    expect(await badge('02').textContent()).toBe('');
    await styleCards().nth(1).locator('.style-approve-radio').click();
    expect(await radiosOn()).toEqual([false, true, false]);
    await approve.click();
    await expectMessage(success(), 'Style approved for the whole project.');
    await expect.poll(() => badge('02').textContent()).toBe('✓');

    const stored = await storedStyles();
    expect(stored.map((style) => style.is_active)).toEqual([false, true, false]);
    await expect
      .poll(() => styleCards().nth(1).getAttribute('class'))
      .toBe('style-version-card active approved candidate');
    expect(await styleCards().nth(1).locator('.style-version-badges strong').textContent()).toBe('APPROVED');
    expect(await page.locator('.style-library-head strong').textContent()).toBe(
      'One approved style is attached to every final prompt',
    );
    expect(await approve.isDisabled()).toBe(true);
  });

  it('cancels the approval: no option is chosen and the tick goes', async () => {
    await headAction('secondary-button').click();
    await expectMessage(success(), 'Approved style removed from the project prompts.');
    await expect.poll(() => badge('02').textContent()).toBe('');
    await expect.poll(() => page.locator('.style-library-head strong').textContent()).toBe('No style is approved yet');
    expect(await radiosOn()).toEqual([false, false, false]);
    expect(await page.locator('.style-version-card.approved').count()).toBe(0);
    expect(await headAction('secondary-button').isDisabled()).toBe(true);
    expect((await storedStyles()).some((style) => style.is_active)).toBe(false);
  });

  it('deletes checked options only after the page asks and the user agrees', async () => {
    const before = await storedStyles();
    await styleCards().nth(2).locator('.style-delete-check').click();
    await styleCards().nth(0).locator('.style-delete-check').click();
    const remove = headAction('style-delete-selected');
    expect(await remove.textContent()).toBe('Delete (2)');
    expect(await headAction('style-select-all').textContent()).toBe('Select all');

    const declined = answerNext((dialog) => dialog.dismiss());
    await remove.click();
    expect(await declined).toEqual({ type: 'confirm', message: 'Delete 2 styles? This cannot be undone.' });
    expect(await storedStyles()).toHaveLength(3);
    expect(await remove.textContent()).toBe('Delete (2)');

    const accepted = answerNext((dialog) => dialog.accept());
    await remove.click();
    await accepted;
    await expectMessage(success(), '2 styles deleted.');
    await expect.poll(() => styleCards().count()).toBe(1);
    expect((await storedStyles()).map((style) => style.id)).toEqual([before[1].id]);
    expect(await remove.textContent()).toBe('Delete');
    expect(await remove.isDisabled()).toBe(true);
  });

  it('screenshots of both tabs in both languages, both themes and both window sizes', async () => {
    // A second option, so the library shows an approved card beside a candidate.
    await page.locator('.style-method-switch button', { hasText: 'Describe style' }).click();
    await page.locator('.style-text-input textarea').fill('bleached desert noon, high-key, dusty lens');
    await page.locator('.style-action-card .primary-button').click();
    await expectMessage(success(), 'New style candidate generated.');
    await styleCards().nth(1).locator('.style-approve-radio').click();
    await headAction('primary-button').click();
    await expectMessage(success(), 'Style approved for the whole project.');

    for (const size of WINDOW_SIZES) {
      await page.setViewportSize(size);
      const { width } = size;
      for (const language of ['en', 'ru'] as const) {
        for (const theme of ['dark', 'light'] as const) {
          await storePreferences(page, { language, theme });
          await openTab('02');
          await styleCards().first().waitFor();
          if (language === 'ru') {
            expect(await page.locator('.style-library-head .eyebrow').textContent()).toBe('ВАРИАНТЫ СТИЛЯ');
            expect(await styleCards().nth(0).locator('.style-version-foot span').textContent()).toMatch(/^Стиль 2 · /);
          }
          await page.screenshot({ path: join(SHOTS_DIR, `style-${language}-${theme}-${width}.png`) });
          await page.locator('.style-library').scrollIntoViewIfNeeded();
          await page.screenshot({ path: join(SHOTS_DIR, `style-library-${language}-${theme}-${width}.png`) });
          await page.locator('.style-method-switch button').nth(1).click();
          await page.locator('.style-dropzone input[type="file"]').setInputFiles(PHOTO);
          await page.locator('.style-dropzone.has-preview').waitFor();
          await page.screenshot({ path: join(SHOTS_DIR, `style-reference-${language}-${theme}-${width}.png`) });

          await navItem('03').click();
          await sections().first().waitFor();
          await sections().nth(0).locator('.minimal-accordion-toggle').click();
          if (language === 'ru') {
            expect(await page.locator('.action-card strong').textContent()).toMatch(/^\d+ сцен сохранено$/);
            expect(await sections().nth(0).locator('.minimal-number').textContent()).toBe('СЦЕНА 01');
          }
          await page.screenshot({ path: join(SHOTS_DIR, `scenes-${language}-${theme}-${width}.png`) });
          await sections().nth(0).locator('.minimal-accordion-toggle').click();
        }
      }
    }
    await page.setViewportSize({ width: 1440, height: 900 });
  }, 300_000);
});
