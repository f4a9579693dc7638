import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunningBackend } from '../support/backend';
import { PASSWORD, signedInPage, signUp, startApp, WINDOW_SIZES, type Preferences, type TestApp } from '../support/app';

// The account views as users get them: the built client served by the local
// backend (test engine, local test checkout, a configured administrator), in
// Chromium. The tests run in order on one account, each building on the last.

const SHOTS = process.env.QUILLARY_SCREENSHOT_DIR ?? join(tmpdir(), 'quillary-account-shots');
const ADMIN = { id: '7d1c3a52-0f4e-4b8a-9c61-2e5ad0c0a001', email: 'admin@quillary.local' };
// The test engine fails any request whose text carries this marker.
const FAIL_MARKER = '[engine:fail]';

let app: TestApp;
let backend: RunningBackend;
let sb: SupabaseClient;
const email = `account.${process.pid}@example.com`;

beforeAll(async () => {
  app = await startApp('account', {
    backend: {
      args: ['--engine', 'test', '--admin-id', ADMIN.id, '--admin-email', ADMIN.email],
      env: { QUILLARY_BACKEND_TEST_CHECKOUT: '1' },
    },
    settings: (started) => ({
      QUILLARY_ADMIN_ID: ADMIN.id,
      QUILLARY_ADMIN_EMAIL: ADMIN.email,
      // The public pages come from this backend too, so the legal links stay on loopback.
      QUILLARY_SITE_URL: `${started.url}/`,
    }),
  });
  backend = app.backend;
  await mkdir(SHOTS, { recursive: true });

  sb = await signUp(backend, email);
  await backend.cli(['user', 'create', '--email', ADMIN.email, '--password', PASSWORD, '--id', ADMIN.id]);
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

/** A new window with its own storage, optionally with stored preferences, signed in. */
async function signedIn(
  account: string,
  preferences: Preferences = { language: 'en' },
): Promise<{ context: BrowserContext; page: Page }> {
  const page = await signedInPage(app, account, { preferences });
  return { context: page.context(), page };
}

const NAV_INDEX = { projects: 0, billing: 1, settings: 2, admin: 3 } as const;

/** Shows a view afresh, as a user does: through another view first. */
async function show(page: Page, view: 'billing' | 'settings' | 'admin' | 'profile' | 'support'): Promise<void> {
  await page.locator('.nav-item').nth(NAV_INDEX.projects).click();
  if (view === 'profile') await page.locator('.account-profile-button').click();
  else if (view === 'support') await page.locator('.support-nav').click();
  else await page.locator('.nav-item').nth(NAV_INDEX[view]).click();
  await page.locator(`.content-${view}`).waitFor();
}

async function billingLoaded(page: Page): Promise<void> {
  await show(page, 'billing');
  // The remaining credits read "—" until both loads have ended.
  await page.waitForFunction(
    // The view's code may still be on its way: the figure must be there and filled.
    () => {
      const figure = document.querySelector('.credit-card > div:first-child > strong')?.textContent;
      return figure !== undefined && figure !== '—';
    },
    undefined,
    { timeout: 30_000 },
  );
}

async function historyRows(page: Page) {
  return page.locator('.credit-history-row').evaluateAll((rows) =>
    rows.map((row) => ({
      kind: row.classList.contains('refund') ? 'refund' : 'spend',
      label: row.querySelector('.movement-main strong')?.textContent,
      detail: row.querySelector('.movement-main span')?.textContent,
      amount: row.querySelector('.movement-amount')?.textContent,
    })),
  );
}

/** Starts a project from an idea with the AI function, as the new-project dialog does. */
async function ideaProject(title: string, idea: string) {
  const inserted = await sb
    .from('projects')
    .insert({ title, source_type: 'idea', source_text: idea, status: 'draft' })
    .select('id')
    .single();
  if (inserted.error) throw inserted.error;
  const answer = await sb.functions.invoke('quillary-ai', {
    body: { task: 'idea_to_script', text: idea, title, project_id: inserted.data.id, language: 'en' },
  });
  return answer;
}

describe('billing, settings and administration', { timeout: 180_000 }, () => {
  it('a fresh user sees 10 credits remaining and no movements', async () => {
    const { context, page } = await signedIn(email);
    await billingLoaded(page);
    expect(await page.locator('.credit-card > div:first-child').evaluate((card) => card.textContent)).toBe(
      'AI CREDITS10of 10 remaining',
    );
    expect(await page.locator('.billing-current strong').textContent()).toBe('free');
    expect(await page.locator('.credit-history-empty').textContent()).toBe('No credit movements yet.');
    expect(await page.locator('.plan-button').allTextContents()).toEqual([
      'Current free plan',
      'Upgrade to Creator',
      'Upgrade to Pro',
    ]);
    await context.close();
  });

  it('a failed action is refunded and a spend shows with its project title', async () => {
    const { error: signInError } = await sb.auth.signInWithPassword({ email, password: PASSWORD });
    if (signInError) throw signInError;
    const failed = await ideaProject('Broken Reel', `A projector that jams ${FAIL_MARKER}`);
    expect(failed.error).not.toBeNull();
    const made = await ideaProject('Lighthouse', 'A keeper finds a letter dated tomorrow.');
    expect(made.error).toBeNull();

    const { context, page } = await signedIn(email);
    await billingLoaded(page);
    expect(await historyRows(page)).toEqual([
      { kind: 'spend', label: 'Screenplay generation', detail: 'Lighthouse', amount: '\u22128' },
      {
        kind: 'refund',
        label: 'Automatic refund',
        detail: expect.any(String),
        amount: '+8',
      },
    ]);
    expect(await page.locator('.history-count').textContent()).toBe('Last 2 movements');
    expect(await page.locator('.credit-summary-numbers strong').allTextContents()).toEqual(['\u22128', '+8']);
    expect(await page.locator('.credit-card > div:first-child > strong').textContent()).toBe('2');
    expect(await page.locator('.credit-meter > span').textContent()).toBe('8 used this period');
    expect(await page.locator('.credit-meter > div > span').evaluate((fill) => (fill as HTMLElement).style.width)).toBe(
      '80%',
    );
    await context.close();

    // The same history in Russian: pairs chosen, the refund's fixed Russian line.
    const russian = await signedIn(email, { language: 'ru' });
    await billingLoaded(russian.page);
    expect(await historyRows(russian.page)).toEqual([
      { kind: 'spend', label: 'Генерация сценария', detail: 'Lighthouse', amount: '\u22128' },
      {
        kind: 'refund',
        label: 'Автоматический возврат',
        detail: 'Автоматический возврат после неудачного AI-запроса',
        amount: '+8',
      },
    ]);
    expect(await russian.page.locator('.history-count').textContent()).toBe('Последние операции: 2');
    await russian.context.close();
  });

  it('checkout through the local test checkout changes the plan on the next showing', async () => {
    const { context, page } = await signedIn(email);
    await billingLoaded(page);
    const opened = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Upgrade to Creator' }).click();
    const checkout = await opened;
    await checkout.waitForLoadState('domcontentloaded');
    expect(checkout.url()).toMatch(new RegExp(`^${backend.url}/functions/v1/quillary-checkout/`));
    // Opened without an opener, so the page cannot reach back into the client.
    expect(await checkout.evaluate(() => window.opener)).toBeNull();
    await expect.poll(() => page.locator('.plan-button').nth(1).textContent()).toBe('Upgrade to Creator');
    // The view does not poll: the plan is unchanged until it is shown again.
    await checkout.getByRole('button', { name: 'Confirm subscription' }).click();
    await checkout.locator('#result').waitFor();
    expect(await checkout.locator('#result').textContent()).toBe('Your Creator plan is active');
    await checkout.close();
    expect(await page.locator('.billing-current strong').textContent()).toBe('free');

    await billingLoaded(page);
    await expect.poll(() => page.locator('.billing-current strong').textContent()).toBe('creator');
    expect(await page.locator('.plan-button').allTextContents()).toEqual([
      'Free plan',
      'Current plan',
      'Switch to Pro',
    ]);
    expect(await page.locator('.plan-card.current .eyebrow').textContent()).toBe('CREATOR');
    expect(await page.locator('.credit-card > div:first-child > span').textContent()).toBe('of 300 remaining');
    await context.close();
  });

  it('the interface language reloads the document and stays after a restart; the theme applies at once', async () => {
    const { context, page } = await signedIn(email, {});
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('ru');
    await show(page, 'settings');
    expect(await page.locator('.settings-card h3').allTextContents()).toEqual([
      'Язык приложения',
      'Язык AI по умолчанию',
      'Тема приложения',
      'Документы Quillary',
    ]);

    const reloaded = page.waitForEvent('load');
    await page.locator('.segmented-control').first().getByRole('button', { name: 'English' }).click();
    await reloaded;
    await page.locator('.app-shell').waitFor();
    // The shell starts again at its first view, now in English.
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
    expect(await page.locator('.nav-item.active > span:last-child').textContent()).toBe('Projects');
    expect(await page.locator('.nav-item > span:last-child').allTextContents()).toContain('Billing');

    const restarted = await context.newPage();
    await restarted.goto(`${backend.url}/index.html`);
    await restarted.locator('.app-shell').waitFor();
    expect(await restarted.evaluate(() => document.documentElement.lang)).toBe('en');
    await show(restarted, 'settings');
    expect(await restarted.locator('.segmented-control').first().locator('.active').textContent()).toBe('English');

    // No reload for the theme: a mark left on the window survives the switch.
    await restarted.evaluate(() => ((window as unknown as { mark: number }).mark = 1));
    expect(await restarted.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    const dark = await restarted
      .locator('.settings-card')
      .first()
      .evaluate((card) => getComputedStyle(card).backgroundColor);
    await restarted.getByRole('button', { name: 'Light' }).click();
    expect(
      await restarted.evaluate(() => [
        document.documentElement.dataset.theme,
        localStorage.getItem('quillary-theme'),
        (window as unknown as { mark?: number }).mark,
      ]),
    ).toEqual(['light', 'light', 1]);
    expect(
      await restarted
        .locator('.settings-card')
        .first()
        .evaluate((card) => getComputedStyle(card).backgroundColor),
    ).not.toBe(dark);
    expect(await restarted.locator('.segmented-control').nth(2).locator('.active').textContent()).toBe('Light');

    // Outside the desktop shell the legal documents open in a new window without an opener.
    for (const [name, path] of [
      ['Privacy Policy', 'privacy/'],
      ['Terms of Use', 'terms/'],
    ]) {
      const opened = context.waitForEvent('page');
      await restarted.locator('.legal-settings-link', { hasText: name }).click();
      const legal = await opened;
      await legal.waitForLoadState('domcontentloaded');
      expect([legal.url(), await legal.evaluate(() => window.opener)]).toEqual([`${backend.url}/${path}`, null]);
      await legal.close();
    }
    await context.close();
  });

  it('the administrator sees the overview; another user sees no Admin item and is refused', async () => {
    const admin = await signedIn(ADMIN.email);
    expect(await admin.page.locator('.nav-item.admin-nav > span:last-child').textContent()).toBe('Admin');
    await show(admin.page, 'admin');
    await expect.poll(() => admin.page.locator('.admin-refresh').textContent(), { timeout: 30_000 }).toBe('Refresh');
    expect(await admin.page.locator('.admin-stats strong').allTextContents()).toEqual(['2', '1', '1', '0']);
    expect(await admin.page.locator('.admin-users-head .admin-status').textContent()).toBe('1 paying');
    const rows = await admin.page
      .locator('.admin-table tbody tr')
      .evaluateAll((all) =>
        all.map((row) => [row.className, ...Array.from(row.querySelectorAll('td'), (cell) => cell.textContent)]),
      );
    expect(rows).toContainEqual(['paid-user', email, 'Creator', 'Purchased', 'active', expect.any(String), '2']);
    expect(rows).toContainEqual(['', ADMIN.email, 'Free', '—', 'active', expect.any(String), '0']);
    await admin.page.locator('.admin-refresh').click();
    await expect.poll(() => admin.page.locator('.admin-refresh').textContent()).toBe('Refresh');
    expect(await admin.page.locator('.admin-table tbody tr').count()).toBe(2);
    await admin.context.close();

    const other = await signedIn(email);
    expect(await other.page.locator('.nav-item > span:last-child').allTextContents()).toEqual([
      'Projects',
      'Billing',
      'Settings',
    ]);
    await other.context.close();
    const { data: session } = await sb.auth.getSession();
    const refused = await fetch(`${backend.url}/functions/v1/quillary-admin`, {
      method: 'POST',
      headers: {
        apikey: backend.key,
        Authorization: `Bearer ${session.session!.access_token}`,
        'Content-Type': 'application/json',
      },
      body: JSON.stringify({ action: 'overview' }),
    });
    expect([refused.status, await refused.json()]).toEqual([403, { ok: false, error: 'ADMIN_ONLY' }]);
  });
});

describe('account views on screen', { timeout: 600_000 }, () => {
  const VIEWS = ['billing', 'settings', 'profile', 'support', 'admin'] as const;

  it('every view in both languages, both themes and both window sizes fits the window', async () => {
    // Some history for the administrator's billing view: a refunded failure and a spend.
    const { error } = await sb.auth.signInWithPassword({ email: ADMIN.email, password: PASSWORD });
    if (error) throw error;
    await ideaProject('Night Ferry', `A ferry that never docks ${FAIL_MARKER}`);
    await ideaProject('Night Ferry', 'A ferry that never docks.');

    const overflow: string[] = [];
    for (const language of ['ru', 'en'] as const) {
      for (const theme of ['dark', 'light'] as const) {
        const { context, page } = await signedIn(ADMIN.email, { language, theme });
        for (const size of WINDOW_SIZES) {
          await page.setViewportSize(size);
          for (const view of VIEWS) {
            await show(page, view);
            if (view === 'billing') await billingLoaded(page);
            if (view === 'admin') await page.locator('.admin-table').waitFor();
            if (view === 'profile') {
              await page.waitForFunction(() => {
                const figure = document.querySelector('.profile-credit-line strong')?.textContent;
                return figure !== undefined && figure !== '—';
              });
            }
            const name = `${view}-${language}-${theme}-${size.width}x${size.height}`;
            await page.screenshot({ path: join(SHOTS, `${name}.png`) });
            // The content column scrolls on its own; show its end too when it is longer.
            const scrolls = await page.evaluate(() => {
              const content = document.querySelector('.content')!;
              content.scrollTop = content.scrollHeight;
              return content.scrollHeight > content.clientHeight;
            });
            if (scrolls) await page.screenshot({ path: join(SHOTS, `${name}-end.png`) });
            const wide = await page.evaluate(() => {
              const content = document.querySelector('.content')!;
              const table = document.querySelector('.admin-table-wrap');
              return (
                document.documentElement.scrollWidth > window.innerWidth ||
                content.scrollWidth > content.clientWidth ||
                (table !== null && table.scrollWidth > table.clientWidth)
              );
            });
            if (wide) overflow.push(name);
          }
        }
        await context.close();
      }
    }
    expect(overflow).toEqual([]);
  });
});
