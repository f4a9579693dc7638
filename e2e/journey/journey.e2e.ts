import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import type { BrowserContext, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  PASSWORD,
  storePreferences,
  startApp,
  WINDOW_SIZES,
  type TestApp,
  type Theme,
  type UiLanguage,
} from '../support/app';
import {
  expectMessage,
  navItem,
  openProject,
  openTab,
  pageError,
  pageSuccess,
  settled,
  shellView,
} from '../support/workspace';

// A new user's whole way through the product, in one window: sign-up on the
// sign-in screen, two projects, every tab of the production flow, the project
// editor, billing, settings, support, signing out and in again. The built
// client in Chromium against the local backend with its built-in AI engine;
// everything is done and checked as a person sees it. Each step builds on the
// one before.
//
// Screenshots of every view go to QUILLARY_SCREENSHOT_DIR (a temp folder by
// default). With QUILLARY_SCREENSHOTS=docs/screenshots the few pictures that
// show the product are also written there as compact WebP files.

const SHOTS = process.env.QUILLARY_SCREENSHOT_DIR ?? join(tmpdir(), 'quillary-journey-shots');
const README_SHOTS = process.env.QUILLARY_SCREENSHOTS ? resolve(process.env.QUILLARY_SCREENSHOTS) : undefined;
const SCREENPLAY_FILE = fileURLToPath(new URL('../projects/fixtures/the_library_freak-out.fountain', import.meta.url));
const IMPORTED = 'THE LIBRARY FREAK-OUT';
const IDEA_TITLE = 'Night Ferry';
const IDEA = 'A ferry pilot on the last night crossing finds a passenger who boarded ten years ago.';
const ADMIN = { id: '7d1c3a52-0f4e-4b8a-9c61-2e5ad0c0a001', email: 'admin@quillary.local' };
const SUPPORT_EMAIL = 'support@quillary.test';
// Every run has a backend of its own, so the address is free.
const EMAIL = 'director@example.com';

let app: TestApp;
let context: BrowserContext;
let page: Page;
/** The addresses the page asked to navigate to, mail links included. */
const navigations: string[] = [];

beforeAll(async () => {
  app = await startApp('journey', {
    backend: { args: ['--admin-id', ADMIN.id, '--admin-email', ADMIN.email], testCheckout: true },
    settings: (started) => ({
      QUILLARY_ADMIN_ID: ADMIN.id,
      QUILLARY_ADMIN_EMAIL: ADMIN.email,
      QUILLARY_SUPPORT_EMAIL: SUPPORT_EMAIL,
      // The public pages come from this backend too, so every link stays on loopback.
      QUILLARY_SITE_URL: `${started.url}/`,
    }),
  });
  await mkdir(SHOTS, { recursive: true });
  // The administrator's account, for the admin view.
  await app.backend.cli(['user', 'create', '--email', ADMIN.email, '--password', PASSWORD, '--id', ADMIN.id]);
  // A new user on a Russian system: the first start follows the system's language.
  context = await app.browser.newContext({ viewport: WINDOW_SIZES[0], locale: 'ru-RU' });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.backend.url });
  page = await context.newPage();
  // A mail link hands the address to the system; the protocol sees the request first.
  const protocol = await context.newCDPSession(page);
  protocol.on('Page.frameRequestedNavigation', (event: { url: string }) => navigations.push(event.url));
  await protocol.send('Page.enable');
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

// ---- what the user looks at ----

const form = () => page.locator('.auth-card');
const navLabels = () => page.locator('.sidebar .nav-item > span:last-child').allTextContents();
const cards = () => page.locator('.real-project-card');
const dialog = () => page.locator('.new-project-modal');
const stack = () => page.locator('.workspace-main .workspace-stack');
const actionCard = () => stack().locator('.action-card');
const accordions = () => page.locator('.minimal-accordion');
const openAccordion = () => page.locator('.minimal-accordion.expanded');
const styleCards = () => page.locator('.style-version-card');
const storyBlocks = () => page.locator('.storyboard-block');
const shotEntries = () => storyBlocks().first().locator('.integrated-shot');
const promptPanel = () => page.locator('.combined-prompt-panel');
const editor = () => page.locator('.project-edit-modal');
const creditFigure = () => page.locator('.credit-card > div:first-child > strong');
const success = () => pageSuccess(page);
const clipboard = () => page.evaluate(() => navigator.clipboard.readText());

