import { describe, expect, it } from 'vitest';
import { clipText, formatTimecode, formatTimeRange } from './format';

describe('formatTimecode', () => {
  it.each([
    [3725, '01:02:05'],
    [59.5, '00:01:00'],
    [59.49, '00:00:59'],
    [0.5, '00:00:01'],
    [-4, '00:00:00'],
    [-0.4, '00:00:00'],
    [undefined, '00:00:00'],
    [null, '00:00:00'],
    ['not a number', '00:00:00'],
    [Number.NaN, '00:00:00'],
    ['75', '00:01:15'],
    [90061, '25:01:01'],
    [360000, '100:00:00'],
  ])('%s reads %s', (value, expected) => {
    expect(formatTimecode(value)).toBe(expected);
  });
});

describe('formatTimeRange', () => {
  it.each([
    [{ start_seconds: 65, end_seconds: 72, duration_seconds: 3 }, '00:01:05 — 00:01:12'],
    [{ start_seconds: 10, end_seconds: null, duration_seconds: 5 }, '00:00:10 — 00:00:15'],
    [{ start_seconds: null, end_seconds: null, duration_seconds: 8 }, '00:00:00 — 00:00:08'],
    [{ start_seconds: null, end_seconds: null, duration_seconds: null }, '00:00:00 — 00:00:00'],
    [{ start_seconds: 0, end_seconds: 0, duration_seconds: 30 }, '00:00:00 — 00:00:00'],
  ])('%o reads %s', (record, expected) => {
    expect(formatTimeRange(record)).toBe(expected);
  });
});

describe('clipText', () => {
  it.each([
    ['runs of white space around and between words', '  a \n\n\t b  \n', 150, 'a b'],
    ['other Unicode spaces', 'a\u00a0\u2003b\u3000c', 150, 'a b c'],
    ['an empty text', '', 150, 'No description.'],
    ['a blank text', ' \n\t ', 150, 'No description.'],
    ['a missing text', null, 150, 'No description.'],
    ['a text of exactly max units', 'x'.repeat(150), 150, 'x'.repeat(150)],
    ['a text one unit longer', 'x'.repeat(151), 150, `${'x'.repeat(150)}…`],
    ['a cut that ends in a blank', 'abcd efgh', 5, 'abcd…'],
    ['a smaller max', 'one two three', 7, 'one two…'],
  ])('%s', (_case, text, max, expected) => {
    expect(clipText(text, max)).toBe(expected);
  });

  it('counts UTF-16 code units and uses 150 by default', () => {
    expect(clipText('🎬'.repeat(75))).toBe('🎬'.repeat(75));
    expect(clipText(`${'y'.repeat(149)} z`)).toBe(`${'y'.repeat(149)}…`);
  });
});
