import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  grantCredits,
  PASSWORD,
  signUp,
  startApp,
  storePreferences,
  WINDOW_SIZES,
  type TestApp,
  type Theme,
  type UiLanguage,
} from '../support/app';
import { openProject, openTab, settled, shellView as openShellView, type ShellView } from '../support/workspace';

// Every view of the product in both interface languages, as a user with two
// projects sees it: one English and one Russian screenplay, each taken
// through every tab. A view fails when it shows a text in the other
// language's script; the names, screenplay content and brand names a view
// may show as they are come through the short lists below. In each language
// and theme the view is photographed at both window sizes, and its text is
// measured: no text under 12 px, and the tabs, the toolbar and the cards at
// 4.5:1 against their background or better.

const SHOTS = process.env.QUILLARY_SCREENSHOT_DIR ?? '/work/shots/i18n';
const ENGLISH_FILE = fileURLToPath(new URL('../projects/fixtures/the_library_freak-out.fountain', import.meta.url));
const RUSSIAN_FILE = fileURLToPath(new URL('./lighthouse.ru.fountain', import.meta.url));
const ENGLISH = 'THE LIBRARY FREAK-OUT';
const RUSSIAN = 'Маяк';
const ADMIN = { id: '7d1c3a52-0f4e-4b8a-9c61-2e5ad0c0a001', email: 'admin@quillary.local' };
const EMAIL = 'walker@example.com';

/** Words in Latin letters a Russian view may show: brands, formats, plan names, language codes. */
const LATIN_ALLOWED = new Set([
  'Quillary',
  'QUILLARY',
  'Desktop',
  'AI',
  'EN',
  'RU',
  'JPG',
  'PNG',
  'WEBP',
  'CSV',
  'XLSX',
  'PDF',
  'DMG',
  'XML',
  'Final',
  'Draft',
  'fountain',
  'fdx',
  'pdf',
  'txt',
  'Creator',
  'Pro',
  'creator',
  'pro',
  'CREATOR',
  'PRO',
  'English',
]);

/** Words in Cyrillic an English view may show: a language's own name in the language choice. */
const CYRILLIC_ALLOWED = new Set(['Русский']);

/**
 * Content the user or the AI wrote, shown as written in either language: the
 * generation prompts (English by design, for image models), the side bar's
 * account name and the support address. Everything else a user typed (project
 * titles, style texts, e-mail addresses) must be marked to stay as written,
 * so the English views' Russian project title is found here when it is not.
 */
const CONTENT = [
  '.combined-prompt-output',
  '.minimal-prompt-text',
  '.account-copy strong',
  '.support-email',
  '[translate="no"]',
];

interface Finding {
  view: string;
  text: string;
}

/** The visible texts (and field placeholders) of the page in the other language's script. */
function wrongScript(page: Page, language: UiLanguage): Promise<string[]> {
  return page.evaluate(
    ([lang, allowed, cyrillic, content]) => {
      const skip = (el: Element | null) => !!el && content.some((selector) => el.closest(selector));
      const shown = (el: Element) => el.checkVisibility({ opacityProperty: true, visibilityProperty: true });
      const texts: string[] = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const parent = node.parentElement;
        const text = node.textContent?.trim() ?? '';
        if (!text || !parent || ['SCRIPT', 'STYLE', 'TEXTAREA'].includes(parent.tagName)) continue;
        if (shown(parent) && !skip(parent)) texts.push(text);
      }
      document.querySelectorAll('input[placeholder], textarea[placeholder]').forEach((field) => {
        if (shown(field) && !skip(field)) texts.push((field as HTMLInputElement).placeholder);
      });
      const ownNames = new Set(cyrillic);
      if (lang === 'en') return texts.filter((text) => !ownNames.has(text) && /[\u0400-\u04ff]/.test(text));
      const allowedWords = new Set(allowed);
      return texts.filter((text) =>
        (text.replace(/\S+@\S+/g, '').match(/[A-Za-z]{2,}/g) ?? []).some((word) => !allowedWords.has(word)),
      );
    },
    [language, [...LATIN_ALLOWED], [...CYRILLIC_ALLOWED], CONTENT] as const,
  );
}

