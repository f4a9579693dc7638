import { formatDate } from '../foundation/formatting';
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BillingView } from './BillingView';
import { tableRows, testBackend, type Reply } from './testBackend';
import { renderSignedIn } from './testRender';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const HISTORY = {
  ai_usage: [
    { id: '7', project_id: 'p1', action: 'idea_to_script', credits_used: 8, created_at: '2025-03-02T10:00:00Z' },
    { id: '8', project_id: null, action: 'translate_prompt', credits_used: 1, created_at: '2025-03-01T10:00:00Z' },
  ],
  credit_refunds: [
    {
      id: '7',
      credits: 3,
      reason: 'The request failed; the reserved credits were returned.',
      created_at: '2025-03-02T10:00:00Z',
    },
  ],
  projects: [{ id: 'p1', title: 'Lighthouse' }],
};

const text = (container: HTMLElement, selector: string) =>
  Array.from(container.querySelectorAll(selector), (element) => element.textContent);

function rowsOf(container: HTMLElement) {
  return Array.from(container.querySelectorAll('.credit-history-row'), (row) => [
    row.className,
    row.querySelector('.movement-mark')?.textContent,
    row.querySelector('.movement-main strong')?.textContent,
    row.querySelector('.movement-main span')?.textContent,
    row.querySelector('.movement-amount')?.textContent,
  ]);
}

