// After a save the workspace underneath reads everything afresh in place: the
// user stays on the project and the tab they were on.
import { announceProjectUpdated } from '../../pipeline/workspace/editorEvent';

export const RELOAD_DELAY_MS = 300;

export function reloadDocument(): void {
  announceProjectUpdated();
}
