import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeClient, startBackend, type RunningBackend } from '../../e2e/support/backend';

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
      [sb.auth.signInWithPassword({ email: email('nobody'), password: 'wrong-pass' }), 'Invalid login credentials', 400],
      [sb.auth.signUp({ email: addr, password: 'secret-1' }), 'User already registered', 422],
      [sb.auth.signUp({ email: email('weak'), password: '123' }), 'Password should be at least 6 characters.', 422],
      [sb.auth.signUp({ email: 'not-an-address', password: 'secret-1' }), 'Unable to validate email address: invalid format', 400],
    ];
    for (const [call, message, status] of cases) {
      const { error } = await call;
      expect(error?.message).toBe(message);
      expect(error?.status).toBe(status);
    }
  });
});
