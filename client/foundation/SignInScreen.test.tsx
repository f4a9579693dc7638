import type { Session } from '@supabase/supabase-js';
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthProvider } from './auth';
import type { BackendClient } from './backend';
import { BootGate } from './BootGate';
import { LanguageProvider } from './language';
import { ThemeProvider } from './theme';

// A Russian system unless a case says otherwise.
beforeEach(() => {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['ru-RU', 'en-US']);
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

/** The version the packages are built with. */
const builtVersion = /^project\(quillary VERSION ([\d.]+)/m.exec(
  readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../CMakeLists.txt'), 'utf8'),
)?.[1];

type Listener = (event: string, session: Session | null) => void;

/** An in-memory auth service with the calls the session context makes. */
function fakeAuthService(stored: Session | null = null) {
  const listeners = new Set<Listener>();
  let releaseStored!: () => void;
  const storedRead = new Promise<void>((resolve) => (releaseStored = resolve));
  const auth = {
    getSession: vi.fn(async () => {
      await storedRead;
      return { data: { session: stored }, error: null };
    }),
    onAuthStateChange: vi.fn((listener: Listener) => {
      listeners.add(listener);
      return { data: { subscription: { unsubscribe: () => listeners.delete(listener) } } };
    }),
    signInWithPassword: vi.fn(async () => ({ data: {}, error: { message: 'Invalid login credentials' } })),
    signUp: vi.fn(async () => ({ data: { user: { id: 'u1' }, session: null }, error: null })),
    signOut: vi.fn(async () => ({ error: null })),
  };
  return {
    client: { auth } as unknown as BackendClient,
    auth,
    releaseStored,
    announce: (session: Session | null) => listeners.forEach((listener) => listener('SIGNED_IN', session)),
  };
}

function renderRoot(service: ReturnType<typeof fakeAuthService>) {
  return render(
    <ThemeProvider>
      <LanguageProvider>
        <AuthProvider client={service.client}>
          <BootGate views={{}} />
        </AuthProvider>
      </LanguageProvider>
    </ThemeProvider>,
  );
}

const session = (email: string | undefined) =>
  ({ access_token: 'a', refresh_token: 'r', user: { id: 'u1', email } }) as unknown as Session;

describe('boot gate', () => {
  it('shows the boot screen until the stored session is read, then the sign-in screen', async () => {
    const service = fakeAuthService();
    const { container } = renderRoot(service);
    expect(container.querySelector('.boot-screen')?.textContent).toBe('QUILLARY');
    await act(async () => service.releaseStored());
    expect(container.querySelector('.auth-page')).not.toBeNull();
    // The interface starts in the system's language: the sign-in screen is Russian too, its flow strip included.
    expect(screen.getByRole('heading', { name: 'С возвращением' })).toBeInTheDocument();
    expect(Array.from(container.querySelectorAll('.auth-flow span'), (step) => step.textContent)).toEqual([
      'Идея / сценарий',
      'Сцены',
      'Кадры',
      'Промпты',
    ]);
  });

  it('on a first run the sign-in card speaks the system language and names the built version', async () => {
    expect(builtVersion).toMatch(/^\d+\.\d+\.\d+$/);
    for (const [system, heading] of [
      ['en-US', 'Welcome back'],
      ['ru-RU', 'С возвращением'],
    ]) {
      vi.spyOn(navigator, 'languages', 'get').mockReturnValue([system]);
      const service = fakeAuthService();
      const { container, unmount } = renderRoot(service);
      await act(async () => service.releaseStored());
      expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
      expect(container.querySelector('.auth-version')?.textContent).toBe(`v${builtVersion}`);
      unmount();
    }
  });

  it('a stored session goes straight to the shell; a user without an e-mail gets the letter Q', async () => {
    const service = fakeAuthService(session(undefined));
    const { container } = renderRoot(service);
    await act(async () => service.releaseStored());
    expect(container.querySelector('.auth-page')).toBeNull();
    expect(container.querySelector('.account-avatar')?.textContent).toBe('Q');
    expect(container.querySelector('.account-copy strong')?.textContent).toBe('');
    expect(container.querySelector('.admin-nav')).toBeNull();

    await act(async () => service.announce(null));
    expect(container.querySelector('.auth-page')).not.toBeNull();
  });
});

describe('sign-in screen', () => {
  it('a successful sign-up returns to sign-in with the e-mail kept and the password cleared', async () => {
    const user = userEvent.setup();
    const service = fakeAuthService();
    const { container } = renderRoot(service);
    await act(async () => service.releaseStored());

    await user.click(screen.getByRole('button', { name: 'Впервые в Quillary? Создайте аккаунт' }));
    expect(screen.getByText(/Создавая аккаунт, вы принимаете/)).toBeInTheDocument();
    const email = container.querySelector<HTMLInputElement>('input[type="email"]')!;
    const password = container.querySelector<HTMLInputElement>('.password-field input')!;
    await user.type(email, 'new@example.com');
    await user.type(password, 'secret1');
    await user.click(screen.getByRole('button', { name: 'Показать пароль' }));
    expect(password.type).toBe('text');
    await user.click(screen.getByRole('button', { name: 'Создать аккаунт' }));

    expect(service.auth.signUp).toHaveBeenCalledWith({
      email: 'new@example.com',
      password: 'secret1',
      options: { emailRedirectTo: 'https://quillary.app/' },
    });
    expect(container.querySelector('.form-message.success')?.textContent).toBe(
      'Аккаунт создан. Подтвердите почту и войдите здесь.',
    );
    expect(screen.getByRole('heading', { name: 'С возвращением' })).toBeInTheDocument();
    expect(email.value).toBe('new@example.com');
    expect(password.value).toBe('');
    expect(password.type).toBe('password');
  });
});
