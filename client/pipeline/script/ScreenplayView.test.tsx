import { render, screen } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { renderToString } from 'react-dom/server';
import { describe, expect, it, vi } from 'vitest';
import * as elements from './screenplayElements';
import { ScreenplayView } from './ScreenplayView';

vi.mock('./screenplayElements', async (original) => {
  const actual = await original<typeof elements>();
  return { ...actual, parseScreenplay: vi.fn(actual.parseScreenplay) };
});

const FERRY = readFileSync(resolve(__dirname, '../../../e2e/projects/fixtures/the_last_ferry.fountain'), 'utf8');

describe('ScreenplayView', () => {
  it('lays out a screenplay: title page, numbered headings, speeches, transitions, centred text', () => {
    const { container } = render(<ScreenplayView content={FERRY} />);
    const texts = (selector: string) => [...container.querySelectorAll(selector)].map((node) => node.textContent);

    expect(screen.getByRole('heading', { level: 3 })).toHaveTextContent('THE LAST FERRY');
    expect(texts('.screenplay-credit')).toEqual(['Written by']);
    expect(texts('.screenplay-scene-number')).toEqual(['1', '2', '3', '4', '5']);
    // The number sits in the margin beside its heading, not in the heading's words.
    const long = texts('.screenplay-heading')[3]!;
    expect(long).toBe(
      "4INT. ST. CATHERINE'S COUNTY HOSPITAL - MATERNITY WARD - CORRIDOR OUTSIDE ROOM 12 - NIGHT (1977)",
    );
    // The opening before the first heading, then one section per scene.
    expect(texts('.screenplay-scene')).toHaveLength(6);
    expect(texts('.screenplay-cue')).toContain('YOUNG MARTA');
    expect(texts('.screenplay-parenthetical')[0]).toBe('(without looking at her)');
    expect(texts('.screenplay-transition')).toEqual(['CUT TO:', 'DISSOLVE TO:', 'FADE OUT.']);
    expect(texts('.screenplay-centered')).toEqual(['THE END']);
    // Shots and a heading typed without INT./EXT. are capital action lines, unnumbered.
    expect(texts('.screenplay-action')).toEqual(expect.arrayContaining(['CLOSE ON THE PHONE', 'BACK IN THE VAN']));
    expect(container.textContent).not.toMatch(/^>|<$|\^|\[\[/m);
  });

  it('draws dual dialogue side by side and Fountain emphasis as styles', () => {
    const { container } = render(
      <ScreenplayView
        content={
          'INT. DOCK - NIGHT\n\nA *soft* knock, **twice**, _then_ \\*none\\*.\n\nJONAS\nFull.\n\nMARTA ^\nEmpty.'
        }
      />,
    );
    const dual = container.querySelector('.screenplay-dual')!;
    expect([...dual.querySelectorAll('.screenplay-cue')].map((cue) => cue.textContent)).toEqual(['JONAS', 'MARTA']);
    const action = container.querySelector('.screenplay-action')!;
    expect(action).toHaveTextContent('A soft knock, twice, then *none*.');
    expect(action.querySelector('.screenplay-em')).toHaveTextContent('soft');
    expect(action.querySelector('.screenplay-strong')).toHaveTextContent('twice');
    expect(action.querySelector('.screenplay-underline')).toHaveTextContent('then');
  });

  it('draws every scene of a long screenplay, the first ones at once', () => {
    const scenes = Array.from({ length: 150 }, (_, index) => `INT. ROOM ${index + 1} - DAY\n\nA chair.`);
    const content = scenes.join('\n\n');
    // The first drawing, before any effect has run.
    expect(renderToString(<ScreenplayView content={content} />).match(/screenplay-scene-number/g)).toHaveLength(20);
    const { container } = render(<ScreenplayView content={content} />);
    const numbers = [...container.querySelectorAll('.screenplay-scene-number')].map((number) => number.textContent);
    expect(numbers).toHaveLength(150);
    expect(numbers.at(-1)).toBe('150');
  });

  it('reads the text once per content, not on every redraw of its parent', () => {
    const parse = vi.mocked(elements.parseScreenplay);
    parse.mockClear();
    const { rerender } = render(<ScreenplayView content={FERRY} />);
    rerender(<ScreenplayView content={FERRY} />);
    rerender(<ScreenplayView content={`${FERRY}\n`} />);
    expect(parse).toHaveBeenCalledTimes(2);
  });
});
