// The lines of one block of a printed page (the lines between two blank
// lines) as screenplay elements, each rejoined into one line: a heading the
// page broke in two, an action paragraph, a speech with its parentheticals,
// and the two speeches of dual dialogue printed side by side.
import type { PageLine, Segment } from './pageText';
import { isHeading, isPlainTransition, isUpperCaseLine, type ScreenplayElement } from './screenplayText';

export interface Row {
  text: string;
  indent: number;
  /** Set in from the action margin, where cues, parentheticals and dialogue sit. */
  speech: boolean;
  /** Far right and in capitals: "CUT TO:", "FADE OUT.". */
  transition: boolean;
}

// A plain text typed in Fountain: its marks say what the lines are.
const FOUNTAIN_MARK = /^(?:[>@~!=#]|\.(?!\.))/;
// A heading wraps only when it is about as long as an action line (some sixty columns).
const HEADING_WRAP = 50;
// The middle of a sixty-column action line, where centred text sits.
const CENTRE = 30;

function joinLines(lines: string[]): string {
  return lines.reduce((text, line) => {
    if (text === '') return line;
    // A word broken at its own hyphen ("well-" / "known") is joined without a blank.
    return /\p{L}-$/u.test(text) && /^\p{L}/u.test(line) ? `${text}${line}` : `${text} ${line}`;
  }, '');
}

/** The second line of a heading the page broke in two: capitals right under a full-width heading. */
function continuesHeading(heading: string, row: Row, indented: boolean): boolean {
  const firstWord = row.text.split(' ')[0];
  return (
    !row.transition &&
    !(indented && row.speech) &&
    isUpperCaseLine(row.text) &&
    !isHeading(row.text) &&
    heading.length + 1 + firstWord.length > HEADING_WRAP
  );
}

/** A speech: its cue, then parentheticals (each up to its closing bracket) and dialogue, lines rejoined. */
function speechElements(rows: Row[]): ScreenplayElement[] {
  const elements: ScreenplayElement[] = [{ kind: 'cue', text: rows[0].text }];
  let lines: string[] = [];
  let kind: 'dialogue' | 'parenthetical' = 'dialogue';
  const flush = () => {
    if (lines.length > 0) elements.push({ kind, text: joinLines(lines) });
    lines = [];
  };
  for (let index = 1; index < rows.length; index += 1) {
    const row = rows[index];
    if (kind === 'dialogue' && row.text.startsWith('(')) {
      flush();
      kind = 'parenthetical';
    }
    lines.push(row.text);
    if (kind === 'parenthetical' && row.text.endsWith(')')) {
      flush();
      kind = 'dialogue';
    }
  }
  flush();
  return elements;
}

/** The elements of one block of lines (the lines between two blank lines). */
export function blockElements(rows: Row[], indented: boolean): ScreenplayElement[] {
  const [first] = rows;
  if (first.transition || (rows.length === 1 && isPlainTransition(first.text))) {
    return [{ kind: 'transition', text: first.text }];
  }
  if (FOUNTAIN_MARK.test(first.text)) return [{ kind: 'verbatim', text: rows.map((row) => row.text).join('\n') }];
  if (isHeading(first.text)) {
    let heading = first.text;
    let next = 1;
    while (next < rows.length && continuesHeading(heading, rows[next], indented)) {
      heading = `${heading} ${rows[next].text}`;
      next += 1;
    }
    const rest = next < rows.length ? blockElements(rows.slice(next), indented) : [];
    return [{ kind: 'heading', text: heading }, ...rest];
  }
  if (rows.length > 1 && isUpperCaseLine(first.text) && (!indented || first.speech) && !first.text.endsWith(':')) {
    return speechElements(rows);
  }
  if (rows.length === 1 && indented && first.speech && Math.abs(first.indent + first.text.length / 2 - CENTRE) <= 3) {
    return [{ kind: 'centered', text: first.text }];
  }
  return [{ kind: 'action', text: joinLines(rows.map((row) => row.text)) }];
}

/** The two speeches of dual dialogue, each line given to the column it sits in. */
export class DualBlock {
  private readonly left: Row[] = [];
  private readonly right: Row[] = [];
  private readonly split: number;

  constructor([left, right]: [Segment, Segment]) {
    this.split = (left.indent + left.text.length + right.indent) / 2;
    this.left.push(speechRow(left));
    this.right.push(speechRow(right));
  }

  add(line: PageLine): void {
    for (const segment of line.columns ?? [line]) {
      (segment.indent >= this.split ? this.right : this.left).push(speechRow(segment));
    }
  }

  elements(): ScreenplayElement[] {
    const right = blockElements(this.right, true).map((element) =>
      element.kind === 'cue' ? { ...element, dual: true } : element,
    );
    return [...blockElements(this.left, true), ...right];
  }
}

function speechRow(segment: Segment): Row {
  return { text: segment.text, indent: segment.indent, speech: true, transition: false };
}
