// Placeholder until this view lands.
export function SupportView() {
  return null;
}
