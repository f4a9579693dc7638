import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Scene } from '../records';
import type { Strip } from './schedule';
import { Stripboard } from './Stripboard';

afterEach(cleanup);

function strip(number: number, eighths: number, cast: string[]): Strip {
  return {
    scene: { id: `s${number}`, scene_number: number, title: `INT. ROOM ${number} - DAY` } as Scene,
    sheet: {
      id: `h${number}`,
      scene_id: `s${number}`,
      int_ext: number === 2 ? 'EXT' : 'INT',
      day_night: 'NIGHT',
      eighths,
      location: `ROOM ${number}`,
      strip_order: null,
      day_break: false,
    },
    cast,
  };
}

const STRIPS = [strip(1, 8, ['Anna']), strip(2, 8, ['Boris']), strip(3, 8, ['Anna'])];

function board(pagesPerDay = 2, onSave = vi.fn().mockResolvedValue(undefined)) {
  const view = render(
    <Stripboard strips={STRIPS} pagesPerDay={pagesPerDay} onPagesPerDay={() => {}} onSave={onSave} />,
  );
  const scenes = () => Array.from(view.container.querySelectorAll<HTMLElement>('.strip')).map((el) => el.dataset.scene);
  return { view, scenes, onSave };
}

describe('stripboard', () => {
  it('moves the focused strip with Alt and the arrow keys, keeps its focus and saves the order', () => {
    const { view, scenes, onSave } = board();
    const first = view.container.querySelector<HTMLElement>('[data-scene="1"]')!;
    first.focus();
    fireEvent.keyDown(first, { key: 'ArrowDown', altKey: true });
    expect(scenes()).toEqual(['2', '1', '3']);
    expect(document.activeElement).toBe(view.container.querySelector('[data-scene="1"]'));
    expect(onSave.mock.calls[0][0].map((s: Strip) => s.scene.scene_number)).toEqual([2, 1, 3]);
    // without Alt, or past the end, nothing moves
    fireEvent.keyDown(view.container.querySelector('[data-scene="2"]')!, { key: 'ArrowUp' });
    fireEvent.keyDown(view.container.querySelector('[data-scene="2"]')!, { key: 'ArrowUp', altKey: true });
    expect(scenes()).toEqual(['2', '1', '3']);
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it('ends a day at the pages a day allows and at a break', () => {
    const { view, onSave } = board(2);
    const days = () => Array.from(view.container.querySelectorAll<HTMLElement>('.strip')).map((el) => el.dataset.day);
    expect(days()).toEqual(['1', '1', '2']);
    expect(view.container.querySelectorAll('.day-break-line')).toHaveLength(2);
    fireEvent.click(view.container.querySelectorAll('.strip-break')[1]);
    expect(days()).toEqual(['1', '2', '2']);
    expect([...onSave.mock.calls[0][1]]).toEqual(['h2']);
  });

  it('holds the cast on the days between their first and last', () => {
    board(1);
    const anna = screen.getByText('Anna', { selector: 'th' }).closest('tr')!;
    expect(Array.from(anna.querySelectorAll('td')).map((td) => td.textContent)).toEqual(['SW', 'H', 'WF', '2', '1']);
  });

  it('colours each strip by inside or outside and the light', () => {
    const { view } = board();
    const colours = Array.from(view.container.querySelectorAll<HTMLElement>('.strip')).map((el) => el.style.background);
    expect(colours).toEqual(['rgb(185, 211, 242)', 'rgb(191, 227, 180)', 'rgb(185, 211, 242)']);
  });
});
