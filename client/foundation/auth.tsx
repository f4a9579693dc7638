import type { Session, User } from '@supabase/supabase-js';
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { supabase, type BackendClient } from './backend';
import { settings } from './settings';

export interface AuthContextValue {
  user: User | null;
  session: Session | null;
  /** True from start until the stored session has been read once. */
  loading: boolean;
  /** Password sign-in; gives the service's error message, or null. */
  signIn: (email: string, password: string) => Promise<string | null>;
  /** Account creation; gives the service's error message, or null. */
  signUp: (email: string, password: string) => Promise<string | null>;
  signOut: () => Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

function messageOf(error: unknown): string {
  if (error && typeof error === 'object' && 'message' in error && typeof error.message === 'string') {
    return error.message;
  }
  return String(error);
}

export function AuthProvider({ children, client = supabase }: { children?: ReactNode; client?: BackendClient }) {
  const [session, setSession] = useState<Session | null>(null);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let alive = true;
    // Every announcement (sign-in, refresh, sign-out, user change) simply
    // replaces the session; the views that read it redraw.
    const { data } = client.auth.onAuthStateChange((_event, next) => {
      if (alive) setSession(next ?? null);
    });
    client.auth
      .getSession()
      .then(({ data: stored }) => stored.session)
      .catch(() => null)
      .then((stored) => {
        if (!alive) return;
        setSession(stored ?? null);
        setLoading(false);
      });
    return () => {
      alive = false;
      data.subscription.unsubscribe();
    };
  }, [client]);

  // Neither operation changes a view itself: the session-change notification does.
  const signIn = useCallback(
    async (email: string, password: string) => {
      try {
        const { error } = await client.auth.signInWithPassword({ email, password });
        return error ? error.message : null;
      } catch (error) {
        return messageOf(error);
      }
    },
    [client],
  );

  const signUp = useCallback(
    async (email: string, password: string) => {
      try {
        const { error } = await client.auth.signUp({
          email,
          password,
          options: { emailRedirectTo: settings.siteUrl },
        });
        return error ? error.message : null;
      } catch (error) {
        return messageOf(error);
      }
    },
    [client],
  );

  const signOut = useCallback(async () => {
    try {
      await client.auth.signOut();
    } catch {
      // A failed sign-out is not reported.
    }
  }, [client]);

  const value = useMemo<AuthContextValue>(
    () => ({ user: session?.user ?? null, session, loading, signIn, signUp, signOut }),
    [session, loading, signIn, signUp, signOut],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used inside AuthProvider');
  return value;
}
