// The framing sketch of a stored shot: its own fields, its scene's heading
// and hour, and the frame shape of the project's approved style.
import type { Scene, Shot } from '../../records';
import { sketchSvg } from './drawing';
import { aspectRatio, frameLayout, type FrameLayout } from './geometry';

export function shotLayout(shot: Shot, scene: Scene | undefined, stylePrompt: string | null | undefined): FrameLayout {
  return frameLayout({
    size: shot.shot_size,
    angle: shot.camera_angle,
    movement: shot.camera_movement,
    characters: shot.characters_visible,
    place: [shot.location, scene?.title],
    time: scene?.time_of_day,
    aspect: aspectRatio(stylePrompt),
  });
}

export function shotSketch(shot: Shot, scene: Scene | undefined, stylePrompt: string | null | undefined): string {
  return sketchSvg(shotLayout(shot, scene, stylePrompt));
}
