// Helpers for driving the library and the project workspace in Chromium:
// the side bar's views, importing a screenplay through the new-project
// dialog, opening a project from the library and its tabs, and the page's
// message lines.
import { expect } from 'vitest';
import type { Locator, Page } from 'playwright-core';

export type ShellView = 'projects' | 'billing' | 'settings' | 'support' | 'profile' | 'admin';

/** Opens a view of the side bar and waits until it shows its figures. */
export async function shellView(page: Page, view: ShellView): Promise<void> {
  const item = {
    projects: page.locator('.sidebar .nav-item').first(),
    billing: page.locator('.sidebar .nav-item').nth(1),
    settings: page.locator('.sidebar .nav-item').nth(2),
    admin: page.locator('.sidebar .nav-item.admin-nav'),
    support: page.locator('.support-nav'),
    profile: page.locator('.account-profile-button'),
  }[view];
  await item.click();
  await page.locator(`main.content-${view}`).waitFor();
  // Views that load figures show "—" until they have them.
  await page.waitForFunction(
    () => ![...document.querySelectorAll('main strong')].some((figure) => figure.textContent === '—'),
  );
}

/** Waits until the opened workspace has finished its reload. */
export async function settled(page: Page): Promise<void> {
  await page.locator('.workspace-shell').waitFor();
  // The status shows the project's status once the reload is over, whatever the language.
  await page.waitForFunction(() => {
    const status = document.querySelector('.workspace-status')?.textContent ?? '';
    return status !== '' && !status.startsWith('Sync') && !status.startsWith('Синхр');
  });
}

/**
 * Imports a screenplay through the new-project dialog of the library (English
 * interface), which opens the new project at once.
 */
export async function importScreenplay(page: Page, title: string, text: string): Promise<void> {
  await page.locator('.new-card').click();
  const dialog = page.locator('.new-project-modal');
  await dialog.locator('.choice-card').nth(1).click();
  await dialog.locator('.modal-field input').fill(title);
  await dialog.locator('.modal-field textarea').fill(text);
  await dialog.locator('.modal-actions .primary-button').click();
  await settled(page);
}

/** The library card of a project. */
export function projectCard(page: Page, title: string): Locator {
  return page.locator('.real-project-card', { has: page.locator(`h3:text-is(${JSON.stringify(title)})`) });
}

/** Opens a project from the library and waits for its workspace. */
export async function openProject(page: Page, title: string): Promise<void> {
  await projectCard(page, title).locator('.project-card-actions .primary-button').click();
  await settled(page);
}

/** The side-panel button of a tab by its number, "01" to "06". */
export function navItem(page: Page, number: string): Locator {
  return page.locator('.workspace-nav-item', { has: page.locator(`span:text-is("${number}")`) });
}

export async function openTab(page: Page, number: string): Promise<void> {
  await navItem(page, number).click();
  await page.locator('.workspace-nav-item.active', { has: page.locator(`span:text-is("${number}")`) }).waitFor();
}

/** Number, label and badge of every tab button, as shown. */
export function navTexts(page: Page): Promise<string[][]> {
  return page
    .locator('.workspace-nav-item')
    .evaluateAll((items) => items.map((item) => Array.from(item.children).map((child) => child.textContent ?? '')));
}

export const pageError = (page: Page) => page.locator('.form-message.error.page-message');
export const pageSuccess = (page: Page) => page.locator('.form-message.success.page-message');

/** Waits until a message line reads `text` (an action sets it after the reload that follows success). */
export async function expectMessage(line: Locator, text: string): Promise<void> {
  await expect.poll(async () => ((await line.count()) > 0 ? line.textContent() : null), { timeout: 30_000 }).toBe(text);
}
