import { afterEach, describe, expect, it, vi } from 'vitest';
import { translateText } from '../foundation/translate';
import {
  ACTION_LABELS,
  CREDIT_COSTS,
  PLANS,
  costText,
  createCheckout,
  creditFigures,
  loadCreditHistory,
  loadSubscription,
  mergeMovements,
  movementSums,
  openCheckoutUrl,
  planButtonLabel,
  usageActionLabel,
  type Subscription,
} from './billing';
import { profileFigures } from './profile';
import { tableRows, testBackend } from './testBackend';

function subscription(fields: Partial<Subscription>): Subscription {
  return {
    id: 's1',
    user_id: 'u1',
    plan: 'free',
    status: 'active',
    provider: null,
    provider_customer_id: null,
    provider_subscription_id: null,
    ai_credits_monthly: 10,
    ai_credits_used: 0,
    current_period_end: null,
    created_at: '2025-01-01T00:00:00Z',
    updated_at: '2025-01-01T00:00:00Z',
    ...fields,
  };
}

describe('derived credit figures', () => {
  it.each([
    ['no record', null, { plan: 'free', status: 'active', allowance: 10, used: 0, remaining: 10, meter: 0 }],
    [
      'null fields take the defaults',
      subscription({ plan: null, status: null, ai_credits_monthly: null, ai_credits_used: null }),
      { plan: 'free', status: 'active', allowance: 10, used: 0, remaining: 10, meter: 0 },
    ],
    [
      'an empty plan and status stay as stored',
      subscription({ plan: '', status: '' }),
      { plan: '', status: '', allowance: 10, used: 0, remaining: 10, meter: 0 },
    ],
    [
      '5 of 8 rounds 62.5 up',
      subscription({ plan: 'creator', ai_credits_monthly: 8, ai_credits_used: 5 }),
      { plan: 'creator', status: 'active', allowance: 8, used: 5, remaining: 3, meter: 63 },
    ],
    ['1 of 300', subscription({ ai_credits_monthly: 300, ai_credits_used: 1 }), { remaining: 299, meter: 0 }],
    ['1 of 3', subscription({ ai_credits_monthly: 3, ai_credits_used: 1 }), { remaining: 2, meter: 33 }],
    ['allowance 0', subscription({ ai_credits_monthly: 0, ai_credits_used: 4 }), { remaining: 0, meter: 0 }],
    [
      'used above the allowance',
      subscription({ ai_credits_monthly: 10, ai_credits_used: 25 }),
      { remaining: 0, meter: 100 },
    ],
  ])('%s', (_case, record, expected) => {
    expect(creditFigures(record)).toMatchObject(expected);
  });

  it('the profile does not round the meter and reads an empty plan or status as the default', () => {
    expect(profileFigures(subscription({ ai_credits_monthly: 3, ai_credits_used: 1 })).meter).toBeCloseTo(33.333333, 6);
    expect(profileFigures(subscription({ plan: '', status: '' }))).toMatchObject({ plan: 'free', status: 'active' });
    expect(profileFigures(null)).toEqual({
      plan: 'free',
      status: 'active',
      allowance: 10,
      used: 0,
      remaining: 10,
      meter: 0,
    });
  });
});

describe('fixed lists', () => {
  it.each([
    [1, 'en', '1 credit'],
    [0, 'en', '0 credits'],
    [8, 'en', '8 credits'],
    [1, 'ru', '1 кредит'],
    [2, 'ru', '2 кредита'],
    [5, 'ru', '5 кредитов'],
    [8, 'ru', '8 кредитов'],
    [21, 'ru', '21 кредит'],
  ] as const)('%i credits in %s reads "%s"', (credits, language, text) => {
    expect(costText(credits, language)).toBe(text);
  });

  it.each([
    ['idea_to_script', 'Screenplay generation', 'Генерация сценария'],
    ['automatic_refund', 'Automatic refund', 'Автоматический возврат'],
    ['edit_prompt_ru_to_en', 'Prompt edit and translation', 'Правка и перевод промпта'],
    ['batch_color_grade', 'batch color grade', 'batch color grade'],
  ])('action %s', (action, english, russian) => {
    expect(usageActionLabel(action)).toBe(english);
    expect(translateText(usageActionLabel(action))).toBe(russian);
  });

  it('every credit cost and action has its Russian text', () => {
    const labels = [...CREDIT_COSTS.map((cost) => cost.label), ...ACTION_LABELS.values()];
    expect(labels.filter((label) => translateText(label) === label)).toEqual([]);
  });

  const [free, creator, pro] = PLANS;
  it.each([
    ['free', null, ['Current free plan', 'Upgrade to Creator', 'Upgrade to Pro']],
    ['creator', null, ['Free plan', 'Current plan', 'Switch to Pro']],
    ['pro', null, ['Free plan', 'Switch to Creator', 'Current plan']],
    ['enterprise', null, ['Free plan', 'Switch to Creator', 'Switch to Pro']],
    ['free', 'creator', ['Current free plan', 'Opening checkout…', 'Upgrade to Pro']],
    ['creator', 'pro', ['Free plan', 'Current plan', 'Opening checkout…']],
  ] as const)('plan %s, opening %s', (current, opening, labels) => {
    expect([free, creator, pro].map((plan) => planButtonLabel(plan, current, opening))).toEqual(labels);
  });
});

