// Several backend processes serving one PostgreSQL database and one data
// folder, as a deployment behind a load balancer runs them. Runs in the
// PostgreSQL pass of `make test` (QUILLARY_TEST_POSTGRES), where every
// backend with the same data folder shares one database.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeClient, startBackend, type RunningBackend } from '../../e2e/support/backend';
import { call, grant, project } from './functions-support';
import { newAccount, q, sql } from './helpers';

const cluster = describe.skipIf(!process.env.QUILLARY_TEST_POSTGRES);
const ENGINE = { QUILLARY_BACKEND_ENGINE: 'test' };
// A spent refresh token is refused at once, so reuse across processes shows.
const ARGS = ['--refresh-reuse-grace-ms', '1'];

let dataDir: string;
let a: RunningBackend;
let b: RunningBackend;

beforeAll(async () => {
  if (!process.env.QUILLARY_TEST_POSTGRES) return;
  dataDir = mkdtempSync(join(tmpdir(), 'quillary-cluster-'));
  a = await startBackend({ dataDir, env: ENGINE, args: ARGS });
  b = await startBackend({ dataDir, env: ENGINE, args: ARGS });
});
afterAll(async () => {
  await a?.stop();
  await b?.stop();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

const rest = (be: RunningBackend, token: string, path: string, init: RequestInit = {}) =>
  fetch(`${be.url}/rest/v1/${path}`, {
    ...init,
    headers: { apikey: be.key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...init.headers },
  });

const refresh = (be: RunningBackend, token: string) =>
  fetch(`${be.url}/auth/v1/token?grant_type=refresh_token`, {
    method: 'POST',
    headers: { apikey: be.key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ refresh_token: token }),
  });

async function until(what: string, check: () => Promise<boolean>, ms = 10_000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

cluster('two processes on one database', () => {
  it('serve one account whichever answers: tokens, rotation, sign-out, rows and signed addresses', async () => {
    const u = await newAccount(a, 'both');
    const { data: session } = await u.sb.auth.getSession();
    const access = session.session!.access_token;
    const first = session.session!.refresh_token;

    // A row written through one is read through the other.
    const made = await rest(a, access, 'projects?select=id', {
      method: 'POST',
      headers: { Prefer: 'return=representation' },
      body: JSON.stringify({ title: 'Shared' }),
    });
    expect(made.status).toBe(201);
    const [{ id }] = (await made.json()) as { id: string }[];
    const read = await rest(b, access, `projects?select=id,title&id=eq.${id}`);
    expect(await read.json()).toEqual([{ id, title: 'Shared' }]);

    // A file stored and signed by one is served by the other.
    const file = join(dataDir, 'frame.png');
    writeFileSync(file, Buffer.from('not really a picture'));
    const path = `${u.id}/refs/frame.png`;
    await a.cli([
      'storage',
      'put',
      '--bucket',
      'project-style-references',
      '--path',
      path,
      '--file',
      file,
      '--user',
      u.id,
      '--content-type',
      'image/png',
    ]);
    const signed = await u.sb.storage.from('project-style-references').createSignedUrl(path, 60);
    expect(signed.error).toBeNull();
    const served = await fetch(signed.data!.signedUrl.replace(a.url, b.url));
    expect(served.status).toBe(200);
    expect(await served.text()).toBe('not really a picture');

    // Rotation on one; the spent token is refused by the other, which ends
    // the family there and everywhere.
    const rotated = await refresh(b, first);
    expect(rotated.status).toBe(200);
    const next = ((await rotated.json()) as { access_token: string; refresh_token: string }).refresh_token;
    await new Promise((r) => setTimeout(r, 5));
    const reused = await refresh(a, first);
    expect(((await reused.json()) as { error_code: string }).error_code).toBe('refresh_token_already_used');
    expect(((await (await refresh(b, next)).json()) as { error_code: string }).error_code).toBe(
      'refresh_token_not_found',
    );
    // The ended session's access token is refused by both.
    for (const be of [a, b])
      await until(`refusal by ${be.url}`, async () => (await rest(be, access, 'projects')).status === 401);

    // A new session, signed out through one, is refused by the other.
    const again = makeClient(b.url, b.key);
    const signedIn = await again.auth.signInWithPassword({ email: u.email, password: 'secret-pass' });
    const token = signedIn.data.session!.access_token;
    expect((await rest(a, token, 'projects?select=id')).status).toBe(200);
    const out = await fetch(`${b.url}/auth/v1/logout?scope=global`, {
      method: 'POST',
      headers: { apikey: b.key, Authorization: `Bearer ${token}` },
    });
    expect(out.status).toBe(204);
    await until(
      'the other process to refuse the ended session',
      async () => (await rest(a, token, 'projects')).status === 401,
    );
  });

  it('never overdraw under 2 × 32 concurrent charged calls', async () => {
    const u = await newAccount(a, 'spender');
    const p = await project(u.sb);
    await grant(a, u, 86); // 10 free + 86 = 96 = 12 calls of 8 credits
    const clients = [makeClient(a.url, a.key), makeClient(b.url, b.key)];
    for (const c of clients) await c.auth.signInWithPassword({ email: u.email, password: 'secret-pass' });
    const answers = await Promise.all(
      Array.from({ length: 64 }, (_, i) =>
        call(clients[i % 2], 'quillary-ai', {
          task: 'idea_to_script',
          text: `idea ${i}`,
          project_id: p,
          language: 'en',
        }),
      ),
    );
    const statuses = answers.map((r) => r.status);
    expect(statuses.filter((s) => s === 200)).toHaveLength(12);
    expect(statuses.filter((s) => s === 402)).toHaveLength(52);
    expect(
      (await sql(a, `SELECT ai_credits_monthly, ai_credits_used FROM subscriptions WHERE user_id = ${q(u.id)}`)).trim(),
    ).toBe('96|96');
    expect((await sql(a, `SELECT SUM(credits_used) FROM ai_usage WHERE user_id = ${q(u.id)}`)).trim()).toBe('96');
    expect((await sql(a, 'SELECT COUNT(*) FROM credit_reservations')).trim()).toBe('0');
  });

  it('keep every acknowledged write when one is killed mid-burst, and the other serves on', async () => {
    const u = await newAccount(a, 'burst');
    const { data: session } = await u.sb.auth.getSession();
    const token = session.session!.access_token;
    const acknowledged: string[] = [];
    let killedAt = -1;
    const writer = async (be: RunningBackend, n: number) => {
      for (let i = 0; i < n; i++) {
        let res: Response;
        try {
          res = await rest(be, token, 'projects?select=id', {
            method: 'POST',
            headers: { Prefer: 'return=representation' },
            body: JSON.stringify({ title: `w${i}` }),
          });
        } catch {
          return; // the process is gone
        }
        if (res.status !== 201) return;
        acknowledged.push(((await res.json()) as { id: string }[])[0].id);
        if (acknowledged.length >= 150 && killedAt < 0) {
          killedAt = acknowledged.length;
          a.kill('SIGKILL');
        }
      }
    };
    await Promise.all([
      ...Array.from({ length: 32 }, () => writer(a, 40)),
      ...Array.from({ length: 32 }, () => writer(b, 10)),
    ]);
    expect(killedAt).toBeGreaterThan(0);
    // Every write either process acknowledged is there, read through the survivor.
    const res = await rest(b, token, 'projects?select=id', { headers: { Prefer: 'count=exact' } });
    const ids = new Set(((await res.json()) as { id: string }[]).map((r) => r.id));
    expect(acknowledged.filter((id) => !ids.has(id))).toEqual([]);
    // The survivor writes on.
    expect(
      (await rest(b, token, 'projects', { method: 'POST', body: JSON.stringify({ title: 'after' }) })).status,
    ).toBe(201);
    a = await startBackend({ dataDir, env: ENGINE, args: ARGS });
  });
});

cluster('limits and sign-out shared by the processes', () => {
  const guess = (be: RunningBackend, email: string, password: string) =>
    fetch(`${be.url}/auth/v1/token?grant_type=password`, {
      method: 'POST',
      headers: { apikey: be.key, 'Content-Type': 'application/json' },
      body: JSON.stringify({ email, password }),
    }).then((r) => r.status);

  it('wrong guesses are counted in the database: the other process takes no fresh ones', async () => {
    const u = await newAccount(a, 'shared-guesses');
    for (let i = 0; i < 10; i++) expect(await guess(i % 2 ? a : b, u.email, `guess-${i}`)).toBe(400);
    expect(await guess(a, u.email, 'secret-pass')).toBe(429);
    expect(await guess(b, u.email, 'secret-pass')).toBe(429);
  });

  it('a session signed out through one process is refused by the other before the sign-out answers', async () => {
    const u = await newAccount(a, 'signout-race');
    for (let trial = 0; trial < 10; trial++) {
      const sb = makeClient(a.url, a.key);
      const { data, error } = await sb.auth.signInWithPassword({ email: u.email, password: 'secret-pass' });
      expect(error).toBeNull();
      const access = data.session!.access_token;
      expect((await rest(b, access, 'projects?select=id')).status).toBe(200);
      const out = await fetch(`${a.url}/auth/v1/logout?scope=local`, {
        method: 'POST',
        headers: { apikey: a.key, Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' },
      });
      expect(out.status).toBe(204);
      expect((await rest(b, access, 'projects?select=id')).status, `trial ${trial}`).toBe(401);
    }
  });
});