interface TextMeasure {
  text: string;
  size: number;
  contrast: number | null;
}

/**
 * Every visible text's font size and, inside `contrastScope`, its contrast:
 * the text colour over the background colours of the element and its
 * ancestors laid over each other (a backdrop picture is left out; the
 * colours over it are what carries the text).
 */
function measureTexts(page: Page, contrastScope: string): Promise<TextMeasure[]> {
  return page.evaluate((scope) => {
    type Rgba = [number, number, number, number];
    const parse = (value: string): Rgba => {
      const parts = value.match(/[\d.]+/g)?.map(Number) ?? [0, 0, 0, 0];
      return [parts[0], parts[1], parts[2], parts[3] ?? 1];
    };
    const over = (top: Rgba, bottom: Rgba): Rgba => {
      const alpha = top[3] + bottom[3] * (1 - top[3]);
      if (alpha === 0) return [0, 0, 0, 0];
      const mix = (i: number) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / alpha;
      return [mix(0), mix(1), mix(2), alpha];
    };
    const luminance = ([r, g, b]: Rgba) => {
      const channel = (c: number) => {
        const s = c / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    // Each layer is its background colour, or the stops of its gradient:
    // the text must hold against every one of them.
    const backgrounds = (el: Element): Rgba[] => {
      const layers: Rgba[][] = [];
      for (let at: Element | null = el; at; at = at.parentElement) {
        const style = getComputedStyle(at);
        const stops = style.backgroundImage.includes('gradient')
          ? (style.backgroundImage.match(/rgba?\([^)]*\)/g) ?? []).map(parse)
          : [];
        layers.push(stops.length > 0 ? stops : [parse(style.backgroundColor)]);
      }
      let colours: Rgba[] = [[255, 255, 255, 1]];
      for (const layer of layers.reverse())
        colours = layer.flatMap((top) => colours.map((below) => over(top, below))).slice(0, 16);
      return colours;
    };
    const seen = new Set<Element>();
    const results: Array<{ text: string; size: number; contrast: number | null }> = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const el = node.parentElement;
      const text = node.textContent?.trim() ?? '';
      if (!el || !text || seen.has(el) || ['SCRIPT', 'STYLE', 'TEXTAREA', 'OPTION'].includes(el.tagName)) continue;
      if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
      // Names drawn inside a framing sketch are part of the picture and scale with it.
      if (el.closest('svg')) continue;
      seen.add(el);
      const style = getComputedStyle(el);
      let contrast: number | null = null;
      // Disabled controls are out of the rule, as in the accessibility guidelines.
      if (el.closest(scope) && !el.closest(':disabled')) {
        const ratios = backgrounds(el).map((back) => {
          const fore = over(parse(style.color), back);
          const [light, dark] = [luminance(fore), luminance(back)].sort((a, b) => b - a);
          return (light + 0.05) / (dark + 0.05);
        });
        contrast = Math.round(Math.min(...ratios) * 100) / 100;
      }
      results.push({ text: text.slice(0, 40), size: parseFloat(style.fontSize), contrast });
    }
    return results;
  }, contrastScope);
}

/**
 * Texts drawn by views this walk does not own that still need their change:
 * each is listed with where it comes from, and shows up here until it is made.
 */
const PENDING: ReadonlyArray<[RegExp, string]> = [];
const pending = (text: string) => PENDING.some(([pattern]) => pattern.test(text));

let app: TestApp;
let page: Page;
const findings: Finding[] = [];
const measures: Array<TextMeasure & { view: string }> = [];

/** Where the contrast is measured: the tabs, the toolbar and the cards. */
const CONTRAST_SCOPE = [
  '.workspace-nav',
  '.window-toolbar',
  '.sidebar nav',
  '[class*="card"]',
  '.minimal-accordion',
  '.storyboard-block',
].join(',');

async function look(name: string, language: UiLanguage, theme: Theme): Promise<void> {
  const view = `${name}-${language}-${theme}`;
  for (const text of await wrongScript(page, language)) findings.push({ view, text });
  for (const measure of await measureTexts(page, CONTRAST_SCOPE)) measures.push({ ...measure, view });
  for (const size of WINDOW_SIZES) {
    await page.setViewportSize(size);
    await page.screenshot({ path: `${SHOTS}/${view}-${size.width}.png` });
  }
  await page.setViewportSize(WINDOW_SIZES[0]);
}

