import { formatDate } from '../foundation/formatting';
import type { LanguageCode } from '../foundation/preferences';
// The administrator's overview: one call of the admin function; the client
// only counts the paying users and formats what it shows.
import { supabase, type BackendClient } from '../foundation/backend';

export const ADMIN_LOAD_FAILED = 'Could not load admin data';

export interface AdminUser {
  id: string;
  email?: string | null;
  plan?: string | null;
  is_paid?: boolean;
  status?: string | null;
  created_at?: string | null;
  projects_count?: number | null;
}

export interface AdminOverview {
  counts: { total?: number; free?: number; creator?: number; pro?: number };
  users?: AdminUser[] | null;
}

interface AdminAnswer {
  ok?: unknown;
  error?: unknown;
  data?: AdminOverview;
}

/** The overview, or a failure whose message is the text to show. */
export async function loadAdminOverview(client: BackendClient = supabase): Promise<AdminOverview> {
  const { data, error } = await client.functions.invoke<AdminAnswer>('quillary-admin', {
    body: { action: 'overview' },
  });
  if (error) {
    const message = error instanceof Error ? error.message : '';
    throw new Error(message !== '' ? message : ADMIN_LOAD_FAILED);
  }
  if (data?.ok !== true) {
    throw new Error(typeof data?.error === 'string' && data.error !== '' ? data.error : ADMIN_LOAD_FAILED);
  }
  if (
    !data.data ||
    typeof data.data !== 'object' ||
    typeof data.data.counts !== 'object' ||
    data.data.counts === null
  ) {
    // An answer without its totals cannot be shown as an overview.
    throw new Error(ADMIN_LOAD_FAILED);
  }
  return data.data;
}

/** "Creator", "Pro", and "Free" for everything else, a missing plan included. */
export function adminPlanLabel(plan: unknown): string {
  if (plan === 'creator') return 'Creator';
  if (plan === 'pro') return 'Pro';
  return 'Free';
}

/** The registration date in the interface language's compact format (a table column); "—" when there is none. */
export function registrationDate(iso: string | null | undefined, language: LanguageCode = 'en'): string {
  return formatDate(language, iso, 'numeric');
}

export function payingUsers(users: readonly AdminUser[] | null | undefined): number {
  return (users ?? []).filter((user) => user.is_paid === true).length;
}
