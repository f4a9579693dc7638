// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { sketchSvg } from './drawing';
import { frameLayout, type FrameInput } from './geometry';

const sketch = (over: Partial<FrameInput> = {}) =>
  sketchSvg(
    frameLayout({
      size: 'Wide shot',
      angle: 'Eye level',
      movement: 'Static',
      characters: ['MARA'],
      place: ['EXT. HARBOUR - DAY'],
      time: null,
      aspect: 16 / 9,
      ...over,
    }),
  );

function parse(svg: string): Document {
  const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
  expect(doc.querySelector('parsererror')).toBeNull();
  return doc;
}

describe('sketchSvg', () => {
  it('writes well-formed SVG for every kind of frame, without ids that would clash in one document', () => {
    for (const size of ['Extreme wide shot', 'Medium shot', 'Extreme close-up']) {
      for (const angle of ['Eye level', "Bird's-eye view", 'Dutch angle', 'Low angle']) {
        for (const [place, move] of [
          ['INT. KITCHEN - NIGHT', 'Handheld'],
          ['EXT. ROAD - DUSK', 'Push in'],
        ]) {
          const doc = parse(sketch({ size, angle, place: [place], movement: move, characters: ['A', 'B', 'C'] }));
          expect(doc.querySelectorAll('[id]')).toHaveLength(0);
        }
      }
    }
  });

  it('takes the viewport from the frame ratio', () => {
    const svg = parse(sketch({ aspect: 2.39 })).documentElement;
    const [, , width, height] = svg.getAttribute('viewBox')!.split(' ').map(Number);
    expect(width / height).toBeCloseTo(2.39, 1);
    expect(svg.getAttribute('overflow')).toBe('hidden');
  });

  it('writes names as text, escaped, kept from translation, cut to the room their figure has', () => {
    const doc = parse(sketch({ characters: ['<b>Tom & "Jo"'] }));
    const [name] = doc.querySelectorAll('text');
    expect(name.textContent).toBe('<b>Tom & "Jo"');
    expect(name.getAttribute('translate')).toBe('no');
    expect(doc.querySelector('b')).toBeNull();

    const long = parse(sketch({ characters: ['ANASTASIA VOLKONSKAYA-BERG'] }));
    expect(long.querySelector('text')!.textContent).toBe('ANASTASIA VOLKO…');

    const crowded = parse(
      sketch({ characters: ['ALEXANDRA', 'BARTHOLOMEW', 'CONSTANTINE', 'DOROTHEA', 'EVANGELINE'] }),
    );
    for (const name of crowded.querySelectorAll('text')) expect(name.textContent!.length).toBeLessThanOrEqual(7);
  });

  it('counts the people it has no room for', () => {
    const doc = parse(sketch({ size: 'Close-up', characters: ['A', 'B', 'C', 'D'] }));
    expect([...doc.querySelectorAll('text')].map((name) => name.textContent)).toEqual(['A', 'B', '+2']);
  });

  it('rolls the scene, not the names and arrows, for a Dutch angle', () => {
    const doc = parse(sketch({ angle: 'Dutch angle', movement: 'Pan' }));
    const rolled = doc.querySelector('g[transform^="rotate("]')!;
    expect(rolled).not.toBeNull();
    expect(rolled.querySelector('text')).toBeNull();
    expect(rolled.querySelector('.camera-move')).toBeNull();
    expect(doc.querySelectorAll('.camera-move')).toHaveLength(2);
    expect(parse(sketch()).querySelector('g[transform]')).toBeNull();
  });

  it('shows the place: sky and a horizon outside, a window inside, no horizon from overhead', () => {
    const fills = (doc: Document) => [...doc.querySelectorAll('rect')].map((rect) => rect.getAttribute('fill'));
    const outside = parse(sketch());
    const night = parse(sketch({ place: ['EXT. HARBOUR - NIGHT'] }));
    expect(fills(outside)).not.toEqual(fills(night));
    expect(outside.querySelector('line')).not.toBeNull();
    const inside = parse(sketch({ place: ['INT. OFFICE - DAY'] }));
    expect(inside.querySelector('rect[stroke]:not([fill="none"])')).not.toBeNull();
    expect(parse(sketch({ angle: 'Overhead' })).querySelector('line')).toBeNull();
  });
});
