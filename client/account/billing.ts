// Plans, credits and checkout: what the billing and profile views read from
// the backend, the figures derived from it, and the fixed display lists.
import { supabase, type BackendClient } from '../foundation/backend';
import { insideDesktopShell, openUrl } from '../foundation/bridge';
import { counted } from '../foundation/plural';
import type { LanguageCode } from '../foundation/preferences';

export const SUBSCRIPTION_COLUMNS =
  'id,user_id,plan,status,provider,provider_customer_id,provider_subscription_id,ai_credits_monthly,ai_credits_used,current_period_end,created_at,updated_at';
export const USAGE_COLUMNS = 'id,project_id,action,credits_used,created_at';
export const REFUND_COLUMNS = 'id,credits,reason,created_at';

export const HISTORY_LIMIT = 100;

export type PlanId = 'free' | 'creator' | 'pro';
export type PaidPlanId = Exclude<PlanId, 'free'>;

export interface Subscription {
  id: string;
  user_id: string;
  /** Shown as stored, even when it is none of the known plan ids. */
  plan: string | null;
  status: string | null;
  provider: string | null;
  provider_customer_id: string | null;
  provider_subscription_id: string | null;
  ai_credits_monthly: number | null;
  ai_credits_used: number | null;
  current_period_end: string | null;
  created_at: string;
  updated_at: string;
}

interface UsageRow {
  id: string;
  project_id: string | null;
  action: string | null;
  credits_used: number | string | null;
  created_at: string;
}

interface RefundRow {
  id: string;
  credits: number | string | null;
  reason: string | null;
  created_at: string;
}

export interface CreditMovement {
  id: string;
  kind: 'spend' | 'refund';
  credits: number;
  action: string;
  project_id: string | null;
  project_title: string | null;
  created_at: string;
  reason: string | null;
}

export interface Plan {
  id: PlanId;
  name: string;
  price: string;
  credits: number;
  description: string;
  features: readonly string[];
}

// Display texts only: what a plan grants is the backend's decision.
export const PLANS: readonly Plan[] = [
  {
    id: 'free',
    name: 'Free',
    price: '$0',
    credits: 10,
    description: 'Explore the Quillary workflow.',
    features: ['10 AI credits', 'Core project workflow', 'Text pre-production tools'],
  },
  {
    id: 'creator',
    name: 'Creator',
    price: '$15',
    credits: 300,
    description: 'For active solo filmmakers and creators.',
    features: ['300 AI credits / month', 'Full screenplay → shots workflow', 'Character & location consistency'],
  },
  {
    id: 'pro',
    name: 'Pro',
    price: '$30',
    credits: 800,
    description: 'For high-volume production workflows.',
    features: ['800 AI credits / month', 'Higher production volume', 'Full Quillary workflow'],
  },
];

export const RECOMMENDED_PLAN: PlanId = 'creator';

export interface CreditCost {
  label: string;
  credits: number;
}

// For information only; the charged costs are the backend's.
export const CREDIT_COSTS: readonly CreditCost[] = [
  { label: 'Screenplay from idea', credits: 8 },
  { label: 'Project style', credits: 2 },
  { label: 'Scene breakdown', credits: 3 },
  { label: 'Storyboard for one scene', credits: 3 },
  { label: 'Character extraction', credits: 4 },
  { label: 'Location extraction', credits: 3 },
  { label: 'Shot generation prompt', credits: 5 },
  { label: 'Prompt translation', credits: 1 },
  { label: 'Frame picture', credits: 4 },
  { label: 'Production breakdown', credits: 2 },
];

