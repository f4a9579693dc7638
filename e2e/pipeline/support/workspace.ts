// Helpers for driving the project workspace in Chromium against a local
// backend: an account, signing the page in, importing a screenplay through the
// new-project dialog, opening a project from the library and its tabs.
import { readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import type { Locator, Page } from 'playwright-core';
import { makeClient } from '../../support/backend';

export const PASSWORD = 'long enough secret';

/** The shared test material beside the checkout (see its README). */
export const SHARED_DATA = resolve('..', 'shared', 'data');

export async function readScreenplay(name: string): Promise<string> {
  return (await readFile(join(SHARED_DATA, 'screenplays', name), 'utf8')).trim();
}

export type UiLanguage = 'en' | 'ru';
export type Theme = 'dark' | 'light';

/** A new account, with a backend client signed in as it (to read what the page stored). */
export async function signUp(backend: { url: string; key: string }, email: string): Promise<SupabaseClient> {
  const client = makeClient(backend.url, backend.key);
  const { error } = await client.auth.signUp({ email, password: PASSWORD });
  if (error) throw error;
  return client;
}

/** Stores the interface language, the project language and the theme, and reloads the page. */
export async function setPreferences(page: Page, language: UiLanguage, theme: Theme = 'dark'): Promise<void> {
  await page.evaluate(
    ([uiLanguage, chosenTheme]) => {
      localStorage.setItem('quillary-ui-language', uiLanguage);
      localStorage.setItem('quillary-project-language', uiLanguage);
      localStorage.setItem('quillary-theme', chosenTheme);
    },
    [language, theme] as const,
  );
  await page.reload();
}

/** Signs the page in through the sign-in screen and waits for the library. */
export async function signIn(page: Page, email: string): Promise<void> {
  await page.locator('.auth-card input[type="email"]').fill(email);
  await page.locator('.auth-card .password-field input').fill(PASSWORD);
  await page.locator('.auth-card button.primary-button').click();
  await page.locator('.app-shell .real-project-grid').waitFor();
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
