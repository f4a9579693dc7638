// Placeholder until this view lands.
export function AdminView() {
  return null;
}
