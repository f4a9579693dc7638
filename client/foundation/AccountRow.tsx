// The signed-in account at the foot of a side panel: the avatar and e-mail
// open the profile, the door icon signs out. The shell's sidebar and the
// project workspace show the same row under their own class names.
import { avatarLetter } from './account';
import { useAuth } from './auth';
import { NavIcon } from './NavIcon';

export interface AccountRowClasses {
  row: string;
  profile: string;
  copy: string;
  logout: string;
}

export function AccountRow({ classNames, onProfile }: { classNames: AccountRowClasses; onProfile: () => void }) {
  const { user, signOut } = useAuth();
  const email = user?.email ?? '';
  return (
    <div className={classNames.row}>
      <button type="button" className={classNames.profile} title="Open profile" onClick={onProfile}>
        <span className="account-avatar">{avatarLetter(email)}</span>
        <span className={classNames.copy}>
          <strong translate="no">{email}</strong>
          <span>Profile &amp; plan</span>
        </span>
      </button>
      <button
        type="button"
        className={classNames.logout}
        title="Log out"
        aria-label="Log out"
        onClick={() => void signOut()}
      >
        <NavIcon name="logout" />
      </button>
    </div>
  );
}
