import { createServer, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../support/browser';
import { buildClient, removeDir } from '../support/client';

// A private build of the client and the public site, made with its own site
// address and mailbox so the tests also see the build-time filling, served by
// a tiny static server on a free loopback port.

export const SITE_URL = 'https://films.example.test/studio/';
export const SUPPORT_EMAIL = 'help@films.example.test';

export function buildSite(): Promise<string> {
  return buildClient({ QUILLARY_SITE_URL: SITE_URL, QUILLARY_SUPPORT_EMAIL: SUPPORT_EMAIL });
}

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.svg': 'image/svg+xml',
  '.webp': 'image/webp',
  '.json': 'application/json',
  '.xml': 'application/xml',
  '.txt': 'text/plain',
};

export interface SiteServer {
  base: string;
  /** The path of the built style sheet, as the start document links it. */
  cssPath: string;
  /** Serves an extra document at the given path. */
  page(path: string, html: string): void;
  close(): Promise<void>;
}

export async function serve(root: string): Promise<SiteServer> {
  const pages = new Map<string, string>();
  const server: Server = createServer(async (req, res) => {
    const path = decodeURIComponent((req.url ?? '/').split('?')[0]);
    const extra = pages.get(path);
    if (extra !== undefined) {
      res.setHeader('Content-Type', TYPES['.html']);
      res.end(extra);
      return;
    }
    let file = normalize(join(root, path));
    if (!file.startsWith(root)) {
      res.statusCode = 403;
      res.end();
      return;
    }
    try {
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      const body = await readFile(file);
      res.setHeader('Content-Type', TYPES[extname(file)] ?? 'application/octet-stream');
      res.end(body);
    } catch {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  const index = await readFile(join(root, 'index.html'), 'utf8');
  const cssPath = /href="(\/assets\/[^"]+\.css)"/.exec(index)?.[1];
  if (!cssPath) throw new Error('the start document links no style sheet');
  return {
    base: `http://127.0.0.1:${port}`,
    cssPath,
    page: (path, html) => void pages.set(path, html),
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export interface DesignSite {
  /** The folder of the private build. */
  readonly dir: string;
  readonly site: SiteServer;
  /** Opens a page of the served site in a fresh viewport. */
  open(path: string, width?: number, height?: number): Promise<Page>;
}

// The setup every design test file shares: a private build served on its own
// port and one Chromium, all torn down after the file. `pages` adds extra
// documents once the server runs.
export function useSite(pages?: (site: SiteServer) => void): DesignSite {
  let dir: string;
  let site: SiteServer;
  let browser: Browser;

  beforeAll(async () => {
    dir = await buildSite();
    site = await serve(dir);
    browser = await launchChromium();
    pages?.(site);
  }, 180_000);

  afterAll(async () => {
    await browser?.close();
    await site?.close();
    await removeDir(dir);
  });

  return {
    get dir() {
      return dir;
    },
    get site() {
      return site;
    },
    async open(path, width = 1440, height = 900) {
      const page = await browser.newPage({ viewport: { width, height } });
      await page.goto(site.base + path, { waitUntil: 'load' });
      return page;
    },
  };
}
