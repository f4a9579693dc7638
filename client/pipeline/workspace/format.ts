// Text helpers the workspace tabs share: time codes for scenes and shots, and
// one-line previews of long texts.

/** Whole seconds as HH:MM:SS; hours do not wrap and may grow past two digits. */
export function formatTimecode(value: unknown): string {
  const number =
    typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : 0;
  const rounded = Number.isFinite(number) ? Math.floor(number + 0.5) : 0;
  const total = Math.max(0, rounded);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  return [hours, minutes, seconds].map((part) => String(part).padStart(2, '0')).join(':');
}

interface TimedRecord {
  start_seconds: number | null;
  end_seconds: number | null;
  duration_seconds: number | null;
}

/** "start — end"; without an end, the start plus the duration. */
export function formatTimeRange(record: TimedRecord): string {
  const start = record.start_seconds ?? 0;
  const end = record.end_seconds ?? start + (record.duration_seconds ?? 0);
  return `${formatTimecode(start)} \u2014 ${formatTimecode(end)}`;
}

/** One line of at most `max` UTF-16 code units, ending in "…" when cut. */
export function clipText(text: string | null | undefined, max = 150): string {
  // \s covers the Unicode space separators, tabs and line breaks.
  const flat = (text ?? '').replace(/\s+/g, ' ').trim();
  if (flat === '') return 'No description.';
  if (flat.length <= max) return flat;
  return `${flat.slice(0, max).trimEnd()}\u2026`;
}
