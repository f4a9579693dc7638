import { mkdir, readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import Papa from 'papaparse';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../client/foundation/backend';
import { generateScenes, generateShots } from '../../client/pipeline/ai';
import { loadScenes } from '../../client/pipeline/scenes/scenes';
import { createProject, type Project } from '../../client/projects/projects';
import { loadCurrentScript } from '../../client/projects/scripts';
import {
  grantCredits,
  setPreferences,
  signedInPage,
  signUp,
  startApp,
  WINDOW_SIZES,
  type TestApp,
  type Theme,
  type UiLanguage,
} from '../support/app';
import { openProject, openTab, settled } from '../support/workspace';

// The document's own backend client cannot be made in Node; operations get the test's client.
vi.mock('../../client/foundation/backend', () => ({ supabase: null }));

// A printed screenplay chosen in the new-project dialog of the built client in
// Chromium, broken down by the local backend into the same scenes as its
// Fountain original; then the storyboard saved as a CSV download.

const FIXTURES = resolve('client', 'projects', 'import', 'fixtures');
const ORIGINAL = resolve('e2e', 'projects', 'fixtures', 'the_library_freak-out.fountain');
const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/tmp/quillary-import-export';

let app: TestApp;
let page: Page;
let sb: BackendClient;
let email: string;
let imported: Project;

beforeAll(async () => {
  app = await startApp('import-export');
  await mkdir(SHOTS_DIR, { recursive: true });
  email = `files.${process.pid}@example.com`;
  sb = (await signUp(app.backend, email)) as unknown as BackendClient;
  await grantCredits(app.backend, email, 100);
  page = await signedInPage(app, email, {
    preferences: { language: 'en', projectLanguage: 'en', theme: 'dark' },
    context: { acceptDownloads: true },
  });
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

const dialog = () => page.locator('.new-project-modal');
const fileInput = () => dialog().locator('input[type="file"]');

async function openImportDialog(): Promise<void> {
  await page.locator('.new-card').click();
  await dialog().locator('.choice-card').nth(1).click();
}

/** The scenes the backend's breakdown makes of a project's current screenplay: the first line of each. */
async function breakdown(project: Project): Promise<string[]> {
  const script = (await loadCurrentScript(project.id, sb))!;
  await generateScenes(project.id, script, sb);
  const scenes = await loadScenes(project.id, script.id, sb);
  return scenes.map((scene) => (scene.script_text ?? '').trim().split('\n')[0]);
}

describe('screenplay files and exports', () => {
  it("imports a PDF through the dialog; the breakdown finds the Fountain original's scenes", async () => {
    await openImportDialog();
    // The PDF library is fetched only now, when a PDF is chosen.
    const requested: string[] = [];
    page.on('request', (request) => requested.push(request.url()));
    await fileInput().setInputFiles(join(FIXTURES, 'library-freak-out.pdf'));
    await expect
      .poll(() => dialog().locator('.screenplay-file-message').textContent(), { timeout: 30_000 })
      .toBe('Text from “library-freak-out.pdf”: check it before importing.');
    expect(requested.some((url) => /\/assets\/pdf-[^/]*\.js$/.test(url))).toBe(true);
    expect(await dialog().locator('.modal-field input').inputValue()).toBe('THE LIBRARY FREAK-OUT');
    const text = await dialog().locator('.modal-field textarea').inputValue();
    expect(text).toContain('CHALF\nIs weird. If not say, will actual--');
    expect(text).not.toMatch(/\(MORE\)|Blue Revision/);

    await dialog().locator('.modal-actions .primary-button').click();
    await settled(page);
    const { data, error } = await sb.from('projects').select('*').eq('title', 'THE LIBRARY FREAK-OUT').single();
    if (error) throw error;
    imported = data as Project;

    const original = await createProject('Original', 'import', await readFile(ORIGINAL, 'utf8'), 'en', null, sb);
    const expected = await breakdown(original);
    // The writer's note and FADE IN before the first heading make no scene of their own.
    expect(expected).toEqual(['EXT. LIBRARY--DAY', 'INT. LIBRARY--DAY', 'EXT. LIBRARY--DAY']);
    expect(await breakdown(imported)).toEqual(expected);
  });

  it('saves the storyboard as a CSV download that reads back to the shots shown', async () => {
    const script = (await loadCurrentScript(imported.id, sb))!;
    const scenes = await loadScenes(imported.id, script.id, sb);
    await generateShots(imported.id, script, scenes[0], sb);

    await page.goto(app.home);
    await openProject(page, 'THE LIBRARY FREAK-OUT');
    await openTab(page, '04');
    const shown = await page
      .locator('.storyboard-block')
      .first()
      .locator('.integrated-shot')
      .evaluateAll((shots) =>
        shots.map((shot) => [
          shot.querySelector('.integrated-shot-number')?.textContent ?? '',
          shot.querySelector('.integrated-shot-meta strong')?.textContent ?? '',
        ]),
      );
    expect(shown.length).toBeGreaterThan(0);

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('.export-bar button', { hasText: 'CSV table' }).click(),
    ]);
    expect(download.suggestedFilename()).toMatch(/ - shot list\.csv$/);
    const csv = await readFile((await download.path())!, 'utf8');
    expect(csv.charCodeAt(0)).toBe(0xfeff);
    const rows = Papa.parse<string[]>(csv.slice(1), { skipEmptyLines: true }).data;
    expect(rows[0]).toEqual([
      'Scene',
      'Scene title',
      'INT/EXT',
      'Day/Night',
      'Location',
      'Shot',
      'Size',
      'Angle',
      'Movement',
      'Cast',
      'Duration, s',
      'Time range',
      'Description',
      'Prompt',
    ]);
    expect(rows.slice(1).map((row) => [`SHOT ${row[5].padStart(2, '0')}`, row[11]])).toEqual(shown);
    await page.screenshot({ path: join(SHOTS_DIR, 'storyboard-export-en-dark-1440.png') });
  });

  it('looks right with a file chosen and with a bad file, in both languages, themes and sizes', async () => {
    const broken = {
      name: 'draft.fdx',
      mimeType: 'application/xml',
      buffer: Buffer.from('<FinalDraft><Content><Paragraph>'),
    };
    for (const language of ['ru', 'en'] as UiLanguage[]) {
      for (const theme of ['dark', 'light'] as Theme[]) {
        await page.setViewportSize({ width: 1440, height: 900 });
        await page.goto(app.home);
        await setPreferences(page, language, theme);
        await page.locator('.app-shell .real-project-grid').waitFor();
        await openImportDialog();
        await fileInput().setInputFiles(join(FIXTURES, 'library-freak-out.txt'));
        await dialog().locator('.screenplay-file-message.success').waitFor();
        for (const size of WINDOW_SIZES) {
          await page.setViewportSize(size);
          await dialog().locator('.screenplay-file-message').scrollIntoViewIfNeeded();
          await page.screenshot({ path: join(SHOTS_DIR, `chosen-${language}-${theme}-${size.width}.png`) });
        }
        await fileInput().setInputFiles(broken);
        const alert = dialog().locator('.screenplay-file-message.error');
        await alert.waitFor();
        expect(await alert.textContent()).toBe(
          language === 'en'
            ? 'draft.fdx: The Final Draft file is damaged: its XML cannot be read.'
            : 'draft.fdx: Файл Final Draft повреждён: его XML не читается.',
        );
        expect(await dialog().locator('.modal-field input').inputValue()).toBe('THE LIBRARY FREAK-OUT');
        for (const size of WINDOW_SIZES) {
          await page.setViewportSize(size);
          await alert.scrollIntoViewIfNeeded();
          await page.screenshot({ path: join(SHOTS_DIR, `bad-${language}-${theme}-${size.width}.png`) });
        }
      }
    }
  }, 180_000);
});
