// Drawn in the page: the sketches of a whole storyboard, put into one grid.
import type { Scene, Shot } from '../../client/pipeline/records';
import { shotSketch } from '../../client/pipeline/storyboard/sketch/shotSketch';

const SIZES = ['Extreme wide shot', 'Wide shot', 'Medium shot', 'Medium close-up', 'Close-up', 'Деталь'];
const ANGLES = ['Eye level', 'High angle', 'Low angle', "Bird's-eye view", 'Dutch angle'];
const MOVES = ['Static', 'Slow push in', 'Pan left', 'Tracking', 'Handheld', 'Pull back', 'Tilt up'];
const CAST = ['MARA', 'DETECTIVE OKAFOR', 'LENA', 'ИВАН', 'THE STRANGER'];
const HEADINGS = ['INT. KITCHEN - NIGHT', 'EXT. HARBOUR - DAY', 'INT. OFFICE - DUSK', 'EXT. ROOFTOP - NIGHT'];

export function storyboard(sceneCount: number, shotsPerScene: number): { scenes: Scene[]; shots: Shot[] } {
  const scenes: Scene[] = [];
  const shots: Shot[] = [];
  for (let s = 0; s < sceneCount; s += 1) {
    const scene = { id: `scene-${s}`, scene_number: s + 1, title: HEADINGS[s % HEADINGS.length] } as Scene;
    scenes.push(scene);
    for (let k = 0; k < shotsPerScene; k += 1) {
      const i = s * shotsPerScene + k;
      shots.push({
        id: `shot-${i}`,
        scene_id: scene.id,
        shot_number: k + 1,
        shot_size: SIZES[i % SIZES.length],
        camera_angle: ANGLES[(i * 7) % ANGLES.length],
        camera_movement: MOVES[(i * 3) % MOVES.length],
        characters_visible: CAST.slice(0, i % 4),
        location: null,
      } as unknown as Shot);
    }
  }
  return { scenes, shots };
}

/** Builds, inserts and lays out every sketch; resolves with the milliseconds until the next frame is drawn. */
export function draw(sceneCount: number, shotsPerScene: number, style: string): Promise<number> {
  const { scenes, shots } = storyboard(sceneCount, shotsPerScene);
  const byId = new Map(scenes.map((scene) => [scene.id, scene]));
  const start = performance.now();
  const grid = document.createElement('div');
  grid.className = 'grid';
  grid.innerHTML = shots
    .map((shot) => `<figure class="frame-sketch">${shotSketch(shot, byId.get(shot.scene_id), style)}</figure>`)
    .join('');
  document.body.replaceChildren(grid);
  void grid.offsetHeight;
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start))));
}

(window as unknown as { drawStoryboard: typeof draw }).drawStoryboard = draw;
