// Hostile requests against a running backend: each is answered as a hosted
// service of this kind answers it, and the server still answers afterwards.
import { request as httpRequest } from 'node:http';
import { connect } from 'node:net';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeClient, startBackend, type RunningBackend } from '../../e2e/support/backend';
import { balance, call, dataUrl, project, rgbPng } from './functions-support';
import { newAccount, postFrom, q, sql, type Account } from './helpers';

const ADMIN_ID = '7d1c3a52-0f4e-4b8a-9c61-2e5ad0c0a0ff';
const ADMIN_EMAIL = 'chief@quillary.test';

let be: RunningBackend;
let site: string;
let a: Account;
let b: Account;

beforeAll(async () => {
  site = mkdtempSync(join(tmpdir(), 'quillary-hostile-site-'));
  mkdirSync(join(site, 'assets'));
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>start</title>');
  writeFileSync(join(tmpdir(), 'quillary-outside-secret.txt'), 'outside the site');
  symlinkSync(join(tmpdir(), 'quillary-outside-secret.txt'), join(site, 'assets', 'leak.txt'));
  be = await startBackend({
    site,
    args: ['--admin-id', ADMIN_ID, '--admin-email', ADMIN_EMAIL],
    env: { QUILLARY_BACKEND_ENGINE: 'test' },
  });
  a = await newAccount(be, 'hostile-a');
  b = await newAccount(be, 'hostile-b');
});
afterAll(async () => {
  await be.stop();
  rmSync(site, { recursive: true, force: true });
  rmSync(join(tmpdir(), 'quillary-outside-secret.txt'), { force: true });
});

async function token(who: Account) {
  return (await who.sb.auth.getSession()).data.session!.access_token;
}

async function alive() {
  const r = await fetch(`${be.url}/auth/v1/health`, { headers: { apikey: be.key } });
  expect(r.status).toBe(200);
}

interface RawAnswer {
  status: number;
  head: string;
  body: string;
}

// Sends `head` (and `body`, if any) on a fresh connection and resolves with
// the first answer. Without a body the answer must come before one is sent.
function raw(head: string, body?: Buffer): Promise<RawAnswer> {
  const { port } = new URL(be.url);
  return new Promise((resolve, reject) => {
    const sock = connect(Number(port), '127.0.0.1');
    let got = Buffer.alloc(0);
    sock.on('error', () => {});
    sock.on('data', (d: Buffer) => {
      got = Buffer.concat([got, d]);
      const text = got.toString('latin1');
      const end = text.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = /\r\ncontent-length: *(\d+)/i.exec(text.slice(0, end));
      if (length && got.length < end + 4 + Number(length[1])) return;
      sock.destroy();
      resolve({ status: Number(text.slice(9, 12)), head: text.slice(0, end), body: got.subarray(end + 4).toString() });
    });
    sock.on('close', () => reject(new Error(`closed without an answer: ${got.toString('latin1')}`)));
    sock.write(head);
    if (body) sock.write(body);
  });
}

// Streams `total` bytes of `piece` as a chunked body and resolves with the
// status of the answer, which may come before the body is done.
function chunked(path: string, headers: Record<string, string>, prefix: string, piece: string, total: number) {
  const { port } = new URL(be.url);
  return new Promise<{ status: number; body: string }>((resolve, reject) => {
    const req = httpRequest({ host: '127.0.0.1', port, path, method: 'POST', headers });
    req.on('response', (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode!, body: text }));
      res.on('error', () => resolve({ status: res.statusCode!, body: text }));
    });
    req.on('error', (e) => reject(e));
    let sent = 0;
    const block = piece.repeat(Math.ceil(65536 / piece.length));
    req.write(prefix);
    const pump = () => {
      while (sent < total) {
        sent += block.length;
        if (!req.write(block)) return void req.once('drain', pump);
      }
      req.end('"}');
    };
    pump();
  });
}

const deep = (n: number, open = '[', close = ']') => open.repeat(n) + close.repeat(n);

