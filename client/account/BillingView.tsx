// Placeholder until this view lands.
export function BillingView() {
  return null;
}
