// The text of a PDF screenplay, page by page and line by line, with each
// line's indentation and the space above it, for the page cleaner. The PDF
// library is large, so it is fetched only when a PDF is chosen.
import { actionMargin, RIGHT_COLUMN, type Page, type PageLine, type Segment } from './pageText';

type PdfLibrary = typeof import('pdfjs-dist');

export class PdfReadError extends Error {
  constructor(readonly code: 'PDF_ENCRYPTED' | 'PDF_BROKEN' | 'PDF_NO_TEXT') {
    super(code);
    this.name = 'PdfReadError';
  }
}

let browserLibrary: Promise<PdfLibrary> | null = null;

/** The document's copy of the library, with its worker bundled as a script of our own origin. */
export function loadPdfLibrary(): Promise<PdfLibrary> {
  browserLibrary ??= Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?worker&url')]).then(
    ([library, worker]) => {
      library.GlobalWorkerOptions.workerSrc = worker.default;
      return library;
    },
  );
  // A failed fetch (say, offline during development) may be tried again.
  browserLibrary.catch(() => (browserLibrary = null));
  return browserLibrary;
}

interface Item {
  text: string;
  x: number;
  y: number;
  width: number;
  size: number;
}

const SCENE_NUMBER_ITEM = /^\d{1,4}[A-Z]{0,2}\.?$/;

// A Courier column at 12 pt; other fonts scale with their size.
const COLUMN_PER_POINT = 0.6;

/** Groups a page's text items into lines, top to bottom, and measures them against the page's text margin. */
export function linesOfPage(items: Item[], margin: number | null): PageLine[] {
  const sorted = items.filter((item) => item.text.trim() !== '').sort((a, b) => b.y - a.y || a.x - b.x);
  const rows: Item[][] = [];
  for (const item of sorted) {
    const row = rows[rows.length - 1];
    if (row && Math.abs(row[0].y - item.y) <= Math.max(2, row[0].size * 0.3)) row.push(item);
    else rows.push([item]);
  }
  const left = margin ?? Math.min(...rows.map((row) => Math.min(...row.map((item) => item.x))));
  let previousY: number | null = null;
  let previousSize = 12;
  return rows.map((row) => {
    row.sort((a, b) => a.x - b.x);
    let text = '';
    let end = -Infinity;
    for (const item of row) {
      const spaceWidth = item.size * 0.25;
      if (text !== '' && item.x - end > spaceWidth && !text.endsWith(' ') && !item.text.startsWith(' ')) text += ' ';
      text += item.text;
      end = item.x + item.width;
    }
    const size = Math.max(...row.map((item) => item.size));
    const y = row[0].y;
    // Line spacing is about 1.2 times the font size; each further line height is a blank line.
    const step = previousSize * 1.2;
    const gap = previousY === null ? 0 : Math.max(0, Math.round((previousY - y) / step) - 1);
    previousY = y;
    previousSize = size;
    // A scene number sits left of the margin; the heading's own start is what counts.
    const firstText = row.find((item) => !SCENE_NUMBER_ITEM.test(item.text.trim()) || row.length === 1) ?? row[0];
    const indent = Math.max(0, Math.round((firstText.x - left) / (size * COLUMN_PER_POINT)));
    const columns = sideBySide(row, left, size);
    return { text: text.replace(/\s+/g, ' ').trim(), indent, gap, size, ...(columns && { columns }) };
  });
}

/** A row of two pieces of text apart by three columns or more, the second in the right column. */
function sideBySide(row: Item[], left: number, size: number): [Segment, Segment] | undefined {
  const column = size * COLUMN_PER_POINT;
  const pieces: { text: string; x: number }[] = [];
  let end = -Infinity;
  for (const item of row) {
    const text = item.text.trim();
    if (text === '') continue;
    const piece = pieces[pieces.length - 1];
    if (!piece || item.x - end > 3 * column) pieces.push({ text, x: item.x });
    else piece.text += item.x - end > size * 0.25 ? ` ${text}` : text;
    end = item.x + item.width;
  }
  if (pieces.length !== 2) return undefined;
  const [first, second] = pieces.map((piece) => ({
    text: piece.text,
    indent: Math.max(0, Math.round((piece.x - left) / column)),
  }));
  return second.indent >= RIGHT_COLUMN ? [first, second] : undefined;
}

/** The document's action margin, from where its lines start (scene numbers left of headings aside). */
function textMargin(pages: Item[][]): number | null {
  const edges = pages.flatMap((items) => {
    const starts = new Map<number, number>();
    for (const item of items) {
      const text = item.text.trim();
      if (text === '' || SCENE_NUMBER_ITEM.test(text)) continue;
      const y = Math.round(item.y);
      starts.set(y, Math.min(starts.get(y) ?? Infinity, Math.round(item.x)));
    }
    return [...starts.values()];
  });
  return edges.length > 0 ? actionMargin(edges) : null;
}

/** Reads the pages of a PDF as lines. Fails with a code for encrypted, broken and textless files. */
export async function readPdfPages(data: Uint8Array, library?: PdfLibrary): Promise<Page[]> {
  const pdfjs = library ?? (await loadPdfLibrary());
  const task = pdfjs.getDocument({
    data,
    isEvalSupported: false,
    disableFontFace: true,
    useSystemFonts: false,
    stopAtErrors: false,
  });
  let pdf;
  try {
    pdf = await task.promise;
  } catch (failure) {
    await task.destroy().catch(() => {});
    const name = failure instanceof Error ? failure.name : '';
    throw new PdfReadError(name === 'PasswordException' ? 'PDF_ENCRYPTED' : 'PDF_BROKEN');
  }
  try {
    const pageItems: Item[][] = [];
    for (let number = 1; number <= pdf.numPages; number += 1) {
      const page = await pdf.getPage(number);
      const content = await page.getTextContent();
      const items: Item[] = [];
      for (const entry of content.items) {
        if (!('str' in entry)) continue;
        const [a, b, , , x, y] = entry.transform as number[];
        items.push({ text: entry.str, x, y, width: entry.width, size: Math.hypot(a, b) || entry.height || 12 });
      }
      pageItems.push(items);
      page.cleanup();
    }
    const margin = textMargin(pageItems);
    const pages = pageItems.map((items) => linesOfPage(items, margin));
    if (pages.every((page) => page.length === 0)) throw new PdfReadError('PDF_NO_TEXT');
    return pages;
  } finally {
    await pdf.destroy();
  }
}
