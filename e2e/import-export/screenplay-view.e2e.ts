import { mkdir, readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import type { Browser, Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { WINDOW_SIZES, type Theme, type UiLanguage } from '../support/app';
import { launchChromium } from '../support/browser';

// The formatted screenplay in Chromium, in the Script tab's column and card:
// where each element sits, contrast in both themes, nothing wider than the
// window; and a screenshot of every language, theme and window size.

const FIXTURES = resolve('e2e', 'projects', 'fixtures');
const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/tmp/quillary-import-export';
const SCREENPLAYS: Record<UiLanguage, string> = {
  en: 'the_last_ferry.fountain',
  ru: 'poslednij_parom.fountain',
};

let server: ViteDevServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  server = await createServer({
    configFile: false,
    root: resolve('e2e', 'import-export', 'view-page'),
    plugins: [react()],
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, fs: { allow: [resolve('.')] } },
  });
  await server.listen();
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(server.resolvedUrls!.local[0]);
  await page.waitForFunction(() => typeof window.showScreenplay === 'function');
  await mkdir(SHOTS_DIR, { recursive: true });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** Where the elements' own text sits (not their boxes), and the colours that matter. */
function measure(page: Page) {
  return page.evaluate(() => {
    const textBox = (element: Element | null) => {
      const range = document.createRange();
      range.selectNodeContents(element!);
      const rect = range.getBoundingClientRect();
      return { left: rect.left, right: rect.right };
    };
    const one = (selector: string) => document.querySelector(selector);
    const heading = document.querySelector('.screenplay-scene-number')!.parentElement!;
    const documentBox = one('.screenplay-document')!;
    const style = (selector: string) => getComputedStyle(one(selector)!);
    // The heading's first letter, after the number in the margin.
    const firstLetter = document.createRange();
    firstLetter.setStart(heading.lastChild!, 0);
    firstLetter.setEnd(heading.lastChild!, 1);
    return {
      number: textBox(heading.querySelector('.screenplay-scene-number')),
      headingStart: firstLetter.getBoundingClientRect().left,
      action: textBox(one('.screenplay-scene .screenplay-action')),
      cue: textBox(one('.screenplay-speech .screenplay-cue')),
      parenthetical: textBox(one('.screenplay-speech .screenplay-parenthetical')),
      dialogue: textBox(one('.screenplay-speech .screenplay-dialogue')),
      transition: textBox(one('.screenplay-transition')),
      centered: textBox(one('.screenplay-centered')),
      column: (() => {
        const rect = one('.screenplay-scene')!.getBoundingClientRect();
        const padding = parseFloat(style('.screenplay-scene').paddingLeft);
        return { left: rect.left + padding, right: rect.right };
      })(),
      overflow: document.scrollingElement!.scrollWidth - window.innerWidth,
      wide: documentBox.scrollWidth - documentBox.clientWidth,
      colours: {
        text: style('.screenplay-action').color,
        number: style('.screenplay-scene-number').color,
        background: style('.screenplay-document').backgroundColor,
        page: getComputedStyle(document.body).backgroundColor,
      },
      fontSize: parseFloat(style('.screenplay-action').fontSize),
    };
  });
}

function rgba(colour: string): [number, number, number, number] {
  const [r, g, b, a = 1] = colour.match(/[\d.]+/g)!.map(Number);
  return [r, g, b, a];
}

/** Contrast of a colour on a background that may be see-through over the page. */
function contrast(colour: string, background: string, page: string): number {
  const [pr, pg, pb] = rgba(page);
  const [br, bg, bb, ba] = rgba(background);
  const under = [br * ba + pr * (1 - ba), bg * ba + pg * (1 - ba), bb * ba + pb * (1 - ba)];
  const luminance = ([r, g, b]: number[]) =>
    [r, g, b]
      .map((channel) => channel / 255)
      .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
      .reduce((sum, c, index) => sum + c * [0.2126, 0.7152, 0.0722][index], 0);
  const [light, dark] = [luminance(rgba(colour).slice(0, 3)), luminance(under)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

const near = (a: number, b: number) => Math.abs(a - b) <= 2;

describe('the formatted screenplay', () => {
  const cases = (['en', 'ru'] as UiLanguage[]).flatMap((language) =>
    (['dark', 'light'] as Theme[]).flatMap((theme) => WINDOW_SIZES.map((size) => ({ language, theme, size }))),
  );

  it.each(cases)('$language, $theme, $size.width×$size.height', async ({ language, theme, size }) => {
    await page.setViewportSize(size);
    await page.evaluate(
      ([lang, mode]) => {
        document.documentElement.lang = lang;
        document.documentElement.dataset.theme = mode;
      },
      [language, theme],
    );
    const content = await readFile(join(FIXTURES, SCREENPLAYS[language]), 'utf8');
    await page.evaluate((text) => window.showScreenplay(text), content);
    await page.locator('.screenplay-scene-number').first().waitFor();
    const m = await measure(page);

    // The scene number stands in the margin, left of its heading's words.
    expect(m.number.right).toBeLessThan(m.headingStart);
    expect(m.number.left).toBeGreaterThanOrEqual(0);
    // Action from the margin; dialogue, parenthetical and cue set further in, in that order.
    expect(near(m.action.left, m.column.left)).toBe(true);
    expect(m.dialogue.left).toBeGreaterThan(m.action.left + 20);
    expect(m.parenthetical.left).toBeGreaterThan(m.dialogue.left);
    expect(m.cue.left).toBeGreaterThan(m.parenthetical.left);
    // Transitions end at the right edge of the column; centred text sits in its middle.
    expect(near(m.transition.right, m.column.right)).toBe(true);
    expect(Math.abs((m.centered.left + m.centered.right) / 2 - (m.column.left + m.column.right) / 2)).toBeLessThan(6);
    expect(m.overflow).toBeLessThanOrEqual(0);
    expect(m.wide).toBeLessThanOrEqual(0);
    expect(m.fontSize).toBeGreaterThanOrEqual(12);
    expect(contrast(m.colours.text, m.colours.background, m.colours.page)).toBeGreaterThanOrEqual(4.5);
    expect(contrast(m.colours.number, m.colours.background, m.colours.page)).toBeGreaterThanOrEqual(4.5);

    const shot = join(SHOTS_DIR, `screenplay-view-${language}-${theme}-${size.width}x${size.height}`);
    await page.locator('.workspace-main').evaluate((main) => (main.scrollTop = 0));
    await page.screenshot({ path: `${shot}.png` });
    // The end: dual dialogue, transitions, centred text.
    await page.locator('.workspace-main').evaluate((main) => (main.scrollTop = main.scrollHeight));
    await page.screenshot({ path: `${shot}-end.png` });
  });
});
