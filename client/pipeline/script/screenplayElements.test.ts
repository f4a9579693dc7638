import { describe, expect, it } from 'vitest';
import { parseScreenplay } from './screenplayElements';

describe('a screenplay read for the page', () => {
  it('numbers master headings in order; a forced heading without INT./EXT. is a heading within the scene', () => {
    const { elements } = parseScreenplay(
      [
        'INT. KITCHEN - DAY',
        'Steam.',
        '.BACK IN THE VAN',
        'EXT. PIER - NIGHT #7A#',
        'ИНТ. КУХНЯ - УТРО',
        '.FLASHBACK #12#',
      ].join('\n\n'),
    );
    expect(elements.filter((element) => element.kind === 'heading')).toEqual([
      { kind: 'heading', text: 'INT. KITCHEN - DAY', number: '1' },
      { kind: 'heading', text: 'BACK IN THE VAN', number: null },
      { kind: 'heading', text: 'EXT. PIER - NIGHT', number: '7A' },
      { kind: 'heading', text: 'ИНТ. КУХНЯ - УТРО', number: '3' },
      { kind: 'heading', text: 'FLASHBACK', number: '12' },
    ]);
  });

  it('numbers forced headings when the screenplay has no other', () => {
    const { elements } = parseScreenplay('.КУХНЯ. ДЕНЬ\n\nПар.\n\n.ДВОР. НОЧЬ');
    expect(elements.filter((element) => element.kind === 'heading').map((heading) => heading.number)).toEqual([
      '1',
      '2',
    ]);
  });

  it.each([
    [
      'a speech with a parenthetical broken over two lines',
      'MARTA (V.O.)\n(quietly, then\nlouder)\nOr empty.',
      [
        {
          kind: 'speech',
          speech: {
            cue: 'MARTA (V.O.)',
            lines: [
              { kind: 'parenthetical', text: '(quietly, then louder)' },
              { kind: 'dialogue', text: 'Or empty.' },
            ],
          },
        },
      ],
    ],
    [
      'a Russian cue with a note in brackets',
      'МАТРОСКИН (сердито)\nОпять ты за свое!',
      [
        {
          kind: 'speech',
          speech: { cue: 'МАТРОСКИН (сердито)', lines: [{ kind: 'dialogue', text: 'Опять ты за свое!' }] },
        },
      ],
    ],
    [
      'dual dialogue side by side',
      'JONAS\nFull.\n\nMARTA ^\nEmpty.',
      [
        {
          kind: 'speech',
          speech: { cue: 'JONAS', lines: [{ kind: 'dialogue', text: 'Full.' }] },
          beside: { cue: 'MARTA', lines: [{ kind: 'dialogue', text: 'Empty.' }] },
        },
      ],
    ],
    [
      'a forced cue in mixed case',
      '@McCLANE\nYippee.',
      [{ kind: 'speech', speech: { cue: 'McCLANE', lines: [{ kind: 'dialogue', text: 'Yippee.' }] } }],
    ],
    [
      'transitions plain and forced, centred text',
      'CUT TO:\n\n> FADE OUT.\n\n> THE END <',
      [
        { kind: 'transition', text: 'CUT TO:' },
        { kind: 'transition', text: 'FADE OUT.' },
        { kind: 'centered', text: 'THE END' },
      ],
    ],
    [
      'transitions a page sets on the right without the mark; the opening stays on the left',
      'FADE IN:\n\nFADE OUT.\n\nСКЛЕЙКА:\n\nИЗ ЗАТЕМНЕНИЯ:\n\nЗАТЕМНЕНИЕ.',
      [
        { kind: 'action', text: 'FADE IN:' },
        { kind: 'transition', text: 'FADE OUT.' },
        { kind: 'transition', text: 'СКЛЕЙКА:' },
        { kind: 'action', text: 'ИЗ ЗАТЕМНЕНИЯ:' },
        { kind: 'transition', text: 'ЗАТЕМНЕНИЕ.' },
      ],
    ],
    [
      'capital action: a shot, a sound, a forced capital paragraph',
      'CLOSE ON THE PHONE\n\n!BANG\nThe door gives.',
      [
        { kind: 'action', text: 'CLOSE ON THE PHONE' },
        { kind: 'action', text: 'BANG\nThe door gives.' },
      ],
    ],
    [
      'notes, boneyard, sections and synopses are not shown',
      '# ACT ONE\n\n= She leaves.\n\nRain. [[wetter]]\n\n/* cut\n\nBOB\nHi. */\n\n===',
      [{ kind: 'action', text: 'Rain.' }, { kind: 'page-break' }],
    ],
  ])('%s', (_, text, elements) => {
    expect(parseScreenplay(text).elements).toEqual(elements);
  });

  it('reads the title page and leaves it out of the elements', () => {
    const parsed = parseScreenplay(
      'Title: THE LAST FERRY\nCredit: Written by\nAuthor: Ines Varga\nContact:\n    Harbour Street 4\n    ines@example.com\n\nFADE IN:',
    );
    expect(parsed.titlePage).toEqual([
      { key: 'title', lines: ['THE LAST FERRY'] },
      { key: 'credit', lines: ['Written by'] },
      { key: 'author', lines: ['Ines Varga'] },
      { key: 'contact', lines: ['Harbour Street 4', 'ines@example.com'] },
    ]);
    expect(parsed.elements).toEqual([{ kind: 'action', text: 'FADE IN:' }]);
  });
});