describe('billing view', () => {
  it('without a subscription shows the free plan with 10 credits, the plans and the merged history', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const { client } = testBackend(async (request) => {
      await held;
      return tableRows({ subscriptions: [], ...HISTORY })(request);
    });
    const { container } = await renderSignedIn(<BillingView client={client} />);

    // While loading: the defaults of a missing record, the figure a dash.
    expect(container.querySelector('.credit-card > div > strong')?.textContent).toBe('—');
    expect(container.querySelector('.credit-history-empty')?.textContent).toBe('Loading credit history…');
    expect(container.querySelector('.history-count')?.textContent).toBe('Last 0 movements');
    await act(async () => release());
    await waitFor(() => expect(container.querySelector('.credit-history-list')).not.toBeNull());

    expect(container.querySelector('.billing-current')?.textContent).toBe('Current planfree');
    expect(text(container, '.credit-card > div:first-child > *')).toEqual(['AI CREDITS', '10', 'of 10 remaining']);
    expect(container.querySelector<HTMLElement>('.credit-meter > div > span')!.style.width).toBe('0%');
    expect(container.querySelector('.credit-meter > span')?.textContent).toBe('0 used this period');
    expect(container.querySelector('.credit-meta')?.textContent).toBe('Status active');

    const cards = Array.from(container.querySelectorAll('.plan-card'), (card) => ({
      classes: card.className,
      eyebrow: card.querySelector('.eyebrow')?.textContent,
      price: card.querySelector('h3')?.textContent,
      badge: card.querySelector('.current-badge')?.textContent ?? null,
      button: card.querySelector('.plan-button')?.textContent,
      disabled: card.querySelector<HTMLButtonElement>('.plan-button')?.disabled,
    }));
    expect(cards).toEqual([
      {
        classes: 'plan-card current',
        eyebrow: 'FREE',
        price: '$0 / month',
        badge: 'Current',
        button: 'Current free plan',
        disabled: true,
      },
      {
        classes: 'plan-card recommended',
        eyebrow: 'CREATOR',
        price: '$15 / month',
        badge: null,
        button: 'Upgrade to Creator',
        disabled: false,
      },
      {
        classes: 'plan-card',
        eyebrow: 'PRO',
        price: '$30 / month',
        badge: null,
        button: 'Upgrade to Pro',
        disabled: false,
      },
    ]);
    expect(container.querySelector('.recommended .recommended-label')?.textContent).toBe('CREATOR PICK');
    expect(text(container, '.plan-card.recommended li')).toEqual([
      '✓ 300 AI credits / month',
      '✓ Full screenplay → shots workflow',
      '✓ Character & location consistency',
    ]);
    expect(text(container, '.credit-cost-list li').slice(0, 2)).toEqual([
      'Screenplay from idea8 credits',
      'Project style2 credits',
    ]);
    expect(text(container, '.credit-cost-list li').at(-1)).toBe('Production breakdown2 credits');
    expect(text(container, '.credit-summary-numbers strong')).toEqual(['\u22129', '+3']);

    expect(container.querySelector('.history-count')?.textContent).toBe('Last 3 movements');
    expect(rowsOf(container)).toEqual([
      ['credit-history-row spend', '\u2212', 'Screenplay generation', 'Lighthouse', '\u22128'],
      [
        'credit-history-row refund',
        '↩',
        'Automatic refund',
        'The request failed; the reserved credits were returned.',
        '+3',
      ],
      ['credit-history-row spend', '\u2212', 'Prompt translation', 'Quillary AI action', '\u22121'],
    ]);
    expect(container.querySelector('.credit-history-row time')?.textContent).toBe(
      formatDate('en', '2025-03-02T10:00:00Z', 'dateTime'),
    );
  });

  it('in Russian chooses the pairs and lets the lookup translate the rest', async () => {
    const { client } = testBackend(
      tableRows({
        subscriptions: [
          {
            id: 's',
            plan: 'creator',
            status: 'active',
            ai_credits_monthly: 8,
            ai_credits_used: 5,
            current_period_end: '2025-04-01T12:00:00Z',
          },
        ],
        ...HISTORY,
      }),
    );
    const { container } = await renderSignedIn(<BillingView client={client} />, { language: 'ru' });
    await waitFor(() => expect(container.querySelector('.credit-history-list')).not.toBeNull());

    expect(container.querySelector('.credit-meter > span')?.textContent).toBe('5 использовано за период');
    expect(container.querySelector<HTMLElement>('.credit-meter > div > span')!.style.width).toBe('63%');
    // Dates in the interface language's format, not the web view's.
    expect(container.querySelector('.credit-meta')?.textContent).toContain(formatDate('ru', '2025-04-01T12:00:00Z'));
    expect(container.querySelector('.credit-history-row time')?.textContent).toBe(
      formatDate('ru', '2025-03-02T10:00:00Z', 'dateTime'),
    );
    expect(text(container, '.plan-button')).toEqual(['Бесплатный тариф', 'Текущий тариф', 'Сменить на Pro']);
    expect(text(container, '.credit-cost-list li').slice(0, 2)).toEqual([
      'Сценарий из идеи8 кредитов',
      'Стиль проекта2 кредита',
    ]);
    expect(container.querySelector('.history-count')?.textContent).toBe('Последние операции: 3');
    expect(rowsOf(container).map((row) => row.slice(2, 4))).toEqual([
      ['Генерация сценария', 'Lighthouse'],
      ['Автоматический возврат', 'Автоматический возврат после неудачного AI-запроса'],
      ['Перевод промпта', 'AI-действие Quillary'],
    ]);
  });

  it('a failed load shows the fixed text over the defaults and an empty history', async () => {
    const { client } = testBackend(
      tableRows({ subscriptions: [{ id: 'a' }, { id: 'b' }], ai_usage: [], credit_refunds: [] }),
    );
    const { container } = await renderSignedIn(<BillingView client={client} />);
    await waitFor(() => expect(container.querySelector('.page-message')?.textContent).toBe('Could not load billing'));
    expect(container.querySelector('.credit-history-empty')?.textContent).toBe('No credit movements yet.');
    expect(container.querySelector('.credit-card > div > strong')?.textContent).toBe('10');
  });

  it('a checkout answer that arrives after the view was left opens nothing', async () => {
    const answers: Array<(reply: Reply) => void> = [];
    const { client } = testBackend((request) => {
      if (request.path.startsWith('/functions/')) return new Promise<Reply>((resolve) => answers.push(resolve));
      return tableRows({ subscriptions: [], ai_usage: [], credit_refunds: [] })(request);
    });
    const openCheckout = vi.fn(async () => {});
    const { container, unmount } = await renderSignedIn(<BillingView client={client} openCheckout={openCheckout} />);
    await waitFor(() =>
      expect(container.querySelector('.credit-history-empty')?.textContent).toBe('No credit movements yet.'),
    );
    await act(async () => screen.getByRole('button', { name: 'Upgrade to Pro' }).click());
    unmount();
    await act(async () => answers[0]({ body: { ok: true, checkout_url: 'https://pay.test/late' } }));
    expect(openCheckout).not.toHaveBeenCalled();
  });

  it('opens one checkout at a time and reports how it failed', async () => {
    const user = userEvent.setup();
    const answers: Array<(reply: Reply) => void> = [];
    const { client, requests } = testBackend((request) => {
      if (request.path.startsWith('/functions/')) return new Promise<Reply>((resolve) => answers.push(resolve));
      return tableRows({ subscriptions: [], ai_usage: [], credit_refunds: [] })(request);
    });
    const openCheckout = vi
      .fn<(url: string) => Promise<void>>()
      .mockResolvedValueOnce(undefined)
      .mockRejectedValueOnce('OPEN_FAILED');
    const { container } = await renderSignedIn(<BillingView client={client} openCheckout={openCheckout} />);
    await waitFor(() =>
      expect(container.querySelector('.credit-history-empty')?.textContent).toBe('No credit movements yet.'),
    );
    const checkouts = () => requests.filter((r) => r.path === '/functions/v1/create-checkout').map((r) => r.body);

    await user.click(screen.getByRole('button', { name: 'Upgrade to Creator' }));
    expect(text(container, '.plan-button')).toEqual(['Current free plan', 'Opening checkout…', 'Upgrade to Pro']);
    const pro = screen.getByRole('button', { name: 'Upgrade to Pro' });
    expect(pro).toBeDisabled();
    await act(async () => pro.click());
    expect(checkouts()).toEqual([{ plan: 'creator', language: 'en' }]);

    await act(async () => answers[0]({ body: { ok: true, checkout_url: 'https://pay.test/c' } }));
    await waitFor(() => expect(text(container, '.plan-button')[1]).toBe('Upgrade to Creator'));
    expect(openCheckout).toHaveBeenCalledWith('https://pay.test/c');
    expect(container.querySelector('.page-message')).toBeNull();

    const failures: Array<[Reply, string]> = [
      [{ body: { ok: true } }, 'CHECKOUT_URL_MISSING'],
      [{ status: 500, body: { ok: false, error: 'PROVIDER_DOWN' } }, 'Edge Function returned a non-2xx status code'],
      [{ body: { ok: false, error: 'INVALID_PLAN' } }, 'INVALID_PLAN'],
      // The shell's open command fails with plain text.
      [{ body: { ok: true, checkout_url: 'https://pay.test/p' } }, 'Checkout failed'],
    ];
    for (const [reply, message] of failures) {
      await user.click(screen.getByRole('button', { name: 'Upgrade to Pro' }));
      expect(container.querySelector('.page-message')).toBeNull();
      await act(async () => answers.at(-1)!(reply));
      await waitFor(() => expect(container.querySelector('.page-message')?.textContent).toBe(message));
      expect(screen.getByRole('button', { name: 'Upgrade to Pro' })).toBeEnabled();
    }
  });
});