describe('hostile requests', () => {
  it('JSON nested tens of thousands deep is refused at parse time', async () => {
    const nested = '{"a":'.repeat(60_000) + '1' + '}'.repeat(60_000);
    const up = await fetch(`${be.url}/auth/v1/signup`, {
      method: 'POST',
      headers: { apikey: be.key, 'Content-Type': 'application/json' },
      body: `{"email":"deep-${Date.now()}@example.test","password":"secret-pass","data":${nested}}`,
    });
    expect(up.status).toBe(400);
    expect(await up.json()).toMatchObject({ code: 'bad_json' });
    await alive();

    const p = await project(a.sb);
    const insert = await fetch(`${be.url}/rest/v1/characters`, {
      method: 'POST',
      headers: { apikey: be.key, Authorization: `Bearer ${await token(a)}`, 'Content-Type': 'application/json' },
      body: `{"project_id":"${p}","name":"Deep","appearance":${deep(48_000)}}`,
    });
    expect(insert.status).toBe(400);
    expect(await insert.json()).toMatchObject({ code: 'PGRST102', message: 'JSON nesting is too deep' });
    for (const [fn, body] of [
      ['quillary-ai', deep(50_000)],
      ['create-checkout', `{"plan":${deep(20_000)}}`],
    ]) {
      const r = await fetch(`${be.url}/functions/v1/${fn}`, {
        method: 'POST',
        headers: { apikey: be.key, Authorization: `Bearer ${await token(a)}`, 'Content-Type': 'application/json' },
        body,
      });
      expect([fn, r.status, await r.json()]).toEqual([fn, 400, { ok: false, error: 'INVALID_REQUEST_BODY' }]);
    }
    // A shallow document is still fine.
    const fine = await a.sb.from('characters').insert({ project_id: p, name: 'Ok', appearance: { a: deep(100) } });
    expect(fine.error).toBeNull();
    await alive();
  });

  it('a chunked body over the limit is cut off with 413 and nothing is stored', async () => {
    const r = await chunked(
      '/rest/v1/projects',
      { apikey: be.key, Authorization: `Bearer ${await token(a)}`, 'Content-Type': 'application/json' },
      '{"title":"Chunked","source_text":"',
      'a',
      25 * 1024 * 1024,
    );
    expect(r.status).toBe(413);
    expect(JSON.parse(r.body)).toMatchObject({ code: 'PGRST413' });
    expect((await a.sb.from('projects').select('id').eq('title', 'Chunked')).data).toEqual([]);
    await alive();
  });

  it('a compressed body is limited by its inflated size', async () => {
    const bomb = gzipSync(Buffer.from(`{"title":"Bomb","source_text":"${'a'.repeat(30 * 1024 * 1024)}"}`));
    expect(bomb.length).toBeLessThan(100_000);
    const head =
      `POST /rest/v1/projects HTTP/1.1\r\nHost: x\r\napikey: ${be.key}\r\nAuthorization: Bearer ${await token(a)}\r\n` +
      `Content-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: ${bomb.length}\r\n\r\n`;
    expect((await raw(head, bomb)).status).toBe(413);
    expect((await a.sb.from('projects').select('id').eq('title', 'Bomb')).data).toEqual([]);
    await alive();
  });

  it.each([
    [
      'no key, chunked 200 MiB announced',
      () => 'POST /rest/v1/projects HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n',
      401,
    ],
    [
      'no key, 200 MiB announced',
      () => 'POST /rest/v1/projects HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n',
      401,
    ],
    [
      'key but no session',
      () => `POST /rest/v1/projects HTTP/1.1\r\nHost: x\r\napikey: ${be.key}\r\nContent-Length: 209715200\r\n\r\n`,
      401,
    ],
    [
      'function without a session',
      () =>
        `POST /functions/v1/quillary-ai HTTP/1.1\r\nHost: x\r\napikey: ${be.key}\r\nTransfer-Encoding: chunked\r\n\r\n`,
      401,
    ],
    [
      'signed in, 200 MiB announced',
      async () =>
        `POST /rest/v1/projects HTTP/1.1\r\nHost: x\r\napikey: ${be.key}\r\nAuthorization: Bearer ${await token(a)}\r\nContent-Length: 209715200\r\n\r\n`,
      413,
    ],
    [
      'sign-up of 2 MiB announced',
      () => `POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\napikey: ${be.key}\r\nContent-Length: 2097152\r\n\r\n`,
      413,
    ],
    [
      'two Content-Length headers',
      () =>
        `POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\napikey: ${be.key}\r\nContent-Length: 5\r\nContent-Length: 50\r\n\r\n`,
      400,
    ],
    [
      'Content-Length and chunked',
      () =>
        `POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\napikey: ${be.key}\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n`,
      400,
    ],
    [
      'Content-Length not a number',
      () => `POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\napikey: ${be.key}\r\nContent-Length: 5x\r\n\r\n`,
      400,
    ],
  ])('%s: answered before any of the body is read', async (_name, head, status) => {
    const r = await raw(await head());
    expect(r.status).toBe(status);
    expect(r.head.toLowerCase()).toContain('connection: close');
    await alive();
  });

  it('headers dripped a line at a time end the connection', async () => {
    const { port } = new URL(be.url);
    const sock = connect(Number(port), '127.0.0.1');
    sock.on('error', () => {});
    sock.write('GET / HTTP/1.1\r\nHost: x\r\n');
    let lines = 0;
    const drip = setInterval(() => sock.write(`X-Drip-${lines++}: 1\r\n`), 500);
    await new Promise<void>((res) => sock.on('close', () => res()));
    clearInterval(drip);
    // Closed by the server, long before the drip would have ended on its own.
    expect(lines).toBeGreaterThan(0);
    await alive();
  }, 30_000);

  it('a token whose last character is not canonical is refused', async () => {
    const t = await token(a);
    const last = t.at(-1)!;
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
    // 32 signature bytes leave 4 spare bits in the last of 43 characters.
    const twin = alphabet[alphabet.indexOf(last) + 1];
    const r = await fetch(`${be.url}/rest/v1/projects?select=id`, {
      headers: { apikey: be.key, Authorization: `Bearer ${t.slice(0, -1)}${twin}` },
    });
    expect(r.status).toBe(401);
    await alive();
  });

  it('the site folder never serves what a link inside it points at outside', async () => {
    const r = await fetch(`${be.url}/assets/leak.txt`);
    expect(await r.text()).not.toContain('outside the site');
    await alive();
  });

  it('answers carry nosniff', async () => {
    for (const path of ['/', '/rest/v1/projects', '/auth/v1/health'])
      expect((await fetch(be.url + path)).headers.get('x-content-type-options'), path).toBe('nosniff');
  });

  it('moving a row onto another user’s parent answers the same whether that parent exists or not', async () => {
    const mine = await project(a.sb);
    const theirs = await project(b.sb);
    for (const [who, p] of [
      [a, mine],
      [b, theirs],
    ] as const) {
      const v = await who.sb.rpc('save_script_version', {
        p_user_id: who.id,
        p_project_id: p,
        p_script_type: 'screenplay',
        p_language: 'en',
        p_title: '',
        p_logline: '',
        p_synopsis: '',
        p_content: 'INT. ROOM - DAY',
      });
      expect(v.error).toBeNull();
    }
    const { data } = await a.sb.from('scripts').select('id').eq('project_id', mine).single();
    const answers = [];
    for (const target of [theirs, '00000000-0000-4000-8000-000000000000']) {
      const r = await a.sb.from('scripts').update({ project_id: target }).eq('id', data!.id);
      answers.push([r.status, r.error?.code, r.error?.message]);
    }
    expect(answers[0]).toEqual(answers[1]);
    expect(answers[0][1]).toBe('23503');
  });

  it('nobody can sign up with the administrator’s e-mail', async () => {
    const r = await makeClient(be.url, be.key).auth.signUp({ email: 'Chief@Quillary.test', password: 'secret-pass' });
    expect(r.error).toMatchObject({ status: 403, code: 'email_address_not_authorized' });
    await be.cli(['user', 'create', '--email', ADMIN_EMAIL, '--password', 'admin-pass', '--id', ADMIN_ID]);
    const admin = makeClient(be.url, be.key);
    expect((await admin.auth.signInWithPassword({ email: ADMIN_EMAIL, password: 'admin-pass' })).error).toBeNull();
    expect((await call(admin, 'quillary-admin', { action: 'overview' })).status).toBe(200);
  });

  it.each([
    ['zero-width space', 'ann\u200b@example.test'],
    ['Kelvin sign', 'mar\u212a@example.test'],
    ['Cyrillic look-alike', '\u0430nna@example.test'],
    ['soft hyphen', 'an\u00adna@example.test'],
  ])('a look-alike address (%s) is refused', async (_name, email) => {
    const r = await makeClient(be.url, be.key).auth.signUp({ email, password: 'secret-pass' });
    expect(r.error).toMatchObject({ status: 400, code: 'validation_failed' });
  });
});