describe('credit history', () => {
  it('merges spends and refunds newest first; a spend and a refund of one instant keep the spend first', () => {
    const movements = mergeMovements(
      [
        { id: '1', project_id: 'p1', action: 'idea_to_script', credits_used: 8, created_at: '2025-03-01T10:00:00Z' },
        {
          id: '2',
          project_id: 'gone',
          action: 'script_to_scenes',
          credits_used: null,
          created_at: '2025-03-02T10:00:00.000Z',
        },
        {
          id: '3',
          project_id: null,
          action: 'translate_prompt',
          credits_used: '1',
          created_at: '2025-03-01T09:00:00Z',
        },
      ],
      [
        { id: '1', credits: 3, reason: '', created_at: '2025-03-02T11:00:00+01:00' },
        { id: '9', credits: 4, reason: 'Engine failed', created_at: '2025-03-03T00:00:00Z' },
      ],
      new Map([['p1', 'Lighthouse']]),
    );
    expect(movements.map((m) => [m.kind, m.id, m.credits, m.project_title, m.reason])).toEqual([
      ['refund', '9', 4, null, 'Engine failed'],
      // 10:00Z and 11:00+01:00 are the same instant: the spend stays first.
      ['spend', '2', 0, null, null],
      ['refund', '1', 3, null, null],
      ['spend', '1', 8, 'Lighthouse', null],
      ['spend', '3', 1, null, null],
    ]);
    expect(movements[0]).toEqual({
      id: '9',
      kind: 'refund',
      credits: 4,
      action: 'automatic_refund',
      project_id: null,
      project_title: null,
      created_at: '2025-03-03T00:00:00Z',
      reason: 'Engine failed',
    });
    expect(movementSums(movements)).toEqual({ spent: 9, returned: 7 });
  });

  it('reads both tables with the limit, then all project titles in one request', async () => {
    const { client, requests } = testBackend(
      tableRows({
        ai_usage: [
          {
            id: 'u1',
            project_id: 'p2',
            action: 'script_to_scenes',
            credits_used: 3,
            created_at: '2025-03-03T00:00:00Z',
          },
          { id: 'u2', project_id: 'p1', action: 'idea_to_script', credits_used: 8, created_at: '2025-03-02T00:00:00Z' },
          {
            id: 'u3',
            project_id: 'p2',
            action: 'extract_locations',
            credits_used: 3,
            created_at: '2025-03-01T00:00:00Z',
          },
          {
            id: 'u4',
            project_id: null,
            action: 'translate_prompt',
            credits_used: 1,
            created_at: '2025-02-01T00:00:00Z',
          },
        ],
        credit_refunds: [{ id: 'r1', credits: 8, reason: null, created_at: '2025-03-02T12:00:00Z' }],
        projects: [{ id: 'p2', title: 'Harbour' }],
      }),
    );
    const movements = await loadCreditHistory(undefined, client);

    const reads = requests.map((r) => [r.path, Object.fromEntries(r.params)]);
    expect(reads).toEqual([
      [
        '/rest/v1/ai_usage',
        { select: 'id,project_id,action,credits_used,created_at', order: 'created_at.desc', limit: '100' },
      ],
      ['/rest/v1/credit_refunds', { select: 'id,credits,reason,created_at', order: 'created_at.desc', limit: '100' }],
      ['/rest/v1/projects', { select: 'id,title', id: 'in.(p2,p1)' }],
    ]);
    expect(movements.map((m) => `${m.kind}:${m.id}:${m.project_title}`)).toEqual([
      'spend:u1:Harbour',
      'refund:r1:null',
      'spend:u2:null',
      'spend:u3:Harbour',
      'spend:u4:null',
    ]);
  });

  it('of 100 spends and 30 refunds keeps the newest 100, and the sums cover only those', async () => {
    const at = (minute: number) => new Date(Date.UTC(2025, 0, 1, 0, minute)).toISOString();
    // Spends every odd minute 1..199, refunds every even minute 140..198.
    const usage = Array.from({ length: 100 }, (_, i) => ({
      id: `u${i}`,
      project_id: null,
      action: 'shot_prompts',
      credits_used: 5,
      created_at: at(199 - 2 * i),
    }));
    const refunds = Array.from({ length: 30 }, (_, i) => ({
      id: `r${i}`,
      credits: 1,
      reason: null,
      created_at: at(198 - 2 * i),
    }));
    const { client, requests } = testBackend(tableRows({ ai_usage: usage, credit_refunds: refunds }));
    const movements = await loadCreditHistory(100, client);

    expect(requests).toHaveLength(2);
    expect(movements).toHaveLength(100);
    expect(movements.filter((m) => m.kind === 'refund')).toHaveLength(30);
    expect(movements.at(-1)!.created_at).toBe(at(61));
    expect(movementSums(movements)).toEqual({ spent: 70 * 5, returned: 30 });
  });

  it.each([
    [
      'the usage query',
      { ai_usage: { status: 500, body: { message: 'usage down' } }, credit_refunds: [] },
      'usage down',
    ],
    [
      'the refunds query',
      {
        ai_usage: [{ id: 'u1', project_id: 'p1', action: 'x', credits_used: 1, created_at: '2025-01-01T00:00:00Z' }],
        credit_refunds: { status: 500, body: { message: 'refunds down' } },
      },
      'refunds down',
    ],
    [
      'the title query',
      {
        ai_usage: [{ id: 'u1', project_id: 'p1', action: 'x', credits_used: 1, created_at: '2025-01-01T00:00:00Z' }],
        credit_refunds: [],
        projects: { status: 500, body: { message: 'titles down' } },
      },
      'titles down',
    ],
  ])('a failure of %s fails the load with an error record', async (_case, rows, message) => {
    const { client } = testBackend(tableRows(rows as never));
    const failure = await loadCreditHistory(100, client).catch((error: unknown) => error);
    expect(failure).toMatchObject({ message });
    // Query failures are records, not exceptions: the view shows its own text.
    expect(failure).not.toBeInstanceOf(Error);
  });
});

