import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { fdxToScreenplay } from './fdx';
import { fountainTitle } from './fountain';
import { cleanPages, pagesFromPlainText, stripSceneNumbers } from './pageText';
import { writeScreenplay } from './screenplayText';
import {
  MAX_SCREENPLAY_FILE_BYTES,
  readScreenplayFile,
  ScreenplayFileError,
  type ReadOptions,
} from './readScreenplayFile';

const FIXTURES = resolve(__dirname, 'fixtures');
const ORIGINAL = resolve(__dirname, '../../../e2e/projects/fixtures/the_library_freak-out.fountain');
const SHARED = resolve(__dirname, '../../../../shared/data/screenplays');

let pdfLibrary: NonNullable<ReadOptions['pdfLibrary']>;
beforeAll(async () => {
  // The browser build expects a browser; Node runs the compatibility build of the same release.
  pdfLibrary = (await import('pdfjs-dist/legacy/build/pdf.mjs')) as unknown as typeof pdfLibrary;
});

function fileOf(name: string, content: string | Uint8Array): File {
  return new File([content as BlobPart], name);
}

/**
 * Scene headings and speaking characters as a reader of screenplays counts
 * them: the title page, notes and boneyard skipped; a cue is an upper-case
 * line with a blank line before it and text right after, "@", "^" and every
 * "(...)" removed.
 */
function outline(text: string): { headings: string[]; cues: string[] } {
  let body = text
    .replace(/\r\n?/g, '\n')
    .replace(/\[\[[\s\S]*?\]\]/g, '')
    .replace(/\/\*[\s\S]*?\*\//g, '');
  if (/^title:/i.test(body)) body = body.slice(body.search(/\n\s*\n/));
  const lines = body.split('\n').map((line) => line.trim());
  const headings: string[] = [];
  const cues: string[] = [];
  lines.forEach((line, index) => {
    if (/^(?:INT|EXT|EST|INT\.?\/EXT|I\/E|ИНТ|НАТ|ИНТ\.?\/НАТ)(?:[.\s]|$)/i.test(line)) headings.push(line);
    else if (/^\.[^.]/.test(line)) headings.push(line.slice(1));
    else if (
      (lines[index - 1] ?? '') === '' &&
      (lines[index + 1] ?? '') !== '' &&
      line !== '' &&
      !line.startsWith('>')
    ) {
      const name = line
        .replace(/^@/, '')
        .replace(/\^$/, '')
        .replace(/\([^)]*\)/g, '')
        .trim();
      if (name !== '' && name === name.toUpperCase() && /\p{L}/u.test(name) && !/TO:$/.test(name)) cues.push(name);
    }
  });
  return { headings, cues };
}

const original = outline(readFileSync(ORIGINAL, 'utf8'));

