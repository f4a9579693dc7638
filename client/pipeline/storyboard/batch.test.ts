import { describe, expect, it, vi } from 'vitest';
import { ActionError } from '../ai';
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
  const what = ['Промпты кадров', 'Shot prompts'] as const;
  it.each([
    [
      { total: 4, done: 4, failed: [], stopped: false, refused: false },
      'en',
      'Shot prompts: 4 of 4 done, 20 credits charged.',
      null,
    ],
    [
      { total: 193, done: 37, failed: [], stopped: true, refused: false },
      'ru',
      'Промпты кадров: готово 37 из 193, списано 185 кредитов. Остановлено по вашей команде.',
      null,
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
      'en',
      'Shot prompts: 1 of 3 done, 5 credits charged.',
      'Failed (2, not charged): Scene 1 · shot 2: Shot prompt failed. Nothing was charged: the reserved credits were returned.; Scene 2 · shot 1: Not enough AI credits. The rest was not started: not enough credits.',
    ],
  ] as const)('%j in %s', (outcome, language, text, failed) => {
    expect(batchSummary({ ...outcome, failed: [...outcome.failed] }, 5, what, language)).toEqual({ text, failed });
  });
});
