import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBackend, type RunningBackend } from '../../e2e/support/backend';

let be: RunningBackend;
let site: string;

beforeAll(async () => {
  site = mkdtempSync(join(tmpdir(), 'quillary-site-'));
  mkdirSync(join(site, 'assets'));
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>start</title>');
  writeFileSync(join(site, 'privacy.html'), 'privacy');
  writeFileSync(join(site, 'assets', 'app.js'), 'export {}');
  be = await startBackend({ site });
});
afterAll(async () => {
  await be.stop();
  rmSync(site, { recursive: true, force: true });
});

describe('serving the client folder', () => {
  it('answers files by the desktop lookup rules next to the API', async () => {
    const cases: [string, string, string][] = [
      ['/', 'text/html', '<!doctype html><title>start</title>'],
      ['/privacy', 'text/html', 'privacy'],
      ['/privacy/', 'text/html', 'privacy'],
      ['/assets/app.js', 'text/javascript', 'export {}'],
      ['/projects/123', 'text/html', '<!doctype html><title>start</title>'],
      ['/%2e%2e/%2e%2e/etc/passwd', 'text/html', '<!doctype html><title>start</title>'],
    ];
    for (const [path, type, body] of cases) {
      const r = await fetch(be.url + path);
      expect([r.status, r.headers.get('content-type'), await r.text()], path).toEqual([200, type, body]);
    }
    expect((await fetch(`${be.url}/rest/v1/projects`)).status).toBe(401);
  });
});