describe('printed screenplays come back as the Fountain original', () => {
  it.each([
    ['library-freak-out.txt', 'text'],
    ['library-freak-out.pdf', 'pdf'],
  ])('%s: same headings and cues in order, title from the title page, no page furniture', async (name, kind) => {
    const imported = await readScreenplayFile(fileOf(name, readFileSync(join(FIXTURES, name))), { pdfLibrary });
    expect(imported.kind).toBe(kind);
    expect(imported.title).toBe('THE LIBRARY FREAK-OUT');
    expect(original.headings).toHaveLength(3);
    expect(outline(imported.text)).toEqual(original);
    expect(imported.text).not.toMatch(/Blue Revision|\(MORE\)|CONT'D|CONTINUED|^\d+\.?$|Richard Alexander Hall/m);
    // Printed lines read as paragraphs and speeches again, also where a page break split them.
    expect(imported.text).toContain('\n\nCHALF\nIs weird. If not say, will actual--\n\n');
    expect(imported.text).toContain(
      '\n\nFADE IN:\n\nEXT. LIBRARY--DAY\n\nThis large, artful building combines multiple Western medieval ' +
        'fortress and cathedral styles, bedecked with beautiful, colorful, abstract stained glass.\n\n',
    );
    expect(imported.text).toContain('sits at a library help desk twenty paces away from Chalf, Nar and Yor.\n\n');
    expect(imported.text).toContain('\n\nNAR\n(sings)\nNeema-sasim neema-sah NEEEE-ma-sasim neemasasim, Neema');
  });

  it('a Fountain file is kept as written, its title read from the title page', async () => {
    const text = readFileSync(ORIGINAL, 'utf8');
    const imported = await readScreenplayFile(fileOf('freak.fountain', `\uFEFF${text.replace(/\n/g, '\r\n')}`));
    expect(imported).toEqual({ kind: 'fountain', title: 'THE LIBRARY FREAK-OUT', text: text.trim() });
    expect(fountainTitle('Title: **Brick** & _Steel_\nAuthor: S\n\nINT. A')).toBe('Brick & Steel');
    expect(fountainTitle('INT. HOUSE - DAY\n\nTitle: not a title page')).toBeNull();
  });

  it.runIf(existsSync(SHARED))(
    'a Russian plain text keeps its headings and cues, also in the Windows code page',
    async () => {
      const text = readFileSync(join(SHARED, 'ru_prostokvashino.txt'), 'utf8');
      const utf8 = await readScreenplayFile(fileOf('prostokvashino.txt', text));
      expect(outline(utf8.text)).toEqual(outline(text));
      expect(new Set(outline(utf8.text).cues)).toEqual(new Set(['ДЯДЯ ФЁДОР', 'МАТРОСКИН', 'ШАРИК']));

      const cp1251 = new Uint8Array(
        [...text].map((char) => {
          const code = char.codePointAt(0)!;
          if (code >= 0x410 && code <= 0x44f) return code - 0x410 + 0xc0;
          if (char === 'Ё') return 0xa8;
          if (char === 'ё') return 0xb8;
          return code < 0x80 ? code : 0x3f;
        }),
      );
      const legacy = await readScreenplayFile(fileOf('prostokvashino.txt', cp1251));
      expect(outline(legacy.text).headings).toEqual(outline(text).headings);
    },
  );
});

describe('one screenplay in four forms', () => {
  const FERRY = resolve(__dirname, '../../../e2e/projects/fixtures/the_last_ferry.fountain');
  const fountain = readFileSync(FERRY, 'utf8');
  const body = (text: string) => text.slice(text.indexOf('FADE IN:'));

  it.each([
    ['the_last_ferry.fountain', 'fountain', FERRY],
    ['last-ferry.fdx', 'fdx', join(FIXTURES, 'last-ferry.fdx')],
    ['last-ferry.pdf', 'pdf', join(FIXTURES, 'last-ferry.pdf')],
    ['last-ferry.txt', 'text', join(FIXTURES, 'last-ferry.txt')],
  ])('%s gives the same headings, cues, title and text', async (name, kind, path) => {
    const imported = await readScreenplayFile(fileOf(name, readFileSync(path)), { pdfLibrary });
    expect(imported.kind).toBe(kind);
    expect(imported.title).toBe('THE LAST FERRY');
    // Shots ("CLOSE ON THE PHONE"), a heading typed without INT./EXT. and the
    // heading printed over two lines do not change the scenes; the two cues
    // printed side by side are two speakers.
    expect(outline(imported.text)).toEqual({
      headings: [
        'EXT. HARBOUR ROAD - NIGHT',
        'INT. DELIVERY VAN - NIGHT',
        'EXT. NORTH PIER - CONTINUOUS',
        "INT. ST. CATHERINE'S COUNTY HOSPITAL - MATERNITY WARD - CORRIDOR OUTSIDE ROOM 12 - NIGHT (1977)",
        'EXT. NORTH PIER - NIGHT',
      ],
      cues: [
        ...['ELI', 'MARTA', 'ELI', 'MARTA', 'MARTA', 'MARTA', 'ELI', 'MARTA', 'DOCKHAND'],
        ...['YOUNG MARTA', 'TOMAS', 'YOUNG MARTA', 'TOMAS', 'YOUNG MARTA', 'MARTA', 'ELI', 'MARTA'],
      ],
    });
    // Past the title page, every form reads word for word as the Fountain original.
    expect(body(imported.text)).toBe(body(fountain).trim());
  });
});

describe('Final Draft files', () => {
  it('keeps headings, action, cues, parentheticals, dialogue, transitions and dual dialogue', async () => {
    const imported = await readScreenplayFile(fileOf('harbour.FDX', readFileSync(join(FIXTURES, 'harbour.fdx'))));
    expect(imported.title).toBe('The Harbour');
    expect(imported.text).toBe(
      [
        'Title: The Harbour\nCredit: Written by\nAuthor: A. Writer',
        'FADE IN:',
        'INT. HARBOUR OFFICE - NIGHT',
        'Rain hammers the window. MARTA, 40s, counts crates on a clipboard.',
        'MARTA\n(without looking up)\nTwelve crates, "fragile", and not one of them rattles.',
        'JONAS\nThen they are full.',
        'MARTA (V.O.) ^\n(quietly)\nOr empty.',
        'CUT TO:',
        // A heading without INT./EXT. and a shot are places and angles within the scene.
        'DOCKSIDE, LATER',
        'CLOSE ON THE PADLOCK.',
        '> FADE OUT.',
      ].join('\n\n'),
    );
    expect(outline(imported.text)).toEqual({
      headings: ['INT. HARBOUR OFFICE - NIGHT'],
      cues: ['MARTA', 'JONAS', 'MARTA'],
    });
  });

  it('headings that never say INT. or EXT. stay headings, forced', () => {
    const paragraph = (type: string, text: string) => `<Paragraph Type="${type}"><Text>${text}</Text></Paragraph>`;
    const xml = `<FinalDraft><Content>${paragraph('Scene Heading', 'Кухня. День')}${paragraph('Action', 'Пар.')}${paragraph('Scene Heading', 'Двор. Ночь')}</Content></FinalDraft>`;
    expect(fdxToScreenplay(xml).text).toBe('.КУХНЯ. ДЕНЬ\n\nПар.\n\n.ДВОР. НОЧЬ');
  });

  it('a title page is optional', () => {
    const xml =
      '<FinalDraft><Content><Paragraph Type="Scene Heading"><Text>EXT. PIER</Text></Paragraph></Content></FinalDraft>';
    expect(fdxToScreenplay(xml)).toEqual({ text: 'EXT. PIER', title: null });
  });
});

describe('page furniture', () => {
  it.each([
    ['12 INT. HOUSE - DAY 12', 'INT. HOUSE - DAY'],
    ['12A. EXT. ROAD - NIGHT 12A.', 'EXT. ROAD - NIGHT'],
    ['7 ИНТ. КУХНЯ - УТРО', 'ИНТ. КУХНЯ - УТРО'],
    ['3 INT. FLAT 4 - DAY', 'INT. FLAT 4 - DAY'],
    ['INT. FLAT 4', 'INT. FLAT 4'],
    ['12 angry men wait', '12 angry men wait'],
  ])('scene numbers: %s', (line, heading) => {
    expect(stripSceneNumbers(line)).toBe(heading);
  });

  it('form feeds separate pages; a repeated footer and "Page N of M" go, a lone number in a speech stays', () => {
    const page = (number: number, body: string) =>
      `${body}\n\n          Harbour - draft 3\n          Page ${number} of 3`;
    const text = [
      page(1, 'INT. DOCK - NIGHT\n\n            MARTA\n      How many?\n\n            JONAS\n      12.'),
      page(2, 'Rain.\n\n            MARTA\n      (beat)\n      Too many.'),
      page(3, 'EXT. PIER - DAWN\n\nGulls.'),
    ].join('\f');
    expect(cleanPages(pagesFromPlainText(text))).toEqual({
      title: null,
      text: 'INT. DOCK - NIGHT\n\nMARTA\nHow many?\n\nJONAS\n12.\n\nRain.\n\nMARTA\n(beat)\nToo many.\n\nEXT. PIER - DAWN\n\nGulls.',
    });
  });
});

describe('printed lines rejoined', () => {
  const HEADING = "INT. ST. CATHERINE'S COUNTY HOSPITAL - MATERNITY WARD -";
  it.each([
    [
      'a heading printed over two lines is one heading',
      `${HEADING}\nCORRIDOR - NIGHT\n\nRain.`,
      `${HEADING} CORRIDOR - NIGHT\n\nRain.`,
    ],
    [
      'a short heading keeps a cue typed right under it',
      'INT. DOCK - NIGHT\nMARTA\nHow many?',
      'INT. DOCK - NIGHT\n\nMARTA\nHow many?',
    ],
    [
      'action and dialogue lines join; a parenthetical over two lines is one; cues stay',
      'Rain hammers\nthe window.\n\n                      MARTA\n                (quietly, then\n                louder)\n          Twelve\n          crates.',
      'Rain hammers the window.\n\nMARTA\n(quietly, then louder)\nTwelve crates.',
    ],
    [
      'a word broken at its own hyphen joins without a blank; a dash keeps one',
      'A well-\nknown face -- and\nthen nothing.',
      'A well-known face -- and then nothing.',
    ],
    [
      'a flush-left speech: the cue stays on its line, the speech joins',
      'INT. КУХНЯ - УТРО\n\nМАТРОСКИН (сердито)\nОпять ты\nза свое!',
      'INT. КУХНЯ - УТРО\n\nМАТРОСКИН (сердито)\nОпять ты за свое!',
    ],
    [
      'across a page break an unfinished sentence goes on, a finished one ends its paragraph',
      'INT. DOCK - NIGHT\n\nShe walks twenty paces\fto the pier.\n\nGulls.\fThe end.',
      'INT. DOCK - NIGHT\n\nShe walks twenty paces to the pier.\n\nGulls.\n\nThe end.',
    ],
    [
      'a plain text typed in Fountain keeps its marks and transitions',
      'EXT. PIER - DAY\n\nCUT TO:\n\n.BACK IN THE VAN\n\n@McCLANE\nYippee.\n\n> FADE OUT.\n\n> THE END <',
      'EXT. PIER - DAY\n\nCUT TO:\n\n.BACK IN THE VAN\n\n@McCLANE\nYippee.\n\n> FADE OUT.\n\n> THE END <',
    ],
  ])('%s', (_, printed, text) => {
    expect(cleanPages(pagesFromPlainText(printed)).text).toBe(text);
  });

  it('a title printed over two lines is one title; the credit under it is not part of it', () => {
    const titlePage =
      '\n\n          THE LAST FERRY OF\n          THE NORTHERN COAST\n          Written by\n          Ines Varga';
    expect(cleanPages(pagesFromPlainText(`${titlePage}\fINT. DOCK - NIGHT\n\nRain.`))).toEqual({
      title: 'THE LAST FERRY OF THE NORTHERN COAST',
      text: 'INT. DOCK - NIGHT\n\nRain.',
    });
  });
});

describe('Fountain written out', () => {
  it.each([
    [
      'a heading without INT./EXT. and a shot are capital action',
      [
        ['heading', 'Back in the van'],
        ['shot', 'close on the phone'],
      ],
      'BACK IN THE VAN\n\nCLOSE ON THE PHONE',
    ],
    [
      'the opening stands flush left; other transitions are marked unless they end in TO:',
      [
        ['transition', 'fade in:'],
        ['transition', 'cut to:'],
        ['transition', 'Fade out.'],
      ],
      'FADE IN:\n\nCUT TO:\n\n> FADE OUT.',
    ],
    [
      'action that reads as a heading, a cue or a mark is forced',
      [
        ['action', 'INT. and EXT. both burn.'],
        ['action', 'BANG!\nThe door gives.'],
        ['action', '> not a transition'],
        ['action', 'Plain words.'],
      ],
      '!INT. and EXT. both burn.\n\n!BANG!\nThe door gives.\n\n!> not a transition\n\nPlain words.',
    ],
    [
      'centred text, and a cue in capitals with its note as written',
      [
        ['centered', 'THE END'],
        ['cue', 'Marta (quietly)'],
        ['dialogue', 'Go.'],
      ],
      '> THE END <\n\nMARTA (quietly)\nGo.',
    ],
  ] as const)('%s', (_, elements, text) => {
    expect(writeScreenplay(elements.map(([kind, line]) => ({ kind, text: line })))).toBe(text);
  });
});

describe('files that are not screenplays change nothing and say why', () => {
  const pdf = (extra: string) =>
    `%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n` +
    `3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n${extra}%%EOF\n`;
  const encrypted = pdf(
    `4 0 obj << /Filter /Standard /V 1 /R 2 /P -44 /O <${'7a'.repeat(32)}> /U <${'3c'.repeat(32)}> >> endobj\n` +
      `trailer << /Root 1 0 R /Encrypt 4 0 R /Size 5 /ID [<${'01'.repeat(16)}> <${'01'.repeat(16)}>] >>\n`,
  );
  const blank = pdf('trailer << /Root 1 0 R /Size 4 >>\n');

  it.each([
    ['script.docx', 'INT. HOUSE - DAY', 'FILE_TYPE'],
    ['script.txt', '', 'FILE_EMPTY'],
    ['notes.txt', 'Buy milk.\nCall the bank about the loan.\n', 'NOT_SCREENPLAY'],
    ['binary.txt', new Uint8Array([73, 78, 84, 46, 0, 1, 2]), 'NOT_SCREENPLAY'],
    ['broken.fdx', '<?xml version="1.0"?><FinalDraft><Content><Paragraph>', 'XML_BROKEN'],
    ['other.fdx', '<?xml version="1.0"?><html><body>INT. HOUSE</body></html>', 'NOT_SCREENPLAY'],
    ['empty.fdx', '<FinalDraft><Content></Content></FinalDraft>', 'NOT_SCREENPLAY'],
    ['fake.pdf', 'INT. HOUSE - DAY\n\nJOHN\nHi.', 'PDF_BROKEN'],
    ['truncated.pdf', '%PDF-1.4\n%garbage', 'PDF_BROKEN'],
    ['locked.pdf', encrypted, 'PDF_ENCRYPTED'],
    ['scan.pdf', blank, 'PDF_NO_TEXT'],
  ])('%s: %s', async (name, content, code) => {
    await expect(readScreenplayFile(fileOf(name, content), { pdfLibrary })).rejects.toEqual(
      new ScreenplayFileError(code as ScreenplayFileError['code']),
    );
  });

  it('a file over the size limit is refused before it is read', async () => {
    const big = fileOf('big.fountain', new Uint8Array(MAX_SCREENPLAY_FILE_BYTES + 1));
    big.arrayBuffer = () => Promise.reject(new Error('must not be read'));
    await expect(readScreenplayFile(big)).rejects.toMatchObject({ code: 'FILE_TOO_LARGE' });
  });
});
