// The storyboard and shot-prompt tasks read the scene's whole screenplay and the
// project's character bible: people introduced in other scenes, their aliases and
// descriptions, and the time of day carried from earlier scenes reach one scene.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBackend, type RunningBackend } from '../../e2e/support/backend';
import { call, newAccount, project, screenplayVersion, type Account } from './functions-support';

let be: RunningBackend;
let a: Account;
beforeAll(async () => {
  be = await startBackend();
  a = await newAccount(be, 'context');
});
afterAll(async () => {
  await be.stop();
});

const CAR =
  'INT. CAR - CONTINUOUS\n\nBraddock sits behind the wheel while Kate watches from the back seat.\n\nBRICK\nNot tonight.\n';
const SCREENPLAY =
  'INT. DINER - NIGHT\n\nA greasy diner. BRICK BRADDOCK (50s), a retired detective in a leather jacket, drinks coffee.\n\n' +
  'BRICK\nThanks.\n\nEXT. PARKING LOT - LATER\n\nRain on the asphalt. Brick walks to his car.\n\n' +
  CAR;

describe('storyboard and prompts with the whole screenplay', () => {
  it('knows an alias, a description and a bible entry from elsewhere, and the carried night', async () => {
    const projectId = await project(a.sb, 'Night Diner');
    const scriptId = await screenplayVersion(a, projectId, SCREENPLAY, 'Night Diner');
    // the scene as a client may hold it: no time of day of its own
    const scene = await a.sb
      .from('scenes')
      .insert({
        project_id: projectId,
        script_id: scriptId,
        scene_number: 3,
        title: 'INT. CAR - CONTINUOUS',
        script_text: CAR.trim(),
      })
      .select('id')
      .single();
    expect(scene.error).toBeNull();
    const bible = await a.sb.from('characters').insert({
      project_id: projectId,
      name: 'Kate',
      sort_order: 2,
      appearance: { gender: 'Female', approximate_age: '30s', hair: 'short red hair' },
    });
    expect(bible.error).toBeNull();

    const board = await call(a.sb, 'quillary-ai', {
      task: 'scene_to_storyboard',
      text: CAR.trim(),
      project_id: projectId,
      script_id: scriptId,
      scene_id: scene.data!.id,
      language: 'en',
    });
    expect(board).toMatchObject({ status: 200, body: { ok: true } });
    const shots = (
      await a.sb
        .from('shots')
        .select('id,action,characters_visible,location,lighting')
        .eq('scene_id', scene.data!.id)
        .order('shot_number')
    ).data!;
    const sits = shots.find((s) => (s.action as string).includes('Braddock sits'));
    expect(sits).toBeDefined();
    expect([...(sits!.characters_visible as string[])].sort()).toEqual(['Brick', 'Kate']);
    expect(sits!.location).toBe('Car (interior, night)');
    expect(sits!.lighting).toMatch(/^night interior/);

    const prompts = await call(a.sb, 'quillary-ai', {
      task: 'shot_prompts',
      text: 'Generate prompts',
      project_id: projectId,
      script_id: scriptId,
      scene_id: scene.data!.id,
      shot_id: sits!.id,
      language: 'en',
    });
    expect(prompts).toMatchObject({ status: 200, body: { ok: true } });
    const prompted = (await a.sb.from('shots').select('image_prompt,negative_prompt').eq('id', sits!.id).single())
      .data!;
    expect(prompted.image_prompt).toContain('Brick (a man, 50s, a retired detective, wearing a leather jacket)');
    expect(prompted.image_prompt).toContain('Kate (a woman, 30s, short red hair)');
    expect(prompted.negative_prompt).toContain('daylight');
  });
});
