import { useCallback, useEffect, useRef, useState } from 'react';
import { supabase, type BackendClient } from '../foundation/backend';
import { useLanguage } from '../foundation/language';
import {
  ADMIN_LOAD_FAILED,
  adminPlanLabel,
  loadAdminOverview,
  payingUsers,
  registrationDate,
  type AdminOverview,
} from './admin';
import { failureText } from './failure';

/** The administrator's read-only overview of users, plans and purchases. */
export function AdminView({ client = supabase }: { client?: BackendClient }) {
  const { uiLanguage } = useLanguage();
  const [overview, setOverview] = useState<AdminOverview | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const shown = useRef(true);

  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      const next = await loadAdminOverview(client);
      if (shown.current) setOverview(next);
    } catch (failure) {
      // The last overview stays beneath the message.
      if (shown.current) setError(failureText(failure, ADMIN_LOAD_FAILED));
    } finally {
      if (shown.current) setLoading(false);
    }
  }, [client]);

  useEffect(() => {
    shown.current = true;
    void load();
    return () => {
      shown.current = false;
    };
  }, [load]);

  const counts = overview?.counts ?? {};
  const users = overview?.users ?? [];
  const figure = (value: number | undefined) => (loading ? '—' : (value ?? 0));

  return (
    <>
      <header className="page-header admin-header">
        <div>
          <p className="eyebrow">QUILLARY ADMIN</p>
          <h1>Users &amp; purchases</h1>
        </div>
        <button type="button" className="secondary-button admin-refresh" disabled={loading} onClick={() => void load()}>
          {loading ? 'Refreshing…' : 'Refresh'}
        </button>
      </header>

      {error && <p className="form-message error page-message">{error}</p>}

      <section className="admin-stats" aria-label="User totals">
        <div>
          <span>Total users</span>
          <strong>{figure(counts.total)}</strong>
        </div>
        <div>
          <span>Free</span>
          <strong>{figure(counts.free)}</strong>
        </div>
        <div className="creator">
          <span>Creator</span>
          <strong>{figure(counts.creator)}</strong>
        </div>
        <div className="pro">
          <span>Pro</span>
          <strong>{figure(counts.pro)}</strong>
        </div>
      </section>

      <section className="admin-users-card">
        <div className="admin-users-head">
          <div>
            <p className="eyebrow">REGISTERED USERS</p>
            <h3>Accounts</h3>
          </div>
          <span className="admin-status">{loading ? 'Loading…' : `${payingUsers(users)} paying`}</span>
        </div>
        {loading ? (
          <div className="admin-empty">Loading users…</div>
        ) : users.length > 0 ? (
          <div className="admin-table-wrap">
            <table className="admin-table">
              <thead>
                <tr>
                  <th>Email</th>
                  <th>Plan</th>
                  <th>Purchase</th>
                  <th>Status</th>
                  <th>Registered</th>
                  <th>Projects</th>
                </tr>
              </thead>
              <tbody>
                {users.map((user) => (
                  <tr key={user.id} className={user.is_paid === true ? 'paid-user' : undefined}>
                    <td>
                      <strong className="admin-email" translate={user.email ? 'no' : undefined}>
                        {user.email ? user.email : 'No email'}
                      </strong>
                    </td>
                    <td>
                      <span className={['admin-plan', user.plan].filter(Boolean).join(' ')}>
                        {adminPlanLabel(user.plan)}
                      </span>
                    </td>
                    <td>
                      {user.is_paid === true ? (
                        <span className="admin-purchased">Purchased</span>
                      ) : (
                        <span className="admin-free">—</span>
                      )}
                    </td>
                    <td>
                      <span className="admin-status">{user.status}</span>
                    </td>
                    <td>{registrationDate(user.created_at, uiLanguage)}</td>
                    <td>{user.projects_count}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        ) : (
          <div className="admin-empty">No users found.</div>
        )}
      </section>
    </>
  );
}
