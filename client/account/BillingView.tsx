import { useEffect, useRef, useState } from 'react';
import { supabase, type BackendClient } from '../foundation/backend';
import { useLanguage } from '../foundation/language';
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

function periodEnd(iso: string): string {
  const date = new Date(iso);
  // The web view's own locale and format, whatever the interface language.
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleDateString();
}

function movementTime(iso: string, russian: boolean): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString(russian ? 'ru-RU' : 'en-US');
}

/**
 * The plan and credit balance, the three plans with checkout, the cost list
 * and the latest credit movements. Loads once per showing and never again.
 */
export function BillingView({ client = supabase, openCheckout = openCheckoutUrl }: BillingViewProps) {
  const { uiLanguage, t } = useLanguage();
  const russian = uiLanguage === 'ru';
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
      const url = await createCheckout(plan, client);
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
              <span>Renews / ends</span> <strong>{periodEnd(record.current_period_end)}</strong>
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
          <p className="eyebrow">{t('СТОИМОСТЬ ДЕЙСТВИЙ', 'CREDIT COSTS')}</p>
          <h3>{t('На что расходуются кредиты', 'What credits are spent on')}</h3>
          <p>
            {t(
              'Текущая стоимость основных AI-действий в Quillary.',
              'Current cost of the main AI actions in Quillary.',
            )}
          </p>
          <ul className="credit-cost-list">
            {CREDIT_COSTS.map((cost) => (
              <li key={cost.english}>
                <span>{russian ? cost.russian : cost.english}</span>
                <strong>{costText(cost.credits, uiLanguage)}</strong>
              </li>
            ))}
          </ul>
          <p className="credit-note">
            {t(
              'Кэшированные операции могут стоить 0 кредитов. Если AI-запрос завершился ошибкой после резервирования кредитов, Quillary автоматически возвращает их.',
              'Cached operations can cost 0 credits. If an AI request fails after credits were reserved, Quillary automatically returns them.',
            )}
          </p>
        </section>

        <section className="credit-summary-card">
          <p className="eyebrow">{t('ДВИЖЕНИЕ КРЕДИТОВ', 'CREDIT MOVEMENT')}</p>
          <h3>{t('Сводка', 'Usage summary')}</h3>
          <div className="credit-summary-numbers">
            <div>
              <span>{t('Списано в истории', 'Spent in history')}</span>
              <strong>{`\u2212${sums.spent}`}</strong>
            </div>
            <div className="refund">
              <span>{t('Возвращено', 'Returned')}</span>
              <strong>{`+${sums.returned}`}</strong>
            </div>
          </div>
          <p>
            {t(
              'Каждое успешное AI-действие записывается как расход. Автоматические возвраты отображаются отдельно, когда при ошибке кредиты возвращаются на баланс.',
              'Every successful AI action is recorded as an expense. Automatic refunds are recorded separately when a failed request returns credits.',
            )}
          </p>
        </section>
      </div>

      <section className="credit-history-card">
        <div>
          <div>
            <p className="eyebrow">{t('ИСТОРИЯ КРЕДИТОВ', 'CREDIT HISTORY')}</p>
            <h3>{t('Расходы и возвраты', 'Expenses and refunds')}</h3>
            <p>
              {t(
                'Куда ушли кредиты и когда они были возвращены.',
                'Where your credits went and when credits were returned.',
              )}
            </p>
          </div>
          <span className="history-count">
            {russian ? `Последние операции: ${movements.length}` : `Last ${movements.length} movements`}
          </span>
        </div>
        {loading ? (
          <div className="credit-history-empty">{t('Загрузка истории кредитов…', 'Loading credit history…')}</div>
        ) : movements.length === 0 ? (
          <div className="credit-history-empty">{t('Движений кредитов пока нет.', 'No credit movements yet.')}</div>
        ) : (
          <div className="credit-history-list">
            {movements.map((movement) => (
              <MovementRow key={`${movement.kind}-${movement.id}`} movement={movement} russian={russian} />
            ))}
          </div>
        )}
      </section>
    </>
  );
}

function MovementRow({ movement, russian }: { movement: CreditMovement; russian: boolean }) {
  const refund = movement.kind === 'refund';
  let detail: string;
  if (refund) {
    detail = russian
      ? 'Автоматический возврат после неудачного AI-запроса'
      : (movement.reason ?? 'Automatic refund after failed AI request');
  } else {
    detail = movement.project_title ?? (russian ? 'AI-действие Quillary' : 'Quillary AI action');
  }
  return (
    <div className={classes('credit-history-row', movement.kind)}>
      <span className="movement-mark">{refund ? '↩' : '\u2212'}</span>
      <div className="movement-main">
        <strong>{usageActionLabel(movement.action, russian)}</strong>
        <span>{detail}</span>
      </div>
      <time dateTime={movement.created_at}>{movementTime(movement.created_at, russian)}</time>
      <span className="movement-amount">{`${refund ? '+' : '\u2212'}${movement.credits}`}</span>
    </div>
  );
}
