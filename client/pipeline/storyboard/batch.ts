// Batch work over many paid steps (shots for every scene, prompts for every
// shot): one call after another, a stop honoured between calls, and a summary
// of what ran, what it cost and what failed. Each call is charged on its own
// and a failed one is refunded, so a stopped batch costs only what finished.
import { creditsText, errorMessage, isCreditRefusal } from '../ai';

export interface BatchItem {
  /** How the summary names the item: "Scene 3", "Scene 3 · shot 2". */
  label: string;
  run: () => Promise<unknown>;
}

export interface BatchOutcome {
  total: number;
  done: number;
  failed: Array<{ label: string; error: unknown }>;
  /** The user pressed Stop before every item ran. */
  stopped: boolean;
  /** The balance ran out: the rest was not tried. */
  refused: boolean;
}

export async function runBatch(
  items: readonly BatchItem[],
  control: { onProgress: (finished: number, total: number) => void; shouldStop: () => boolean },
): Promise<BatchOutcome> {
  const outcome: BatchOutcome = { total: items.length, done: 0, failed: [], stopped: false, refused: false };
  for (const [index, item] of items.entries()) {
    if (control.shouldStop()) {
      outcome.stopped = true;
      break;
    }
    control.onProgress(index, items.length);
    try {
      await item.run();
      outcome.done += 1;
    } catch (error) {
      outcome.failed.push({ label: item.label, error });
      if (isCreditRefusal(error)) {
        outcome.refused = true;
        break;
      }
    }
  }
  control.onProgress(outcome.done + outcome.failed.length, items.length);
  return outcome;
}

export interface BatchSummary {
  text: string;
  /** What failed, with each failure's message; null when nothing failed. */
  failed: string | null;
}

const FAILURES_LISTED = 5;

/** The lines shown after a batch; `what` names the work ("Shot prompts"). */
export function batchSummary(outcome: BatchOutcome, cost: number, what: string): BatchSummary {
  let text = `${what}: ${outcome.done} of ${outcome.total} done, ${creditsText(outcome.done * cost)} charged.`;
  if (outcome.stopped) text += ' Stopped as you asked.';
  if (outcome.failed.length === 0) return { text, failed: null };
  const listed = outcome.failed.slice(0, FAILURES_LISTED).map(({ label, error }) => `${label}: ${errorMessage(error)}`);
  const more = outcome.failed.length - listed.length;
  if (more > 0) listed.push(`and ${more} more`);
  const tail = outcome.refused ? ' The rest was not started: not enough credits.' : '';
  const list = listed.join('; ');
  return {
    text,
    failed: `Failed (${outcome.failed.length}, not charged): ${list}${list.endsWith('.') ? '' : '.'}${tail}`,
  };
}
