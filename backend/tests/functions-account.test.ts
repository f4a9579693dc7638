// Checkout through the backend's test checkout page and the payment
// service's signed webhook, the billing period as read back, and the
// administrator's overview.
import { createHmac } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeClient, startBackend, type RunningBackend } from '../../e2e/support/backend';
import { call, grant, newAccount, project, rows, type Account } from './functions-support';
import { q, sql } from './helpers';

const ADMIN_ID = '7d1c3a52-0f4e-4b8a-9c61-2e5ad0c0a001';
const ADMIN_EMAIL = 'admin@quillary.test';

let be: RunningBackend;
beforeAll(async () => {
  be = await startBackend({
    args: ['--admin-id', ADMIN_ID, '--admin-email', ADMIN_EMAIL],
    env: { QUILLARY_BACKEND_ENGINE: 'test' },
    testCheckout: true,
  });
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

async function checkoutUrl(a: Account, plan: string) {
  const r = await call(a.sb, 'create-checkout', { plan });
  expect(r.body.ok).toBe(true);
  return r.body.checkout_url as string;
}

const confirm = (url: string) => fetch(`${url}/confirm`, { method: 'POST' });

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
    for (const text of ['Quillary Pro', '$30', '800 / month', a.email, 'Confirm subscription'])
      expect(html).toContain(text);
    expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({ plan: 'free', ai_credits_used: 8 });

    const action = /action="([^"]*\/confirm)"/.exec(html)![1];
    const done = await fetch(new URL(action, be.url), { method: 'POST' });
    expect(await done.text()).toContain('Your Pro plan is active');
    const [sub] = await rows<{ plan: string; current_period_end: string }>(a.sb, 'subscriptions', SUB);
    expect(sub).toMatchObject({
      plan: 'pro',
      status: 'active',
      provider: 'quillary-test',
      ai_credits_monthly: 800,
      ai_credits_used: 0,
    });
    const days = (Date.parse(sub.current_period_end) - Date.now()) / 86_400_000;
    expect(days).toBeGreaterThan(27);
    expect(days).toBeLessThan(32);

    // Confirming the same checkout again is refused and changes nothing.
    await call(a.sb, 'quillary-ai', { task: 'idea_to_script', text: 'idea', project_id: p, language: 'en' });
    const again = await fetch(new URL(action, be.url), { method: 'POST' });
    expect(again.status).toBe(409);
    expect(await again.text()).toContain('This checkout was already used');
    expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({ plan: 'pro', ai_credits_used: 8 });
  });

  it('parallel confirmations of one checkout activate it exactly once', async () => {
    const a = await newAccount(be, 'racer');
    const url = await checkoutUrl(a, 'creator');
    const answers = await Promise.all(Array.from({ length: 6 }, () => confirm(url)));
    expect(answers.map((r) => r.status).sort()).toEqual([200, 409, 409, 409, 409, 409]);
    expect(
      await sql(be, `SELECT COUNT(*) FROM checkout_sessions WHERE user_id = ${q(a.id)} AND status = 'completed'`),
    ).toBe('1\n');
  });

  it('never resets the usage of a period already paid for', async () => {
    const a = await newAccount(be, 'spender');
    expect((await confirm(await checkoutUrl(a, 'creator'))).status).toBe(200);
    await sql(be, `UPDATE subscriptions SET ai_credits_used = 120 WHERE user_id = ${q(a.id)}`);
    const before = (await rows<{ current_period_end: string }>(a.sb, 'subscriptions', SUB))[0];

    // The plan already held cannot be bought again within its period.
    expect(await call(a.sb, 'create-checkout', { plan: 'creator' })).toEqual({
      status: 409,
      body: { ok: false, error: 'PLAN_ALREADY_ACTIVE' },
    });
    // Switching plans moves the allowance only: usage and period end stay.
    expect((await confirm(await checkoutUrl(a, 'pro'))).status).toBe(200);
    expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({
      plan: 'pro',
      ai_credits_monthly: 800,
      ai_credits_used: 120,
      current_period_end: before.current_period_end,
    });
    expect((await confirm(await checkoutUrl(a, 'creator'))).status).toBe(200);
    expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({ plan: 'creator', ai_credits_used: 120 });
  });

  it('a checkout is bound to its user, superseded by their next one, and expires', async () => {
    const a = await newAccount(be, 'first');
    const b = await newAccount(be, 'second');
    const older = await checkoutUrl(a, 'pro');
    const newer = await checkoutUrl(a, 'creator');
    expect((await confirm(older)).status).toBe(409);
    // Whoever opens the page, it activates the plan of the user who started it.
    expect((await confirm(newer)).status).toBe(200);
    expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({ plan: 'creator' });
    expect(await rows(b.sb, 'subscriptions')).toEqual([]);

    const late = await checkoutUrl(b, 'pro');
    await sql(
      be,
      `UPDATE checkout_sessions SET expires_at = '2000-01-01T00:00:00.000Z' WHERE user_id = ${q(b.id)} AND status = 'open'`,
    );
    const expired = await confirm(late);
    expect(expired.status).toBe(404);
    expect(await expired.text()).toContain('This checkout has expired');
    expect(await rows(b.sb, 'subscriptions')).toEqual([]);
  });

  it('the checkout address comes from the site address, never from the Host header', async () => {
    const a = await newAccount(be, 'hosted');
    const res = await fetch(`${be.url}/functions/v1/create-checkout`, {
      method: 'POST',
      headers: {
        apikey: be.key,
        Authorization: `Bearer ${(await a.sb.auth.getSession()).data.session!.access_token}`,
        'Content-Type': 'application/json',
        'X-Forwarded-Host': 'evil.example',
      },
      body: JSON.stringify({ plan: 'pro' }),
    });
    expect(((await res.json()) as { checkout_url: string }).checkout_url.startsWith(`${be.url}/`)).toBe(true);

    const other = await startBackend({ testCheckout: true, args: ['--site-url', 'https://studio.example/'] });
    try {
      const u = await newAccount(other, 'site');
      expect(await checkoutUrl(u, 'pro')).toMatch(
        /^https:\/\/studio\.example\/functions\/v1\/quillary-checkout\/[\w-]{43}$/,
      );
    } finally {
      await other.stop();
    }
  });

  it('a cancelled or unknown checkout changes nothing', async () => {
    const a = await newAccount(be, 'undecided');
    const url = await checkoutUrl(a, 'creator');
    const cancelled = await fetch(`${url}/cancel`, { method: 'POST' });
    expect(await cancelled.text()).toContain('Checkout cancelled');
    expect((await confirm(url)).status).toBe(409);
    expect((await fetch(`${be.url}/functions/v1/quillary-checkout/not-a-session`)).status).toBe(404);
    expect((await fetch(`${url}/confirm`)).status).toBe(404); // confirming takes a POST
    expect(await rows(a.sb, 'subscriptions')).toEqual([]);
  });
});

