// Checkout through the backend's test checkout page, the billing period as
// read back, and the administrator's overview.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeClient, startBackend, type RunningBackend } from '../../e2e/support/backend';
import { call, grant, newAccount, project, rows, type Account } from './functions-support';
import { q, sql } from './helpers';

const ADMIN_ID = '7d1c3a52-0f4e-4b8a-9c61-2e5ad0c0a001';
const ADMIN_EMAIL = 'admin@quillary.test';

let be: RunningBackend;
beforeAll(async () => {
  be = await startBackend({ args: ['--admin-id', ADMIN_ID, '--admin-email', ADMIN_EMAIL], env: { QUILLARY_BACKEND_ENGINE: 'test' } });
});
afterAll(async () => {
  await be.stop();
});

async function signIn(email: string, password: string): Promise<Account> {
  const sb = makeClient(be.url, be.key);
  const { data, error } = await sb.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return { sb, id: data.user.id, email };
}

const SUB = 'plan,status,provider,ai_credits_monthly,ai_credits_used,current_period_end';

describe('checkout', () => {
  it('opens the test checkout page, and confirming activates the plan once', async () => {
    const a = await newAccount(be, 'buyer');
    const p = await project(a.sb);
    // Spend 8 of the free 10 first, so the reset is visible.
    await call(a.sb, 'quillary-ai', { task: 'idea_to_script', text: 'idea', project_id: p, language: 'en' });
    const r = await call(a.sb, 'create-checkout', { plan: 'pro' });
    expect(r.status).toBe(200);
    expect(r.body.ok).toBe(true);
    const url = r.body.checkout_url as string;
    expect(url.startsWith(`${be.url}/functions/v1/quillary-checkout/`)).toBe(true);

    // A plain browser visit: no key, no session.
    const page = await fetch(url);
    expect(page.status).toBe(200);
    const html = await page.text();
    for (const text of ['Quillary Pro', '$30', '800 / month', a.email, 'Confirm subscription']) expect(html).toContain(text);
    expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({ plan: 'free', ai_credits_used: 8 });

    const action = /action="([^"]*\/confirm)"/.exec(html)![1];
    const done = await fetch(new URL(action, be.url), { method: 'POST' });
    expect(await done.text()).toContain('Your Pro plan is active');
    const [sub] = await rows<{ plan: string; current_period_end: string }>(a.sb, 'subscriptions', SUB);
    expect(sub).toMatchObject({ plan: 'pro', status: 'active', provider: 'quillary-test', ai_credits_monthly: 800, ai_credits_used: 0 });
    const days = (Date.parse(sub.current_period_end) - Date.now()) / 86_400_000;
    expect(days).toBeGreaterThan(27);
    expect(days).toBeLessThan(32);

    // Confirming the same session again changes nothing.
    await call(a.sb, 'quillary-ai', { task: 'idea_to_script', text: 'idea', project_id: p, language: 'en' });
    expect((await fetch(new URL(action, be.url), { method: 'POST' })).status).toBe(200);
    expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({ plan: 'pro', ai_credits_used: 8 });
  });

  it('a cancelled or unknown checkout changes nothing', async () => {
    const a = await newAccount(be, 'undecided');
    const url = (await call(a.sb, 'create-checkout', { plan: 'creator' })).body.checkout_url as string;
    const cancelled = await fetch(`${url}/cancel`, { method: 'POST' });
    expect(await cancelled.text()).toContain('Checkout cancelled');
    expect((await fetch(`${url}/confirm`, { method: 'POST' })).status).toBe(200);
    expect((await fetch(`${be.url}/functions/v1/quillary-checkout/not-a-session`)).status).toBe(404);
    expect((await fetch(`${url}/confirm`)).status).toBe(404); // confirming takes a POST
    expect(await rows(a.sb, 'subscriptions')).toEqual([]);
  });
});

let adminCreated: Promise<unknown> | undefined;
async function admin(): Promise<Account> {
  adminCreated ??= be.cli(['user', 'create', '--email', ADMIN_EMAIL, '--password', 'admin-pass', '--id', ADMIN_ID]);
  await adminCreated;
  return signIn(ADMIN_EMAIL, 'admin-pass');
}

