// Target running time: the instruction that scales an idea to a running time,
// the hour/minute/second fields of the new-project dialog and their summary.

export const HOUR_MAX = 99;
export const MINUTE_MAX = 59;
export const SECOND_MAX = 59;

const RUNTIME_GUIDANCE =
  'Treat this as the intended finished film duration. Scale story depth, scene count, dialogue, pacing and screenplay length so the finished screenplay approximately fits this runtime. Do not mention this instruction in the screenplay.';

/** Whole hours, remaining whole minutes and remaining seconds of a duration. */
export function splitDuration(totalSeconds: number): { hours: number; minutes: number; seconds: number } {
  const total = Math.max(0, Math.floor(totalSeconds));
  return {
    hours: Math.floor(total / 3600),
    minutes: Math.floor((total % 3600) / 60),
    seconds: total % 60,
  };
}

function nonZeroParts(totalSeconds: number, units: readonly [string, string, string], gap: string): string {
  const { hours, minutes, seconds } = splitDuration(totalSeconds);
  return [
    [hours, units[0]],
    [minutes, units[1]],
    [seconds, units[2]],
  ]
    .filter(([value]) => value !== 0)
    .map(([value, unit]) => `${value}${gap}${unit}`)
    .join(' ');
}

/** The two lines put in front of an idea when the screenplay should fit a running time. */
export function runtimeInstruction(totalSeconds: number): string {
  const parts = nonZeroParts(totalSeconds, ['h', 'm', 's'], '');
  return `TARGET FINISHED RUNTIME: ${totalSeconds} seconds (${parts}).\n${RUNTIME_GUIDANCE}`;
}

/**
 * Reads a time field's whole text as a base-10 whole number from its leading
 * digits (nothing readable counts as 0) and holds it between 0 and `max`.
 */
export function clampTimeField(text: string, max: number): number {
  // Only digits at the very start count: no blanks or sign in front.
  const digits = /^\d+/.exec(text);
  if (!digits) return 0;
  return Math.min(max, Number.parseInt(digits[0], 10));
}

/** A time field's value as the field shows it: at least two digits. */
export function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

export function totalSeconds(hours: number, minutes: number, seconds: number): number {
  return hours * 3600 + minutes * 60 + seconds;
}

/** The line under the time fields. */
export function runtimeSummary(total: number): string {
  if (total <= 0) return 'Set a duration greater than 0 seconds';
  return `Total: ${nonZeroParts(total, ['hr', 'min', 'sec'], ' ')}`;
}
