import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import type { Page } from 'playwright-core';
import ExcelJS from 'exceljs';
import Papa from 'papaparse';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  grantCredits,
  setPreferences,
  signedInPage,
  signUp,
  startApp,
  WINDOW_SIZES,
  type TestApp,
} from '../support/app';
import { importScreenplay, openProject, openTab, settled } from '../support/workspace';

// The Production tab as a user gets it: the built client in Chromium against
// the local backend and its built-in engine. The tests run in order on one
// imported screenplay.

const TITLE = 'Pier Night';
const SCREENPLAY = `INT. KITCHEN - DAY

MARTA loads a revolver at the table. Rain beats on the window.

MARTA
He is late again.

EXT. PIER - NIGHT

A taxi stops at the end of the pier. A dog barks. Thick smoke drifts over the water.

JOE
(into the phone)
I'm here.

Marta steps out of the taxi in a wet raincoat.
`;
const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/tmp/quillary-production';

let app: TestApp;
let page: Page;
let sb: SupabaseClient;
let projectId: string;

beforeAll(async () => {
  app = await startApp('production');
  await mkdir(SHOTS_DIR, { recursive: true });
  const email = `production.${process.pid}@example.com`;
  sb = await signUp(app.backend, email);
  await grantCredits(app.backend, email, 40);
  page = await signedInPage(app, email, { preferences: { language: 'en', projectLanguage: 'en', theme: 'dark' } });
  await importScreenplay(page, TITLE, SCREENPLAY);
  const script = await sb.from('scripts').select('id,project_id').eq('is_current', true).single();
  projectId = script.data!.project_id as string;
  const scenes = await sb.functions.invoke('quillary-ai', {
    body: { task: 'script_to_scenes', text: '', project_id: projectId, script_id: script.data!.id, language: 'en' },
  });
  expect(scenes.error).toBeNull();
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

const sheet = (scene: number) => page.locator(`.production-sheet[data-scene="${scene}"]`);
const box = (scene: number, category: string) => sheet(scene).locator(`.production-box[data-category="${category}"]`);
const names = (scene: number, category: string) =>
  box(scene, category).locator('.production-element > span').allTextContents();

async function spent(action: string): Promise<number[]> {
  const usage = await sb.from('ai_usage').select('action,credits_used').eq('action', action);
  return (usage.data ?? []).map((row) => row.credits_used as number);
}

async function openProduction(): Promise<void> {
  await page.goto(app.home);
  await openProject(page, TITLE);
  await openTab(page, '07');
}

describe('breakdown sheets', () => {
  it('breaks every scene down for a price and shows its sheet', async () => {
    await openProduction();
    await page.locator('.action-card .primary-button').click();
    await sheet(2).waitFor();
    await settled(page);
    expect(await names(1, 'cast')).toEqual(['Marta']);
    expect(await names(1, 'props')).toContain('revolver');
    expect(await names(1, 'special_effects')).toContain('rain');
    expect(await names(2, 'vehicles')).toContain('taxi');
    expect(await names(2, 'animals')).toContain('dog');
    expect(await names(2, 'wardrobe')).toContain('coat');
    const band = await sheet(2)
      .locator('.production-band')
      .evaluate((el) => ({
        text: el.textContent,
        colour: getComputedStyle(el).backgroundColor,
      }));
    expect(band.text).toContain('EXT');
    expect(band.text).toContain('NIGHT');
    expect(band.colour).toBe('rgb(191, 227, 180)');
    expect(await spent('production_breakdown')).toEqual([2]);
  });

  it('keeps moved, removed and added elements through a rebuild', async () => {
    await box(2, 'animals').locator('.production-element', { hasText: 'dog' }).locator('select').selectOption('sound');
    await expect.poll(() => names(2, 'sound')).toContain('dog');
    await box(1, 'props').locator('.production-element', { hasText: 'revolver' }).locator('button').click();
    await expect.poll(() => names(1, 'props')).not.toContain('revolver');
    const add = sheet(1).locator('.production-add');
    await add.locator('input').fill('Kettle');
    await add.locator('select').selectOption('set_dressing');
    await add.locator('button').click();
    await expect.poll(() => names(1, 'set_dressing')).toContain('Kettle');

    await page.locator('.action-card .primary-button').click();
    await expect.poll(() => spent('production_breakdown')).toEqual([2, 2]);
    await openProduction();
    await sheet(2).waitFor();
    expect(await names(2, 'sound')).toContain('dog');
    expect(await names(2, 'animals')).not.toContain('dog');
    expect(await names(1, 'props')).not.toContain('revolver');
    expect(await names(1, 'set_dressing')).toContain('Kettle');
  });

  it("refuses another user's project and charges nothing", async () => {
    const other = await signUp(app.backend, `production.other.${process.pid}@example.com`);
    const answer = await other.functions.invoke('quillary-production', {
      body: { action: 'production_breakdown', project_id: projectId },
    });
    expect(answer.error).not.toBeNull();
    expect((await other.from('ai_usage').select('id')).data).toEqual([]);
    expect((await other.from('breakdown_elements').select('id')).data).toEqual([]);
    const foreign = await other.from('breakdown_elements').update({ name: 'mine' }).eq('project_id', projectId);
    expect(foreign.error).toBeNull();
    expect(await names(1, 'cast')).toEqual(['Marta']);
  });

  it('prints one page per scene in the customary layout', async () => {
    await openProduction();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('.export-bar button', { hasText: 'Printable document' }).click(),
    ]);
    expect(download.suggestedFilename()).toBe(`${TITLE} - breakdown sheets.html`);
    const html = await readFile((await download.path())!, 'utf8');
    const printed = await page.context().newPage();
    await printed.setContent(html);
    const pdf = await printed.pdf({ format: 'A4', printBackground: true });
    const pages = pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) ?? [];
    expect(pages).toHaveLength(2);
    await printed.setViewportSize({ width: 794, height: 1123 });
    await printed.emulateMedia({ media: 'print' });
    await printed.screenshot({ path: join(SHOTS_DIR, 'sheet-print-en.png'), fullPage: true });
    await printed.close();
  });

  it('schedules the strips by dragging and keys, and exports the schedule', async () => {
    await openProduction();
    await page.locator('.production-view', { hasText: 'Stripboard' }).click();
    const strips = page.locator('.strip');
    await expect.poll(() => strips.count()).toBe(2);
    const order = () => strips.evaluateAll((all) => all.map((el) => (el as HTMLElement).dataset.scene));
    expect(await order()).toEqual(['1', '2']);
    // drag scene 2 above scene 1 by its handle
    const handle = strips.nth(1).locator('.strip-handle');
    const from = (await handle.boundingBox())!;
    const to = (await strips.nth(0).boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2, to.y + 4, { steps: 8 });
    await page.mouse.up();
    await expect.poll(order).toEqual(['2', '1']);
    // and back down with the keyboard
    await strips.nth(0).focus();
    await page.keyboard.press('Alt+ArrowDown');
    await expect.poll(order).toEqual(['1', '2']);
    await page.keyboard.press('Alt+ArrowUp');
    await expect.poll(order).toEqual(['2', '1']);
    // both scenes fit one day; a break puts scene 1 on a day of its own
    await expect.poll(() => page.locator('.day-break-line').count()).toBe(1);
    await strips.nth(1).locator('.strip-break').click();
    await expect.poll(() => page.locator('.day-break-line').count()).toBe(2);
    expect(await page.locator('.dood tbody tr').count()).toBeGreaterThan(0);
    await page.screenshot({ path: join(SHOTS_DIR, 'stripboard-en-dark-1440.png') });

    // the order and the break are stored
    const stored = async () =>
      ((await sb.from('breakdown_sheets').select('strip_order,day_break').order('strip_order')).data ?? []).map(
        (row) => [row.strip_order, row.day_break],
      );
    await expect.poll(stored).toEqual([
      [0, false],
      [1, true],
    ]);
    await openProduction();
    await page.locator('.production-view', { hasText: 'Stripboard' }).click();
    await expect.poll(order).toEqual(['2', '1']);
    expect(await page.locator('.day-break-line').count()).toBe(2);

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('.export-bar button', { hasText: 'CSV table' }).click(),
    ]);
    const csv = await readFile((await download.path())!, 'utf8');
    expect(csv.charCodeAt(0)).toBe(0xfeff);
    const rows = Papa.parse<string[]>(csv.slice(1), { skipEmptyLines: true }).data;
    expect(rows.map((row) => row.slice(0, 4))).toEqual([
      ['Shooting day', 'Scene', 'INT/EXT', 'Day/Night'],
      ['1', '2', 'EXT', 'NIGHT'],
      ['2', '1', 'INT', 'DAY'],
    ]);
    expect(rows[1][7]).toContain('Joe');

    // the spreadsheet file, read back with the library that wrote it
    const [sheetFile] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('.export-bar button', { hasText: 'XLSX spreadsheet' }).click(),
    ]);
    expect(sheetFile.suggestedFilename()).toBe(`${TITLE} - schedule.xlsx`);
    const book = new ExcelJS.Workbook();
    await book.xlsx.readFile((await sheetFile.path())!);
    expect(book.worksheets.map((sheet) => sheet.name)).toEqual(['Shooting schedule', 'Day out of days']);
    const schedule = book.worksheets[0];
    expect([1, 2, 3].map((n) => schedule.getRow(n).getCell(2).value)).toEqual(['Scene', 2, 1]);
    const dood = book.worksheets[1];
    expect(dood.getRow(1).values).toContain('Work');
    expect(dood.rowCount).toBeGreaterThan(1);
  });

  it('fits the window in both languages, both themes and both sizes', async () => {
    for (const language of ['en', 'ru'] as const)
      for (const theme of ['dark', 'light'] as const) {
        await setPreferences(page, language, theme);
        for (const size of WINDOW_SIZES) {
          await page.setViewportSize(size);
          await openProduction();
          await sheet(2).waitFor();
          if (language === 'ru') await expect.poll(() => box(1, 'props').locator('h3').textContent()).toBe('Реквизит');
          const overflow = await page.evaluate(
            () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
          );
          expect(overflow, `${language} ${theme} ${size.width}`).toBeLessThanOrEqual(0);
          await page.screenshot({ path: join(SHOTS_DIR, `production-${language}-${theme}-${size.width}.png`) });
        }
      }
  });
});