/** Types as a person does, key by key. */
async function type(field: Locator, text: string): Promise<void> {
  await field.click();
  await field.pressSequentially(text);
}

async function signInByTyping(email: string): Promise<void> {
  await type(form().locator('input[type="email"]'), email);
  await type(form().locator('.password-field input'), PASSWORD);
  await form().locator('button.primary-button').click();
  await page.locator('.app-shell .real-project-grid').waitFor();
}

/** Accepts the next system confirmation and gives back its question. */
function acceptNextConfirm(): Promise<string> {
  return new Promise((done) =>
    page.once('dialog', (asked) => {
      const message = asked.message();
      void asked.accept().then(() => done(message));
    }),
  );
}

async function library(): Promise<void> {
  await page.locator('.workspace-side .back-button').click();
  await page.locator('.app-shell .real-project-grid').waitFor();
}

/** One of the shell's side items; a view's code arrives on demand, so wait for the view itself. */
async function remainingCredits(): Promise<number> {
  await shellView(page, 'billing');
  return Number(await creditFigure().textContent());
}

async function historyRows() {
  return page.locator('.credit-history-row').evaluateAll((rows) =>
    rows.map((row) => ({
      label: row.querySelector('.movement-main strong')?.textContent,
      project: row.querySelector('.movement-main span')?.textContent,
      amount: row.querySelector('.movement-amount')?.textContent,
    })),
  );
}

/** The cost written on a button, as in "Generate shots · 3 credits". */
async function pressPaid(button: Locator): Promise<number> {
  const label = (await button.textContent()) ?? '';
  const cost = /· (\d+) credits?$/.exec(label);
  expect(cost, label).not.toBeNull();
  await button.click();
  return Number(cost![1]);
}

// ---- screenshots ----

const shotNames: string[] = [];

async function shoot(name: string): Promise<void> {
  for (const size of WINDOW_SIZES) {
    await page.setViewportSize(size);
    const file = `${name}-${size.width}.png`;
    await page.screenshot({ path: join(SHOTS, file) });
    shotNames.push(file);
  }
  await page.setViewportSize(WINDOW_SIZES[0]);
}

const run = promisify(execFile);

/** The pictures that show the product, as compact files for the project's front page. */
const README_PICTURES: Array<[source: string, target: string]> = [
  ['library-en-dark-1440.png', 'library.webp'],
  ['storyboard-prompt-en-dark-1440.png', 'storyboard.webp'],
  ['characters-en-light-1440.png', 'characters-light.webp'],
  ['editor-scene-en-dark-1440.png', 'editor.webp'],
  ['billing-en-dark-1440.png', 'billing.webp'],
  ['scenes-ru-dark-1440.png', 'scenes-ru.webp'],
];

// ---- the journey ----

