import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../support/browser';
import { buildSite, removeBuild, serve, type SiteServer } from './harness';
import { editorDocument, shellDocument } from './fixture';

let dir: string;
let site: SiteServer;
let browser: Browser;

beforeAll(async () => {
  dir = await buildSite();
  site = await serve(dir);
  browser = await launchChromium();
  for (const theme of [undefined, 'dark', 'light', 'sepia', '']) {
    for (const view of ['projects', 'admin', 'billing']) {
      site.page(`/fixture/${view}/${theme ?? 'none'}`, shellDocument(site.cssPath, view, theme));
    }
  }
  site.page('/fixture/editor', editorDocument(site.cssPath));
}, 180_000);

afterAll(async () => {
  await browser?.close();
  await site?.close();
  await removeBuild(dir);
});

async function open(path: string, width = 1440, height = 900): Promise<Page> {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.goto(site.base + path, { waitUntil: 'load' });
  return page;
}

const style = (page: Page, selector: string, property: string, pseudo?: string) =>
  page.$eval(
    selector,
    (el, [prop, pse]) => getComputedStyle(el, pse ?? null).getPropertyValue(prop as string).trim(),
    [property, pseudo] as const,
  );

describe('dark base theme', () => {
  it.each(['none', 'dark', 'sepia', ''])('data-theme "%s" shows the dark tokens and colours', async (theme) => {
    const page = await open(`/fixture/projects/${theme}`);
    const tokens = await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      return ['--bg', '--line', '--gold', '--gold-soft', '--muted'].map((name) => root.getPropertyValue(name).trim());
    });
    expect(tokens).toEqual(['#090806', '#ffffff13', '#d9b86f', '#f1d596', '#9c9588']);
    expect(await style(page, 'html', 'background-color')).toBe('rgb(9, 8, 6)');
    expect(await style(page, 'html', 'color')).toBe('rgb(244, 239, 229)');
    expect(await style(page, '#eyebrow', 'color')).toBe('rgb(217, 184, 111)');
    expect(await style(page, '#eyebrow', 'font-weight')).toBe('800');
    expect(await style(page, '.sidebar', 'background-color')).toBe('rgb(11, 10, 8)');
    expect(await style(page, '.content', 'background-image', '::before')).toContain('/cinema/photo-01.webp');
    await page.close();
  });

  it('gives every view its own backdrop, the administration view the explosion drawing', async () => {
    const page = await open('/fixture/admin/none');
    expect(await style(page, '.content', 'background-image', '::before')).toContain('/cinema/explosion.svg');
    expect(await style(page, '.content', 'opacity', '::before')).toBe('0.28');
    await page.close();
    const projects = await open('/fixture/projects/none');
    expect(await style(projects, '.content', 'opacity', '::before')).toBe('0.76');
    expect(await style(projects, '.project-card', 'backdrop-filter')).toBe('blur(11px)');
    await projects.close();
  });

  it('sets every element in the sans-serif stack, the storyboard scene title in Georgia', async () => {
    const page = await open('/fixture/projects/none');
    for (const selector of ['button.primary-button', '#title', '.segmented-control button']) {
      expect(await style(page, selector, 'font-family')).toMatch(/^Inter, ui-sans-serif/);
    }
    expect(await style(page, '#scene-title', 'font-family')).toBe('Georgia, serif');
    expect(await style(page, '#scene-title', 'font-size')).toBe('22px');
    expect(await style(page, 'button.primary-button', 'font-size')).toBe('13px');
    await page.close();
  });
});

describe('light layer', () => {
  it('replaces surfaces and text and removes the backdrops', async () => {
    const page = await open('/fixture/projects/light');
    expect(await style(page, 'html', 'background-color')).toBe('rgb(243, 238, 229)');
    expect(await style(page, 'html', 'color-scheme')).toBe('light');
    expect(await style(page, '#project-card', 'background-color')).toBe('rgb(255, 253, 250)');
    expect(await style(page, '#eyebrow', 'color')).toBe('rgb(138, 100, 28)');
    expect(await style(page, '#title', 'color')).toBe('rgb(33, 29, 23)');
    expect(await style(page, '.sidebar', 'background-color')).toBe('rgb(236, 228, 215)');
    expect(await style(page, '.window-toolbar', 'background-color')).toBe('rgb(246, 241, 233)');
    expect(await style(page, '.content', 'display', '::before')).toBe('none');
    expect(await style(page, '.content', 'display', '::after')).toBe('none');
    // The dark tokens stay as they are; the layer has its own.
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bg').trim())).toBe('#090806');
    await page.close();
  });

  it('switches back to dark at once when the attribute changes', async () => {
    const page = await open('/fixture/projects/light');
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    expect(await style(page, '#project-card', 'background-color')).not.toBe('rgb(255, 253, 250)');
    expect(await style(page, '#eyebrow', 'color')).toBe('rgb(217, 184, 111)');
    await page.close();
  });
});

