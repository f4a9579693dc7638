// Screenplay text as it comes off printed pages (a PDF's text, or a plain
// text saved from one), cleaned of what the page added: page numbers, running
// headers and footers, CONTINUED lines, scene numbers beside headings, and the
// "(MORE)" / "NAME (CONT'D)" pair that splits a speech at a page break.
import { blockElements, DualBlock, type Row } from './printedBlocks';
import { isHeading, isUpperCaseLine, writeScreenplay } from './screenplayText';

export interface PageLine {
  /** The line's text, blanks collapsed. */
  text: string;
  /** Columns from the page's text margin (a Courier 12 pt column is 7.2 pt). */
  indent: number;
  /** Blank lines between this line and the one above it on the page. */
  gap: number;
  /** Font size in points, when the source knows it. */
  size?: number;
  /** Two pieces of text side by side with space between, as dual dialogue prints. */
  columns?: [Segment, Segment];
}

export interface Segment {
  text: string;
  indent: number;
}

/** The right of two columns starts past the middle of a sixty-column line. */
export const RIGHT_COLUMN = 28;

export type Page = PageLine[];

export interface CleanedScreenplay {
  text: string;
  /** The first line of a title page, when the pages start with one. */
  title: string | null;
}

const BARE_PAGE_NUMBER = /^\d{1,4}\.?$/;
// "Page 3", "Стр. 3", "3 of 90", "- 3 -": a number that names itself a page number.
const PAGE_NUMBER =
  /^(?:(?:page|p\.|стр\.?|страница)\s*\d{1,4}|[-–—]\s*\d{1,4}\s*[-–—]|\d{1,4}\s*(?:of|из|\/)\s*\d{1,4})\.?$/i;
const CONTINUED = /^(?:\d+[A-Z]{0,2}\.?\s+)?\(?(?:CONTINUED|ПРОДОЛЖЕНИЕ)\)?:?(?:\s*\(\d+\))?(?:\s+\d+[A-Z]{0,2}\.?)?$/i;
const MORE = /^\((?:MORE|ДАЛЬШЕ|ДАЛЕЕ)\)$/i;
const CONTINUES = /\s*\((?:CONT['’]?D|CONT\.?|CONTINUING|CONT['’]D\.?|ПРОД\.?|ПРОДОЛЖ\.?|ПРОДОЛЖАЕТ)\)/i;
const SCENE_NUMBER = /^(\d{1,4}[A-Z]{0,2})\.?\s+(.+?)(?:\s+(\d{1,4}[A-Z]{0,2})\.?)?$/;

// Dialogue sits about ten columns in, a cue about twenty-two; a line from
// eight columns on counts as part of a speech.
const SPEECH_INDENT = 8;
// Transitions are set flush right, from about column forty-five.
const TRANSITION_INDENT = 38;

/**
 * A page number: one that says so, or a bare number set apart from the text
 * (first on its page, after space, or flush right). A bare number spoken right
 * under a cue is dialogue.
 */
export function isPageNumber(line: PageLine, firstOnPage: boolean): boolean {
  const text = line.text.trim();
  if (PAGE_NUMBER.test(text)) return true;
  return BARE_PAGE_NUMBER.test(text) && (firstOnPage || line.gap > 0 || line.indent >= TRANSITION_INDENT);
}

/** A heading without the scene numbers printed on one or both sides of it. */
export function stripSceneNumbers(text: string): string {
  const match = SCENE_NUMBER.exec(text.trim());
  if (!match) return text;
  const [, left, rest, right] = match;
  if (right !== undefined && right !== left) {
    // "12 INT. FLAT 4 - DAY" keeps the 4 that belongs to the place.
    return isHeading(`${rest} ${right}`) ? `${rest} ${right}` : text;
  }
  return isHeading(rest) ? rest : text;
}

/** A cue written again at the top of a page to continue a speech. */
function continuedCue(text: string): string | null {
  if (!CONTINUES.test(text) || !isUpperCaseLine(text)) return null;
  return text.replace(CONTINUES, '').trim();
}

function furnitureKey(text: string): string {
  return text.toLowerCase().replace(/\d+/g, '#').replace(/\s+/g, ' ').trim();
}

/** Lines at the top and bottom of a page, where headers, footers and page numbers sit. */
function edgeIndexes(page: Page, reach = 2): number[] {
  const indexes = new Set<number>();
  for (let i = 0; i < Math.min(reach, page.length); i += 1) indexes.add(i);
  for (let i = Math.max(0, page.length - reach); i < page.length; i += 1) indexes.add(i);
  return [...indexes];
}

/** A cue: capitals at speech indentation with its speech right under it. */
function isCueAt(page: Page, index: number): boolean {
  const line = page[index];
  const next = page[index + 1];
  return line.indent >= SPEECH_INDENT && isUpperCaseLine(line.text) && next !== undefined && next.gap === 0;
}

