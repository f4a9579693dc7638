// What a shot's picture is drawn from: its full generation prompt, and the
// bible's description of each person in frame, so a face and a coat stay the
// same from shot to shot.
import { flatten } from '../bibles/masterPrompt';
import type { Character, Shot } from '../records';
import { composeShotPrompt } from './composeShotPrompt';
import { hasPromptParts } from './shots';

const STYLE_LINE = /^\s*style:/i;

function sameName(a: string, b: string): boolean {
  return a.trim().toLocaleLowerCase() === b.trim().toLocaleLowerCase();
}

/** Empty until the shot has prompt parts: the picture follows the prompt the user sees. */
export function shotFramePrompt(stylePrompt: string, shot: Shot, characters: readonly Character[]): string {
  if (!hasPromptParts(shot)) return '';
  const looks = shot.characters_visible.flatMap((name) => {
    const entry = characters.find((character) => sameName(character.name, name));
    const look = flatten(
      (entry?.master_prompt ?? '')
        .split('\n')
        .filter((line) => !STYLE_LINE.test(line))
        .join(' '),
    );
    return look ? [`${name.trim()}: ${look}`] : [];
  });
  const prompt = composeShotPrompt(stylePrompt, shot);
  return looks.length > 0 ? `${prompt}\nCharacter looks: ${looks.join(' | ')}` : prompt;
}
