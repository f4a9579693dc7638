import { createClient } from '@supabase/supabase-js';
import { settings } from './settings';

// The one backend client of this document. The session lives in local storage
// (restored at the next start, refreshed while the client runs); the start
// address is never read for a session, so a confirmation link cannot sign the
// desktop client in.
export const supabase = createClient(settings.backendUrl, settings.publishableKey, {
  auth: {
    persistSession: true,
    autoRefreshToken: true,
    detectSessionInUrl: false,
    storage: typeof window !== 'undefined' ? window.localStorage : undefined,
  },
});

export type BackendClient = typeof supabase;