/** Opens a view of the side bar once the toolbar shows the backend answering. */
async function shellView(view: ShellView): Promise<void> {
  await openShellView(page, view);
  await page.locator('.window-toolbar .connection-online').waitFor();
}

const accordions = () => page.locator('.minimal-accordion');
const openAccordion = () => page.locator('.minimal-accordion.expanded');

/** Runs every paid step of the open project once: style, scenes, shots and a prompt, both bibles. */
async function produce(): Promise<void> {
  await openTab(page, '02');
  await page.locator('.style-text-input textarea').fill('hand-drawn ink and watercolour, soft paper grain');
  await page.locator('.style-action-card .primary-button').click();
  await page.locator('.style-version-card').first().waitFor({ timeout: 60_000 });
  await page.locator('.style-version-card').first().locator('.style-approve-radio').click();
  await page.locator('.style-approval-actions .primary-button').click();
  await page.locator('.style-version-card .style-version-badges strong').first().waitFor();

  await openTab(page, '03');
  await page.locator('.workspace-main .action-card .primary-button').click();
  await accordions().first().waitFor({ timeout: 60_000 });

  await openTab(page, '04');
  await page
    .locator('.storyboard-block')
    .first()
    .locator('.storyboard-scene-actions .secondary-button')
    .first()
    .click();
  await page.locator('.storyboard-block').first().locator('.integrated-shot').first().waitFor({ timeout: 60_000 });
  await page.locator('.integrated-shot').first().locator('.integrated-shot-toggle').click();
  await page.locator('.combined-prompt-panel .combined-prompt-actions .primary-button').click();
  await page.locator('.combined-prompt-output').waitFor({ timeout: 60_000 });

  for (const tab of ['05', '06']) {
    await openTab(page, tab);
    await page.locator('.workspace-main .action-card .primary-button').click();
    await accordions().first().waitFor({ timeout: 60_000 });
  }
}

async function importProject(title: string, file: string): Promise<void> {
  await page.locator('.new-card').click();
  const dialog = page.locator('.new-project-modal');
  await dialog.locator('.choice-card').nth(1).click();
  await dialog.locator('input[type="file"]').setInputFiles(file);
  await dialog.locator('.screenplay-file-message.success').waitFor();
  await dialog.locator('.modal-field input').first().fill(title);
  await dialog.locator('.modal-actions .primary-button').click();
  await settled(page);
}

async function library(): Promise<void> {
  await page.locator('.workspace-side .back-button').click();
  await page.locator('.app-shell .real-project-grid').waitFor();
}

