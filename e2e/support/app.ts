// A test's own Quillary: a backend on a free loopback port serving a private
// build of the client, and Chromium to drive it; accounts on that backend and
// windows signed in to them.
import { mkdtemp, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { makeClient, startBackend, type RunningBackend } from './backend';
import { launchChromium } from './browser';
import { buildClient, removeDir } from './client';

export const PASSWORD = 'long enough secret';

/** The shared test material beside the checkout (see its README). */
export const SHARED_DATA = resolve('..', 'shared', 'data');

export async function readScreenplay(name: string): Promise<string> {
  return (await readFile(join(SHARED_DATA, 'screenplays', name), 'utf8')).trim();
}

/** The default window size and the smallest one the window allows. */
export const WINDOW_SIZES = [
  { width: 1440, height: 900 },
  { width: 1100, height: 700 },
] as const;

export interface TestApp {
  backend: RunningBackend;
  browser: Browser;
  /** The folder the backend serves the built client from. */
  siteDir: string;
  /** The address of the client's start page. */
  home: string;
  /** Closes every window, stops the backend and removes the build. */
  stop(): Promise<void>;
}

/**
 * Starts a backend serving a fresh build of the client (the backend address is
 * compiled in, so each backend needs its own build) and Chromium. `settings`
 * adds build-time settings; whatever started is stopped again when a step fails.
 */
export async function startApp(
  name: string,
  options: {
    backend?: Omit<NonNullable<Parameters<typeof startBackend>[0]>, 'site'>;
    settings?: (backend: RunningBackend) => Record<string, string>;
  } = {},
): Promise<TestApp> {
  const siteDir = await mkdtemp(join(tmpdir(), `quillary-${name}-`));
  let backend: RunningBackend | undefined;
  let browser: Browser | undefined;
  const stop = async () => {
    await browser?.close();
    await backend?.stop();
    await removeDir(siteDir);
  };
  try {
    backend = await startBackend({ ...options.backend, site: siteDir });
    await buildClient(
      { QUILLARY_BACKEND_URL: backend.url, QUILLARY_PUBLISHABLE_KEY: backend.key, ...options.settings?.(backend) },
      siteDir,
    );
    browser = await launchChromium();
    return { backend, browser, siteDir, home: `${backend.url}/index.html`, stop };
  } catch (failure) {
    await stop();
    throw failure;
  }
}

/** A new account, with a backend client signed in as it (to seed and read records as the user). */
export async function signUp(backend: { url: string; key: string }, email: string): Promise<SupabaseClient> {
  const client = makeClient(backend.url, backend.key);
  const { error } = await client.auth.signUp({ email, password: PASSWORD });
  if (error) throw error;
  return client;
}

/** Adds AI credits to an account on top of its allowance. */
export async function grantCredits(backend: RunningBackend, email: string, credits: number): Promise<void> {
  await backend.cli(['credits', 'grant', '--email', email, '--credits', String(credits)]);
}

export type UiLanguage = 'en' | 'ru';
export type Theme = 'dark' | 'light';

export interface Preferences {
  language?: UiLanguage;
  projectLanguage?: UiLanguage;
  theme?: Theme;
}

/** Stores the given preferences in the page's local storage; they apply from the next load. */
export async function storePreferences(page: Page, preferences: Preferences): Promise<void> {
  const stored: Record<string, string | undefined> = {
    'quillary-ui-language': preferences.language,
    'quillary-project-language': preferences.projectLanguage,
    'quillary-theme': preferences.theme,
  };
  await page.evaluate(
    (entries) => {
      for (const [key, value] of entries) localStorage.setItem(key, value);
    },
    Object.entries(stored).filter((entry): entry is [string, string] => entry[1] !== undefined),
  );
}

/** Stores the interface language (as the project language too) and the theme, and reloads the page. */
export async function setPreferences(page: Page, language: UiLanguage, theme: Theme = 'dark'): Promise<void> {
  await storePreferences(page, { language, projectLanguage: language, theme });
  await page.reload();
}

/** Signs the page in through the sign-in screen and waits for the library. */
export async function signIn(page: Page, email: string): Promise<void> {
  await page.locator('.auth-card input[type="email"]').fill(email);
  await page.locator('.auth-card .password-field input').fill(PASSWORD);
  await page.locator('.auth-card button.primary-button').click();
  await page.locator('.app-shell .real-project-grid').waitFor();
}

/**
 * A new window with its own storage at the default size, on the start page
 * with `preferences` stored, signed in as `email`. `clipboard` lets the page
 * write and read the clipboard; `prepare` runs on the new page before it loads
 * anything (listeners, init scripts).
 */
export async function signedInPage(
  app: TestApp,
  email: string,
  options: {
    preferences?: Preferences;
    clipboard?: boolean;
    context?: BrowserContextOptions;
    prepare?: (page: Page) => unknown;
  } = {},
): Promise<Page> {
  const context = await app.browser.newContext({ viewport: WINDOW_SIZES[0], ...options.context });
  if (options.clipboard)
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.backend.url });
  const page = await context.newPage();
  await options.prepare?.(page);
  await page.goto(app.home);
  await storePreferences(page, options.preferences ?? { language: 'en' });
  await page.reload();
  await signIn(page, email);
  return page;
}
