import { describe, expect, it } from 'vitest';
import { translateText } from '../foundation/translate';
import { clampTimeField, runtimeInstruction, runtimeSummary } from './runtime';

const GUIDANCE =
  'Treat this as the intended finished film duration. Scale story depth, scene count, dialogue, pacing and screenplay length so the finished screenplay approximately fits this runtime. Do not mention this instruction in the screenplay.';

describe('runtime instruction', () => {
  it.each([
    [300, '(5m)'],
    [3605, '(1h 5s)'],
    [3661, '(1h 1m 1s)'],
    [45, '(45s)'],
    [7200, '(2h)'],
  ])('%i seconds names its non-zero parts %s', (seconds, parts) => {
    expect(runtimeInstruction(seconds)).toBe(`TARGET FINISHED RUNTIME: ${seconds} seconds ${parts}.\n${GUIDANCE}`);
  });
});

describe('clampTimeField', () => {
  it.each([
    ['', 59, 0],
    ['abc', 59, 0],
    ['07', 59, 7],
    ['051', 59, 51],
    ['150', 99, 99],
    ['60', 59, 59],
    ['5.9', 59, 5],
    ['12abc', 99, 12],
    ['-3', 59, 0],
    [' 7', 59, 0],
    ['+7', 59, 0],
    ['99999999999999999999', 99, 99],
  ])('%j with maximum %i holds %i', (text, max, value) => {
    expect(clampTimeField(text, max)).toBe(value);
  });
});

describe('runtime summary', () => {
  it.each([
    [0, 'en', 'Set a duration greater than 0 seconds'],
    [0, 'ru', 'Укажите длительность больше 0 секунд'],
    [3630, 'en', 'Total: 1 hr 30 sec'],
    [3630, 'ru', 'Итого: 1 ч 30 сек'],
    [300, 'en', 'Total: 5 min'],
    [4 * 3600 + 2 * 60 + 9, 'ru', 'Итого: 4 ч 2 мин 9 сек'],
  ] as const)('%i seconds in %s reads %j', (total, language, text) => {
    const shown = runtimeSummary(total);
    expect(language === 'ru' ? translateText(shown) : shown).toBe(text);
  });
});
