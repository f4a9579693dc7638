import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startApp, type TestApp } from '../support/app';
import type { RunningBackend } from '../support/backend';

// A backend that sends confirmation e-mails (to its outbox file) instead of
// signing new accounts in at once.
let app: TestApp;
let backend: RunningBackend;
let browser: Browser;

beforeAll(async () => {
  app = await startApp('site', { backend: { args: ['--require-email-confirmation'] } });
  ({ backend, browser } = app);
}, 120_000);

afterAll(async () => {
  await app?.stop();
});

it('a sign-up awaiting confirmation returns to sign-in; the e-mailed link confirms, then the password signs in', async () => {
  const email = `confirm.${process.pid}@example.com`;
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${backend.url}/index.html`);
  const card = page.locator('.auth-card');
  const password = card.locator('.password-field input');

  await card.getByRole('button', { name: 'Впервые в Quillary? Создайте аккаунт' }).click();
  await card.locator('input[type="email"]').fill(email);
  await password.fill('storyboard');
  await card.locator('.primary-button').click();

  await expect
    .poll(() => card.locator('.form-message.success').textContent(), { timeout: 30_000 })
    .toBe('Аккаунт создан. Подтвердите почту и войдите здесь.');
  expect(await card.locator('h2').textContent()).toBe('С возвращением');
  expect(await card.locator('input[type="email"]').inputValue()).toBe(email);
  expect(await password.inputValue()).toBe('');
  expect(await password.getAttribute('type')).toBe('password');

  // Not confirmed yet: the service's own words, untranslated.
  await password.fill('storyboard');
  await card.locator('.primary-button').click();
  await expect
    .poll(() => card.locator('.form-message.error').textContent(), { timeout: 30_000 })
    .toBe('Почта не подтверждена');
  expect(await card.locator('.form-message.success').count()).toBe(0);

  // The e-mail leads back to the public site, not into the desktop client.
  const outbox = await readFile(join(backend.dataDir, 'outbox.txt'), 'utf8');
  const link = /Link: (\S+)/.exec(outbox)![1];
  expect(new URL(link).searchParams.get('redirect_to')).toBe('https://quillary.app/');
  expect((await fetch(link)).status).toBe(200);
  expect(await page.locator('.auth-page').count()).toBe(1);

  await card.locator('.primary-button').click();
  await page.locator('.app-shell').waitFor();
  await context.close();
}, 120_000);
