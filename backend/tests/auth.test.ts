import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeClient, startBackend, type RunningBackend } from '../../e2e/support/backend';
import { startClockedBackend } from './clock';

let be: RunningBackend;
beforeAll(async () => {
  be = await startBackend();
});
afterAll(async () => {
  await be.stop();
});

const email = (tag: string) => `${tag}-${Math.random().toString(36).slice(2)}@example.test`;

describe('auth', () => {
  it('signs up straight into a session, then signs in, reads the user and signs out', async () => {
    const sb = makeClient(be.url, be.key);
    const addr = email('flow');
    const up = await sb.auth.signUp({
      email: addr,
      password: 'correct horse',
      options: { emailRedirectTo: 'https://quillary.app/', data: { display_name: 'Flow' } },
    });
    expect(up.error).toBeNull();
    expect(up.data.session?.access_token).toBeTruthy();
    expect(up.data.user?.email).toBe(addr);

    const other = makeClient(be.url, be.key);
    const inn = await other.auth.signInWithPassword({ email: addr, password: 'correct horse' });
    expect(inn.error).toBeNull();
    const me = await other.auth.getUser();
    expect(me.data.user?.id).toBe(up.data.user?.id);
    expect(me.data.user?.user_metadata.display_name).toBe('Flow');

    expect((await other.auth.signOut()).error).toBeNull();
    // The first client's session ended too (global sign-out).
    const after = await sb.auth.getUser();
    expect(after.error?.name).toBe('AuthSessionMissingError');
  });

  it('answers failures with the texts the client shows', async () => {
    const sb = makeClient(be.url, be.key);
    const addr = email('err');
    await sb.auth.signUp({ email: addr, password: 'secret-1' });
    const cases: [Promise<{ error: { message: string; status?: number } | null }>, string, number][] = [
      [sb.auth.signInWithPassword({ email: addr, password: 'wrong-pass' }), 'Invalid login credentials', 400],
      [
        sb.auth.signInWithPassword({ email: email('nobody'), password: 'wrong-pass' }),
        'Invalid login credentials',
        400,
      ],
      [sb.auth.signUp({ email: addr, password: 'secret-1' }), 'User already registered', 422],
      [sb.auth.signUp({ email: email('weak'), password: '123' }), 'Password should be at least 6 characters.', 422],
      [
        sb.auth.signUp({ email: 'not-an-address', password: 'secret-1' }),
        'Unable to validate email address: invalid format',
        400,
      ],
    ];
    for (const [call, message, status] of cases) {
      const { error } = await call;
      expect(error?.message).toBe(message);
      expect(error?.status).toBe(status);
    }
  });
});

async function refreshRaw(url: string, key: string, token: string) {
  const r = await fetch(`${url}/auth/v1/token?grant_type=refresh_token`, {
    method: 'POST',
    headers: { apikey: key, Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ refresh_token: token }),
  });
  return { status: r.status, body: await r.json() };
}

describe('refresh tokens', () => {
  it('rotate, tolerate a racing reuse, and end the family on a late reuse', async () => {
    const strict = await startBackend({ args: ['--refresh-reuse-grace-ms', '0'] });
    try {
      for (const [server, grace] of [
        [be, true],
        [strict, false],
      ] as const) {
        const sb = makeClient(server.url, server.key);
        const { data } = await sb.auth.signUp({ email: email('rot'), password: 'secret-pass' });
        const first = data.session!.refresh_token;
        const refreshed = await sb.auth.refreshSession();
        expect(refreshed.error).toBeNull();
        const second = refreshed.data.session!.refresh_token;
        expect(second).not.toBe(first);

        const again = await refreshRaw(server.url, server.key, first);
        if (grace) {
          expect(again.status).toBe(200);
          expect(again.body.refresh_token).not.toBe(second);
        } else {
          expect([again.status, again.body.code]).toEqual([400, 'refresh_token_already_used']);
          // The whole family is gone, including the newest token and the session.
          expect((await refreshRaw(server.url, server.key, second)).status).toBe(400);
          expect((await sb.auth.getUser()).error?.name).toBe('AuthSessionMissingError');
        }
      }
      const unknown = await refreshRaw(be.url, be.key, 'no-such-token');
      expect([unknown.status, unknown.body.code]).toEqual([400, 'refresh_token_not_found']);
    } finally {
      await strict.stop();
    }
  });
});

