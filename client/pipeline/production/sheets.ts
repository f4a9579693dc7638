// The production breakdown of a project: one sheet per scene (place, light,
// page length) written by the paid step, and the elements of each sheet by
// category. The engine writes its elements; the user adds, hides and moves
// them through the table, and a later breakdown leaves the user's rows alone.
import { supabase, type BackendClient } from '../../foundation/backend';
import { AI_FALLBACK, invokeFunction } from '../ai';

export const CATEGORIES = [
  'cast',
  'background',
  'props',
  'wardrobe',
  'makeup_hair',
  'vehicles',
  'animals',
  'special_effects',
  'stunts',
  'sound',
  'set_dressing',
] as const;
export type Category = (typeof CATEGORIES)[number];

/** English labels; the interface's catalog gives their Russian. */
export const CATEGORY_LABELS: Readonly<Record<Category, string>> = {
  cast: 'Cast',
  background: 'Background',
  props: 'Props',
  wardrobe: 'Wardrobe',
  makeup_hair: 'Make-up and hair',
  vehicles: 'Vehicles',
  animals: 'Animals',
  special_effects: 'Special effects',
  stunts: 'Stunts',
  sound: 'Sound',
  set_dressing: 'Set dressing',
};

/** The colour each category is marked with on a sheet, as breakdown sheets are customarily marked. */
export const CATEGORY_COLOURS: Readonly<Record<Category, string>> = {
  cast: '#d7263d',
  background: '#2e9e4f',
  props: '#7b3fa0',
  wardrobe: '#1f8a8a',
  makeup_hair: '#c2185b',
  vehicles: '#e86fa6',
  animals: '#b5651d',
  special_effects: '#1e63c4',
  stunts: '#f28c28',
  sound: '#8d6e63',
  set_dressing: '#6b8e23',
};

export interface BreakdownSheet {
  id: string;
  scene_id: string;
  int_ext: string | null;
  day_night: string | null;
  eighths: number;
  location: string | null;
  /** The strip's place in the shooting order; null until the user orders the board. */
  strip_order: number | null;
  /** A shooting day starts with this strip. */
  day_break: boolean;
}

export interface BreakdownElement {
  id: string;
  scene_id: string;
  category: Category;
  name: string;
  origin: 'engine' | 'user';
  hidden: boolean;
  sort_order: number;
}

export const PRODUCTION_BREAKDOWN_COST = 2;

export function isCategory(value: unknown): value is Category {
  return typeof value === 'string' && (CATEGORIES as readonly string[]).includes(value);
}

/** "1 3/8" for eleven eighths, "4/8" for four: a length as the stripboard writes it. */
export function pagesLabel(eighths: number): string {
  const whole = Math.floor(eighths / 8);
  const rest = eighths % 8;
  if (rest === 0) return String(whole);
  return whole > 0 ? `${whole} ${rest}/8` : `${rest}/8`;
}

/** The visible elements of one scene by category, each category in its stored order. */
export function elementsByCategory(
  elements: readonly BreakdownElement[],
  sceneId: string,
): Record<Category, BreakdownElement[]> {
  const out = Object.fromEntries(CATEGORIES.map((c) => [c, [] as BreakdownElement[]])) as Record<
    Category,
    BreakdownElement[]
  >;
  for (const element of elements)
    if (element.scene_id === sceneId && !element.hidden && isCategory(element.category))
      out[element.category].push(element);
  for (const list of Object.values(out))
    list.sort((a, b) => a.sort_order - b.sort_order || a.name.localeCompare(b.name));
  return out;
}

function toBool(value: unknown): boolean {
  return value === true || value === 1 || value === '1' || value === 't' || value === 'true';
}

export async function loadProduction(
  projectId: string,
  client: BackendClient = supabase,
): Promise<{ sheets: BreakdownSheet[]; elements: BreakdownElement[] }> {
  const [sheets, elements] = await Promise.all([
    client
      .from('breakdown_sheets')
      .select('id,scene_id,int_ext,day_night,eighths,location,strip_order,day_break')
      .eq('project_id', projectId),
    client
      .from('breakdown_elements')
      .select('id,scene_id,category,name,origin,hidden,sort_order')
      .eq('project_id', projectId)
      .order('sort_order', { ascending: true }),
  ]);
  if (sheets.error) throw sheets.error;
  if (elements.error) throw elements.error;
  return {
    sheets: ((sheets.data ?? []) as unknown as Array<BreakdownSheet & { day_break: unknown }>).map((s) => ({
      ...s,
      eighths: Math.max(1, Number(s.eighths) || 1),
      strip_order: s.strip_order === null || s.strip_order === undefined ? null : Number(s.strip_order),
      day_break: toBool(s.day_break),
    })),
    elements: ((elements.data ?? []) as unknown as Array<BreakdownElement & { hidden: unknown }>).map((e) => ({
      ...e,
      hidden: toBool(e.hidden),
    })),
  };
}

/** Runs the paid breakdown of every scene of the current screenplay. */
export function runProductionBreakdown(projectId: string, client: BackendClient = supabase) {
  return invokeFunction(
    'quillary-production',
    { action: 'production_breakdown', project_id: projectId },
    AI_FALLBACK,
    client,
  );
}

export async function addElement(
  projectId: string,
  sceneId: string,
  category: Category,
  name: string,
  client: BackendClient = supabase,
): Promise<void> {
  const clean = name.trim();
  if (clean === '') throw new Error('ELEMENT_NAME_EMPTY');
  const now = new Date().toISOString();
  const { error } = await client.from('breakdown_elements').insert({
    project_id: projectId,
    scene_id: sceneId,
    category,
    name: clean,
    origin: 'user',
    sort_order: Date.now() % 1_000_000_000,
    updated_at: now,
  });
  if (error) throw error;
}

/** Moves an element to another category; it is the user's from then on, so a new breakdown keeps it there. */
export async function moveElement(id: string, category: Category, client: BackendClient = supabase): Promise<void> {
  const { error } = await client
    .from('breakdown_elements')
    .update({ category, origin: 'user', updated_at: new Date().toISOString() })
    .eq('id', id);
  if (error) throw error;
}

/**
 * Removes an element. One the engine found stays hidden, so that a new
 * breakdown does not bring it back; one the user added goes.
 */
export async function removeElement(element: BreakdownElement, client: BackendClient = supabase): Promise<void> {
  const { error } =
    element.origin === 'user'
      ? await client.from('breakdown_elements').delete().eq('id', element.id)
      : await client
          .from('breakdown_elements')
          .update({ hidden: true, origin: 'user', updated_at: new Date().toISOString() })
          .eq('id', element.id);
  if (error) throw error;
}