describe('a new user from sign-up to copied prompts', { timeout: 240_000 }, () => {
  let creditsBeforeWork = 0;
  /** What the production steps cost, as their buttons said, in the order they were pressed. */
  const spent: Array<{ label: string; credits: number }> = [];

  it('signs up by typing on the sign-in screen and lands in an empty Russian library', async () => {
    await page.goto(app.home);
    await form().locator('h2').waitFor();
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dataset.theme])).toEqual([
      'ru',
      'dark',
    ]);
    expect(await form().locator('h2').textContent()).toBe('С возвращением');
    await shoot('sign-in-ru-dark');

    await page.getByRole('button', { name: 'Впервые в Quillary? Создайте аккаунт' }).click();
    await expect.poll(() => form().locator('h2').textContent()).toBe('Создайте аккаунт');
    expect(await form().locator('p.muted').first().textContent()).toBe('Начните с 10 бесплатных AI-кредитов.');
    await type(form().locator('input[type="email"]'), EMAIL);
    await type(form().locator('.password-field input'), PASSWORD);
    await form().locator('button.primary-button').click();

    await page.locator('.app-shell .real-project-grid').waitFor();
    expect(await navLabels()).toEqual(['Проекты', 'Тариф и кредиты', 'Настройки']);
    expect(await page.locator('.account-copy').textContent()).toBe(`${EMAIL}Профиль и тариф`);
    expect(await cards().count()).toBe(0);
    expect(await page.locator('.real-project-grid > .new-card').count()).toBe(1);
  });

  it('switches the interface and the AI language to English in Settings', async () => {
    await shellView(page, 'settings');
    const reloaded = page.waitForEvent('load');
    await page.locator('.segmented-control').nth(0).getByRole('button', { name: 'English' }).click();
    await reloaded;
    await page.locator('.app-shell').waitFor();
    expect(await navLabels()).toEqual(['Projects', 'Billing', 'Settings']);
    await shellView(page, 'settings');
    await page.locator('.segmented-control').nth(1).getByRole('button', { name: 'English' }).click();
    expect(await page.locator('.segmented-control').nth(1).locator('.active').textContent()).toBe('English');
    expect(await page.evaluate(() => localStorage.getItem('quillary-project-language'))).toBe('en');
  });

  it('starts a project from an idea, which opens with its first screenplay', async () => {
    await shellView(page, 'projects');
    await page.locator('.page-header .primary-button').click();
    expect(await dialog().locator('.choice-card.active strong').textContent()).toBe('Start from idea');
    await type(dialog().getByPlaceholder('Project title'), IDEA_TITLE);
    await type(dialog().locator('textarea'), IDEA);
    expect(await dialog().locator('.modal-actions .primary-button').textContent()).toBe('Create with AI');
    await dialog().locator('.modal-actions .primary-button').click();
    await settled(page);

    expect(await page.locator('.workspace-project h2').textContent()).toBe(IDEA_TITLE);
    expect(await page.locator('.workspace-project span').textContent()).toBe('Started from idea');
    expect(await page.locator('.script-panel .card-head strong').textContent()).toBe('Version 1');
    // Headings follow their scene numbers in the laid-out screenplay.
    expect(await page.locator('.script-panel .screenplay-document').textContent()).toMatch(/(INT|EXT)\./);
    expect(await pageError(page).count()).toBe(0);
  });

  it('sees the idea charged, and upgrades to Creator through the checkout', async () => {
    await library();
    expect(await cards().locator('h3').allTextContents()).toEqual([IDEA_TITLE]);
    expect(await remainingCredits()).toBe(2);
    expect(await historyRows()).toEqual([{ label: 'Screenplay generation', project: IDEA_TITLE, amount: '−8' }]);

    const opened = context.waitForEvent('page');
    await page.getByRole('button', { name: 'Upgrade to Creator' }).click();
    const checkout = await opened;
    await checkout.getByRole('button', { name: 'Confirm subscription' }).click();
    await checkout.locator('#result').waitFor();
    expect(await checkout.locator('#result').textContent()).toBe('Your Creator plan is active');
    await checkout.close();

    await shellView(page, 'projects');
    creditsBeforeWork = await remainingCredits();
    expect(await page.locator('.billing-current strong').textContent()).toBe('creator');
    expect(await page.locator('.credit-card > div:first-child > span').textContent()).toBe('of 300 remaining');
    expect(creditsBeforeWork).toBeGreaterThan(50);
  });

  it('imports a screenplay file; the Script tab shows it as version 1, a draft', async () => {
    await shellView(page, 'projects');
    await page.locator('.new-card').click();
    await dialog().locator('.choice-card', { hasText: 'Import screenplay' }).click();
    await dialog().locator('input[type="file"]').setInputFiles(SCREENPLAY_FILE);
    await dialog().locator('.screenplay-file-message.success').waitFor();
    expect(await dialog().getByPlaceholder('Project title').inputValue()).toBe(IMPORTED);
    expect(await dialog().locator('textarea').inputValue()).toContain('EXT. LIBRARY--DAY');
    expect(await dialog().locator('.modal-actions .primary-button').textContent()).toBe(
      'Import screenplay · 0 credits',
    );
    await dialog().locator('.modal-actions .primary-button').click();
    await settled(page);

    expect(await page.locator('.workspace-project span').textContent()).toBe('Imported screenplay');
    const panel = page.locator('.script-panel');
    expect(await panel.locator('.card-head strong').textContent()).toBe('Version 1');
    expect(await panel.locator('.script-badges > *').allTextContents()).toEqual(['EN', 'Draft']);
    expect(await panel.locator('.screenplay-document').textContent()).toContain('INT. LIBRARY--DAY');
  });

  it('generates two style options and approves one for the whole project', async () => {
    await openTab(page, '02');
    const idea = page.locator('.style-text-input textarea');
    const generate = page.locator('.style-action-card .primary-button');
    for (const [look, count] of [
      ['stained-glass daylight, saturated jewel tones, storybook framing', 1],
      ['hand-drawn ink and watercolour, soft paper grain', 2],
    ] as const) {
      await idea.fill('');
      await type(idea, look);
      spent.push({ label: 'Project style generation', credits: await pressPaid(generate) });
      await expectMessage(success(), 'New style candidate generated.');
      await expect.poll(() => styleCards().count()).toBe(count);
    }
    // Newest first: the watercolour option is on top.
    await styleCards().nth(0).locator('.style-approve-radio').click();
    await page.locator('.style-approval-actions .primary-button').click();
    await expectMessage(success(), 'Style approved for the whole project.');
    await expect.poll(() => navItem(page, '02').locator('span').nth(2).textContent()).toBe('✓');
    expect(await styleCards().nth(0).locator('.style-version-badges strong').textContent()).toBe('APPROVED');
  });

  it('breaks the screenplay down into its three scenes', async () => {
    await openTab(page, '03');
    spent.push({ label: 'Scene breakdown', credits: await pressPaid(actionCard().locator('.primary-button')) });
    await expectMessage(success(), 'Scenes synced.');
    expect(await actionCard().locator('strong').textContent()).toBe('3 scenes saved');
    expect(await navItem(page, '03').locator('span').nth(2).textContent()).toBe('3');
    expect(await accordions().locator('.minimal-number').allTextContents()).toEqual([
      'SCENE 01',
      'SCENE 02',
      'SCENE 03',
    ]);
  });

  it('storyboards the first scene, writes a shot prompt and copies it', async () => {
    await openTab(page, '04');
    const generate = storyBlocks().first().locator('.storyboard-scene-actions .secondary-button').first();
    spent.push({ label: 'Storyboard shots', credits: await pressPaid(generate) });
    await expectMessage(success(), 'Storyboard synced.');
    const shots = await shotEntries().count();
    expect(shots).toBeGreaterThan(0);
    expect(await storyBlocks().first().locator('.storyboard-scene-count').textContent()).toBe(
      shots === 1 ? '1 shot' : `${shots} shots`,
    );

    await shotEntries().first().locator('.integrated-shot-toggle').click();
    const write = promptPanel().locator('.combined-prompt-actions .primary-button');
    spent.push({ label: 'Shot generation prompt', credits: await pressPaid(write) });
    await expectMessage(success(), 'Shot prompt synced.');
    expect(await shotEntries().first().locator('.integrated-shot-meta span').textContent()).toBe('Prompt ready');

    const prompt = (await promptPanel().locator('.combined-prompt-output').textContent())!;
    // The approved style is part of every prompt the user takes away.
    expect(prompt).toMatch(/^Style: .*watercolour/im);
    await promptPanel().locator('.copy-button').click();
    await expectMessage(success(), 'Shot 1 EN prompt copied to clipboard.');
    expect(await clipboard()).toBe(prompt);
  });

  it.each([
    ['05', 'Characters', 'Character extraction', 'Characters synced.', 'CHARACTER'],
    ['06', 'Locations', 'Location extraction', 'Locations synced.', 'LOCATION'],
  ])('extracts the %s %s bible and copies a master prompt', async (tab, _label, usage, synced, numberLabel) => {
    await openTab(page, tab);
    spent.push({ label: usage, credits: await pressPaid(actionCard().locator('.primary-button')) });
    await expectMessage(success(), synced);
    expect(await accordions().count()).toBeGreaterThan(0);
    expect(await accordions().first().locator('.minimal-number').textContent()).toBe(`${numberLabel} 01`);

    await accordions().first().locator('.minimal-accordion-toggle').click();
    const name = await openAccordion().locator('.minimal-main strong').textContent();
    const prompt = (await openAccordion().locator('.minimal-prompt-text').textContent())!;
    expect(prompt).toMatch(/^Style: .*watercolour/im);
    await openAccordion().getByRole('button', { name: 'Copy prompt' }).click();
    await expectMessage(success(), `${name} prompt copied to clipboard.`);
    expect(await clipboard()).toBe(prompt);
  });

  it('edits the first scene in the project editor; the change shows in Scenes and its shots are rebuilt', async () => {
    await openTab(page, '03');
    await accordions().first().locator('.minimal-accordion-toggle').click();
    await openAccordion().getByRole('button', { name: 'Edit scene' }).click();
    await editor().locator('.project-edit-scene-text textarea').waitFor();
    const text = editor().locator('.project-edit-scene-text textarea');
    const before = await text.inputValue();
    expect(before).toContain('stained glass');
    await text.fill(before.replace('stained glass', 'stained glass, lit by a low winter sun'));

    const asked = acceptNextConfirm();
    await editor().locator('.primary-button', { hasText: 'Save scene' }).click();
    const estimate = /Estimated cost: (\d+) AI credits\./.exec(await asked);
    expect(estimate).not.toBeNull();
    // Once synced the editor closes onto the same project and tab, re-read in place.
    await editor().waitFor({ state: 'detached', timeout: 180_000 });
    await expectMessage(success(), 'Changes saved.');
    expect(await page.locator('.app-shell .real-project-grid').count()).toBe(0);

    await openTab(page, '03');
    if ((await openAccordion().count()) === 0) await accordions().first().locator('.minimal-accordion-toggle').click();
    expect(await openAccordion().locator('.minimal-script-text').textContent()).toContain('lit by a low winter sun');
    await openTab(page, '04');
    const shots = await shotEntries().count();
    expect(shots).toBeGreaterThan(0);
    // The rebuilt shots got their prompts written again.
    expect(new Set(await shotEntries().locator('.integrated-shot-meta span').allTextContents())).toEqual(
      new Set(['Prompt ready']),
    );
    spent.push({ label: 'Storyboard shots', credits: 3 });
    for (let shot = 0; shot < shots; shot += 1) spent.push({ label: 'Shot generation prompt', credits: 5 });
  });

  it('Billing shows the credits gone down by what the steps cost, each step in the history', async () => {
    await library();
    const remaining = await remainingCredits();
    const total = spent.reduce((sum, step) => sum + step.credits, 0);
    expect(creditsBeforeWork - remaining).toBe(total);

    const rows = await historyRows();
    // Newest first; the idea before the upgrade is the oldest.
    expect(rows.map(({ label, amount }) => ({ label, amount }))).toEqual([
      ...spent.map(({ label, credits }) => ({ label, amount: `−${credits}` })).reverse(),
      { label: 'Screenplay generation', amount: '−8' },
    ]);
    expect(new Set(rows.slice(0, -1).map((row) => row.project))).toEqual(new Set([IMPORTED]));
    expect(await page.locator('.history-count').textContent()).toBe(`Last ${spent.length + 1} movements`);
  });

  it('switches to the light theme and back to Russian; the interface follows', async () => {
    await shellView(page, 'settings');
    const dark = await page
      .locator('.settings-card')
      .first()
      .evaluate((card) => getComputedStyle(card).backgroundColor);
    await page.locator('.segmented-control').nth(2).getByRole('button', { name: 'Light' }).click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    expect(
      await page
        .locator('.settings-card')
        .first()
        .evaluate((card) => getComputedStyle(card).backgroundColor),
    ).not.toBe(dark);

    const reloaded = page.waitForEvent('load');
    await page.locator('.segmented-control').nth(0).getByRole('button', { name: 'Русский' }).click();
    await reloaded;
    await page.locator('.app-shell').waitFor();
    expect(await navLabels()).toEqual(['Проекты', 'Тариф и кредиты', 'Настройки']);
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dataset.theme])).toEqual([
      'ru',
      'light',
    ]);
  });

  it('writes to support: the mail link carries the subject, the account and the message', async () => {
    await shellView(page, 'support');
    const subject = page.locator('.support-card input');
    await subject.fill('');
    await type(subject, 'Storyboard question');
    await type(page.locator('.support-card textarea'), 'How do I export the shot list?');
    await page.locator('.support-actions .primary-button').click();
    await expect.poll(() => navigations.find((url) => url.startsWith('mailto:'))).toBeDefined();
    const mail = new URL(navigations.find((url) => url.startsWith('mailto:'))!);
    expect(mail.pathname).toBe(SUPPORT_EMAIL);
    expect(mail.searchParams.get('subject')).toBe('Storyboard question');
    expect(mail.searchParams.get('body')).toContain(EMAIL);
    expect(mail.searchParams.get('body')).toContain('How do I export the shot list?');
  });

  it('signs out and back in: both projects are still there', async () => {
    await page.locator('.account-logout-icon').click();
    await form().waitFor();
    await signInByTyping(EMAIL);
    expect(await cards().locator('h3').allTextContents()).toEqual([IMPORTED, IDEA_TITLE]);
    await openProject(page, IMPORTED);
    expect(await navItem(page, '03').locator('span').nth(2).textContent()).toBe('3');
    expect(await navItem(page, '02').locator('span').nth(2).textContent()).toBe('✓');
  });

  it('every view in both languages, both themes and both window sizes', async () => {
    const combos: Array<[UiLanguage, Theme]> = [
      ['en', 'dark'],
      ['en', 'light'],
      ['ru', 'dark'],
      ['ru', 'light'],
    ];
    for (const [language, theme] of combos) {
      const suffix = `${language}-${theme}`;
      await storePreferences(page, { language, theme });
      await page.goto(app.home);
      await page.locator('.app-shell .real-project-grid').waitFor();
      await expect.poll(() => cards().count()).toBe(2);
      await shoot(`library-${suffix}`);

      await page.locator('.new-card').click();
      await dialog().waitFor();
      await shoot(`new-idea-${suffix}`);
      await dialog().locator('.choice-card').nth(1).click();
      await shoot(`new-import-${suffix}`);
      // In the smallest window the form scrolls, but its actions stay in view.
      await page.setViewportSize(WINDOW_SIZES[1]);
      const submit = await dialog().locator('.modal-actions .primary-button').boundingBox();
      expect(submit!.y + submit!.height).toBeLessThanOrEqual(WINDOW_SIZES[1].height);
      await page.setViewportSize(WINDOW_SIZES[0]);
      await dialog().locator('.modal-actions .secondary-button').click();

      await openProject(page, IMPORTED);
      await shoot(`script-${suffix}`);
      await openTab(page, '02');
      await styleCards().first().waitFor();
      await shoot(`style-${suffix}`);
      await openTab(page, '03');
      await accordions().first().locator('.minimal-accordion-toggle').click();
      await openAccordion().locator('.minimal-script-text').waitFor();
      await shoot(`scenes-${suffix}`);
      await openTab(page, '04');
      await shotEntries().first().locator('.integrated-shot-toggle').click();
      await promptPanel().locator('.combined-prompt-output').waitFor();
      await shoot(`storyboard-${suffix}`);
      await promptPanel().evaluate((panel) => panel.scrollIntoView({ block: 'end' }));
      await shoot(`storyboard-prompt-${suffix}`);
      for (const [tab, name] of [
        ['05', 'characters'],
        ['06', 'locations'],
      ]) {
        await openTab(page, tab);
        await accordions().first().locator('.minimal-accordion-toggle').click();
        await openAccordion().locator('.minimal-prompt-text').waitFor();
        await shoot(`${name}-${suffix}`);
      }

      await openTab(page, '01');
      await page.locator('.script-panel .secondary-button').click();
      await editor().locator('textarea.project-edit-script').waitFor();
      await shoot(`editor-script-${suffix}`);
      await page.locator('.project-edit-close').click();
      await openTab(page, '03');
      await openAccordion().locator('.minimal-body-actions .secondary-button').click();
      await editor().locator('.project-edit-scene-text textarea').waitFor();
      await shoot(`editor-scene-${suffix}`);
      await page.locator('.project-edit-close').click();
      await library();

      for (const view of ['billing', 'settings', 'support', 'profile'] as const) {
        await shellView(page, view);
        if (view === 'profile') {
          await page.waitForFunction(() => {
            const figure = document.querySelector('.profile-credit-line strong')?.textContent;
            return figure !== undefined && figure !== '—';
          });
        }
        await shoot(`${view}-${suffix}`);
      }
      expect(await pageError(page).count()).toBe(0);

      // A window that nobody signed in to yet, and the administrator's.
      const other = await app.browser.newContext({ viewport: WINDOW_SIZES[0] });
      const visitor = await other.newPage();
      await visitor.goto(app.home);
      await storePreferences(visitor, { language, theme });
      const own = page;
      page = visitor;
      try {
        await page.reload();
        await form().locator('h2').waitFor();
        await shoot(`sign-in-${suffix}`);
        await signInByTyping(ADMIN.email);
        await shellView(page, 'admin');
        await page.locator('.admin-table').waitFor();
        await shoot(`admin-${suffix}`);
      } finally {
        page = own;
        await other.close();
      }
    }

    if (README_SHOTS) {
      await mkdir(README_SHOTS, { recursive: true });
      for (const [source, target] of README_PICTURES) {
        expect(shotNames).toContain(source);
        await run('convert', [join(SHOTS, source), '-resize', '1280x', '-quality', '80', join(README_SHOTS, target)]);
      }
    }
  }, 900_000);
});
