import { settings } from './settings';

interface AccountUser {
  id: string;
  email?: string | null;
}

/**
 * The administrator gate: the user's id and lower-cased e-mail must both
 * match the configured administrator. It only decides whether the Admin item
 * and view appear; the backend guards the data on its own.
 */
export function isAdministrator(
  user: AccountUser | null | undefined,
  admin: { adminId: string; adminEmail: string } = settings,
): boolean {
  if (!user || !user.email || !admin.adminId) return false;
  return user.id === admin.adminId && user.email.toLowerCase() === admin.adminEmail.toLowerCase();
}

/** The first character of the e-mail, upper-cased; "Q" without an e-mail. */
export function avatarLetter(email: string | null | undefined): string {
  const first = email ? Array.from(email)[0] : undefined;
  return first ? first.toUpperCase() : 'Q';
}
