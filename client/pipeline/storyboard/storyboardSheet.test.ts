// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { storyboardSheetHtml } from '../export/storyboardSheet';
import type { Scene, Shot } from '../records';

const scene = (id: string, scene_number: number, title: string | null) => ({ id, scene_number, title }) as Scene;
const shot = (fields: Partial<Shot>) =>
  ({ characters_visible: [], shot_size: null, camera_angle: null, camera_movement: null, ...fields }) as Shot;

function sheet(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

describe('storyboardSheetHtml', () => {
  const scenes = [scene('a', 1, 'INT. KITCHEN - NIGHT'), scene('b', 2, 'Empty'), scene('c', 3, null)];
  const shots = [
    shot({ id: '3', scene_id: 'c', shot_number: 1, action: 'Cars pass' }),
    shot({
      id: '1',
      scene_id: 'a',
      shot_number: 1,
      shot_size: 'Close-up',
      camera_angle: 'Low angle',
      camera_movement: 'Push in',
      storyboard_text: 'Mara <reads> the letter',
      action: 'ignored when there is storyboard text',
      characters_visible: ['MARA'],
    }),
    shot({ id: '2', scene_id: 'a', shot_number: 12, action: 'Door & window' }),
  ];

  it('lays out the frames scene by scene in screen order, with number, framing, movement and action', () => {
    const doc = sheet(storyboardSheetHtml('Night <Train>', scenes, shots, '', 'en'));
    expect(doc.title).toBe('Night <Train> — Storyboard');
    expect([...doc.querySelectorAll('h2')].map((h) => h.textContent)).toEqual([
      'Scene 1 · INT. KITCHEN - NIGHT',
      'Scene 3',
    ]);
    const panels = [...doc.querySelectorAll('.panel')];
    expect(panels.map((panel) => panel.querySelector('.panel-head strong')!.textContent)).toEqual([
      'SHOT 01',
      'SHOT 12',
      'SHOT 01',
    ]);
    expect(panels.map((panel) => panel.querySelectorAll('svg').length)).toEqual([1, 1, 1]);
    const first = panels[0];
    expect(first.querySelector('.panel-head span')!.textContent).toBe('Close-up · Low angle');
    expect(first.querySelector('.move')!.textContent).toBe('Push in');
    expect(first.querySelector('figcaption')!.textContent).toContain('Mara <reads> the letter');
    expect(panels[1].querySelector('.move')).toBeNull();
    expect(panels[1].querySelector('figcaption')!.textContent).toBe('Door & window');
  });

  it("keeps the user's texts from translation and shows them as text, never as markup", () => {
    const doc = sheet(storyboardSheetHtml('T', scenes, shots, '', 'en'));
    expect(doc.querySelector('reads')).toBeNull();
    for (const text of ['Close-up · Low angle', 'Push in', 'Mara <reads> the letter', 'INT. KITCHEN - NIGHT']) {
      const holder = [...doc.querySelectorAll('[translate="no"]')].find((node) => node.textContent === text);
      expect(holder, text).toBeTruthy();
    }
  });

  it('speaks the chosen language and says so when there is nothing to draw', () => {
    const ru = sheet(storyboardSheetHtml('T', scenes, shots, '', 'ru'));
    expect(ru.documentElement.lang).toBe('ru');
    expect(ru.querySelector('h2')!.textContent).toBe('Сцена 1 · INT. KITCHEN - NIGHT');
    expect(ru.querySelector('.panel-head strong')!.textContent).toBe('КАДР 01');
    expect(sheet(storyboardSheetHtml('T', scenes, [], '', 'en')).body.textContent).toContain('No shots yet.');
  });
});
