import { PostgrestError } from '@supabase/supabase-js';
import { describe, expect, it } from 'vitest';
import type { Scene, Shot } from '../../pipeline/records';
import type { Script } from '../scripts';
import { editorErrorText } from './editorErrorText';
import { emptyShot, memoryBackend, type Row } from './memoryBackend';
import { draftUnchanged, sceneFormUnchanged, syncScene, syncScreenplay } from './sync';

describe('what counts as a change', () => {
  it.each([
    ['surrounding blank lines only', '\n\nINT. HALL\n\nDoor.\n\n  ', true],
    ['the same text', 'INT. HALL\n\nDoor.', true],
    ['an emptied draft', ' \n ', true],
    ['a changed word', 'INT. HALL\n\nWindow.', false],
    ['a blank line inside the text', 'INT. HALL\n\n\nDoor.', false],
  ])('screenplay draft with %s', (_, draft, unchanged) => {
    expect(draftUnchanged(draft, 'INT. HALL\n\nDoor.\n')).toBe(unchanged);
  });

  it.each([
    ['blank fields against absent values', { title: ' ', synopsis: '\n', sceneText: ' Door. ' }, true],
    ['a new title', { title: 'Hall', synopsis: '', sceneText: 'Door.' }, false],
    ['a new synopsis', { title: '', synopsis: 'Short', sceneText: 'Door.' }, false],
  ])('scene form with %s', (_, form, unchanged) => {
    expect(sceneFormUnchanged(form, { title: null, synopsis: null, script_text: '\nDoor.\n' })).toBe(unchanged);
  });
});

describe('editorErrorText', () => {
  it.each([
    ['a code', new Error('INSUFFICIENT_CREDITS'), 'INSUFFICIENT CREDITS'],
    ['a client code', new Error('SCRIPT_CONTENT_REQUIRED'), 'SCRIPT CONTENT REQUIRED'],
    [
      'a plain message',
      new Error('Failed to send a request to the Edge Function'),
      'Failed to send a request to the Edge Function',
    ],
    ['a table failure record', { message: 'permission denied', details: '', hint: '', code: '42501' }, 'Unknown error'],
    [
      'a thrown table failure',
      new PostgrestError({ message: 'x_y', details: '', hint: '', code: '1' }),
      'Unknown error',
    ],
    ['an error without message', new Error(''), 'Unknown error'],
    ['nothing', undefined, 'Unknown error'],
  ])('%s', (_, error, text) => {
    expect(editorErrorText(error)).toBe(text);
  });
});

const SCREENPLAY = [
  'INT. HALL - DAY\n\nAnna waits.',
  'EXT. ROOF - NIGHT\n\nWind.\n\nBoris climbs.',
  'INT. CELLAR - NIGHT\n\nDark.',
].join('\n');

/** A project whose screenplay has three scenes: 1 with two unprompted shots, 2 with prompted shots, 3 with none. */
function project(credits = 1000) {
  const scenes: Row[] = SCREENPLAY.split(/\n(?=(?:INT|EXT)\.)/).map((text, index) => ({
    id: `old-${index + 1}`,
    project_id: 'p1',
    script_id: 's1',
    scene_number: index + 1,
    title: text.split('\n')[0],
    synopsis: null,
    script_text: text,
    status: 'generated',
  }));
  const shots: Row[] = [
    emptyShot({ id: 'h1', scene_id: 'old-1', shot_number: 1 }),
    emptyShot({ id: 'h2', scene_id: 'old-1', shot_number: 2 }),
    emptyShot({ id: 'r1', scene_id: 'old-2', shot_number: 1, final_prompt_ru: 'перевод' }),
  ];
  const screenplay = {
    id: 's1',
    project_id: 'p1',
    script_type: 'screenplay',
    version_number: 1,
    language: 'en',
    title: 'Night',
    logline: null,
    synopsis: null,
    content: SCREENPLAY,
    is_current: true,
    approved: true,
  };
  const backend = memoryBackend({
    credits,
    tables: {
      projects: [{ id: 'p1', source_text: SCREENPLAY, target_runtime_seconds: null }],
      scripts: [screenplay],
      scenes,
      shots,
    },
  });
  return {
    backend,
    screenplay: { ...screenplay } as unknown as Script,
    oldScenes: scenes.map((s) => ({ ...s })) as unknown as Scene[],
    oldShots: shots.map((s) => ({ ...s })) as unknown as Shot[],
  };
}

// Scene 2 is split in two: the new scenes are 1 HALL, 2 ROOF, 3 STAIRS, 4 CELLAR.
const SPLIT = SCREENPLAY.replace('Wind.\n\nBoris climbs.', 'Wind.\nINT. STAIRS - NIGHT\n\nBoris climbs.');