describe('password sign-in guard', () => {
  it('wrong guesses on one account are answered 429 after ten, from that address, for that account only', async () => {
    const victim = await newAccount(be, 'guarded');
    const bystander = await newAccount(be, 'bystander');
    const page = (password: string) =>
      fetch(`${be.url}/auth/v1/token?grant_type=password`, {
        method: 'POST',
        headers: { apikey: be.key, 'Content-Type': 'application/json', Origin: 'https://evil.example' },
        body: JSON.stringify({ email: victim.email, password }),
      });
    for (let i = 0; i < 10; i++) expect((await page(`guess-${i}`)).status).toBe(400);
    const limited = await page('secret-pass');
    expect(limited.status).toBe(429);
    expect(Number(limited.headers.get('retry-after'))).toBeGreaterThan(0);
    expect(await limited.json()).toEqual({
      code: 'over_request_rate_limit',
      error_code: 'over_request_rate_limit',
      msg: 'Request rate limit reached',
      message: 'Request rate limit reached',
    });
    // Another account from the same address is not held back.
    const theirs = await makeClient(be.url, be.key).auth.signInWithPassword({
      email: bystander.email,
      password: 'secret-pass',
    });
    expect(theirs.error).toBeNull();
    // The client library reports the limit with its code.
    const seen = await makeClient(be.url, be.key).auth.signInWithPassword({
      email: victim.email,
      password: 'wrong-again',
    });
    expect(seen.error).toMatchObject({
      status: 429,
      code: 'over_request_rate_limit',
      message: 'Request rate limit reached',
    });
  });

  it('a flood of sign-ins from one address does not hold back another address’s sign-in', async () => {
    const victim = await newAccount(be, 'flooded');
    const order: string[] = [];
    // From another loopback address: the address, not any header, names a client.
    const fromElsewhere = (i: number) =>
      postFrom(
        '127.0.0.2',
        `${be.url}/auth/v1/token?grant_type=password`,
        { apikey: be.key },
        {
          email: `nobody-${i}@example.test`,
          password: 'guess-guess',
        },
      );
    const flood = Array.from({ length: 24 }, (_, i) =>
      fromElsewhere(i).then((status) => order.push(`flood-${status}`)),
    );
    const real = makeClient(be.url, be.key)
      .auth.signInWithPassword({ email: victim.email, password: 'secret-pass' })
      .then((r) => order.push(r.error ? 'real-failed' : 'real'));
    await Promise.all([...flood, real]);
    // Waiting turns go to the client with the fewest running, so the real
    // sign-in is served within the first few answers, not after the flood.
    const hashedBefore = order.slice(0, order.indexOf('real')).filter((o) => o === 'flood-400');
    expect(order).toContain('real');
    expect(hashedBefore.length).toBeLessThanOrEqual(4);
    // Beyond its queue, the flood's excess is turned away at once.
    expect(order.filter((o) => o === 'flood-429').length).toBeGreaterThan(0);
    expect(order.filter((o) => o.startsWith('flood')).every((o) => o === 'flood-400' || o === 'flood-429')).toBe(true);
  });
});

