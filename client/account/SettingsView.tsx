// Placeholder until this view lands.
export function SettingsView() {
  return null;
}
