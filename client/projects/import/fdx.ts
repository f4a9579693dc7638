// Final Draft XML (.fdx) to screenplay text, read with the document's own XML
// parser. The body is a list of typed paragraphs; dual dialogue nests two
// speeches inside one paragraph; the title page is a separate list.
import { titlePageText, type TitlePage } from './fountain';
import { isHeading, writeScreenplay, type ElementKind, type ScreenplayElement } from './screenplayText';

export class FdxReadError extends Error {
  constructor(readonly code: 'XML_BROKEN' | 'FDX_NOT_SCREENPLAY') {
    super(code);
    this.name = 'FdxReadError';
  }
}

const KINDS: Record<string, ElementKind> = {
  'scene heading': 'heading',
  action: 'action',
  general: 'action',
  shot: 'shot',
  'cast list': 'action',
  character: 'cue',
  parenthetical: 'parenthetical',
  dialogue: 'dialogue',
  lyrics: 'dialogue',
  transition: 'transition',
  'new act': 'centered',
  'end of act': 'centered',
};

function children(element: Element, name: string): Element[] {
  return Array.from(element.children).filter((child) => child.localName === name);
}

/** A paragraph's own text: its Text runs (not those of nested paragraphs), tabs as blanks. */
function paragraphText(paragraph: Element): string {
  return children(paragraph, 'Text')
    .map((run) => run.textContent ?? '')
    .join('')
    .replace(/\t/g, ' ');
}

function readParagraphs(paragraphs: Element[], elements: ScreenplayElement[]): void {
  for (const paragraph of paragraphs) {
    const dual = children(paragraph, 'DualDialogue')[0];
    if (dual) {
      let speakers = 0;
      for (const inner of children(dual, 'Paragraph')) {
        const kind = KINDS[(inner.getAttribute('Type') ?? '').toLowerCase()] ?? 'dialogue';
        if (kind === 'cue') speakers += 1;
        elements.push({ kind, text: paragraphText(inner), dual: kind === 'cue' && speakers > 1 });
      }
      continue;
    }
    const kind = KINDS[(paragraph.getAttribute('Type') ?? '').toLowerCase()] ?? 'action';
    // A line of action set in the middle of the page ("THE END") is Fountain's centred text.
    const centred = kind === 'action' && paragraph.getAttribute('Alignment')?.toLowerCase() === 'center';
    elements.push({ kind: centred ? 'centered' : kind, text: paragraphText(paragraph) });
  }
}

const CREDIT = /^((?:written |screenplay |story |teleplay )?by|автор|сценарий)\b[:\s]*(.*)$/i;

/**
 * The title page's paragraphs as Fountain's title page: the lines before the
 * "by" line are the title, the lines after it up to an empty paragraph the
 * authors, and the rest (contact, draft date) the contact. Without a "by"
 * line the first line is the title.
 */
function titlePageOf(root: Element): TitlePage | null {
  const page = children(root, 'TitlePage')[0];
  const content = page && children(page, 'Content')[0];
  if (!content) return null;
  const lines = children(content, 'Paragraph').map((paragraph) => paragraphText(paragraph).replace(/\s+/g, ' ').trim());
  const filled = (list: string[]) => list.filter((line) => line !== '');
  const creditAt = lines.findIndex((line) => CREDIT.test(line));
  if (creditAt < 0) {
    const [title = '', ...contact] = filled(lines);
    return title === '' ? null : { title, credit: '', authors: [], contact };
  }
  const title = filled(lines.slice(0, creditAt)).join(' ');
  if (title === '') return null;
  const [, credit, sameLine] = CREDIT.exec(lines[creditAt])!;
  let end = creditAt + 1;
  if (sameLine === '') {
    while (end < lines.length && lines[end] === '') end += 1;
    while (end < lines.length && lines[end] !== '') end += 1;
  }
  const authors = filled([sameLine, ...lines.slice(creditAt + 1, end)]);
  return { title, credit, authors, contact: filled(lines.slice(end)) };
}

/**
 * A screenplay whose headings never say INT. or EXT. ("KITCHEN. DAY") keeps
 * them as headings, forced; where INT./EXT. headings exist, one without them
 * is a heading within the scene.
 */
function withPlainHeadings(elements: ScreenplayElement[]): ScreenplayElement[] {
  const headings = elements.filter((element) => element.kind === 'heading');
  if (headings.length === 0 || headings.some((heading) => isHeading(heading.text))) return elements;
  return elements.map((element) =>
    element.kind === 'heading' ? { kind: 'verbatim', text: `.${element.text.trim().toUpperCase()}` } : element,
  );
}

export function fdxToScreenplay(xml: string): { text: string; title: string | null } {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length > 0) throw new FdxReadError('XML_BROKEN');
  const root = doc.documentElement;
  const content = root.localName === 'FinalDraft' ? children(root, 'Content')[0] : undefined;
  if (!content) throw new FdxReadError('FDX_NOT_SCREENPLAY');

  const elements: ScreenplayElement[] = [];
  readParagraphs(children(content, 'Paragraph'), elements);
  const body = writeScreenplay(withPlainHeadings(elements));
  if (body === '') throw new FdxReadError('FDX_NOT_SCREENPLAY');
  const titlePage = titlePageOf(root);
  return {
    text: titlePage ? `${titlePageText(titlePage)}\n\n${body}` : body,
    title: titlePage?.title ?? null,
  };
}