describe('checkout providers', () => {
  it('without the test checkout or a payment service, checkout is unavailable', async () => {
    const plain = await startBackend();
    try {
      const a = await newAccount(plain, 'nobody');
      expect(await call(a.sb, 'create-checkout', { plan: 'pro' })).toEqual({
        status: 503,
        body: { ok: false, error: 'CHECKOUT_UNAVAILABLE' },
      });
      // No such page: the address is an unknown function, which needs the key.
      expect((await fetch(`${plain.url}/functions/v1/quillary-checkout/x`)).status).toBe(401);
    } finally {
      await plain.stop();
    }
  });

  it('the payment service activates a plan through a signed webhook, once per event and checkout', async () => {
    const secret = 'whsec_local_test_secret_0123456789';
    const paid = await startBackend({
      env: {
        QUILLARY_BACKEND_PAYMENT_CHECKOUT_URL: 'https://pay.example/c/quillary',
        QUILLARY_BACKEND_PAYMENT_WEBHOOK_SECRET: secret,
      },
    });
    try {
      const a = await newAccount(paid, 'payer');
      const url = new URL(await checkoutUrl(a, 'pro'));
      expect(url.origin + url.pathname).toBe('https://pay.example/c/quillary');
      const reference = url.searchParams.get('client_reference_id')!;
      expect(reference).toMatch(/^[\w-]{43}$/);

      const send = (event: unknown, opts: { secret?: string; t?: number } = {}) => {
        const body = JSON.stringify(event);
        const t = opts.t ?? Math.floor(Date.now() / 1000);
        const sig = createHmac('sha256', opts.secret ?? secret)
          .update(`${t}.${body}`)
          .digest('hex');
        return fetch(`${paid.url}/functions/v1/payment-webhook`, {
          method: 'POST',
          headers: { 'Quillary-Signature': `t=${t},v1=${sig}` },
          body,
        });
      };
      const completed = (id: string) => ({
        id,
        type: 'checkout.completed',
        data: { reference, customer: 'cus_1', subscription: 'sub_1' },
      });
      // Wrong secret, old timestamp, no signature: refused before anything is read.
      expect((await send(completed('evt_0'), { secret: 'not-the-secret-at-all' })).status).toBe(400);
      expect((await send(completed('evt_0'), { t: Math.floor(Date.now() / 1000) - 3600 })).status).toBe(400);
      expect((await fetch(`${paid.url}/functions/v1/payment-webhook`, { method: 'POST', body: '{}' })).status).toBe(
        400,
      );
      expect(await rows(a.sb, 'subscriptions')).toEqual([]);

      expect(await (await send(completed('evt_1'))).json()).toEqual({ ok: true, applied: true, duplicate: false });
      expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({
        plan: 'pro',
        provider: 'payment',
        ai_credits_used: 0,
      });
      await sql(paid, `UPDATE subscriptions SET ai_credits_used = 50 WHERE user_id = ${q(a.id)}`);
      // The same event again, or another event for the used checkout: no reset.
      expect(await (await send(completed('evt_1'))).json()).toEqual({ ok: true, applied: false, duplicate: true });
      expect(await (await send(completed('evt_2'))).json()).toEqual({ ok: true, applied: false, duplicate: false });
      expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({ plan: 'pro', ai_credits_used: 50 });

      const cancel = { id: 'evt_3', type: 'subscription.canceled', data: { subscription: 'sub_1' } };
      expect(await (await send(cancel)).json()).toMatchObject({ applied: true });
      expect((await rows(a.sb, 'subscriptions', SUB))[0]).toMatchObject({ plan: 'pro', status: 'canceled' });
    } finally {
      await paid.stop();
    }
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
  await sql(
    be,
    `UPDATE subscriptions SET plan = ${q(plan)}, status = ${q(status)}, ai_credits_used = 7, current_period_end = ${q(end)} WHERE user_id = ${q(a.id)}`,
  );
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
    expect((r.body.data as { users: Record<string, unknown>[] }).users.find((x) => x.id === a.id)).toMatchObject({
      plan: 'free',
      is_paid: false,
      status: 'active',
    });
    expect((await sql(be, `SELECT plan, ai_credits_used FROM subscriptions WHERE user_id = ${q(a.id)}`)).trim()).toBe(
      'free|0',
    );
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
      id: u.id,
      email: u.email,
      plan: 'free',
      is_paid: false,
      status: 'active',
      created_at: expect.stringMatching(/^\d{4}-\d\d-\d\dT/),
      projects_count: 2,
    });
    const buyer = data.users.find((x) => x.plan === 'pro');
    expect(buyer).toMatchObject({ is_paid: true, status: 'active' });

    // Same id with another e-mail, or the e-mail with another id: refused.
    await be.cli(['user', 'create', '--email', 'ADMIN@quillary.test.evil', '--password', 'x-pass-1']);
    const lookalike = await signIn('admin@quillary.test.evil', 'x-pass-1');
    for (const who of [u, lookalike]) {
      expect(await call(who.sb, 'quillary-admin', { action: 'overview' })).toEqual({
        status: 403,
        body: { ok: false, error: 'ADMIN_ONLY' },
      });
    }
  });

  it('refuses an administrator whose e-mail is not the configured one', async () => {
    const other = await startBackend({ args: ['--admin-id', ADMIN_ID, '--admin-email', 'someone-else@quillary.test'] });
    try {
      await other.cli(['user', 'create', '--email', ADMIN_EMAIL, '--password', 'admin-pass', '--id', ADMIN_ID]);
      const sb = makeClient(other.url, other.key);
      await sb.auth.signInWithPassword({ email: ADMIN_EMAIL, password: 'admin-pass' });
      expect(await call(sb, 'quillary-admin', { action: 'overview' })).toEqual({
        status: 403,
        body: { ok: false, error: 'ADMIN_ONLY' },
      });
    } finally {
      await other.stop();
    }
  });
});