export const ACTION_LABELS: ReadonlyMap<string, string> = new Map([
  ['idea_to_script', 'Screenplay generation'],
  ['script_to_scenes', 'Scene breakdown'],
  ['scene_to_storyboard', 'Storyboard shots'],
  ['extract_characters', 'Character extraction'],
  ['extract_locations', 'Location extraction'],
  ['shot_prompts', 'Shot generation prompt'],
  ['translate_prompt', 'Prompt translation'],
  ['generate_frame', 'Frame picture'],
  ['production_breakdown', 'Production breakdown'],
  ['generate_project_style', 'Project style generation'],
  ['sort_media', 'Media sorting'],
  ['edit_prompt_ru_to_en', 'Prompt edit and translation'],
  ['automatic_refund', 'Automatic refund'],
]);

/** The display text of a movement's action; an unknown name reads as its words. */
export function usageActionLabel(action: string): string {
  return ACTION_LABELS.get(action) ?? action.replaceAll('_', ' ');
}

/** "8 credits" / "1 credit"; in Russian by its plural rules: "1 кредит", "3 кредита", "8 кредитов". */
export function costText(credits: number, language: LanguageCode): string {
  return counted(language, credits, 'credits');
}

/** The signed-in user's subscription row, or null on the free plan without one. */
export async function loadSubscription(client: BackendClient = supabase): Promise<Subscription | null> {
  // The backend returns only the caller's rows; more than one is an error.
  const { data, error } = await client.from('subscriptions').select(SUBSCRIPTION_COLUMNS).maybeSingle();
  if (error) throw error;
  return (data as Subscription | null) ?? null;
}

