// The interface font stack, cut down to the families this system has.
//
// Every family of the stack that the system lacks costs a font-matching query
// for each size and weight the page draws (with fontconfig, about 2 ms each),
// and the stack names seven families for other platforms before the generic
// one. Text never comes from a missing family, so leaving those out changes no
// pixel: the families that remain are tried in the same order as before.

const GENERIC_FAMILIES = new Set([
  'serif',
  'sans-serif',
  'monospace',
  'cursive',
  'fantasy',
  'system-ui',
  'ui-serif',
  'ui-sans-serif',
  'ui-monospace',
  'ui-rounded',
  'emoji',
  'math',
  'fangsong',
]);

/** Splits a CSS font-family list at its top-level commas (quoted names may hold commas). */
export function splitFamilies(stack: string): string[] {
  const families: string[] = [];
  let current = '';
  let quote: string | null = null;
  for (const character of stack) {
    if (quote) {
      if (character === quote) quote = null;
      current += character;
    } else if (character === '"' || character === "'") {
      quote = character;
      current += character;
    } else if (character === ',') {
      families.push(current.trim());
      current = '';
    } else {
      current += character;
    }
  }
  families.push(current.trim());
  return families.filter((family) => family !== '');
}

/** Measures the advance of a fixed sample text in a CSS font shorthand. */
export type MeasureFont = (font: string) => number;

const PROBE_SIZE = '72px';
// Letters of very different widths, and Cyrillic, so that two different faces
// never measure the same.
export const PROBE_TEXT = 'mmmmmmmmmmlli WW 0123 Шрифт ЖЖ';

/**
 * The families of `stack` the system can draw, in their order, and the last
 * family whenever it is a generic one (the fallback of the whole stack). A
 * family counts as present when text set in it, with a generic fallback
 * behind, measures differently from the fallback alone; two fallbacks of
 * different kinds are tried, so a present face that happens to be one of them
 * still shows.
 */
export function presentFamilies(stack: string, measure: MeasureFont): string[] {
  const families = splitFamilies(stack);
  const last = families.at(-1);
  const fallback = last && GENERIC_FAMILIES.has(last.toLowerCase()) ? last : undefined;
  const candidates = fallback ? families.slice(0, -1) : families;
  const baselines = ['monospace', 'serif'].map((generic) => ({
    generic,
    width: measure(`${PROBE_SIZE} ${generic}`),
  }));
  const present = candidates.filter((family) =>
    baselines.some(({ generic, width }) => measure(`${PROBE_SIZE} ${family}, ${generic}`) !== width),
  );
  return fallback ? [...present, fallback] : present;
}

/** Measures with a 2D canvas of this document; null where there is none (the test DOM). */
export function canvasMeasure(doc: Document = document): MeasureFont | null {
  let context: CanvasRenderingContext2D | null;
  try {
    context = doc.createElement('canvas').getContext('2d');
  } catch {
    return null;
  }
  if (!context) return null;
  const canvas = context;
  return (font) => {
    canvas.font = font;
    return canvas.measureText(PROBE_TEXT).width;
  };
}

/**
 * Replaces the document's `--font` stack by the families present here. Does
 * nothing when the stack is not set, when nothing can be measured, or when
 * every family is present.
 */
export function trimFontStack(doc: Document = document, measure: MeasureFont | null = canvasMeasure(doc)): void {
  if (!measure || !doc.defaultView) return;
  const root = doc.documentElement;
  const stack = doc.defaultView.getComputedStyle(root).getPropertyValue('--font').trim();
  if (stack === '') return;
  const present = presentFamilies(stack, measure);
  // Nothing measurable (no family and no generic fallback): keep the stack as written.
  if (present.length === 0) return;
  if (present.length === splitFamilies(stack).length) return;
  root.style.setProperty('--font', present.join(', '));
}
