import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { legalDocumentAddress } from './legal';
import { displayName, profileLetter } from './profile';
import { ProfileView } from './ProfileView';
import { SettingsView } from './SettingsView';
import { tableRows, testBackend } from './testBackend';
import { renderSignedIn } from './testRender';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('profile', () => {
  it.each([
    [{ email: 'ann.lee@example.com', user_metadata: {} }, 'ann.lee', 'A'],
    [{ email: 'ann@example.com', user_metadata: { display_name: 'émile Zola' } }, 'émile Zola', 'É'],
    [{ email: '', user_metadata: { display_name: '' } }, 'Quillary user', 'Q'],
    [{ email: '@example.com' }, 'Quillary user', 'Q'],
    [{ email: '𝒳avier@example.com' }, '𝒳avier', '𝒳'],
  ])('%j is shown as %s with the letter %s', (user, name, letter) => {
    expect(displayName(user)).toBe(name);
    expect(profileLetter(displayName(user))).toBe(letter);
  });

  it('shows the plan with the unrounded meter and leads to billing and support', async () => {
    const { client } = testBackend(
      tableRows({
        subscriptions: [{ id: 's', plan: 'pro', status: 'trialing', ai_credits_monthly: 3, ai_credits_used: 1 }],
      }),
    );
    const onBilling = vi.fn();
    const onSupport = vi.fn();
    const { container } = await renderSignedIn(
      <ProfileView client={client} onBilling={onBilling} onSupport={onSupport} />,
      {
        user: { email: 'ann@example.com', user_metadata: { display_name: 'Ann' } },
      },
    );
    await waitFor(() => expect(container.querySelector('.profile-card-head h3')?.textContent).toBe('pro'));
    expect(container.querySelector('.profile-big-avatar')?.textContent).toBe('A');
    expect(container.querySelector('.profile-hero-card h2')?.textContent).toBe('Ann');
    expect(container.querySelector('.profile-status')?.textContent).toBe('trialing');
    expect(container.querySelector('.profile-credit-line')?.textContent).toBe('2of 3 AI credits remaining');
    expect(parseFloat(container.querySelector<HTMLElement>('.profile-meter > span')!.style.width)).toBeCloseTo(
      100 / 3,
      5,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Manage plan' }));
    fireEvent.click(screen.getByRole('button', { name: 'Contact support' }));
    expect([onBilling.mock.calls.length, onSupport.mock.calls.length]).toEqual([1, 1]);
  });

  it('a failed load shows "Could not load account" (in the Russian interface) over the defaults', async () => {
    const { client } = testBackend(tableRows({ subscriptions: { status: 500, body: { message: 'down' } } }));
    const { container } = await renderSignedIn(
      <ProfileView client={client} onBilling={vi.fn()} onSupport={vi.fn()} />,
      {
        language: 'ru',
      },
    );
    await waitFor(() =>
      expect(container.querySelector('.page-message')?.textContent).toBe('Не удалось загрузить аккаунт'),
    );
    expect(container.querySelector('.profile-card-head h3')?.textContent).toBe('бесплатный');
    expect(container.querySelector('.profile-credit-line')?.textContent).toBe('10из 10 AI-кредитов осталось');
    // The lookup translates the buttons; the credit line and the error stay English.
    expect(container.querySelector('.profile-action-card .secondary-button')?.textContent).toBe('Написать в поддержку');
  });
});

describe('settings', () => {
  const segments = (container: HTMLElement) =>
    Array.from(container.querySelectorAll('.segmented-control'), (control) =>
      Array.from(
        control.querySelectorAll('button'),
        (b) => `${b.textContent}${b.classList.contains('active') ? '*' : ''}`,
      ),
    );

  it('the interface language reloads, even when already current; project language and theme apply at once', async () => {
    const { container, reload } = await renderSignedIn(<SettingsView />, { language: 'ru' });
    expect(segments(container)).toEqual([
      ['English', 'Русский*'],
      ['English', 'Русский*'],
      ['Тёмная*', 'Светлая'],
    ]);

    fireEvent.click(screen.getByRole('button', { name: 'Светлая' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    fireEvent.click(within(container, 1, 'English'));
    expect(localStorage.getItem('quillary-project-language')).toBe('en');
    expect(segments(container)[1]).toEqual(['English*', 'Русский']);
    expect(localStorage.getItem('quillary-theme')).toBe('light');
    expect(reload).not.toHaveBeenCalled();

    fireEvent.click(within(container, 0, 'Русский'));
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(localStorage.getItem('quillary-ui-language')).toBe('ru');
    fireEvent.click(within(container, 0, 'English'));
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(2));
    expect(localStorage.getItem('quillary-ui-language')).toBe('en');
  });

  it('the legal buttons open the site documents', async () => {
    const openDocument = vi.fn();
    await renderSignedIn(<SettingsView openDocument={openDocument} />);
    fireEvent.click(screen.getByRole('button', { name: /Privacy Policy/ }));
    fireEvent.click(screen.getByRole('button', { name: /Terms of Use/ }));
    expect(openDocument.mock.calls).toEqual([[legalDocumentAddress('privacy')], [legalDocumentAddress('terms')]]);
    expect(legalDocumentAddress('terms', 'https://quillary.test/')).toBe('https://quillary.test/terms/');
  });
});

function within(container: HTMLElement, control: number, label: string): HTMLButtonElement {
  const buttons = container.querySelectorAll('.segmented-control')[control].querySelectorAll('button');
  return Array.from(buttons).find((b) => b.textContent === label)!;
}
