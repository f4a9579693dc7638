// Fountain text (what every import and the AI write) read into the elements a
// formatted screenplay page shows. Notes, the boneyard, sections and synopses
// are the writer's own and are not shown.

export interface TitleField {
  key: string;
  lines: string[];
}

export type SpeechLine = { kind: 'parenthetical' | 'dialogue'; text: string };

export interface Speech {
  cue: string;
  lines: SpeechLine[];
}

export type ScreenplayElement =
  /** `number` is the scene's number; a forced heading without INT./EXT. is a heading within the scene and has none. */
  | { kind: 'heading'; text: string; number: string | null }
  | { kind: 'action' | 'transition' | 'centered' | 'lyric'; text: string }
  /** `beside` is the second speech of dual dialogue. */
  | { kind: 'speech'; speech: Speech; beside?: Speech }
  | { kind: 'page-break' };

export interface ParsedScreenplay {
  titlePage: TitleField[];
  elements: ScreenplayElement[];
}

const MASTER_HEADING = /^(?:INT\.?\/EXT|EXT\.?\/INT|INT|EXT|EST|I\/E|E\/I|ИНТ\.?\/НАТ|НАТ\.?\/ИНТ|ИНТ|НАТ)(?:[.\s]|$)/i;
const TITLE_KEY = /^(title|credit|author|authors|source|draft date|date|contact|copyright|notes|revision)\s*:(.*)$/i;
const SCENE_NUMBER = /\s*#([\w.-]+)#$/;
// Transitions a page sets on the right though they do not end in "TO:", and the Russian ones.
const TRANSITION =
  /^(?:FADE OUT|FADE TO BLACK|CUT TO BLACK|SMASH CUT|MATCH CUT|JUMP CUT|ЗАТЕМНЕНИЕ|СКЛЕЙКА|СТЫК|СТЫКОВКА|ПЕРЕХОД|НАПЛЫВ|ВЫТЕСНЕНИЕ)(?!\p{L})[^\p{Ll}]*[.:]$|TO:$/u;

/** Capitals only (notes in brackets aside), with at least one letter. */
function isCapitals(line: string): boolean {
  const letters = line.replace(/\([^)]*\)/g, '').replace(/[^\p{L}]/gu, '');
  return letters !== '' && letters === letters.toUpperCase() && letters !== letters.toLowerCase();
}

function readTitlePage(lines: string[]): { fields: TitleField[]; rest: number } {
  const fields: TitleField[] = [];
  let index = 0;
  while (index < lines.length && lines[index].trim() === '') index += 1;
  if (index >= lines.length || !TITLE_KEY.test(lines[index])) return { fields, rest: 0 };
  for (; index < lines.length && lines[index].trim() !== ''; index += 1) {
    const match = TITLE_KEY.exec(lines[index]);
    if (match) fields.push({ key: match[1].toLowerCase(), lines: match[2].trim() ? [match[2].trim()] : [] });
    else fields[fields.length - 1].lines.push(lines[index].trim());
  }
  return { fields, rest: index };
}

function speechOf(block: string[]): Speech {
  const cue = block[0]
    .replace(/^@/, '')
    .replace(/\s*\^$/, '')
    .trim();
  const lines: SpeechLine[] = [];
  let open: string[] | null = null;
  for (const line of block.slice(1)) {
    if (open) {
      open.push(line);
      if (line.endsWith(')')) {
        lines.push({ kind: 'parenthetical', text: open.join(' ') });
        open = null;
      }
    } else if (line.startsWith('(')) {
      if (line.endsWith(')')) lines.push({ kind: 'parenthetical', text: line });
      else open = [line];
    } else lines.push({ kind: 'dialogue', text: line });
  }
  if (open) lines.push({ kind: 'parenthetical', text: open.join(' ') });
  return { cue, lines };
}

function isCue(block: string[]): boolean {
  const [first] = block;
  if (block.length < 2 || first.startsWith('!')) return false;
  if (first.startsWith('@')) return true;
  return isCapitals(first.replace(/\s*\^$/, '')) && !/TO:$/.test(first) && !MASTER_HEADING.test(first);
}

/**
 * The screenplay's title page and elements; each scene heading numbered in
 * order unless it carries "#N#".
 */
export function parseScreenplay(content: string): ParsedScreenplay {
  const text = content
    .replace(/^\uFEFF/, '')
    .replace(/\r\n?/g, '\n')
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/\[\[[\s\S]*?\]\]/g, '');
  const lines = text.split('\n');
  const { fields, rest } = readTitlePage(lines);

  const blocks: string[][] = [];
  let block: string[] = [];
  for (const raw of lines.slice(rest)) {
    const line = raw.trim();
    if (line === '') {
      if (block.length > 0) blocks.push(block);
      block = [];
    } else block.push(line);
  }
  if (block.length > 0) blocks.push(block);

  const elements: ScreenplayElement[] = [];
  let scene = 0;
  const push = (element: ScreenplayElement) => elements.push(element);
  for (const lines of blocks) {
    const [first] = lines;
    if (/^={3,}$/.test(first)) push({ kind: 'page-break' });
    else if (/^#/.test(first) || /^=(?!=)/.test(first)) continue;
    else if (MASTER_HEADING.test(first) || /^\.(?!\.)/.test(first)) {
      const explicit = SCENE_NUMBER.exec(first)?.[1];
      const heading = first.replace(SCENE_NUMBER, '').replace(/^\./, '').trim();
      const master = MASTER_HEADING.test(heading);
      if (master) scene += 1;
      push({ kind: 'heading', text: heading, number: master || explicit ? (explicit ?? String(scene)) : null });
      if (lines.length > 1) push({ kind: 'action', text: lines.slice(1).join('\n') });
    } else if (first.startsWith('>') && first.endsWith('<')) {
      for (const line of lines) push({ kind: 'centered', text: line.replace(/^>\s*|\s*<$/g, '') });
    } else if (first.startsWith('>') || (lines.length === 1 && isCapitals(first) && TRANSITION.test(first))) {
      push({ kind: 'transition', text: first.replace(/^>\s*/, '') });
    } else if (lines.every((line) => line.startsWith('~'))) {
      push({ kind: 'lyric', text: lines.map((line) => line.slice(1).trim()).join('\n') });
    } else if (isCue(lines)) {
      const speech = speechOf(lines);
      const previous = elements[elements.length - 1];
      if (/\^$/.test(first) && previous?.kind === 'speech' && !previous.beside) previous.beside = speech;
      else push({ kind: 'speech', speech });
    } else {
      push({ kind: 'action', text: lines.map((line) => line.replace(/^!/, '')).join('\n') });
    }
  }
  // A screenplay that never writes INT. or EXT. has its forced headings as its scenes.
  if (scene === 0) {
    let count = 0;
    for (const element of elements) if (element.kind === 'heading') element.number ??= String((count += 1));
  }
  return { titlePage: fields, elements };
}
