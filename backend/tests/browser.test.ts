import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBackend, type RunningBackend } from '../../e2e/support/backend';
import { launchChromium } from '../../e2e/support/browser';

let api: RunningBackend;
let page: RunningBackend;
let site: string;
let browser: Browser;

beforeAll(async () => {
  site = mkdtempSync(join(tmpdir(), 'quillary-origin-'));
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>other origin</title>');
  api = await startBackend();
  page = await startBackend({ site });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await api.stop();
  await page.stop();
  rmSync(site, { recursive: true, force: true });
});

describe('a page of another origin', () => {
  it('passes preflight with the library headers and reads answers, errors and exposed headers', async () => {
    const tab = await browser.newPage();
    await tab.goto(page.url + '/');
    const result = await tab.evaluate(
      async ({ url, key }) => {
        const json = {
          apikey: key,
          'Content-Type': 'application/json;charset=UTF-8',
          'X-Client-Info': 'supabase-js/2',
          'X-Supabase-Api-Version': '2024-01-01',
        };
        const up = await fetch(`${url}/auth/v1/signup`, {
          method: 'POST',
          headers: { ...json, Authorization: `Bearer ${key}` },
          body: JSON.stringify({ email: `cors-${Date.now()}@example.test`, password: 'secret-pass' }),
        });
        const session = await up.json();
        const auth = { apikey: key, Authorization: `Bearer ${session.access_token}` };
        const ins = await fetch(`${url}/rest/v1/projects?select=id`, {
          method: 'POST',
          headers: {
            ...auth,
            'Content-Type': 'application/json',
            'Content-Profile': 'public',
            Prefer: 'return=representation',
          },
          body: JSON.stringify({ title: 'From a browser' }),
        });
        const list = await fetch(`${url}/rest/v1/projects?select=id`, {
          method: 'HEAD',
          headers: { ...auth, 'Accept-Profile': 'public', Prefer: 'count=exact' },
        });
        const bad = await fetch(`${url}/auth/v1/token?grant_type=password`, {
          method: 'POST',
          headers: json,
          body: JSON.stringify({ email: 'x@example.test', password: 'nope-nope' }),
        });
        return {
          signup: up.status,
          insert: ins.status,
          range: list.headers.get('content-range'),
          badStatus: bad.status,
          badVersion: bad.headers.get('x-supabase-api-version'),
          badBody: await bad.json(),
        };
      },
      { url: api.url, key: api.key },
    );
    expect(result).toMatchObject({
      signup: 200,
      insert: 201,
      range: '0-0/1',
      badStatus: 400,
      badVersion: '2024-01-01',
    });
    expect(result.badBody.message).toBe('Invalid login credentials');
  });
});
