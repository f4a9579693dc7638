import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startApp, WINDOW_SIZES, type TestApp } from '../support/app';
import type { RunningBackend } from '../support/backend';

// The client as users get it: built, served by the local backend, in Chromium.
// The backend serves a folder that we fill with a client build pointing at this
// very backend (its port is only known once it runs).

const SHOTS = process.env.QUILLARY_SCREENSHOT_DIR ?? join('e2e', 'artifacts');

let app: TestApp;
let backend: RunningBackend;
let browser: Browser;

beforeAll(async () => {
  app = await startApp('site');
  ({ backend, browser } = app);
  await mkdir(SHOTS, { recursive: true });
}, 120_000);

afterAll(async () => {
  await app?.stop();
});

async function freshPage(): Promise<{ context: BrowserContext; page: Page }> {
  // A Russian system: a first start follows the system's language.
  const context = await browser.newContext({ viewport: WINDOW_SIZES[0], locale: 'ru-RU' });
  const page = await context.newPage();
  await page.goto(`${backend.url}/index.html`);
  return { context, page };
}

let counter = 0;
function newEmail(): string {
  counter += 1;
  return `director${counter}.${process.pid}@example.com`;
}

const signInForm = (page: Page) => ({
  email: page.locator('.auth-card input[type="email"]'),
  password: page.locator('.auth-card .password-field input'),
  submit: page.locator('.auth-card button.primary-button'),
  modeSwitch: page.getByRole('button', {
    name: /^(Впервые в Quillary\? Создайте аккаунт|Уже есть аккаунт\? Войдите)$/,
  }),
  error: page.locator('.auth-card .form-message.error'),
  success: page.locator('.auth-card .form-message.success'),
  heading: page.locator('.auth-card h2'),
});

