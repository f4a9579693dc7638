import { spawn } from 'node:child_process';
import { createServer, type Server } from 'node:http';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import type { AddressInfo } from 'node:net';

// A private build of the client and the public site, made with its own site
// address and mailbox so the tests also see the build-time filling, served by
// a tiny static server on a free loopback port.

export const SITE_URL = 'https://films.example.test/studio/';
export const SUPPORT_EMAIL = 'help@films.example.test';

export async function buildSite(): Promise<string> {
  const dir = await mkdtemp(join(tmpdir(), 'quillary-design-'));
  const env = { ...process.env, QUILLARY_SITE_URL: SITE_URL, QUILLARY_SUPPORT_EMAIL: SUPPORT_EMAIL };
  await new Promise<void>((resolve, reject) => {
    const child = spawn(
      process.execPath,
      // The build goes to a private folder, so another build of the project
      // running at the same time (other checks, a developer) is no conflict.
      ['node_modules/vite/bin/vite.js', 'build', '--outDir', dir, '--emptyOutDir', '--logLevel', 'error', '--bypass-lock'],
      { env, stdio: ['ignore', 'ignore', 'pipe'] },
    );
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`build failed (${code}): ${stderr}`))));
  });
  return dir;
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

export async function removeBuild(dir: string | undefined): Promise<void> {
  if (dir) await rm(dir, { recursive: true, force: true });
}
