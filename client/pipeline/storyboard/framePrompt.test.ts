import { describe, expect, it } from 'vitest';
import type { Character, Shot } from '../records';
import { composeShotPrompt } from './composeShotPrompt';
import { shotFramePrompt } from './framePrompt';

const shot = (fields: Partial<Shot>) =>
  ({ characters_visible: [], image_prompt: 'A pier', video_prompt: null, negative_prompt: null, ...fields }) as Shot;
const character = (name: string, master_prompt: string | null) => ({ name, master_prompt }) as Character;

describe('shotFramePrompt', () => {
  const bible = [
    character('Mara', 'Sheet\nGender: Female\nClothing: yellow   coat\nStyle: Noir'),
    character('OKAFOR', null),
  ];

  it.each([
    ['no prompt parts yet', shot({ image_prompt: null }), ''],
    ['nobody in frame', shot({}), composeShotPrompt('Noir', shot({}))],
    [
      'a person with a bible entry, matched without case, style line left out',
      shot({ characters_visible: [' MARA ', 'Okafor', 'Stranger'] }),
      `${composeShotPrompt('Noir', shot({ characters_visible: [' MARA ', 'Okafor', 'Stranger'] }))}\n` +
        'Character looks: MARA: Sheet Gender: Female Clothing: yellow coat',
    ],
  ])('%s', (_, given, expected) => {
    expect(shotFramePrompt('Noir', given, bible)).toBe(expected);
  });
});