beforeAll(async () => {
  app = await startApp('language-walk', {
    backend: { args: ['--admin-id', ADMIN.id, '--admin-email', ADMIN.email], testCheckout: true },
    settings: (started) => ({
      QUILLARY_ADMIN_ID: ADMIN.id,
      QUILLARY_ADMIN_EMAIL: ADMIN.email,
      QUILLARY_SITE_URL: `${started.url}/`,
    }),
  });
  await mkdir(SHOTS, { recursive: true });
  await app.backend.cli(['user', 'create', '--email', ADMIN.email, '--password', PASSWORD, '--id', ADMIN.id]);
  await signUp(app.backend, EMAIL);
  await grantCredits(app.backend, EMAIL, 200);
  const context = await app.browser.newContext({ viewport: WINDOW_SIZES[0] });
  page = await context.newPage();
  await page.goto(app.home);
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

async function signIn(email: string): Promise<void> {
  await page.locator('.auth-card input[type="email"]').fill(email);
  await page.locator('.auth-card .password-field input').fill(PASSWORD);
  await page.locator('.auth-card button.primary-button').click();
  await page.locator('.app-shell .real-project-grid').waitFor();
}

// One walk that builds on its own steps: a retry would start from the middle.
describe('every view in the interface language', { timeout: 900_000, retry: 0 }, () => {
  it('a user with an English and a Russian screenplay, each through every tab', async () => {
    await storePreferences(page, { language: 'en', projectLanguage: 'en', theme: 'dark' });
    await page.reload();
    await signIn(EMAIL);
    await importProject(ENGLISH, ENGLISH_FILE);
    await produce();
    await library();
    await storePreferences(page, { projectLanguage: 'ru' });
    await page.reload();
    await page.locator('.app-shell .real-project-grid').waitFor();
    await importProject(RUSSIAN, RUSSIAN_FILE);
    await produce();
    await library();
  }, 600_000);

  it.each([
    ['en', 'dark'],
    ['ru', 'dark'],
    ['en', 'light'],
    ['ru', 'light'],
  ] as const)('walks every view in %s, %s theme', async (language, theme) => {
    const project = language === 'ru' ? RUSSIAN : ENGLISH;
    await storePreferences(page, { language, projectLanguage: language, theme });
    await page.reload();
    await page.locator('.app-shell .real-project-grid').waitFor();
    await page.locator('.real-project-card').nth(1).waitFor();
    await page.locator('.window-toolbar .connection-online').waitFor();
    await look('library', language, theme);

    await page.locator('.new-card').click();
    const dialog = page.locator('.new-project-modal');
    await dialog.waitFor();
    await look('new-idea', language, theme);
    await dialog.locator('.choice-card').nth(1).click();
    await look('new-import', language, theme);
    await dialog.locator('.modal-actions .secondary-button').click();

    await openProject(page, project);
    await look('script', language, theme);
    await openTab(page, '02');
    await page.locator('.style-version-card').first().waitFor();
    await look('style', language, theme);
    await openTab(page, '03');
    await accordions().first().locator('.minimal-accordion-toggle').click();
    await openAccordion().waitFor();
    await look('scenes', language, theme);
    await openTab(page, '04');
    await page.locator('.integrated-shot').first().locator('.integrated-shot-toggle').click();
    await page.locator('.combined-prompt-output').waitFor();
    await look('storyboard', language, theme);
    for (const [tab, name] of [
      ['05', 'characters'],
      ['06', 'locations'],
    ] as const) {
      await openTab(page, tab);
      await accordions().first().locator('.minimal-accordion-toggle').click();
      await openAccordion().waitFor();
      await look(name, language, theme);
    }
    await openTab(page, '01');
    await page.locator('.script-panel .secondary-button').first().click();
    await page.locator('.project-edit-modal textarea').first().waitFor();
    await look('editor', language, theme);
    await page.locator('.project-edit-close').click();
    await library();

    for (const view of ['billing', 'settings', 'support', 'profile'] as const) {
      await shellView(view);
      await look(view, language, theme);
    }

    // The checkout page of an upgrade, in the language of the interface that opened it.
    await shellView('billing');
    const opened = page.context().waitForEvent('page');
    await page.locator('.plan-card .primary-button').last().click();
    const checkout = await opened;
    await checkout.waitForLoadState();
    const own = page;
    page = checkout;
    try {
      await look('checkout', language, theme);
    } finally {
      page = own;
      await checkout.close();
    }

    // Signed out, then the administrator's own window.
    await page.locator('.account-logout-icon').click();
    await page.locator('.auth-card').waitFor();
    await look('sign-in', language, theme);
    await signIn(ADMIN.email);
    await shellView('admin');
    await page.locator('.admin-table').waitFor();
    await look('admin', language, theme);
    await page.locator('.account-logout-icon').click();
    await page.locator('.auth-card').waitFor();
    await signIn(EMAIL);
  });

  it('shows no text in the other language’s script', () => {
    expect(findings.filter((finding) => !pending(finding.text))).toEqual([]);
  });

  it('sets no text under 12 px', () => {
    const small = measures.filter((m) => m.size < 12 && !pending(m.text));
    expect(small.map(({ view, text, size }) => `${view}: "${text}" ${size}px`)).toEqual([]);
  });

  it('keeps the tabs, the toolbar and the cards at 4.5:1 or better', () => {
    const low = measures.filter((m) => m.contrast !== null && m.contrast < 4.5);
    expect(low.map(({ view, text, contrast }) => `${view}: "${text}" ${contrast}:1`)).toEqual([]);
  });
});
