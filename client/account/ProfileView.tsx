import { useEffect, useState } from 'react';
import { useAuth } from '../foundation/auth';
import { supabase, type BackendClient } from '../foundation/backend';
import { loadSubscription, type Subscription } from './billing';
import { failureText } from './failure';
import { displayName, profileFigures, profileLetter, UNNAMED_USER } from './profile';

export interface ProfileViewProps {
  onBilling: () => void;
  onSupport: () => void;
  /** The backend to read from; the document's client unless a test gives one. */
  client?: BackendClient;
}

/** Who is signed in, the plan with the credits left, and the ways to billing and support. */
export function ProfileView({ onBilling, onSupport, client = supabase }: ProfileViewProps) {
  const { user } = useAuth();
  const [record, setRecord] = useState<Subscription | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    setLoading(true);
    setError(null);
    loadSubscription(client)
      .then((subscription) => {
        if (current) setRecord(subscription);
      })
      .catch((failure: unknown) => {
        if (current) setError(failureText(failure, 'Could not load account'));
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [client]);

  const name = displayName(user);
  const figures = profileFigures(record);

  return (
    <>
      <header className="page-header profile-header">
        <div>
          <p className="eyebrow">ACCOUNT</p>
          <h1>Profile</h1>
          <p>Your Quillary account, plan and support access.</p>
        </div>
      </header>

      {error && <p className="form-message error page-message">{error}</p>}

      <div className="profile-grid">
        <section className="profile-hero-card">
          <span className="profile-big-avatar" translate="no">
            {profileLetter(name)}
          </span>
          <div>
            <p className="eyebrow">QUILLARY MEMBER</p>
            <h2 translate={name === UNNAMED_USER ? undefined : 'no'}>{name}</h2>
            <p translate="no">{user?.email ?? ''}</p>
          </div>
        </section>

        <section className="profile-plan-card">
          <div className="profile-card-head">
            <div>
              <p className="eyebrow">CURRENT PLAN</p>
              <h3>{loading ? 'Loading…' : figures.plan}</h3>
            </div>
            <span className="profile-status">{figures.status}</span>
          </div>
          <div className="profile-credit-line">
            <strong>{loading ? '—' : figures.remaining}</strong>
            <span>{`of ${figures.allowance} AI credits remaining`}</span>
          </div>
          <div className="profile-meter">
            <span style={{ width: `${figures.meter}%` }} />
          </div>
          <button type="button" className="primary-button" onClick={onBilling}>
            Manage plan
          </button>
        </section>

        <section className="profile-action-card">
          <div>
            <p className="eyebrow">HELP</p>
            <h3>Need support?</h3>
          </div>
          <p>Open the support screen and prepare a message for the Quillary developers.</p>
          <button type="button" className="secondary-button" onClick={onSupport}>
            Contact support
          </button>
        </section>
      </div>
    </>
  );
}