function canBeFurniture(page: Page, index: number): boolean {
  const text = page[index].text;
  return (
    !isHeading(stripSceneNumbers(text)) &&
    !MORE.test(text) &&
    continuedCue(text) === null &&
    !/TO:$/.test(text) &&
    !isCueAt(page, index)
  );
}

/** Drops page numbers, CONTINUED lines and the lines repeated at the same edge of many pages. */
function dropFurniture(pages: Page[]): Page[] {
  const counts = new Map<string, number>();
  for (const page of pages) {
    const seen = new Set<string>();
    for (const index of edgeIndexes(page)) {
      if (!canBeFurniture(page, index)) continue;
      const key = furnitureKey(page[index].text);
      if (!seen.has(key)) {
        seen.add(key);
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
    }
  }
  // A header or footer repeats on most pages; the title page may lack it.
  const needed = Math.max(2, Math.ceil((pages.length - 1) * 0.6));
  return pages.map((page) => {
    const edges = new Set(edgeIndexes(page));
    const kept: Page = [];
    let carriedGap = 0;
    page.forEach((line, index) => {
      const atEdge = edges.has(index);
      const drop =
        CONTINUED.test(line.text) ||
        (atEdge && isPageNumber(line, index === 0)) ||
        (atEdge &&
          pages.length > 1 &&
          canBeFurniture(page, index) &&
          (counts.get(furnitureKey(line.text)) ?? 0) >= needed);
      if (drop) {
        carriedGap = Math.max(carriedGap, line.gap);
        return;
      }
      kept.push(kept.length === 0 ? { ...line, gap: 0 } : { ...line, gap: Math.max(line.gap, carriedGap) });
      carriedGap = 0;
    });
    return kept;
  });
}

function pageHasScreenplay(page: Page): boolean {
  return page.some(
    (line, index) =>
      isHeading(stripSceneNumbers(line.text)) ||
      /^FADE IN/i.test(line.text) ||
      (isUpperCaseLine(line.text) && line.indent >= SPEECH_INDENT && page[index + 1]?.gap === 0),
  );
}

const CREDIT_LINE = /^(?:by|written by|screenplay by|story by|автор|сценарий)\b/i;

/**
 * A first page with no heading, cue or opening is a title page; its title is
 * its largest (or first) line, with the lines of the same size set right
 * under it (a title printed over two lines).
 */
function splitTitlePage(pages: Page[]): { title: string | null; pages: Page[] } {
  if (pages.length < 2 || pages[0].length === 0 || pageHasScreenplay(pages[0])) return { title: null, pages };
  const [page] = pages;
  const candidates = page.filter((line) => !CREDIT_LINE.test(line.text));
  const largest = Math.max(...candidates.map((line) => line.size ?? 0));
  const first = largest > 0 ? candidates.find((line) => line.size === largest) : candidates[0];
  if (!first) return { title: null, pages: pages.slice(1) };
  const parts = [first.text];
  for (let index = page.indexOf(first) + 1; index < page.length; index += 1) {
    const line = page[index];
    if (line.gap > 0 || line.size !== first.size || CREDIT_LINE.test(line.text)) break;
    parts.push(line.text);
  }
  const title = parts.join(' ');
  return { title: title.length <= 200 ? title : null, pages: pages.slice(1) };
}

/** Two cues side by side with their speeches right under them: dual dialogue. */
function startsDual(page: Page, index: number): boolean {
  const columns = page[index].columns;
  return (
    columns !== undefined &&
    columns.every((column) => isUpperCaseLine(column.text)) &&
    page[index + 1] !== undefined &&
    page[index + 1].gap === 0
  );
}

// A line ending so does not end its paragraph at a page break.
const OPEN_END = /[^.!?…:;"'”»)\]]$/;

/**
 * Turns cleaned pages into screenplay text: elements where the page had
 * space, speeches joined across page breaks, and the lines of each paragraph,
 * speech and heading rejoined into one.
 */
export function cleanPages(input: Page[]): CleanedScreenplay {
  const { title, pages } = splitTitlePage(dropFurniture(input.map((page) => page.filter((l) => l.text !== ''))));
  const indented = pages.some((page) => page.some((line) => line.indent >= SPEECH_INDENT));
  const blocks: (Row[] | DualBlock)[] = [];
  let block: Row[] = [];
  let dual: DualBlock | null = null;
  let last: Row | null = null;
  let joinNext = false;
  let lastCue: string | null = null;

  pages.forEach((page, pageIndex) => {
    page.forEach((line, lineIndex) => {
      let text = line.text;
      if (MORE.test(text)) {
        joinNext = true;
        return;
      }
      const repeated = continuedCue(text);
      if (joinNext && repeated !== null && (lastCue === null || repeated === lastCue)) {
        // The speech goes on after the page break: neither line is content.
        return;
      }
      if (dual && line.gap === 0 && lineIndex > 0) {
        dual.add(line);
        return;
      }
      dual = null;
      if (startsDual(page, lineIndex)) {
        if (block.length > 0) blocks.push(block);
        block = [];
        dual = new DualBlock(line.columns!);
        blocks.push(dual);
        last = null;
        return;
      }
      text = stripSceneNumbers(text);
      const speech = line.indent >= SPEECH_INDENT;
      const transition = line.indent >= TRANSITION_INDENT && isUpperCaseLine(text);
      let blank = line.gap > 0;
      if (lineIndex === 0 && pageIndex > 0) {
        // A page break ends an element unless the text obviously carries on:
        // a speech after "(MORE)", or a line that did not end its sentence.
        const carriesOn =
          last !== null &&
          last.speech === speech &&
          !isUpperCaseLine(text) &&
          (speech || (OPEN_END.test(last.text) && !isUpperCaseLine(last.text)));
        blank = !(joinNext || carriesOn);
      } else if (joinNext) {
        blank = false;
      }
      if (isHeading(text) || transition || last?.transition) blank = true;
      if (blank && block.length > 0) {
        blocks.push(block);
        block = [];
      }
      last = { text, indent: line.indent, speech, transition };
      block.push(last);
      if (speech && isUpperCaseLine(text) && page[lineIndex + 1]?.gap === 0)
        lastCue = text.replace(CONTINUES, '').trim();
      if (!speech) lastCue = null;
      joinNext = false;
    });
  });
  if (block.length > 0) blocks.push(block);
  const elements = blocks.flatMap((rows) =>
    rows instanceof DualBlock ? rows.elements() : blockElements(rows, indented),
  );
  return { text: writeScreenplay(elements), title };
}

/**
 * The action margin among the left edges of a document's lines: the leftmost
 * edge that many lines share. Dialogue may outnumber action, and a few lines
 * (a title page's contact, a note) may stand further left.
 */
export function actionMargin(edges: readonly number[]): number {
  if (edges.length === 0) return 0;
  const counts = new Map<number, number>();
  for (const edge of edges) counts.set(edge, (counts.get(edge) ?? 0) + 1);
  const enough = Math.max(2, edges.length * 0.05);
  const shared = [...counts].filter(([, count]) => count >= enough).map(([edge]) => edge);
  return Math.min(...(shared.length > 0 ? shared : edges));
}

/** A plain-text line holding two pieces of text apart by three blanks or more, the second in the right column. */
function sideBySide(line: string, margin: number): { columns?: [Segment, Segment] } {
  const pieces = [...line.matchAll(/\S+(?: {1,2}\S+)*/g)];
  if (pieces.length !== 2) return {};
  const [left, right] = pieces.map((piece) => ({ text: piece[0], indent: Math.max(0, piece.index - margin) }));
  return right.indent >= RIGHT_COLUMN ? { columns: [left, right] } : {};
}

/** Where a plain-text line's own text starts: after the scene number printed left of a heading. */
function textStart(line: string): number {
  const numbered = /^(\s*\d{1,4}[A-Z]{0,2}\.?\s{2,})\S/.exec(line);
  return numbered ? numbered[1].length : line.length - line.trimStart().length;
}

/**
 * Pages of a plain text: split at form feeds, or, without them, before every
 * line that holds only a page number (flush right, or alone between blank lines). Indentation is counted in columns from
 * the text's smallest indentation.
 */
export function pagesFromPlainText(text: string): Page[] {
  const raw = text.replace(/\r\n?/g, '\n').replace(/\t/g, '    ');
  const chunks = raw.includes('\f') ? raw.split('\f') : [raw];
  // One margin for the whole text: a page of dialogue alone must not count as flush left.
  const margin = actionMargin(
    raw
      .split('\n')
      .filter((line) => line.trim() !== '')
      .map(textStart),
  );
  const pages: Page[] = [];
  for (const chunk of chunks) {
    const lines = chunk.split('\n');
    let page: Page = [];
    let gap = 0;
    lines.forEach((line, index) => {
      const content = line.trim().replace(/\s+/g, ' ');
      if (content === '') {
        gap += 1;
        return;
      }
      const indent = Math.max(0, textStart(line) - margin);
      const blankAround = (index === 0 || lines[index - 1].trim() === '') && (lines[index + 1] ?? '').trim() === '';
      const startsPage =
        !raw.includes('\f') && isPageNumber({ text: content, indent, gap: blankAround ? 1 : 0 }, false);
      if (startsPage && page.length > 0) {
        pages.push(page);
        page = [];
      }
      page.push({ text: content, indent, gap: page.length === 0 ? 0 : gap, ...sideBySide(line, margin) });
      gap = 0;
    });
    pages.push(page);
  }
  return pages.filter((page) => page.length > 0);
}