function amount(value: unknown): number {
  if (value === null || value === undefined || value === '') return 0;
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

function instant(iso: string): number {
  const time = Date.parse(iso);
  // A time that cannot be read sorts after every real one.
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

/**
 * Spends then refunds in the order given, mapped to movements, sorted newest
 * first. The sort is stable, so a spend and a refund of the same instant keep
 * the spend first. Only the first `limit` are kept.
 */
export function mergeMovements(
  usage: readonly UsageRow[],
  refunds: readonly RefundRow[],
  titles: ReadonlyMap<string, string>,
  limit: number = HISTORY_LIMIT,
): CreditMovement[] {
  const spends = usage.map<CreditMovement>((row) => ({
    id: row.id,
    kind: 'spend',
    credits: amount(row.credits_used),
    action: row.action ?? '',
    project_id: row.project_id,
    project_title: row.project_id ? (titles.get(row.project_id) ?? null) : null,
    created_at: row.created_at,
    reason: null,
  }));
  const returned = refunds.map<CreditMovement>((row) => ({
    id: row.id,
    kind: 'refund',
    credits: amount(row.credits),
    action: 'automatic_refund',
    project_id: null,
    project_title: null,
    created_at: row.created_at,
    reason: row.reason ? row.reason : null,
  }));
  const times = new Map<CreditMovement, number>();
  const movements = [...spends, ...returned];
  for (const movement of movements) times.set(movement, instant(movement.created_at));
  movements.sort((a, b) => {
    const left = times.get(a)!;
    const right = times.get(b)!;
    return left === right ? 0 : left > right ? -1 : 1;
  });
  return movements.slice(0, Math.max(0, limit));
}

/** The distinct non-empty project ids of the usage rows, in the order first met. */
export function projectIdsOf(usage: readonly UsageRow[]): string[] {
  const ids: string[] = [];
  for (const row of usage) if (row.project_id && !ids.includes(row.project_id)) ids.push(row.project_id);
  return ids;
}

/**
 * The latest spends and refunds, newest first, with the titles of their
 * projects fetched in one request. A failure of any query fails the load.
 */
export async function loadCreditHistory(
  limit: number = HISTORY_LIMIT,
  client: BackendClient = supabase,
): Promise<CreditMovement[]> {
  const [usage, refunds] = await Promise.all([
    client.from('ai_usage').select(USAGE_COLUMNS).order('created_at', { ascending: false }).limit(limit),
    client.from('credit_refunds').select(REFUND_COLUMNS).order('created_at', { ascending: false }).limit(limit),
  ]);
  if (usage.error) throw usage.error;
  if (refunds.error) throw refunds.error;
  const usageRows = (usage.data ?? []) as UsageRow[];
  const refundRows = (refunds.data ?? []) as RefundRow[];

  const titles = new Map<string, string>();
  const ids = projectIdsOf(usageRows);
  if (ids.length > 0) {
    const projects = await client.from('projects').select('id,title').in('id', ids);
    if (projects.error) throw projects.error;
    for (const project of (projects.data ?? []) as Array<{ id: string; title: string | null }>) {
      if (typeof project.title === 'string') titles.set(project.id, project.title);
    }
  }
  return mergeMovements(usageRows, refundRows, titles, limit);
}

export interface CreditFigures {
  /** As stored; `free` only when there is no record or its plan is null. */
  plan: string;
  status: string;
  allowance: number;
  used: number;
  remaining: number;
  /** Whole percent, halves rounded up, 0 to 100. */
  meter: number;
}

/** A stored figure; missing or blank (null, undefined, "") reads as the fallback. */
function count(value: unknown, fallback: number): number {
  if (value === null || value === undefined || value === '') return fallback;
  const number = Number(value);
  return Number.isFinite(number) ? number : fallback;
}

export function remainingCredits(allowance: number, used: number): number {
  return Math.max(0, allowance - used);
}

/** Used as a share of the allowance in percent, 0 to 100, not rounded. */
export function meterShare(allowance: number, used: number): number {
  if (allowance <= 0) return 0;
  return Math.min(100, Math.max(0, (used / allowance) * 100));
}

/** The billing view's figures; a missing record is the free plan with 10 credits. */
export function creditFigures(record: Subscription | null): CreditFigures {
  const allowance = count(record?.ai_credits_monthly, 10);
  const used = count(record?.ai_credits_used, 0);
  return {
    plan: record?.plan ?? 'free',
    status: record?.status ?? 'active',
    allowance,
    used,
    remaining: remainingCredits(allowance, used),
    // Math.round takes halves up: 62.5 % shows as 63 %.
    meter: Math.round(meterShare(allowance, used)),
  };
}

/** The sums over the movements in the list (not the whole history). */
export function movementSums(movements: readonly CreditMovement[]): { spent: number; returned: number } {
  let spent = 0;
  let returned = 0;
  for (const movement of movements) {
    if (movement.kind === 'spend') spent += movement.credits;
    else returned += movement.credits;
  }
  return { spent, returned };
}

/** The label of a plan card's button; `opening` is the plan whose checkout is under way. */
export function planButtonLabel(plan: Plan, currentPlan: string, opening: PlanId | null): string {
  const current = plan.id === currentPlan;
  if (plan.id === 'free') return current ? 'Current free plan' : 'Free plan';
  if (current) return 'Current plan';
  if (opening === plan.id) return 'Opening checkout…';
  return currentPlan === 'free' ? `Upgrade to ${plan.name}` : `Switch to ${plan.name}`;
}

interface CheckoutAnswer {
  ok?: unknown;
  checkout_url?: unknown;
  error?: unknown;
}

/** The address of the hosted checkout page for a paid plan. */
export async function createCheckout(
  plan: PaidPlanId,
  client: BackendClient = supabase,
  language: LanguageCode = 'en',
): Promise<string> {
  // The checkout page speaks the interface language.
  const { data, error } = await client.functions.invoke<CheckoutAnswer>('create-checkout', {
    body: { plan, language },
  });
  if (error) throw error;
  const url = data?.checkout_url;
  if (data?.ok !== true || url === undefined || url === null || String(url) === '') {
    const reason = typeof data?.error === 'string' && data.error !== '' ? data.error : 'CHECKOUT_URL_MISSING';
    throw new Error(reason);
  }
  return String(url);
}

/**
 * Opens the checkout page in the user's web browser: through the shell's
 * open-address command inside the desktop shell (its failure fails the
 * checkout; nothing else is tried), else in a new browsing context.
 */
export async function openCheckoutUrl(url: string): Promise<void> {
  if (insideDesktopShell()) {
    await openUrl(url);
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
