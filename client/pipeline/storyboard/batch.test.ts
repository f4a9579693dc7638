import { describe, expect, it, vi } from 'vitest';
import { ActionError } from '../ai';
import { translateText } from '../../foundation/translate';
import { batchSummary, runBatch, type BatchItem } from './batch';

const ok = (label: string): BatchItem => ({ label, run: vi.fn(async () => ({ ok: true })) });
const failing = (label: string, code: string): BatchItem => ({
  label,
  run: vi.fn(async () => {
    throw new ActionError(code, 'shot_prompts');
  }),
});

describe('runBatch', () => {
  it('runs every item in order and counts progress before each and at the end', async () => {
    const items = [ok('a'), ok('b'), ok('c')];
    const progress: string[] = [];
    const outcome = await runBatch(items, {
      onProgress: (finished, total) => progress.push(`${finished}/${total}`),
      shouldStop: () => false,
    });
    expect(outcome).toEqual({ total: 3, done: 3, failed: [], stopped: false, refused: false });
    expect(progress).toEqual(['0/3', '1/3', '2/3', '3/3']);
  });

  it('a stop lets the running item finish and starts no other', async () => {
    let stop = false;
    const items = [ok('a'), { label: 'b', run: vi.fn(async () => void (stop = true)) }, ok('c')];
    const outcome = await runBatch(items, { onProgress: () => {}, shouldStop: () => stop });
    expect(outcome).toMatchObject({ done: 2, stopped: true });
    expect(items[2].run).not.toHaveBeenCalled();
  });

  it('a failed item is listed and the batch goes on; a refusal for credits ends it', async () => {
    const items = [
      ok('a'),
      failing('b', 'AI_GENERATION_FAILED'),
      ok('c'),
      failing('d', 'INSUFFICIENT_CREDITS'),
      ok('e'),
    ];
    const outcome = await runBatch(items, { onProgress: () => {}, shouldStop: () => false });
    expect(outcome).toMatchObject({ total: 5, done: 2, stopped: false, refused: true });
    expect(outcome.failed.map((failure) => failure.label)).toEqual(['b', 'd']);
    expect(items[4].run).not.toHaveBeenCalled();
  });
});

describe('batchSummary', () => {
  // Each summary as written, and as the Russian interface shows it.
  it.each([
    [
      { total: 4, done: 4, failed: [], stopped: false, refused: false },
      ['Shot prompts: 4 of 4 done, 20 credits charged.', null],
      ['Промпты кадров: готово 4 из 4, списано 20 кредитов.', null],
    ],
    [
      { total: 193, done: 37, failed: [], stopped: true, refused: false },
      ['Shot prompts: 37 of 193 done, 185 credits charged. Stopped as you asked.', null],
      ['Промпты кадров: готово 37 из 193, списано 185 кредитов. Остановлено по вашей команде.', null],
    ],
    [
      {
        total: 3,
        done: 1,
        failed: [
          { label: 'Scene 1 · shot 2', error: new ActionError('AI_GENERATION_FAILED', 'shot_prompts') },
          { label: 'Scene 2 · shot 1', error: new ActionError('INSUFFICIENT_CREDITS', 'shot_prompts') },
        ],
        stopped: false,
        refused: true,
      },
      [
        'Shot prompts: 1 of 3 done, 5 credits charged.',
        'Failed (2, not charged): Scene 1 · shot 2: Shot prompt failed. Nothing was charged: the reserved credits were returned.; Scene 2 · shot 1: Not enough AI credits. The rest was not started: not enough credits.',
      ],
      [
        'Промпты кадров: готово 1 из 3, списано 5 кредитов.',
        'Не удалось (2, не списано): Сцена 1 · кадр 2: Шаг «Промпт кадра» не удался. Кредиты не списаны: резерв возвращён.; Сцена 2 · кадр 1: Недостаточно AI-кредитов. Остальное не запускалось: не хватило кредитов.',
      ],
    ],
    [
      {
        total: 9,
        done: 1,
        failed: Array.from({ length: 7 }, (_, i) => ({ label: `Scene ${i + 2}`, error: new Error('SOME_CODE') })),
        stopped: false,
        refused: false,
      },
      [
        'Shot prompts: 1 of 9 done, 5 credits charged.',
        'Failed (7, not charged): Scene 2: SOME CODE; Scene 3: SOME CODE; Scene 4: SOME CODE; Scene 5: SOME CODE; Scene 6: SOME CODE; and 2 more.',
      ],
      [
        'Промпты кадров: готово 1 из 9, списано 5 кредитов.',
        'Не удалось (7, не списано): Сцена 2: SOME CODE; Сцена 3: SOME CODE; Сцена 4: SOME CODE; Сцена 5: SOME CODE; Сцена 6: SOME CODE; и ещё 2.',
      ],
    ],
  ] as const)('%j', (outcome, [text, failed], [russianText, russianFailed]) => {
    const summary = batchSummary({ ...outcome, failed: [...outcome.failed] }, 5, 'Shot prompts');
    expect(summary).toEqual({ text, failed });
    expect(translateText(summary.text)).toBe(russianText);
    expect(summary.failed === null ? null : translateText(summary.failed)).toBe(russianFailed);
  });
});
