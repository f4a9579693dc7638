import { useEffect, useRef, useState } from 'react';
import { supabase, type BackendClient } from '../foundation/backend';
import { formatDate } from '../foundation/formatting';
import { useLanguage, type LanguageCode } from '../foundation/language';
import { counted } from '../foundation/plural';
import {
  CREDIT_COSTS,
  HISTORY_LIMIT,
  PLANS,
  RECOMMENDED_PLAN,
  costText,
  createCheckout,
  creditFigures,
  loadCreditHistory,
  loadSubscription,
  movementSums,
  openCheckoutUrl,
  planButtonLabel,
  usageActionLabel,
  type CreditMovement,
  type PaidPlanId,
  type Plan,
  type PlanId,
  type Subscription,
} from './billing';
import { failureText } from './failure';

export interface BillingViewProps {
  /** The backend to read from; the document's client unless a test gives one. */
  client?: BackendClient;
  /** Opens the checkout address outside the window. */
  openCheckout?: (url: string) => Promise<void>;
}

function classes(...names: Array<string | false | null | undefined>): string {
  return names.filter(Boolean).join(' ');
}

/**
 * The plan and credit balance, the three plans with checkout, the cost list
 * and the latest credit movements. Loads once per showing and never again.
 */
export function BillingView({ client = supabase, openCheckout = openCheckoutUrl }: BillingViewProps) {
  const { uiLanguage } = useLanguage();
  const [record, setRecord] = useState<Subscription | null>(null);
  const [movements, setMovements] = useState<CreditMovement[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [opening, setOpening] = useState<PlanId | null>(null);
  const openingRef = useRef(false);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    let current = true;
    setLoading(true);
    setError(null);
    Promise.all([loadSubscription(client), loadCreditHistory(HISTORY_LIMIT, client)])
      .then(([subscription, history]) => {
        if (!current) return;
        setRecord(subscription);
        setMovements(history);
      })
      .catch((failure: unknown) => {
        if (current) setError(failureText(failure, 'Could not load billing'));
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
      shown.current = false;
    };
  }, [client]);

  async function checkout(plan: PaidPlanId) {
    // One checkout at a time; a press while one is opening does nothing.
    if (openingRef.current) return;
    openingRef.current = true;
    setOpening(plan);
    setError(null);
    try {
      const url = await createCheckout(plan, client, uiLanguage);
      // An answer that arrives after the view was left is dropped.
      if (!shown.current) return;
      await openCheckout(url);
    } catch (failure) {
      if (shown.current) setError(failureText(failure, 'Checkout failed'));
    } finally {
      openingRef.current = false;
      if (shown.current) setOpening(null);
    }
  }

  const figures = creditFigures(record);
  const sums = movementSums(movements);

  function planButton(plan: Plan) {
    const current = plan.id === figures.plan;
    const label = planButtonLabel(plan, figures.plan, opening);
    if (plan.id === 'free') {
      return (
        <button type="button" className="plan-button secondary-button" disabled>
          {label}
        </button>
      );
    }
    const paid = plan.id;
    return (
      <button
        type="button"
        className={classes('plan-button', paid === 'creator' ? 'primary-button' : 'secondary-button')}
        disabled={current || opening !== null}
        onClick={() => void checkout(paid)}
      >
        {label}
      </button>
    );
  }

  return (
    <>
      <header className="page-header">
        <div>
          <p className="eyebrow">BILLING &amp; CREDITS</p>
          <h1>Subscription</h1>
        </div>
        <div className="billing-current">
          <span>Current plan</span>
          <strong>{figures.plan}</strong>
        </div>
      </header>

      {error && <p className="form-message error page-message">{error}</p>}

      <section className="credit-card">
        <div>
          <p className="eyebrow">AI CREDITS</p>
          <strong>{loading ? '—' : figures.remaining}</strong>
          <span>{`of ${figures.allowance} remaining`}</span>
        </div>
        <div className="credit-meter">
          <div>
            <span style={{ width: `${figures.meter}%` }} />
          </div>
          <span>{`${figures.used} used this period`}</span>
        </div>
        <div className="credit-meta">
          <div>
            <span>Status</span> <strong>{figures.status}</strong>
          </div>
          {record?.current_period_end && (
            <div>
              <span>Renews / ends</span> <strong>{formatDate(uiLanguage, record.current_period_end)}</strong>
            </div>
          )}
        </div>
      </section>

      <div className="plan-grid">
        {PLANS.map((plan) => {
          const current = plan.id === figures.plan;
          return (
            <article
              key={plan.id}
              className={classes('plan-card', plan.id === RECOMMENDED_PLAN && 'recommended', current && 'current')}
            >
              {plan.id === RECOMMENDED_PLAN && <span className="recommended-label">CREATOR PICK</span>}
              <p className="eyebrow">{plan.name.toUpperCase()}</p>
              <h3>
                {plan.price} <small>/ month</small>
              </h3>
              {current && <span className="current-badge">Current</span>}
              <p>{plan.description}</p>
              <div className="plan-credit">
                <strong>{plan.credits}</strong>
                <span>AI credits</span>
              </div>
              <ul>
                {plan.features.map((feature) => (
                  <li key={feature}>
                    {'✓ '}
                    {feature}
                  </li>
                ))}
              </ul>
              {planButton(plan)}
            </article>
          );
        })}
      </div>

      <div className="credit-info-grid">
        <section className="credit-cost-card">
          <p className="eyebrow">{'CREDIT COSTS'}</p>
          <h3>{'What credits are spent on'}</h3>
          <p>{'Current cost of the main AI actions in Quillary.'}</p>
          <ul className="credit-cost-list">
            {CREDIT_COSTS.map((cost) => (
              <li key={cost.label}>
                <span>{cost.label}</span>
                <strong>{costText(cost.credits, uiLanguage)}</strong>
              </li>
            ))}
          </ul>
          <p className="credit-note">
            {
              'Cached operations can cost 0 credits. If an AI request fails after credits were reserved, Quillary automatically returns them.'
            }
          </p>
        </section>

        <section className="credit-summary-card">
          <p className="eyebrow">{'CREDIT MOVEMENT'}</p>
          <h3>{'Usage summary'}</h3>
          <div className="credit-summary-numbers">
            <div>
              <span>{'Spent in history'}</span>
              <strong>{`\u2212${sums.spent}`}</strong>
            </div>
            <div className="refund">
              <span>{'Returned'}</span>
              <strong>{`+${sums.returned}`}</strong>
            </div>
          </div>
          <p>
            {
              'Every successful AI action is recorded as an expense. Automatic refunds are recorded separately when a failed request returns credits.'
            }
          </p>
        </section>
      </div>

      <section className="credit-history-card">
        <div>
          <div>
            <p className="eyebrow">{'CREDIT HISTORY'}</p>
            <h3>{'Expenses and refunds'}</h3>
            <p>{'Where your credits went and when credits were returned.'}</p>
          </div>
          <span className="history-count">{counted('en', movements.length, 'movements')}</span>
        </div>
        {loading ? (
          <div className="credit-history-empty">{'Loading credit history…'}</div>
        ) : movements.length === 0 ? (
          <div className="credit-history-empty">{'No credit movements yet.'}</div>
        ) : (
          <div className="credit-history-list">
            {movements.map((movement) => (
              <MovementRow key={`${movement.kind}-${movement.id}`} movement={movement} language={uiLanguage} />
            ))}
          </div>
        )}
      </section>
    </>
  );
}

function MovementRow({ movement, language }: { movement: CreditMovement; language: LanguageCode }) {
  const refund = movement.kind === 'refund';
  const russian = language === 'ru';
  let detail: string;
  let userTitle = false;
  if (refund) {
    // The backend's reason is English: the Russian interface keeps its own sentence.
    detail = russian
      ? 'Automatic refund after failed AI request'
      : (movement.reason ?? 'Automatic refund after failed AI request');
  } else {
    userTitle = movement.project_title != null;
    detail = movement.project_title ?? 'Quillary AI action';
  }
  return (
    <div className={classes('credit-history-row', movement.kind)}>
      <span className="movement-mark">{refund ? '↩' : '\u2212'}</span>
      <div className="movement-main">
        <strong>{usageActionLabel(movement.action)}</strong>
        <span translate={userTitle ? 'no' : undefined}>{detail}</span>
      </div>
      <time dateTime={movement.created_at}>{formatDate(language, movement.created_at, 'dateTime')}</time>
      <span className="movement-amount">{`${refund ? '+' : '\u2212'}${movement.credits}`}</span>
    </div>
  );
}
