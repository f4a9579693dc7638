// Limits no request or model answer can get round: byte ranges, nesting and
// scanning of model answers, decoding memory of images, rows per insert,
// sign-in allowances, and one process per SQLite data folder. Runs on
// whichever store the pass uses.
import { spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { backendBinary, makeClient, startBackend, type RunningBackend } from '../../e2e/support/backend';
import { balance, call, dataUrl, project } from './functions-support';
import { newAccount, postFrom, type Account } from './helpers';

const sqliteOnly = describe.skipIf(!!process.env.QUILLARY_TEST_POSTGRES);

let be: RunningBackend;
let site: string;
let owner: Account;
const asset = Buffer.alloc(64 * 1024, 'abcdefgh');

beforeAll(async () => {
  site = mkdtempSync(join(tmpdir(), 'quillary-limits-site-'));
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>start</title>');
  writeFileSync(join(site, 'big.js'), asset);
  writeFileSync(join(site, '.env'), 'SECRET=1');
  be = await startBackend({ site });
  owner = await newAccount(be, 'limits');
});
afterAll(async () => {
  await be?.stop();
  rmSync(site, { recursive: true, force: true });
});

const rest = (path: string, token: string, init: RequestInit = {}) =>
  fetch(`${be.url}/rest/v1/${path}`, {
    ...init,
    headers: { apikey: be.key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...init.headers },
  });
const tokenOf = async (a: Account) => (await a.sb.auth.getSession()).data.session!.access_token;

describe('byte ranges', () => {
  const many = (n: number, from = 0) =>
    'bytes=' + Array.from({ length: n }, (_, i) => `${from + i * 10}-${from + i * 10 + 4}`).join(',');
  it.each([
    // name, Range header, status, bytes of the answer at most
    ['one range', 'bytes=0-99', 206, 100],
    ['the last bytes', 'bytes=-10', 206, 10],
    ['an open end', `bytes=${asset.length - 5}-`, 206, 5],
    ['four disjoint ranges', many(4), 206, 1000],
    ['five ranges', many(5), 416, 0],
    ['four hundred ranges', 'bytes=' + Array(400).fill('0-65535').join(','), 416, 0],
    ['overlapping ranges', 'bytes=0-99,50-149', 416, 0],
    ['a range past the end', `bytes=${asset.length}-`, 416, 0],
    ['an empty list', 'bytes=', 416, 0],
  ])('a site asset asked for %s answers as allowed', async (_name, range, status, most) => {
    const r = await fetch(`${be.url}/big.js`, { headers: { Range: range } });
    const body = Buffer.from(await r.arrayBuffer());
    expect(r.status).toBe(status);
    expect(body.length).toBeLessThanOrEqual(most);
    if (status === 206 && range.includes(',')) expect(r.headers.get('content-type')).toMatch(/^multipart\/byteranges/);
  });

  it('generated answers are never cut, whatever the ranges', async () => {
    const token = await tokenOf(owner);
    const cases: [string, () => Promise<Response>][] = [
      ['a table read', () => rest('projects?select=id', token, { headers: { Range: many(200) } })],
      ['a single range of a table read', () => rest('projects?select=id', token, { headers: { Range: 'bytes=0-0' } })],
      [
        'the auth settings',
        () => fetch(`${be.url}/auth/v1/settings`, { headers: { apikey: be.key, Range: 'bytes=0-1,0-1' } }),
      ],
    ];
    for (const [name, send] of cases) {
      const r = await send();
      expect(r.status, name).toBe(200);
      expect(r.headers.get('content-type'), name).toMatch(/^application\/json/);
      expect(typeof JSON.parse(await r.text()), name).toBe('object');
    }
  });
});

describe('bytes a store cannot hold', () => {
  it.each([
    ['a NUL byte', '%00'],
    ['bytes that are not UTF-8', '%ff%fe'],
    ['a NUL inside a list', 'in.(a,%00)'],
  ])('in a filter value (%s) are answered 400', async (_name, value) => {
    const token = await tokenOf(owner);
    const v = value.startsWith('in.') ? value : `eq.${value}`;
    const r = await rest(`projects?title=${v}`, token);
    expect(r.status).toBe(400);
    expect(await r.json()).toMatchObject({ code: '22021' });
  });

  it('in a written text or document are answered 400 and nothing is stored', async () => {
    const token = await tokenOf(owner);
    const count = async () => (await owner.sb.from('projects').select('*', { count: 'exact', head: true })).count;
    const before = await count();
    for (const row of [{ title: 'a\u0000b' }, { title: 'T', logline: '\u0000' }]) {
      const bad = await rest('projects', token, { method: 'POST', body: JSON.stringify(row) });
      expect(bad.status).toBe(400);
      expect(await bad.json()).toMatchObject({ code: '22021' });
    }
    expect(await count()).toBe(before);
  });
});

describe('rows per insert', () => {
  it.each([
    [1000, 201],
    [1001, 413],
  ])('an insert of %i rows answers %i', async (n, status) => {
    const a = await newAccount(be, 'bulk');
    const token = await tokenOf(a);
    const rows = Array.from({ length: n }, (_, i) => ({ title: `P${i}` }));
    const r = await rest('projects', token, { method: 'POST', body: JSON.stringify(rows) });
    expect(r.status).toBe(status);
    if (status === 413)
      expect(await r.json()).toMatchObject({ code: 'PGRST413', details: expect.stringContaining('At most 1000 rows') });
    const { count } = await a.sb.from('projects').select('*', { count: 'exact', head: true });
    expect(count).toBe(status === 201 ? n : 0);
  });
});

describe('the site folder', () => {
  it('never serves a dotfile', async () => {
    for (const path of ['/.env', '/%2eenv']) {
      const r = await fetch(be.url + path);
      expect(await r.text(), path).not.toContain('SECRET');
    }
  });
});

// ---- a model server whose answers are hostile ------------------------------------------

describe('model answers', () => {
  let model: Server;
  let llm: RunningBackend;
  let next: () => string;

  const completion = (content: string, extra = '') =>
    `{"choices":[{"index":0,"message":{"role":"assistant","content":${JSON.stringify(content)}${extra}},"finish_reason":"stop"}]}`;

  beforeAll(async () => {
    model = createServer((req, res) => {
      req.resume();
      req.on('end', () => {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(next());
      });
    });
    await new Promise<void>((ok) => model.listen(0, '127.0.0.1', ok));
    const port = (model.address() as AddressInfo).port;
    llm = await startBackend({
      args: ['--engine', 'llm', '--llm-url', `http://127.0.0.1:${port}/v1`, '--llm-model', 'm'],
      env: { QUILLARY_BACKEND_LLM_TASKS: 'style_from_text' },
    });
  });
  afterAll(async () => {
    await llm?.stop();
    await new Promise((ok) => model?.close(ok));
  });

  it('deep nesting and many brackets are refused quickly, refunded, and the backend lives on', async () => {
    const u = await newAccount(llm, 'hostile-model');
    const p = await project(u.sb);
    const deep = (n: number) => '['.repeat(n) + ']'.repeat(n);
    const replies: [string, string][] = [
      ['an array 60,000 deep beside the content', completion('{}', `,"x":${deep(60_000)}`)],
      ['content 60,000 deep', completion(deep(60_000))],
      ['content of 320,000 "{"', completion('{'.repeat(320_000))],
      ['prose of many objects that never close', completion('note {"a": '.repeat(30_000))],
      ['many thinking blocks', completion('<think>hm</think>'.repeat(20_000) + '{')],
    ];
    for (const [name, reply] of replies) {
      next = () => reply;
      const r = await call(u.sb, 'quillary-style', {
        action: 'generate',
        project_id: p,
        source_type: 'text',
        input_text: 'Warm tungsten night interiors',
      });
      expect(r.body, name).toMatchObject({ ok: false, error: 'STYLE_GENERATION_FAILED' });
      expect(await balance(u.sb), name).toBe(10);
    }
    next = () => completion(JSON.stringify({ style_prompt_en: 'Tungsten-lit night interiors, deep shadows.' }));
    const ok = await call(u.sb, 'quillary-style', {
      action: 'generate',
      project_id: p,
      source_type: 'text',
      input_text: 'Warm tungsten night interiors',
    });
    expect(ok.body).toMatchObject({ ok: true });
  }, 60_000);
});

// ---- images ------------------------------------------------------------------------------

// Progressive JPEGs: a real small one, and the headers (up to the first
// scan, all a decoder reads before it allocates) of large ones with three
// full-resolution components.
const fixture = (name: string) => readFileSync(new URL(`./fixtures/${name}`, import.meta.url));

describe('reference images', () => {
  it.each([
    ['a small progressive JPEG', fixture('progressive.jpg'), 200],
    ['a progressive JPEG whose coefficients need 216 MB', fixture('progressive-6000x6000-header.jpg'), 400],
    ['a progressive JPEG of 60 megapixels', fixture('progressive-10000x6000-header.jpg'), 400],
  ])('%s is judged before decoding, and refused free of charge', async (_name, bytes, status) => {
    const u = await newAccount(be, 'images');
    const p = await project(u.sb);
    const r = await call(u.sb, 'quillary-style', {
      action: 'generate',
      project_id: p,
      source_type: 'reference',
      input_text: '',
      reference_image: dataUrl(bytes, 'image/jpeg'),
    });
    expect(r.status).toBe(status);
    if (status === 400) {
      expect(r.body).toEqual({ ok: false, error: 'INVALID_REFERENCE_IMAGE' });
      expect(await balance(u.sb)).toBe(10);
    }
  });
});

// ---- sign-in allowances --------------------------------------------------------------------

// A password sign-in sent from the loopback address `from`.
const signIn = (email: string, password: string, from = '127.0.0.1', origin?: string) =>
  postFrom(
    from,
    `${be.url}/auth/v1/token?grant_type=password`,
    { apikey: be.key, ...(origin ? { Origin: origin } : {}) },
    { email, password },
  );

describe('sign-in allowances', () => {
  it('sign-ups naming registered addresses stop after ten, whatever address comes next', async () => {
    const known = await newAccount(be, 'known');
    const signUp = (email: string) =>
      postFrom('127.0.0.10', `${be.url}/auth/v1/signup`, { apikey: be.key }, { email, password: 'secret-pass' });
    const variants = [known.email, known.email.toUpperCase(), ` ${known.email} `];
    for (let i = 0; i < 10; i++) expect(await signUp(variants[i % variants.length])).toBe(422);
    expect(await signUp(known.email)).toBe(429);
    expect(await signUp(`fresh-${Date.now()}@example.test`)).toBe(429);
    // Other clients sign up as before.
    expect((await newAccount(be, 'after-probe')).id).toBeTruthy();
  });

  it('a new Origin header buys no new guesses', async () => {
    const victim = await newAccount(be, 'origin');
    for (let i = 0; i < 10; i++)
      expect(await signIn(victim.email, `guess-${i}`, '127.0.0.4', `https://a${i}.example`)).toBe(400);
    for (const origin of ['https://fresh.example', 'null', undefined])
      expect(await signIn(victim.email, 'secret-pass', '127.0.0.4', origin), String(origin)).toBe(429);
  });

  it('guesses from elsewhere slow the owner down but never lock the owner out', async () => {
    const victim = await newAccount(be, 'slowed');
    // Two other addresses use up their own allowances and the account's.
    for (const from of ['127.0.0.5', '127.0.0.6'])
      for (let i = 0; i < 11; i++) expect(await signIn(victim.email, `guess-${i}`, from)).toBe(i < 10 ? 400 : 429);
    expect(await signIn(victim.email, 'another-guess', '127.0.0.5')).toBe(429);
    // The owner's own address still signs in, on the slowed path.
    const started = Date.now();
    expect(await signIn(victim.email, 'secret-pass', '127.0.0.7')).toBe(200);
    expect(Date.now() - started).toBeGreaterThanOrEqual(2500);
    // A wrong password from a fresh address is slowed alike, and still only a guess.
    expect(await signIn(victim.email, 'nope-nope', '127.0.0.8')).toBe(400);
  }, 30_000);
});

// ---- processes and the data folder ----------------------------------------------------------

function serveOnce(dataDir: string) {
  return new Promise<{ code: number | null; out: string }>((ok) => {
    const child = spawn(backendBinary(), ['serve', '--listen', '127.0.0.1:0', '--data', dataDir], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    child.stdout!.on('data', (d) => (out += d));
    child.stderr!.on('data', (d) => (out += d));
    const timer = setTimeout(() => child.kill('SIGTERM'), 5000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      ok({ code, out });
    });
  });
}

sqliteOnly('processes on one SQLite data folder', () => {
  it('a second serve refuses to start; the folder is made private', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'quillary-one-serve-'));
    chmodSync(dataDir, 0o755);
    const first = await startBackend({ dataDir });
    try {
      expect(statSync(dataDir).mode & 0o777).toBe(0o700);
      const second = await serveOnce(dataDir);
      expect(second.code).toBe(1);
      expect(second.out).toMatch(/another quillary-backend is already serving the data folder/);
      // The first one is untouched by the attempt.
      const u = await newAccount(first, 'still');
      expect(u.id).toBeTruthy();
    } finally {
      await first.stop();
    }
    // Once the first has stopped, the folder can be served again.
    const again = await startBackend({ dataDir });
    await again.stop();
    rmSync(dataDir, { recursive: true, force: true });
  });
});

// ---- confirmation links ----------------------------------------------------------------------

describe('confirmation links', () => {
  it('expire after a day; signing up again sends a fresh one', async () => {
    const { startClockedBackend } = await import('./clock');
    const c = await startClockedBackend(['--require-email-confirmation']);
    try {
      const email = `late-${Date.now()}@example.test`;
      const sb = makeClient(c.url, c.key);
      const links = () =>
        [...readFileSync(join(c.dataDir, 'outbox.txt'), 'utf8').matchAll(/Link: (\S+)/g)].map((m) => m[1]);
      expect((await sb.auth.signUp({ email, password: 'secret-pass' })).error).toBeNull();
      const first = links().at(-1)!;
      c.advance(25 * 3600 * 1000);
      expect((await fetch(first)).status).toBe(400);
      expect((await sb.auth.signUp({ email, password: 'secret-pass' })).error).toBeNull();
      const second = links().at(-1)!;
      expect(second).not.toBe(first);
      expect((await fetch(second)).status).toBe(200);
      expect((await sb.auth.signInWithPassword({ email, password: 'secret-pass' })).error).toBeNull();
    } finally {
      await c.stop();
    }
  });
});