describe('save and sync of the screenplay', () => {
  it('saves a version, breaks it down and rebuilds shots and prompts only by matching scene numbers', async () => {
    const { backend, screenplay, oldScenes, oldShots } = project();
    const steps: string[] = [];
    await syncScreenplay(
      {
        projectId: 'p1',
        screenplay,
        draft: `\n${SPLIT}\n\n`,
        oldScenes,
        oldShots,
        progress: (text) => steps.push(text),
      },
      backend.client,
    );

    const current = backend.tables.scripts.find((s) => s.is_current);
    expect(current).toMatchObject({ version_number: 2, content: SPLIT, language: 'en', title: 'Night' });
    expect(backend.tables.projects[0].source_text).toBe(SPLIT);
    const newScenes = backend.tables.scenes.filter((s) => s.script_id === current!.id);
    const sceneId = (n: number) => newScenes.find((s) => s.scene_number === n)!.id;
    expect(newScenes.map((s) => s.title)).toEqual([
      'INT. HALL - DAY',
      'EXT. ROOF - NIGHT',
      'INT. STAIRS - NIGHT',
      'INT. CELLAR - NIGHT',
    ]);

    // Old 1 had unprompted shots, old 2 prompted ones, old 3 none, old 4 did not exist.
    expect(backend.aiCalls.map((c) => [c.task, c.body.scene_id ?? null])).toEqual([
      ['script_to_scenes', null],
      ['scene_to_storyboard', sceneId(1)],
      ['scene_to_storyboard', sceneId(2)],
      ['shot_prompts', sceneId(2)],
      ['shot_prompts', sceneId(2)],
    ]);
    expect(backend.aiCalls[0].body).toMatchObject({ text: SPLIT, script_id: current!.id });
    expect(steps).toEqual([
      'Saving a new screenplay version…',
      'Updating scenes from the new screenplay…',
      'Scene 1: rebuilding shots 1/4',
      'Scene 2: rebuilding shots 2/4',
      'Scene 2: updating prompt 1/2',
      'Scene 2: updating prompt 2/2',
    ]);
    const roofShots = backend.tables.shots.filter((s) => s.scene_id === sceneId(2));
    expect(roofShots.map((s) => s.image_prompt)).toEqual(['Where: EXT. ROOF - NIGHT', 'Where: Wind.']);
    expect(backend.tables.shots.filter((s) => s.scene_id === sceneId(3))).toEqual([]);
  });

  it('a failure mid-sync keeps the saved version and what was rebuilt before it', async () => {
    // Enough for the breakdown and the first scene's shots only.
    const { backend, screenplay, oldScenes, oldShots } = project(6);
    const steps: string[] = [];
    await expect(
      syncScreenplay(
        { projectId: 'p1', screenplay, draft: SPLIT, oldScenes, oldShots, progress: (s) => steps.push(s) },
        backend.client,
      ),
    ).rejects.toThrow('INSUFFICIENT_CREDITS');
    expect(backend.tables.scripts.find((s) => s.is_current)).toMatchObject({ version_number: 2, content: SPLIT });
    expect(steps.at(-1)).toBe('Scene 2: rebuilding shots 2/4');
    expect(backend.aiCalls.map((c) => c.task)).toEqual([
      'script_to_scenes',
      'scene_to_storyboard',
      'scene_to_storyboard',
    ]);
    expect(backend.credits()).toBe(0);
  });

  it('stops before any AI work when the version cannot be saved', async () => {
    const { backend, screenplay, oldScenes, oldShots } = project();
    const failing = memoryBackend({
      tables: backend.tables,
      failTable: (r) => r.table === 'projects' && r.op === 'update',
    });
    await expect(
      syncScreenplay(
        { projectId: 'p1', screenplay, draft: SPLIT, oldScenes, oldShots, progress: () => {} },
        failing.client,
      ),
    ).rejects.toMatchObject({ code: '42501' });
    expect(failing.aiCalls).toEqual([]);
  });
});

describe('save of one scene', () => {
  it('saves, rebuilds the shots and regenerates a prompt for each new shot when the scene had prompts', async () => {
    const { backend, screenplay, oldScenes, oldShots } = project();
    const scene = oldScenes[1];
    const steps: string[] = [];
    await syncScene(
      {
        projectId: 'p1',
        screenplay,
        scene,
        sceneShots: oldShots.filter((s) => s.scene_id === scene.id),
        form: { title: 'Roof', synopsis: '', sceneText: 'EXT. ROOF - NIGHT\n\nRain.\n\nBoris slips.' },
        progress: (s) => steps.push(s),
      },
      backend.client,
    );
    expect(backend.tables.scripts[0]).toMatchObject({
      version_number: 1,
      approved: false,
      content: SCREENPLAY.replace('Wind.\n\nBoris climbs.', 'Rain.\n\nBoris slips.'),
    });
    expect(backend.aiCalls.map((c) => c.task)).toEqual([
      'scene_to_storyboard',
      'shot_prompts',
      'shot_prompts',
      'shot_prompts',
    ]);
    expect(backend.aiCalls[0].body).toMatchObject({
      scene_id: 'old-2',
      text: 'EXT. ROOF - NIGHT\n\nRain.\n\nBoris slips.',
    });
    expect(steps).toEqual([
      'Saving scene…',
      'Rebuilding shots for the edited scene…',
      'Scene 2: updating prompt 1/3',
      'Scene 2: updating prompt 2/3',
      'Scene 2: updating prompt 3/3',
    ]);
  });

  it.each([
    ['had shots without prompts', 'old-1', ['scene_to_storyboard']],
    ['had no shots', 'old-3', []],
  ])('a scene that %s spends only on what existed', async (_, id, tasks) => {
    const { backend, screenplay, oldScenes, oldShots } = project();
    const scene = oldScenes.find((s) => s.id === id)!;
    await syncScene(
      {
        projectId: 'p1',
        screenplay,
        scene,
        sceneShots: oldShots.filter((s) => s.scene_id === id),
        form: { title: '', synopsis: '', sceneText: `${scene.script_text} More.` },
        progress: () => {},
      },
      backend.client,
    );
    expect(backend.aiCalls.map((c) => c.task)).toEqual(tasks);
    expect(backend.tables.scenes.find((s) => s.id === id)).toMatchObject({
      script_text: `${scene.script_text} More.`,
      title: null,
    });
  });
});
