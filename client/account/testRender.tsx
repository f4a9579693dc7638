// Renders an account view inside the contexts the shell gives it: theme,
// language (from local storage, as at start) and a signed-in session.
import type { Session } from '@supabase/supabase-js';
import { act, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { vi } from 'vitest';
import { AuthProvider } from '../foundation/auth';
import type { BackendClient } from '../foundation/backend';
import { LanguageProvider, type LanguageCode } from '../foundation/language';
import { ThemeProvider } from '../foundation/theme';

export interface SignedInUser {
  id?: string;
  email?: string;
  user_metadata?: Record<string, unknown>;
}

function sessionService(user: SignedInUser) {
  const session = {
    access_token: 'a',
    refresh_token: 'r',
    user: { id: 'u1', user_metadata: {}, ...user },
  } as unknown as Session;
  return {
    auth: {
      getSession: async () => ({ data: { session }, error: null }),
      onAuthStateChange: () => ({ data: { subscription: { unsubscribe: () => {} } } }),
    },
  } as unknown as BackendClient;
}

export async function renderSignedIn(
  view: ReactElement,
  {
    user = { email: 'director@example.com' },
    language = 'en',
    reload = vi.fn(),
  }: {
    user?: SignedInUser;
    language?: LanguageCode;
    reload?: () => void;
  } = {},
) {
  localStorage.setItem('quillary-ui-language', language);
  let result!: ReturnType<typeof render>;
  await act(async () => {
    result = render(
      <ThemeProvider>
        <LanguageProvider reload={reload}>
          <AuthProvider client={sessionService(user)}>{view}</AuthProvider>
        </LanguageProvider>
      </ThemeProvider>,
    );
  });
  return { ...result, reload };
}
