import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { adminPlanLabel, loadAdminOverview, registrationDate } from './admin';
import { AdminView } from './AdminView';
import { testBackend, type Reply } from './testBackend';
import { renderSignedIn } from './testRender';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const OVERVIEW = {
  counts: { total: 3, free: 1, creator: 1, pro: 1 },
  users: [
    {
      id: 'a',
      email: 'pro@example.com',
      plan: 'pro',
      is_paid: true,
      status: 'active',
      created_at: '2025-01-05T12:00:00Z',
      projects_count: 4,
    },
    { id: 'b', email: '', plan: 'creator', is_paid: false, status: 'canceled', created_at: '', projects_count: 0 },
    {
      id: 'c',
      email: 'x@example.com',
      plan: 'legacy',
      is_paid: false,
      status: 'active',
      created_at: '2024-11-30T12:00:00Z',
      projects_count: 1,
    },
  ],
};

describe('admin helpers', () => {
  it.each([
    ['creator', 'Creator'],
    ['pro', 'Pro'],
    ['free', 'Free'],
    ['legacy', 'Free'],
    [undefined, 'Free'],
    [null, 'Free'],
  ])('plan %j reads %s', (plan, label) => {
    expect(adminPlanLabel(plan)).toBe(label);
  });

  it.each([
    ['2025-01-05T12:00:00Z', 'en', '01/05/2025'],
    ['2024-11-30T12:00:00Z', 'en', '11/30/2024'],
    ['2024-11-30T12:00:00Z', 'ru', '30.11.2024'],
    ['', 'en', '—'],
    [null, 'ru', '—'],
    ['not a date', 'en', 'not a date'],
  ] as const)('registered %j reads in %s as %s', (iso, language, text) => {
    expect(registrationDate(iso, language)).toBe(text);
  });

  it.each([
    [{ body: { ok: true, data: OVERVIEW } }, OVERVIEW],
    [{ status: 403, body: { ok: false, error: 'ADMIN_ONLY' } }, 'Edge Function returned a non-2xx status code'],
    [{ body: { ok: false, error: 'NOT_NOW' } }, 'NOT_NOW'],
    [{ body: {} }, 'Could not load admin data'],
    [{ body: { ok: true } }, 'Could not load admin data'],
  ])('answer %j', async (reply, expected) => {
    const { client, requests } = testBackend(() => reply);
    const result = loadAdminOverview(client);
    if (typeof expected === 'string') await expect(result).rejects.toThrow(expected);
    else expect(await result).toEqual(expected);
    expect(requests.map((r) => [r.path, r.body])).toEqual([['/functions/v1/quillary-admin', { action: 'overview' }]]);
  });
});

describe('admin view', () => {
  it('shows totals, paying count and the table; a failed refresh keeps them under the error', async () => {
    const replies: Array<(reply: Reply) => void> = [];
    const { client } = testBackend(() => new Promise<Reply>((resolve) => replies.push(resolve)));
    const { container } = await renderSignedIn(<AdminView client={client} />);
    const totals = () => Array.from(container.querySelectorAll('.admin-stats strong'), (s) => s.textContent);
    const refresh = () => container.querySelector<HTMLButtonElement>('.admin-refresh')!;

    expect(totals()).toEqual(['—', '—', '—', '—']);
    expect(refresh().textContent).toBe('Refreshing…');
    expect(refresh()).toBeDisabled();
    expect(container.querySelector('.admin-users-head .admin-status')?.textContent).toBe('Loading…');
    expect(container.querySelector('.admin-empty')?.textContent).toBe('Loading users…');

    await act(async () => replies[0]({ body: { ok: true, data: OVERVIEW } }));
    await waitFor(() => expect(refresh().textContent).toBe('Refresh'));
    expect(totals()).toEqual(['3', '1', '1', '1']);
    expect(container.querySelector('.admin-users-head .admin-status')?.textContent).toBe('1 paying');
    const rows = () =>
      Array.from(container.querySelectorAll('.admin-table tbody tr'), (row) => [
        row.className,
        ...Array.from(row.querySelectorAll('td'), (cell) => cell.textContent),
        row.querySelector('.admin-plan')?.className,
      ]);
    expect(rows()).toEqual([
      [
        'paid-user',
        'pro@example.com',
        'Pro',
        'Purchased',
        'active',
        registrationDate('2025-01-05T12:00:00Z'),
        '4',
        'admin-plan pro',
      ],
      ['', 'No email', 'Creator', '—', 'canceled', '—', '0', 'admin-plan creator'],
      ['', 'x@example.com', 'Free', '—', 'active', registrationDate('2024-11-30T12:00:00Z'), '1', 'admin-plan legacy'],
    ]);

    await act(async () => refresh().click());
    expect(totals()).toEqual(['—', '—', '—', '—']);
    await act(async () => replies[1]({ body: { ok: false, error: 'ADMIN_ONLY' } }));
    await waitFor(() => expect(container.querySelector('.page-message')?.textContent).toBe('ADMIN_ONLY'));
    expect(totals()).toEqual(['3', '1', '1', '1']);
    expect(rows()).toHaveLength(3);
  });

  it('a first load that fails shows zeros and no users; an empty list reads 0 paying', async () => {
    const { client } = testBackend(() => ({ status: 500, body: {} }));
    const { container } = await renderSignedIn(<AdminView client={client} />);
    await waitFor(() =>
      expect(container.querySelector('.page-message')?.textContent).toBe(
        'Edge Function returned a non-2xx status code',
      ),
    );
    expect(Array.from(container.querySelectorAll('.admin-stats strong'), (s) => s.textContent)).toEqual([
      '0',
      '0',
      '0',
      '0',
    ]);
    expect(container.querySelector('.admin-empty')?.textContent).toBe('No users found.');
    cleanup();

    const empty = testBackend(() => ({ body: { ok: true, data: { counts: { total: 0 }, users: [] } } }));
    await renderSignedIn(<AdminView client={empty.client} />);
    await waitFor(() => expect(screen.getByText('0 paying')).toBeInTheDocument());
    expect(screen.getByText('No users found.')).toBeInTheDocument();
  });
});
