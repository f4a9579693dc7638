// The plain screenplay text every import produces: Fountain's layout, which the
// breakdown reads and a person can still edit. Elements are separated by one
// blank line; a character cue is followed directly by its parentheticals and
// dialogue.

export type ElementKind =
  | 'heading'
  | 'shot'
  | 'action'
  | 'cue'
  | 'parenthetical'
  | 'dialogue'
  | 'transition'
  | 'centered'
  /** Lines already in Fountain's marks ("> THE END <", ".BACK IN THE VAN", "@McCLANE"), kept as written. */
  | 'verbatim';

export interface ScreenplayElement {
  kind: ElementKind;
  text: string;
  /** Cue only: the second speaker of dual dialogue. */
  dual?: boolean;
}

// INT, EXT, EST, INT./EXT, INT/EXT, I/E and the Russian ИНТ, НАТ, ИНТ./НАТ, then
// a dot, a blank or the end of the line.
const HEADING = /^(?:INT\.?\/EXT|EXT\.?\/INT|INT|EXT|EST|I\/E|E\/I|ИНТ\.?\/НАТ|НАТ\.?\/ИНТ|ИНТ|НАТ)(?:[.\s]|$)/i;

export function isHeading(line: string): boolean {
  return HEADING.test(line.trim());
}

/** A transition in Fountain's own form: upper case and ending in "TO:". */
export function isPlainTransition(line: string): boolean {
  return /^[^a-zа-яё]*TO:$/.test(line) && line === line.toUpperCase();
}

/** The opening "FADE IN:" stands flush left as action in Fountain, as on the page. */
const OPENING = /^(?:FADE IN|FADE UP|ИЗ ЗАТЕМНЕНИЯ)[:.]?$/i;

/** Upper-case letters only (besides marks, digits and blanks), and at least one letter. */
export function isUpperCaseLine(line: string): boolean {
  const letters = line.replace(/\([^)]*\)/g, '').replace(/[^\p{L}]/gu, '');
  return letters !== '' && letters === letters.toUpperCase() && letters !== letters.toLowerCase();
}

function flatten(text: string): string {
  return text.replace(/[ \t\u00a0]+/g, ' ').trim();
}

function keepLines(text: string): string[] {
  return text
    .replace(/\r\n?/g, '\n')
    .split('\n')
    .map(flatten)
    .filter((line) => line !== '');
}

/**
 * An action paragraph that Fountain would read as something else gets its
 * forcing mark "!": one that opens like a heading, a transition, a cue (a
 * capital line with more lines under it) or with another element's mark.
 */
function actionLines(lines: string[]): string[] {
  const [first] = lines;
  const misread =
    isHeading(first) ||
    isPlainTransition(first) ||
    /^(?:[>=#~@!]|\.(?!\.)|\[\[|\/\*)/.test(first) ||
    (lines.length > 1 && isUpperCaseLine(first));
  return misread ? [`!${first}`, ...lines.slice(1)] : lines;
}

function transitionLine(text: string): string {
  const transition = text.toUpperCase();
  if (OPENING.test(transition)) return transition;
  return isPlainTransition(transition) ? transition : `> ${transition}`;
}

/**
 * Writes elements as Fountain text. Marks are added only where Fountain would
 * not recognise an element by its shape. A heading without INT./EXT. and a
 * shot name a subject, an angle or a part of the current place: they are
 * written as capital action lines, not as new scenes.
 */
export function writeScreenplay(elements: readonly ScreenplayElement[]): string {
  const blocks: string[][] = [];
  let dialogue: string[] | null = null;

  for (const element of elements) {
    const multiline = element.kind === 'action' || element.kind === 'verbatim';
    const text = multiline ? keepLines(element.text).join('\n') : flatten(element.text);
    if (text === '') continue;
    if (element.kind !== 'cue' && element.kind !== 'parenthetical' && element.kind !== 'dialogue') dialogue = null;
    switch (element.kind) {
      case 'cue': {
        // The name in capitals; a note in brackets beside it stays as written.
        const name = text.replace(/(^|\))([^(]*)/g, (_, close: string, words: string) => close + words.toUpperCase());
        dialogue = [element.dual ? `${name} ^` : name];
        blocks.push(dialogue);
        break;
      }
      case 'parenthetical':
      case 'dialogue': {
        const line = element.kind === 'parenthetical' && !text.startsWith('(') ? `(${text})` : text;
        if (dialogue) dialogue.push(line);
        // Dialogue without a speaker has nothing to hang on: it stays as action.
        else blocks.push(actionLines([line]));
        break;
      }
      case 'heading':
      case 'shot': {
        const line = text.toUpperCase();
        blocks.push(element.kind === 'heading' && isHeading(line) ? [line] : actionLines([line]));
        break;
      }
      case 'transition':
        blocks.push([transitionLine(text)]);
        break;
      case 'centered':
        blocks.push([`> ${text} <`]);
        break;
      case 'verbatim':
        blocks.push(text.split('\n'));
        break;
      default:
        blocks.push(actionLines(text.split('\n')));
    }
  }
  return blocks.map((block) => block.join('\n')).join('\n\n');
}

export interface ScreenplayShape {
  headings: number;
  cues: number;
}

/**
 * Counts scene headings and character cues the way the breakdown sees them:
 * a cue is an upper-case line after a blank line with text right after it.
 */
export function screenplayShape(text: string): ScreenplayShape {
  const lines = text
    .replace(/\r\n?/g, '\n')
    .split('\n')
    .map((line) => line.trim());
  let headings = 0;
  let cues = 0;
  lines.forEach((line, index) => {
    if (line === '') return;
    if (isHeading(line) || /^\.[^.]/.test(line)) {
      headings += 1;
      return;
    }
    const before = index === 0 ? '' : lines[index - 1];
    const after = lines[index + 1] ?? '';
    if (before === '' && after !== '' && isUpperCaseLine(line) && !line.endsWith(':') && !/^[>!]/.test(line)) {
      cues += 1;
    }
  });
  return { headings, cues };
}
