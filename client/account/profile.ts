// What the profile view derives from the session user and the subscription.
import { meterShare, remainingCredits, type Subscription } from './billing';

interface ProfileUser {
  email?: string | null;
  user_metadata?: { display_name?: unknown } | null;
}

/** `display_name`, else the e-mail before its first "@", else "Quillary user". */
export function displayName(user: ProfileUser | null | undefined): string {
  const named = user?.user_metadata?.display_name;
  if (typeof named === 'string' && named !== '') return named;
  const local = (user?.email ?? '').split('@')[0];
  return local !== '' ? local : 'Quillary user';
}

/** The first character (not UTF-16 unit) of the name, upper-cased. */
export function profileLetter(name: string): string {
  const first = Array.from(name)[0];
  return first ? first.toUpperCase() : 'Q';
}

export interface ProfileFigures {
  plan: string;
  status: string;
  allowance: number;
  used: number;
  remaining: number;
  /** Not rounded: 1 of 3 fills exactly a third. */
  meter: number;
}

function count(value: unknown, fallback: number): number {
  if (value === null || value === undefined || value === '') return fallback;
  const number = Number(value);
  return Number.isFinite(number) ? number : fallback;
}

/** Like the billing figures, but an empty plan or status also reads as the default. */
export function profileFigures(record: Subscription | null): ProfileFigures {
  const allowance = count(record?.ai_credits_monthly, 10);
  const used = count(record?.ai_credits_used, 0);
  return {
    plan: record?.plan ? record.plan : 'free',
    status: record?.status ? record.status : 'active',
    allowance,
    used,
    remaining: remainingCredits(allowance, used),
    meter: meterShare(allowance, used),
  };
}
