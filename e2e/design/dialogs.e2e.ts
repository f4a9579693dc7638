// Every dialog fits the window: its buttons can be reached at the default and
// the smallest window size, and Escape closes the ones a backdrop press closes.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signedInPage, signUp, startApp, WINDOW_SIZES, type TestApp } from '../support/app';
import { importScreenplay, openTab } from '../support/workspace';

let app: TestApp;
const EMAIL = 'dialogs@example.com';

beforeAll(async () => {
  app = await startApp('dialogs');
  await signUp(app.backend, EMAIL);
});
afterAll(async () => app?.stop());

/** Scrolls each button into view inside its card and checks it lies wholly inside the window. */
async function expectReachable(page: Page, selector: string): Promise<void> {
  const buttons = page.locator(selector);
  const count = await buttons.count();
  expect(count).toBeGreaterThan(0);
  const viewport = page.viewportSize()!;
  for (let i = 0; i < count; i += 1) {
    const button = buttons.nth(i);
    await button.scrollIntoViewIfNeeded();
    const box = (await button.boundingBox())!;
    expect(box.y).toBeGreaterThanOrEqual(0);
    expect(box.y + box.height).toBeLessThanOrEqual(viewport.height);
    expect(box.x + box.width).toBeLessThanOrEqual(viewport.width);
    // The button is the topmost element at its centre: nothing covers it.
    const hit = await button.evaluate((element) => {
      const rect = element.getBoundingClientRect();
      const top = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
      return !!top && (top === element || element.contains(top));
    });
    expect(hit).toBe(true);
  }
}

describe.each(WINDOW_SIZES)('at $width×$height', (size) => {
  it('the new-project dialog, in both modes and with a set runtime, reaches all its buttons; Escape closes it', async () => {
    const page = await signedInPage(app, EMAIL, { context: { viewport: size }, preferences: { language: 'en' } });
    await page.locator('.new-card').click();
    const card = page.locator('.modal-card');
    await card.waitFor();
    for (const mode of [0, 1]) {
      await card.locator('.choice-card').nth(mode).click();
      await card.locator('.runtime-section button', { hasText: 'Set' }).click();
      await expectReachable(page, '.modal-card .modal-actions button');
    }
    await page.keyboard.press('Escape');
    await expect.poll(() => card.count()).toBe(0);
    await page.context().close();
  });

  it('the project editor, opened on a scene, reaches its buttons in both modes; Escape closes it', async () => {
    const page = await signedInPage(app, EMAIL, { context: { viewport: size }, preferences: { language: 'en' } });
    const title = `Dialog ${size.width}`;
    // The new project opens at once.
    await importScreenplay(page, title, 'INT. ROOM - DAY\n\nANNA sits.\n\nANNA\nHello.\n\nEXT. YARD - NIGHT\n\nRain.');
    await openTab(page, '03');
    await page.locator('.action-card .primary-button').click();
    await page.locator('.minimal-accordion-toggle').first().click();
    await page.locator('.minimal-accordion-body button', { hasText: 'Edit scene' }).first().click();
    const modal = page.locator('.project-edit-modal');
    await modal.waitFor();
    for (const mode of ['scene', 'script']) {
      if (mode === 'script') await modal.locator('.project-edit-tabs button').first().click();
      await modal.locator('.project-edit-foot .primary-button').waitFor();
      await expectReachable(page, '.project-edit-foot button');
    }
    await page.keyboard.press('Escape');
    await expect.poll(() => modal.count()).toBe(0);
    await page.context().close();
  });
});