describe('ended sessions', () => {
  async function reads(t: string) {
    const rest = await fetch(`${be.url}/rest/v1/projects?select=id`, {
      headers: { apikey: be.key, Authorization: `Bearer ${t}` },
    });
    const fn = await fetch(`${be.url}/functions/v1/create-checkout`, {
      method: 'POST',
      headers: { apikey: be.key, Authorization: `Bearer ${t}`, 'Content-Type': 'application/json' },
      body: '{"plan":"pro"}',
    });
    const storage = await fetch(`${be.url}/storage/v1/object/sign/project-style-references/x/y.png`, {
      method: 'POST',
      headers: { apikey: be.key, Authorization: `Bearer ${t}`, 'Content-Type': 'application/json' },
      body: '{"expiresIn":60}',
    });
    return [rest.status, fn.status, (await storage.json()).error];
  }
  const LIVE = [200, 503, 'not_found'];
  const ENDED = [401, 401, 'Unauthorized'];

  it('a signed-out session’s access token is refused everywhere at once; other sessions live on', async () => {
    const u = await newAccount(be, 'leaver');
    const second = makeClient(be.url, be.key);
    await second.auth.signInWithPassword({ email: u.email, password: 'secret-pass' });
    const [t1, t2] = [await token(u), (await second.auth.getSession()).data.session!.access_token];
    expect(await reads(t1)).toEqual(LIVE);

    await u.sb.auth.signOut({ scope: 'local' });
    expect(await reads(t1)).toEqual(ENDED);
    expect(await reads(t2)).toEqual(LIVE);
    const user = await fetch(`${be.url}/auth/v1/user`, { headers: { apikey: be.key, Authorization: `Bearer ${t1}` } });
    expect([user.status, (await user.json()).code]).toEqual([403, 'session_not_found']);

    const third = makeClient(be.url, be.key);
    await third.auth.signInWithPassword({ email: u.email, password: 'secret-pass' });
    await second.auth.signOut({ scope: 'global' });
    expect(await reads(t2)).toEqual(ENDED);
    expect(await reads((await third.auth.getSession()).data.session!.access_token)).toEqual(ENDED);
  });

  it('a reused refresh token ends its session and the session’s access token with it', async () => {
    const u = await newAccount(be, 'reuser');
    const session = (await u.sb.auth.getSession()).data.session!;
    const refresh = (rt: string) =>
      fetch(`${be.url}/auth/v1/token?grant_type=refresh_token`, {
        method: 'POST',
        headers: { apikey: be.key, 'Content-Type': 'application/json' },
        body: JSON.stringify({ refresh_token: rt }),
      });
    const next = (await (await refresh(session.refresh_token)).json()) as { access_token: string };
    expect(await reads(next.access_token)).toEqual(LIVE);
    await sql(be, `UPDATE auth_refresh_tokens SET revoked_at_ms = revoked_at_ms - 60000 WHERE user_id = ${q(u.id)}`);
    expect((await refresh(session.refresh_token)).status).toBe(400);
    expect(await reads(next.access_token)).toEqual(ENDED);
    expect(await reads(session.access_token)).toEqual(ENDED);
  });

  it('stay ended after a restart', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'quillary-restart-'));
    try {
      const first = await startBackend({ dataDir });
      const u = await newAccount(first, 'restarted');
      const t = await token(u);
      await u.sb.auth.signOut({ scope: 'local' });
      // One process per SQLite data folder: the next one starts once this one has stopped.
      await first.stop();
      const again = await startBackend({ dataDir });
      try {
        const r = await fetch(`${again.url}/rest/v1/projects?select=id`, {
          headers: { apikey: again.key, Authorization: `Bearer ${t}` },
        });
        expect(r.status).toBe(401);
      } finally {
        await again.stop();
      }
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});

