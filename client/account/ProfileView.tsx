// Placeholder until this view lands.
export function ProfileView(_props: { onBilling: () => void; onSupport: () => void }) {
  return null;
}
