import { chromium, type Browser } from 'playwright-core';

// Debian's Chromium, headless, with everything that would reach beyond
// loopback switched off.
export const CHROMIUM_PATH = '/usr/bin/chromium';

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * Starts Chromium. Playwright gives every launch a fresh temporary profile
 * (its own --user-data-dir, removed on close), and every `newContext()` is a
 * fresh, isolated storage on top of that.
 */
export async function launchChromium(): Promise<Browser> {
  const browser = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  // The browser stands for a Russian system: a first start follows the
  // system's language, so a context without a locale of its own is Russian.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = (options = {}) => newContext({ locale: 'ru-RU', ...options });
  return browser;
}