describe('access token expiry', () => {
  it('an hour on, the token is refused in every area with its own answer; a refresh brings a working one', async () => {
    const clocked = await startClockedBackend();
    try {
      const sb = makeClient(clocked.url, clocked.key);
      const { data } = await sb.auth.signUp({ email: email('late'), password: 'secret-pass' });
      const asking = (t: string) => ({
        apikey: clocked.key,
        Authorization: `Bearer ${t}`,
        'Content-Type': 'application/json',
      });
      const answers = async (t: string) => {
        const rest = await fetch(`${clocked.url}/rest/v1/projects?select=id`, { headers: asking(t) });
        const user = await fetch(`${clocked.url}/auth/v1/user`, { headers: asking(t) });
        const fn = await fetch(`${clocked.url}/functions/v1/quillary-progress`, {
          method: 'POST',
          headers: asking(t),
          body: '{}',
        });
        const storage = await fetch(`${clocked.url}/storage/v1/object/sign/project-style-references/x/y.png`, {
          method: 'POST',
          headers: asking(t),
          body: '{"expiresIn":60}',
        });
        return {
          rest: [rest.status, (await rest.json()).code ?? 'rows'],
          user: [user.status, (await user.json()).msg ?? 'user'],
          fn: [fn.status, (await fn.json()).error ?? 'called'],
          storage: [storage.status, (await storage.json()).message],
        };
      };
      const t = data.session!.access_token;
      const live = await answers(t);
      expect(live.rest).toEqual([200, 'rows']);
      expect(live.user).toEqual([200, 'user']);
      expect(live.fn[1]).not.toBe('UNAUTHORIZED');

      clocked.advance(3601_000);
      expect(await answers(t)).toEqual({
        rest: [401, 'PGRST303'],
        user: [403, 'invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired'],
        fn: [401, 'UNAUTHORIZED'],
        storage: [400, 'jwt expired'],
      });
      const refreshed = await sb.auth.refreshSession();
      expect(refreshed.error).toBeNull();
      expect((await answers(refreshed.data.session!.access_token)).rest).toEqual([200, 'rows']);
    } finally {
      await clocked.stop();
    }
  });

  it('the test clock is refused outside a test install', async () => {
    await expect(startBackend({ args: ['--test-clock', '/tmp/none'] })).rejects.toThrow(
      /only accepted together with --test-checkout/,
    );
  });
});

describe('accounts made outside sign-up', () => {
  it('e-mail confirmation writes the link to the outbox; the account signs in once it is opened', async () => {
    const confirm = await startBackend({ args: ['--require-email-confirmation'] });
    try {
      const sb = makeClient(confirm.url, confirm.key);
      const addr = email('conf');
      const up = await sb.auth.signUp({
        email: addr,
        password: 'secret-pass',
        options: { emailRedirectTo: 'https://quillary.app/' },
      });
      expect(up.error).toBeNull();
      expect(up.data.session).toBeNull();
      expect(up.data.user?.email).toBe(addr);
      const twice = await sb.auth.signUp({ email: addr, password: 'other-pass' });
      expect(twice.error).toBeNull();
      expect(twice.data.user?.identities).toEqual([]);

      expect((await sb.auth.signInWithPassword({ email: addr, password: 'secret-pass' })).error?.message).toBe(
        'Email not confirmed',
      );
      const { readFileSync } = await import('node:fs');
      const outbox = readFileSync(`${confirm.dataDir}/outbox.txt`, 'utf8');
      const link = /Link: (\S+)/.exec(outbox)![1];
      expect(link).toContain('redirect_to=https%3A%2F%2Fquillary.app%2F');
      expect((await fetch(link)).status).toBe(200);
      expect((await sb.auth.signInWithPassword({ email: addr, password: 'secret-pass' })).error).toBeNull();
      expect((await fetch(link)).status).toBe(400);
    } finally {
      await confirm.stop();
    }
  });

  it('the admin command creates an account with a chosen id and display name', async () => {
    const id = '7d1c3a52-0f4e-4b8a-9c61-2e5ad0c0a001';
    const out = await be.cli([
      'user',
      'create',
      '--email',
      'Admin@Quillary.local',
      '--password',
      'admin-pass',
      '--id',
      id,
      '--name',
      'Admin',
    ]);
    expect(out.trim()).toBe(id);
    const sb = makeClient(be.url, be.key);
    const { data, error } = await sb.auth.signInWithPassword({ email: 'admin@quillary.local', password: 'admin-pass' });
    expect(error).toBeNull();
    expect(data.user).toMatchObject({ id, email: 'admin@quillary.local', user_metadata: { display_name: 'Admin' } });
    await expect(
      be.cli(['user', 'create', '--email', 'admin@quillary.local', '--password', 'admin-pass']),
    ).rejects.toThrow(/already exists/);
  });
});