describe('subscription', () => {
  it.each([
    [[], null],
    [[{ id: 's1', plan: 'pro' }], { id: 's1', plan: 'pro' }],
  ])('%j reads as %j', async (rows, expected) => {
    const { client, requests } = testBackend(tableRows({ subscriptions: rows }));
    expect(await loadSubscription(client)).toEqual(expected);
    expect(Object.fromEntries(requests[0].params)).toEqual({
      select:
        'id,user_id,plan,status,provider,provider_customer_id,provider_subscription_id,ai_credits_monthly,ai_credits_used,current_period_end,created_at,updated_at',
    });
  });

  it('more than one row is a failure', async () => {
    const { client } = testBackend(tableRows({ subscriptions: [{ id: 'a' }, { id: 'b' }] }));
    await expect(loadSubscription(client)).rejects.toMatchObject({ code: 'PGRST116' });
  });
});

describe('checkout', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    delete window.__SHELL_INTERNALS__;
  });

  it.each([
    [{ body: { ok: true, checkout_url: 'https://pay.test/s/1' } }, 'https://pay.test/s/1'],
    [{ body: { ok: true } }, new Error('CHECKOUT_URL_MISSING')],
    [{ body: { ok: true, checkout_url: '' } }, new Error('CHECKOUT_URL_MISSING')],
    [{ body: { ok: false, error: 'INVALID_PLAN' } }, new Error('INVALID_PLAN')],
    [
      { status: 403, body: { ok: false, error: 'NOT_ALLOWED' } },
      new Error('Edge Function returned a non-2xx status code'),
    ],
  ])('answer %j', async (reply, expected) => {
    const { client, requests } = testBackend(() => reply);
    const result = createCheckout('pro', client);
    if (expected instanceof Error) await expect(result).rejects.toThrow(expected.message);
    else expect(await result).toBe(expected);
    expect(requests.map((r) => [r.method, r.path, r.body])).toEqual([
      ['POST', '/functions/v1/create-checkout', { plan: 'pro', language: 'en' }],
    ]);
  });

  it('asks for the checkout page in the interface language', async () => {
    const { client, requests } = testBackend(() => ({ body: { ok: true, checkout_url: 'https://pay.test/s/1' } }));
    await createCheckout('creator', client, 'ru');
    expect(requests.map((r) => r.body)).toEqual([{ plan: 'creator', language: 'ru' }]);
  });

  it('opens in a new browsing context outside the shell, and through the shell inside it', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openCheckoutUrl('https://pay.test/s/1');
    expect(open).toHaveBeenCalledWith('https://pay.test/s/1', '_blank', 'noopener,noreferrer');

    const invoke = vi.fn().mockRejectedValueOnce('OPEN_FAILED').mockResolvedValueOnce(undefined);
    window.__SHELL_INTERNALS__ = { invoke };
    // The shell's failure fails the checkout; no window is tried instead.
    await expect(openCheckoutUrl('https://pay.test/s/2')).rejects.toBe('OPEN_FAILED');
    await openCheckoutUrl('https://pay.test/s/3');
    expect(invoke.mock.calls.map((call) => [call[0], call[1]])).toEqual([
      ['plugin:opener|open_url', { url: 'https://pay.test/s/2' }],
      ['plugin:opener|open_url', { url: 'https://pay.test/s/3' }],
    ]);
    expect(open).toHaveBeenCalledTimes(1);
  });
});