describe('copy hidden and written by the style sheet', () => {
  const hidden = ['#header-copy', '#plan-description', '#cost-copy', '#credit-note', '#choice-copy',
    '#language-target', '#launcher', '#prompt-switch', '.logout-button', '.account-chevron'];

  it.each(['none', 'light'])('hides the listed copy in theme %s and at every width', async (theme) => {
    for (const width of [1440, 800, 500]) {
      const page = await open(`/fixture/projects/${theme}`, width);
      for (const selector of hidden) expect(await style(page, selector, 'display'), selector).toBe('none');
      // Eyebrows, titles and figures beside that copy stay visible.
      for (const selector of ['#eyebrow', '#title', '#billing-caption', '.plan-credit', '#feature']) {
        expect(await style(page, selector, 'display'), selector).not.toBe('none');
      }
      await page.close();
    }
  });

  it('hides the project editor copy but keeps its credit badge', async () => {
    const page = await open('/fixture/editor');
    for (const selector of ['#editor-head-copy', '#info-copy', '#foot-copy']) {
      expect(await style(page, selector, 'display'), selector).toBe('none');
    }
    expect(await style(page, '#credit', 'display')).not.toBe('none');
    await page.close();
  });

  it('writes the badge prefixes, the detect label and the tick', async () => {
    const page = await open('/fixture/projects/none');
    expect(await style(page, '#badge-language', 'content', '::before')).toBe('"Language: "');
    expect(await style(page, '#badge-status', 'content', '::before')).toBe('"Status: "');
    expect(await style(page, '#detect', 'font-size')).toBe('0px');
    expect(await style(page, '#detect', 'content', '::after')).toBe('"Detect style · 2 credits"');
    expect(await style(page, '#detect', 'font-size', '::after')).toBe('10px');
    expect(await style(page, '#detect', 'opacity', '::after')).toBe('0.72');
    expect(await style(page, '#version-check', 'content', '::after')).toBe('"✓"');
    expect(await style(page, '#feature', 'color', '::first-letter')).toBe('rgb(217, 184, 111)');
    await page.close();
  });
});

describe('frame and stacking', () => {
  it('keeps the sidebar at the desktop minimum width and hides it at 850px', async () => {
    const wide = await open('/fixture/projects/none', 1100);
    expect(await style(wide, '.sidebar', 'display')).not.toBe('none');
    expect(await style(wide, '.app-shell', 'grid-template-columns')).toMatch(/^238px /);
    // Only the content column scrolls, with no scrollbar drawn and a stable gutter.
    expect(await style(wide, '.content', 'overflow-y')).toBe('auto');
    expect(await style(wide, '.content', 'scrollbar-width')).toBe('none');
    expect(await style(wide, '.content', 'scrollbar-gutter')).toBe('stable');
    await wide.close();
    const narrow = await open('/fixture/projects/none', 850);
    expect(await style(narrow, '.sidebar', 'display')).toBe('none');
    expect(await style(narrow, '.content', 'padding-left')).toBe('20px');
    const contentWidth = await narrow.$eval('.content', (el) => el.getBoundingClientRect().width);
    expect(contentWidth).toBe(850);
    await narrow.close();
  });

  it('cuts a long e-mail address in the account row with an ellipsis', async () => {
    const page = await open('/fixture/projects/none');
    expect(await style(page, '#email', 'text-overflow')).toBe('ellipsis');
    const [scroll, client] = await page.$eval('#email', (el) => [el.scrollWidth, el.clientWidth]);
    expect(scroll).toBeGreaterThan(client);
    await page.close();
  });

  it('stacks the overlays in order with the update banner on top', async () => {
    const page = await open('/fixture/editor');
    expect(await style(page, '#modal-backdrop', 'z-index')).toBe('50');
    expect(await style(page, '#editor-backdrop', 'z-index')).toBe('120');
    expect(await style(page, '#banner', 'z-index')).toBe('1200');
    expect(await style(page, '#banner', 'background-color')).toBe('rgba(253, 249, 242, 0.97)');
    const top = await page.evaluate(() => document.elementFromPoint(window.innerWidth - 60, 40)?.closest('#banner') !== null);
    expect(top).toBe(true);
    await page.close();
  });
});
