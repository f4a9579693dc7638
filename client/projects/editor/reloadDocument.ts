// After a save the whole document starts again, so the workspace underneath
// reads everything afresh (the session stays in local storage).
export const RELOAD_DELAY_MS = 300;

export function reloadDocument(): void {
  window.location.reload();
}
