// The stripboard: each scene with a sheet is a strip; the strips in shooting
// order fall into shooting days, a day ending before the strip that would
// take it past the pages a day allows, or where the user put a break. The
// cast's day-out-of-days follows from the days.
import { supabase, type BackendClient } from '../../foundation/backend';
import type { Scene } from '../records';
import { elementsByCategory, type BreakdownElement, type BreakdownSheet } from './sheets';

export interface Strip {
  scene: Scene;
  sheet: BreakdownSheet;
  cast: string[];
}

export interface ShootingDay {
  number: number;
  strips: Strip[];
  eighths: number;
}

/** The strips in shooting order: the user's order first, scenes not placed yet after them in story order. */
export function stripsInOrder(
  scenes: readonly Scene[],
  sheets: readonly BreakdownSheet[],
  elements: readonly BreakdownElement[],
): Strip[] {
  const bySceneId = new Map(sheets.map((sheet) => [sheet.scene_id, sheet]));
  const strips = scenes.flatMap((scene) => {
    const sheet = bySceneId.get(scene.id);
    if (!sheet) return [];
    return [{ scene, sheet, cast: elementsByCategory(elements, scene.id).cast.map((e) => e.name) }];
  });
  const rank = (strip: Strip) => strip.sheet.strip_order ?? Number.MAX_SAFE_INTEGER;
  return strips.sort((a, b) => rank(a) - rank(b) || a.scene.scene_number - b.scene.scene_number);
}

/** Days of at most `pagesPerDay` pages (a longer scene has a day of its own), and a day at every break. */
export function shootingDays(strips: readonly Strip[], pagesPerDay: number): ShootingDay[] {
  const limit = Math.max(1, Math.round(pagesPerDay * 8));
  const days: ShootingDay[] = [];
  for (const strip of strips) {
    const today = days[days.length - 1];
    if (!today || strip.sheet.day_break || today.eighths + strip.sheet.eighths > limit)
      days.push({ number: days.length + 1, strips: [strip], eighths: strip.sheet.eighths });
    else {
      today.strips.push(strip);
      today.eighths += strip.sheet.eighths;
    }
  }
  return days;
}

/** The strips grouped as a first plan: by place, then inside before outside, day before night, then story order. */
export function groupedByLocation(strips: readonly Strip[]): Strip[] {
  const light = ['DAY', 'DAWN', 'DUSK', 'NIGHT'];
  const key = (strip: Strip) => (strip.sheet.location ?? strip.scene.title ?? '').trim().toUpperCase();
  return [...strips].sort(
    (a, b) =>
      key(a).localeCompare(key(b)) ||
      (a.sheet.int_ext ?? '').localeCompare(b.sheet.int_ext ?? '') ||
      light.indexOf(a.sheet.day_night ?? 'DAY') - light.indexOf(b.sheet.day_night ?? 'DAY') ||
      a.scene.scene_number - b.scene.scene_number,
  );
}

/** `list` with the item at `from` moved to `to`. */
export function moved<T>(list: readonly T[], from: number, to: number): T[] {
  const out = [...list];
  if (from < 0 || from >= out.length) return out;
  const [item] = out.splice(from, 1);
  out.splice(Math.max(0, Math.min(to, out.length)), 0, item);
  return out;
}

/** A cast member's mark for a day: start, work, finish, start-work-finish, hold, or nothing. */
export type DayMark = 'SW' | 'W' | 'WF' | 'SWF' | 'H' | '';

export interface CastDays {
  name: string;
  marks: DayMark[];
  work: number;
  hold: number;
}

/** Who works which day: between a person's first and last day, a day without them is held. */
export function dayOutOfDays(days: readonly ShootingDay[]): CastDays[] {
  const names: string[] = [];
  for (const day of days)
    for (const strip of day.strips) for (const name of strip.cast) if (!names.includes(name)) names.push(name);
  return names.map((name) => {
    const works = days.map((day) => day.strips.some((strip) => strip.cast.includes(name)));
    const first = works.indexOf(true);
    const last = works.lastIndexOf(true);
    const marks = works.map((working, index): DayMark => {
      if (index < first || index > last) return '';
      if (!working) return 'H';
      if (first === last) return 'SWF';
      return index === first ? 'SW' : index === last ? 'WF' : 'W';
    });
    return {
      name,
      marks,
      work: works.filter(Boolean).length,
      hold: marks.filter((mark) => mark === 'H').length,
    };
  });
}

/** Where a strip stands as stored: its place in the order and whether a day starts with it. */
export type StoredPlaces = Map<string, { order: number | null; dayBreak: boolean }>;

export function storedPlaces(strips: readonly Strip[]): StoredPlaces {
  return new Map(strips.map((s) => [s.sheet.id, { order: s.sheet.strip_order, dayBreak: s.sheet.day_break }]));
}

/**
 * Stores the shooting order and the breaks: only the strips whose place
 * differs from `stored`, which is brought up to date as they are written.
 */
export async function saveStripOrder(
  strips: readonly Strip[],
  breaks: ReadonlySet<string>,
  stored: StoredPlaces,
  client: BackendClient = supabase,
): Promise<void> {
  for (const [index, strip] of strips.entries()) {
    const dayBreak = breaks.has(strip.sheet.id);
    const was = stored.get(strip.sheet.id);
    if (was && was.order === index && was.dayBreak === dayBreak) continue;
    const { error } = await client
      .from('breakdown_sheets')
      .update({ strip_order: index, day_break: dayBreak, updated_at: new Date().toISOString() })
      .eq('id', strip.sheet.id);
    if (error) throw error;
    stored.set(strip.sheet.id, { order: index, dayBreak });
  }
}
