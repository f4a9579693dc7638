import { describe, expect, it } from 'vitest';
import type { Shot } from '../records';
import { composeShotPrompt } from './composeShotPrompt';

const FIXED = [
  'Character reaction: Follow the performance and emotional direction described above.',
  'Shot size: Use the framing specified in the visual setup above.',
  'Camera angle: Use the camera angle specified in the visual setup above.',
  'Camera movement: Use the movement specified in the action prompt above.',
];

type Parts = Parameters<typeof composeShotPrompt>[1];

function shot(fields: Partial<Shot>): Parts {
  return {
    start_seconds: null,
    end_seconds: null,
    duration_seconds: null,
    characters_visible: [],
    image_prompt: null,
    video_prompt: null,
    negative_prompt: null,
    ...fields,
  };
}

describe('composeShotPrompt', () => {
  it('writes the ten lines in order, joined by single line feeds, with no line feed at the end', () => {
    const text = composeShotPrompt(
      'Warm 35mm film grain',
      shot({
        start_seconds: 10,
        end_seconds: 14,
        characters_visible: ['Anna', 'Boris'],
        image_prompt: 'A foggy pier at dawn, wide shot, low angle',
        video_prompt: 'Anna walks to the edge; slow dolly in',
        negative_prompt: 'no text, no watermark',
      }),
    );
    expect(text).toBe(
      [
        'Timecode: 00:00:10 — 00:00:14',
        'Where: A foggy pier at dawn, wide shot, low angle',
        'Who: Anna, Boris',
        'What they are doing: Anna walks to the edge; slow dolly in',
        ...FIXED,
        'Style: Warm 35mm film grain',
        'Negative prompt: no text, no watermark',
      ].join('\n'),
    );
  });

  it('keeps every label with its blank when the values are empty', () => {
    const lines = composeShotPrompt('', shot({ negative_prompt: 'blur' })).split('\n');
    expect(lines).toEqual([
      'Timecode: 00:00:00 — 00:00:00',
      'Where: ',
      'Who: ',
      'What they are doing: ',
      ...FIXED,
      'Style: ',
      'Negative prompt: blur',
    ]);
  });

  it.each([
    ['line breaks and double blanks', 'A pier\n\nat  dawn,\r\n\tfog', 'A pier at dawn, fog'],
    ['leading and trailing white space', '  \n A pier \t', 'A pier'],
    ['only white space', ' \n\t ', ''],
    ['a missing value', null, ''],
  ])('flattens the prompt parts and the style with %s', (_name, raw, flat) => {
    const lines = composeShotPrompt(raw, shot({ image_prompt: raw, video_prompt: raw, negative_prompt: raw })).split(
      '\n',
    );
    expect(lines).toHaveLength(10);
    expect(lines[1]).toBe(`Where: ${flat}`);
    expect(lines[3]).toBe(`What they are doing: ${flat}`);
    expect(lines[8]).toBe(`Style: ${flat}`);
    expect(lines[9]).toBe(`Negative prompt: ${flat}`);
  });

  it('joins visible characters as they are, without flattening them', () => {
    const lines = composeShotPrompt('', shot({ characters_visible: ['Anna  Petrova', ' Boris'] })).split('\n');
    expect(lines[2]).toBe('Who: Anna  Petrova,  Boris');
  });

  it('reads "Who: " when the characters are not a list', () => {
    const bad = shot({ characters_visible: 'Anna' as unknown as string[] });
    expect(composeShotPrompt('', bad).split('\n')[2]).toBe('Who: ');
  });

  it.each([
    ['an end', { start_seconds: 65, end_seconds: 80, duration_seconds: 7 }, '00:01:05 — 00:01:20'],
    ['a duration without an end', { start_seconds: 65, end_seconds: null, duration_seconds: 7 }, '00:01:05 — 00:01:12'],
    ['no start', { start_seconds: null, end_seconds: null, duration_seconds: 4 }, '00:00:00 — 00:00:04'],
  ])('writes the timecode of a shot with %s', (_name, times, range) => {
    expect(composeShotPrompt('', shot(times)).split('\n')[0]).toBe(`Timecode: ${range}`);
  });

  it('changes only the style line when the approved style changes', () => {
    const parts = shot({ image_prompt: 'A pier', video_prompt: 'walks', negative_prompt: 'blur' });
    const before = composeShotPrompt('', parts).split('\n');
    const after = composeShotPrompt('Noir, high contrast', parts).split('\n');
    expect(after[8]).toBe('Style: Noir, high contrast');
    expect(after.filter((line, index) => line !== before[index])).toEqual(['Style: Noir, high contrast']);
  });
});
