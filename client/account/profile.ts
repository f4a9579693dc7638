// What the profile view derives from the session user and the subscription.
import { creditFigures, meterShare, type CreditFigures, type Subscription } from './billing';

interface ProfileUser {
  email?: string | null;
  user_metadata?: { display_name?: unknown } | null;
}

/** The name of a user who gave none: an interface text, not the user's. */
export const UNNAMED_USER = 'Quillary user';

/** `display_name`, else the e-mail before its first "@", else "Quillary user". */
export function displayName(user: ProfileUser | null | undefined): string {
  const named = user?.user_metadata?.display_name;
  if (typeof named === 'string' && named !== '') return named;
  const local = (user?.email ?? '').split('@')[0];
  return local !== '' ? local : UNNAMED_USER;
}

/** The first character (not UTF-16 unit) of the name, upper-cased. */
export function profileLetter(name: string): string {
  const first = Array.from(name)[0];
  return first ? first.toUpperCase() : 'Q';
}

/** As the billing figures, but `meter` is not rounded: 1 of 3 fills exactly a third. */
export type ProfileFigures = CreditFigures;

/** The billing figures, but an empty plan or status also reads as the default and the meter is not rounded. */
export function profileFigures(record: Subscription | null): ProfileFigures {
  const figures = creditFigures(record);
  return {
    ...figures,
    plan: record?.plan ? record.plan : 'free',
    status: record?.status ? record.status : 'active',
    meter: meterShare(figures.allowance, figures.used),
  };
}