// Puts the account's period end 40 days back, as if nobody had called since.
async function lapse(a: Account, plan: string, status: string) {
  const end = new Date(Date.now() - 40 * 86_400_000).toISOString();
  await sql(be, `UPDATE subscriptions SET plan = ${q(plan)}, status = ${q(status)}, ai_credits_used = 7, current_period_end = ${q(end)} WHERE user_id = ${q(a.id)}`);
}

describe('billing period', () => {
  it('a lapsed period is read back as the current one, with the allowance restored', async () => {
    const a = await newAccount(be, 'returning');
    await grant(be, a, 5);
    await lapse(a, 'creator', 'active');
    const [sub] = await rows<{ current_period_end: string }>(a.sb, 'subscriptions', SUB);
    expect(sub).toMatchObject({ plan: 'creator', status: 'active', ai_credits_monthly: 300, ai_credits_used: 0 });
    const days = (Date.parse(sub.current_period_end) - Date.now()) / 86_400_000;
    expect(days).toBeGreaterThan(0);
    expect(days).toBeLessThanOrEqual(31);
    // Read again: the same period, not another month on.
    expect((await rows(a.sb, 'subscriptions', SUB))[0]).toEqual(sub);
  });

  it('the overview shows a lapsed plan that is no longer paid for as free', async () => {
    const a = await newAccount(be, 'lapsed');
    await grant(be, a, 1);
    await lapse(a, 'pro', 'canceled');
    const r = await call((await admin()).sb, 'quillary-admin', { action: 'overview' });
    expect((r.body.data as { users: Record<string, unknown>[] }).users.find((x) => x.id === a.id))
      .toMatchObject({ plan: 'free', is_paid: false, status: 'active' });
    expect((await sql(be, `SELECT plan, ai_credits_used FROM subscriptions WHERE user_id = ${q(a.id)}`)).trim()).toBe('free|0');
  });
});

describe('administration overview', () => {
  it('answers counts and accounts to the administrator only', async () => {
    const chief = await admin();
    const u = await newAccount(be, 'member');
    await project(u.sb, 'One');
    await project(u.sb, 'Two');
    await grant(be, u, 5);

    const r = await call(chief.sb, 'quillary-admin', { action: 'overview' });
    expect(r.status).toBe(200);
    const data = r.body.data as { counts: Record<string, number>; users: Record<string, unknown>[] };
    const total = data.users.length;
    expect(data.counts.total).toBe(total);
    expect(data.counts.free + data.counts.creator + data.counts.pro).toBe(total);
    expect(data.users.find((x) => x.id === u.id)).toEqual({
      id: u.id, email: u.email, plan: 'free', is_paid: false, status: 'active',
      created_at: expect.stringMatching(/^\d{4}-\d\d-\d\dT/), projects_count: 2,
    });
    const buyer = data.users.find((x) => x.plan === 'pro');
    expect(buyer).toMatchObject({ is_paid: true, status: 'active' });

    // Same id with another e-mail, or the e-mail with another id: refused.
    await be.cli(['user', 'create', '--email', 'ADMIN@quillary.test.evil', '--password', 'x-pass-1']);
    const lookalike = await signIn('admin@quillary.test.evil', 'x-pass-1');
    for (const who of [u, lookalike]) {
      expect(await call(who.sb, 'quillary-admin', { action: 'overview' })).toEqual({ status: 403, body: { ok: false, error: 'ADMIN_ONLY' } });
    }
  });

  it('refuses an administrator whose e-mail is not the configured one', async () => {
    const other = await startBackend({ args: ['--admin-id', ADMIN_ID, '--admin-email', 'someone-else@quillary.test'] });
    try {
      await other.cli(['user', 'create', '--email', ADMIN_EMAIL, '--password', 'admin-pass', '--id', ADMIN_ID]);
      const sb = makeClient(other.url, other.key);
      await sb.auth.signInWithPassword({ email: ADMIN_EMAIL, password: 'admin-pass' });
      expect(await call(sb, 'quillary-admin', { action: 'overview' })).toEqual({ status: 403, body: { ok: false, error: 'ADMIN_ONLY' } });
    } finally {
      await other.stop();
    }
  });
});