describe('sign-in and the application shell', { timeout: 120_000 }, () => {
  it('a first start shows the Russian interface in the dark theme, on the sign-in screen', async () => {
    const { context, page } = await freshPage();
    const form = signInForm(page);
    await expect.poll(() => form.heading.textContent(), { timeout: 30_000 }).toBe('С возвращением');

    const root = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      theme: document.documentElement.getAttribute('data-theme'),
      scheme: document.documentElement.style.colorScheme,
      title: document.title,
      flow: Array.from(document.querySelectorAll('.auth-flow > span'), (s) => s.textContent),
    }));
    expect(root).toEqual({
      lang: 'ru',
      theme: 'dark',
      scheme: 'dark',
      title: 'Quillary App — Sign in',
      flow: ['Идея / сценарий', 'Сцены', 'Кадры', 'Промпты'],
    });
    expect(await form.submit.textContent()).toBe('Войти');
    await page.screenshot({ path: join(SHOTS, 'foundation-sign-in.png') });

    // Outside the desktop shell the legal documents open in a new window
    // without opener or referrer.
    for (const [name, path] of [
      ['Политика конфиденциальности', 'privacy'],
      ['Условия использования', 'terms'],
    ]) {
      const opened = context.waitForEvent('page');
      await page.getByRole('button', { name }).click();
      const legal = await opened;
      await legal.waitForLoadState('domcontentloaded');
      expect(legal.url()).toBe(`${backend.url}/functions/v1/quillary-legal/${path}`);
      expect(await legal.evaluate(() => [window.opener, document.referrer])).toEqual([null, '']);
      await legal.close();
    }

    // Stored preferences are read at start: English rewrites nothing.
    await page.evaluate(() => {
      localStorage.setItem('quillary-ui-language', 'en');
      localStorage.setItem('quillary-theme', 'light');
    });
    await page.reload();
    await form.heading.waitFor();
    expect(
      await page.evaluate(() => [
        document.documentElement.lang,
        document.documentElement.getAttribute('data-theme'),
        document.querySelector('.auth-flow')?.textContent,
      ]),
    ).toEqual(['en', 'light', 'Idea / ScriptScenesShotsPrompts']);
    await context.close();
  });

  it('signs up, signs in, keeps the session over a reload and signs out', async () => {
    const email = newEmail();
    const { context, page } = await freshPage();
    const form = signInForm(page);

    await form.modeSwitch.click();
    await expect.poll(() => form.heading.textContent(), { timeout: 30_000 }).toBe('Создайте аккаунт');
    await form.email.fill(email);
    await form.password.fill('correct horse');
    await form.submit.click();

    // The local backend confirms new accounts at once, so the new session
    // brings the shell straight away; leave it to sign in with the password.
    await page.locator('.app-shell').waitFor();
    await page.locator('.account-logout-icon').click();
    await page.locator('.auth-page').waitFor();

    await form.email.fill(email);
    await form.password.fill('correct horse');
    await form.submit.click();
    await page.locator('.app-shell').waitFor();
    // The status tells what the backend answered, once it has.
    await page.locator('.window-toolbar .connection-online').waitFor();

    const shell = await page.evaluate(() => ({
      nav: Array.from(document.querySelectorAll('.sidebar .nav-item'), (b) => b.lastElementChild?.textContent),
      active: document.querySelector('.nav-item.active')?.lastElementChild?.textContent,
      status: document.querySelector('.window-toolbar .connected')?.textContent,
      toolbar: document.querySelector('.window-toolbar')?.firstElementChild?.textContent,
      avatar: document.querySelector('.account-avatar')?.textContent,
      account: document.querySelector('.account-copy')?.textContent,
      logout: document.querySelector('.account-logout-icon')?.getAttribute('title'),
      content: document.querySelector('main')?.className,
      version: document.querySelector('.quillary-version')?.textContent,
    }));
    expect(shell).toEqual({
      nav: ['Проекты', 'Тариф и кредиты', 'Настройки'],
      active: 'Проекты',
      status: 'Локальный сервер·подключено',
      toolbar: 'Quillary Desktop',
      avatar: 'D',
      account: `${email}Профиль и тариф`,
      logout: 'Выйти',
      content: 'content content-projects',
      version: 'v0.1.7',
    });
    await page.screenshot({ path: join(SHOTS, 'foundation-shell.png') });

    await page.getByRole('button', { name: 'Настройки' }).click();
    expect(await page.locator('main').getAttribute('class')).toBe('content content-settings');

    // A stored, valid session goes from the boot screen straight to the shell:
    // record every screen the document shows while it starts again.
    await page.addInitScript(() => {
      const seen: string[] = [];
      (window as unknown as { seenScreens: string[] }).seenScreens = seen;
      new MutationObserver(() => {
        for (const name of ['boot-screen', 'auth-page', 'app-shell']) {
          if (document.querySelector(`.${name}`) && seen[seen.length - 1] !== name) seen.push(name);
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.reload();
    await page.locator('.app-shell').waitFor();
    const seen = await page.evaluate(() => (window as unknown as { seenScreens: string[] }).seenScreens);
    expect(seen).not.toContain('auth-page');
    expect(seen[seen.length - 1]).toBe('app-shell');
    expect(await page.locator('main').getAttribute('class')).toBe('content content-projects');

    await page.locator('.account-logout-icon').click();
    await page.locator('.auth-page').waitFor();
    await page.reload();
    await page.locator('.auth-page').waitFor();
    await context.close();
  });

  it('a failed sign-in shows the service message; switching the mode clears it and the password', async () => {
    const email = newEmail();
    await backend.cli(['user', 'create', '--email', email, '--password', 'right password']);
    const { context, page } = await freshPage();
    const form = signInForm(page);

    await form.email.fill(email);
    await form.password.fill('wrong password');
    await page.locator('.password-toggle').click();
    await form.submit.click();
    await expect.poll(() => form.error.textContent(), { timeout: 30_000 }).toBe('Неверная почта или пароль');
    expect(await form.email.inputValue()).toBe(email);
    expect(await form.password.inputValue()).toBe('wrong password');
    expect(await form.password.getAttribute('type')).toBe('text');
    expect(await page.locator('.password-toggle').getAttribute('aria-label')).toBe('Скрыть пароль');
    expect(await form.submit.isDisabled()).toBe(false);

    await form.modeSwitch.click();
    expect(await form.error.count()).toBe(0);
    expect(await form.heading.textContent()).toBe('Создайте аккаунт');
    expect(await form.email.inputValue()).toBe(email);
    expect(await form.password.inputValue()).toBe('');
    expect(await form.password.getAttribute('type')).toBe('password');
    expect(await page.locator('.password-toggle').getAttribute('title')).toBe('Показать пароль');
    await context.close();
  });

  it('the form is not sent until the document’s own validation passes', async () => {
    const { context, page } = await freshPage();
    const form = signInForm(page);
    await form.email.fill('not-an-address');
    await form.password.fill('12345');
    await form.submit.click();
    const validity = await page.evaluate(() => {
      const [email, password] = Array.from(document.querySelectorAll<HTMLInputElement>('.auth-card input'));
      return { email: email.validity.typeMismatch, password: password.validity.tooShort };
    });
    expect(validity).toEqual({ email: true, password: true });
    expect(await form.error.count()).toBe(0);
    expect(await form.submit.textContent()).toBe('Войти');
    await context.close();
  });

  it('the administrator, signing in with the e-mail in other letter case, gets the Admin item', async () => {
    // The compiled-in administrator (the local deployment default).
    const adminId = '7d1c3a52-0f4e-4b8a-9c61-2e5ad0c0a001';
    await backend.cli([
      'user',
      'create',
      '--email',
      'Admin@Quillary.local',
      '--password',
      'admin secret',
      '--id',
      adminId,
    ]);
    const { context, page } = await freshPage();
    const form = signInForm(page);
    await form.email.fill('Admin@Quillary.local');
    await form.password.fill('admin secret');
    await form.submit.click();
    await page.locator('.app-shell').waitFor();
    const admin = page.locator('.nav-item.admin-nav');
    expect(await admin.textContent()).toBe('Админ');
    await admin.click();
    expect(await page.locator('main').getAttribute('class')).toBe('content content-admin');
    expect(await page.locator('.account-avatar').textContent()).toBe('A');
    await context.close();
  });
});
