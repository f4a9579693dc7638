import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translateFullPrompt } from '../ai';
import type { ProjectStyle, Scene, Shot } from '../records';
import type { Runner } from '../workspace/tabProps';
import { composeShotPrompt } from './composeShotPrompt';
import { ShotPromptPanel } from './ShotPromptPanel';

vi.mock('../ai', () => ({ translateFullPrompt: vi.fn(async () => ({ ok: true })) }));

afterEach(cleanup);
beforeEach(() => vi.clearAllMocks());

const SCENE = { id: 's1', project_id: 'p1', scene_number: 1 } as Scene;
const STYLE = { id: 'st1', style_prompt_en: 'Black-and-white noir look.' } as ProjectStyle;

const shot = (fields: Partial<Shot>): Shot =>
  ({
    id: 'h1',
    scene_id: 's1',
    shot_number: 3,
    start_seconds: 0,
    end_seconds: 4,
    duration_seconds: 4,
    characters_visible: ['Анна'],
    image_prompt: 'Medium shot, eye level, Kitchen (interior, night).',
    video_prompt: 'Анна performs: Анна pours tea.',
    negative_prompt: 'blurry',
    image_prompt_ru: null,
    video_prompt_ru: null,
    negative_prompt_ru: null,
    final_prompt_en: null,
    final_prompt_ru: null,
    ...fields,
  }) as Shot;

const RU_PARTS = {
  image_prompt_ru: 'Средний план, на уровне глаз, кухня (интерьер, ночь).',
  video_prompt_ru: 'Анна: Анна разливает чай.',
  negative_prompt_ru: 'размытость',
};

const output = () => document.querySelector('.combined-prompt-output');

function Panel({
  initial,
  run,
  copy,
}: {
  initial: Shot;
  run?: Runner;
  copy?: (l: string, t: string) => Promise<void>;
}) {
  // The workspace reloads the shot after an action; the harness lets a test do the same.
  const [current, setCurrent] = useState(initial);
  return (
    <>
      <button type="button" onClick={() => setCurrent({ ...current, ...TRANSLATED(current) })}>
        reload
      </button>
      <ShotPromptPanel
        projectId="p1"
        scene={SCENE}
        shot={current}
        style={STYLE}
        busy={null}
        run={run ?? (async (_key, action) => void (await action()))}
        copy={copy ?? (async () => {})}
        onGenerate={async () => {}}
      />
    </>
  );
}
const TRANSLATED = (s: Shot) => ({
  final_prompt_en: composeShotPrompt(STYLE.style_prompt_en, s),
  final_prompt_ru: 'Таймкод: 00:00:00 — 00:00:04\nСтиль: чёрно-белый нуар',
});

describe('ShotPromptPanel in the ru view', () => {
  it.each([
    ['no Russian parts and no translation', {}, null],
    ['Russian parts', RU_PARTS, 'Где: Средний план, на уровне глаз, кухня (интерьер, ночь).'],
    [
      'a translation of the prompt as shown',
      { ...RU_PARTS, final_prompt_ru: 'Таймкод: перевод', final_prompt_en: null as string | null },
      'Таймкод: перевод',
    ],
  ])('with %s shows the Russian prompt there is', async (_name, fields, expected) => {
    const base = shot(fields);
    const withCurrent =
      'final_prompt_en' in fields ? { ...base, final_prompt_en: composeShotPrompt(STYLE.style_prompt_en, base) } : base;
    render(<Panel initial={withCurrent} />);
    await userEvent.click(screen.getByRole('button', { name: 'RU' }));
    if (expected === null) expect(output()).toBeNull();
    else expect(output()?.textContent).toContain(expected);
    expect(screen.getByRole('button', { name: 'Translate full prompt to RU · 1 credit' })).toBeTruthy();
  });

  it('copies the Russian prompt with its label, and keeps the copy disabled without one', async () => {
    const copy = vi.fn(async (_label: string, _text: string) => {});
    render(<Panel initial={shot(RU_PARTS)} copy={copy} />);
    await userEvent.click(screen.getByRole('button', { name: 'RU' }));
    await userEvent.click(screen.getByRole('button', { name: 'Copy' }));
    expect(copy).toHaveBeenCalledWith('Shot 3 RU prompt', output()?.textContent);
    expect(copy.mock.calls[0][1]).toMatch(/^Таймкод: 00:00:00 — 00:00:04\nГде: Средний план/);
    cleanup();

    render(<Panel initial={shot({})} copy={copy} />);
    await userEvent.click(screen.getByRole('button', { name: 'RU' }));
    expect(screen.getByRole('button', { name: 'Copy' })).toBeDisabled();
  });

  it('shows a paid translation as soon as the reloaded shot carries it', async () => {
    render(<Panel initial={shot(RU_PARTS)} />);
    await userEvent.click(screen.getByRole('button', { name: 'RU' }));
    await userEvent.click(screen.getByRole('button', { name: 'Translate full prompt to RU · 1 credit' }));
    expect(translateFullPrompt).toHaveBeenCalledWith(
      'p1',
      SCENE,
      expect.objectContaining({ id: 'h1' }),
      'st1',
      composeShotPrompt(STYLE.style_prompt_en, shot(RU_PARTS)),
    );
    await userEvent.click(screen.getByRole('button', { name: 'reload' }));
    expect(output()?.textContent).toBe('Таймкод: 00:00:00 — 00:00:04\nСтиль: чёрно-белый нуар');
    expect(output()?.getAttribute('lang')).toBe('ru');
  });

  it('the en view keeps the English prompt whatever Russian the shot has', async () => {
    render(<Panel initial={shot({ ...RU_PARTS, ...TRANSLATED(shot({})) })} />);
    expect(output()?.textContent).toBe(composeShotPrompt(STYLE.style_prompt_en, shot({})));
  });
});