describe('reservations of a stopped process', () => {
  it('are refunded with a record at the next start', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'quillary-killed-'));
    try {
      const first = await startBackend({ dataDir, env: { QUILLARY_BACKEND_ENGINE: 'test' } });
      const u = await newAccount(first, 'interrupted');
      const p = await project(u.sb);
      const pending = call(u.sb, 'quillary-ai', {
        task: 'idea_to_script',
        text: 'idea [engine:hang]',
        project_id: p,
        language: 'en',
      }).catch(() => undefined);
      // Wait until the credits are held, then stop the process hard.
      while ((await sql(first, 'SELECT COUNT(*) FROM credit_reservations')).trim() !== '1')
        await new Promise((r) => setTimeout(r, 50));
      expect((await sql(first, `SELECT ai_credits_used FROM subscriptions WHERE user_id = ${q(u.id)}`)).trim()).toBe(
        '8',
      );
      first.kill('SIGKILL');
      await pending;

      const second = await startBackend({ dataDir, env: { QUILLARY_BACKEND_ENGINE: 'test' } });
      try {
        expect(await sql(second, 'SELECT COUNT(*) FROM credit_reservations')).toBe('0\n');
        expect((await sql(second, `SELECT ai_credits_used FROM subscriptions WHERE user_id = ${q(u.id)}`)).trim()).toBe(
          '0',
        );
        const sb = makeClient(second.url, second.key);
        await sb.auth.signInWithPassword({ email: u.email, password: 'secret-pass' });
        const { data } = await sb.from('credit_refunds').select('action,credits,reason,project_id');
        expect(data).toEqual([
          { action: 'idea_to_script', credits: 8, reason: expect.stringContaining('returned'), project_id: p },
        ]);
      } finally {
        await second.stop();
      }
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});

// A PNG of flat colour: a few hundred kilobytes that claim width × height pixels.
const flatPng = (width: number, height: number) => rgbPng(width, height, Buffer.alloc((width * 3 + 1) * height), 9);

describe('image bombs', () => {
  it('a small image claiming tens of megapixels is refused from its header, free of charge', async () => {
    const builtin = await startBackend();
    try {
      const u = await newAccount(builtin, 'bomber');
      const p = await project(u.sb);
      const bomb = flatPng(5000, 5000);
      expect(bomb.length).toBeLessThan(200_000);
      const r = await call(u.sb, 'quillary-style', {
        action: 'generate',
        project_id: p,
        source_type: 'reference',
        input_text: '',
        reference_image: dataUrl(bomb),
      });
      expect(r).toEqual({ status: 400, body: { ok: false, error: 'INVALID_REFERENCE_IMAGE' } });
      expect(await balance(u.sb)).toBe(10);
      const ok = await call(u.sb, 'quillary-style', {
        action: 'generate',
        project_id: p,
        source_type: 'reference',
        input_text: '',
        reference_image: dataUrl(flatPng(64, 64)),
      });
      expect(ok.status).toBe(200);
    } finally {
      await builtin.stop();
    }
  });
});
