import { describe, expect, it } from 'vitest';
import type { Scene } from '../../pipeline/records';
import { memoryBackend } from './memoryBackend';
import { saveSceneEdit, writeSceneBack } from './saveSceneEdit';

describe('writing a scene back into the screenplay', () => {
  it.each([
    ['replaces the old text', 'A\n\nold scene\n\nB', 'old scene', 'new scene', 'A\n\nnew scene\n\nB'],
    ['replaces only the first of two occurrences', 'x old x old', 'old', 'NEW', 'x NEW x old'],
    ['keeps replacement patterns as plain characters', 'a old b', 'old', "$& $' $1", "a $& $' $1 b"],
    ['leaves a screenplay without the old text alone', 'A\n\nother\n\nB', 'old scene', 'new scene', null],
    ['writes nothing when the text is unchanged', 'A old B', 'old', 'old', null],
    ['writes nothing for a scene that had no text', 'A B', '', 'new', null],
  ])('%s', (_, content, oldText, newText, expected) => {
    expect(writeSceneBack(content, oldText, newText)).toBe(expected);
  });
});

function seeded() {
  const backend = memoryBackend({
    tables: {
      projects: [{ id: 'p1', source_text: 'INT. HALL\n\nThe door opens.\n\nEXT. ROOF\n\nWind.' }],
      scripts: [
        {
          id: 's1',
          project_id: 'p1',
          version_number: 1,
          content: 'INT. HALL\n\nThe door opens.\n\nEXT. ROOF\n\nWind.',
          approved: true,
          is_current: true,
        },
      ],
      scenes: [
        {
          id: 'sc1',
          project_id: 'p1',
          script_id: 's1',
          scene_number: 1,
          title: 'Hall',
          synopsis: 'A door.',
          script_text: '  INT. HALL\n\nThe door opens.  ',
          start_seconds: '12.5',
          end_seconds: null,
          duration_seconds: '',
          status: 'generated',
        },
      ],
    },
  });
  const screenplay = backend.tables.scripts[0] as { id: string; content: string };
  const scene = backend.tables.scenes[0] as unknown as Scene;
  return { backend, screenplay, scene: { ...scene } };
}

describe('saveSceneEdit', () => {
  it('stores the trimmed fields as a draft and writes the text into the current version in place', async () => {
    const { backend, screenplay, scene } = seeded();
    const updated = await saveSceneEdit(
      'p1',
      screenplay,
      scene,
      '  ',
      ' New synopsis ',
      '\nINT. HALL\n\nThe door slams.\n',
      backend.client,
    );

    expect(updated).toMatchObject({
      id: 'sc1',
      title: null,
      synopsis: 'New synopsis',
      script_text: 'INT. HALL\n\nThe door slams.',
      status: 'draft',
      start_seconds: 12.5,
      duration_seconds: null,
    });
    const update = backend.requests.find((r) => r.table === 'scenes' && r.op === 'update');
    expect(update?.filters).toEqual([
      ['id', 'sc1'],
      ['project_id', 'p1'],
      ['script_id', 's1'],
    ]);
    expect(backend.tables.scripts).toHaveLength(1);
    expect(backend.tables.scripts[0]).toMatchObject({
      content: 'INT. HALL\n\nThe door slams.\n\nEXT. ROOF\n\nWind.',
      approved: false,
      version_number: 1,
    });
    expect(backend.tables.projects[0].source_text).toBe('INT. HALL\n\nThe door slams.\n\nEXT. ROOF\n\nWind.');
  });

  it('changes only the scene row when its old text is no longer in the screenplay', async () => {
    const { backend, screenplay, scene } = seeded();
    scene.script_text = 'INT. CELLAR\n\nDark.';
    await saveSceneEdit('p1', screenplay, scene, 'Hall', '', 'INT. CELLAR\n\nLight.', backend.client);
    expect(backend.tables.scenes[0].script_text).toBe('INT. CELLAR\n\nLight.');
    expect(backend.tables.scripts[0]).toMatchObject({ content: screenplay.content, approved: true });
    expect(backend.requests.map((r) => r.table)).toEqual(['scenes']);
  });

  it('refuses a blank scene text without sending anything', async () => {
    const { backend, screenplay, scene } = seeded();
    await expect(saveSceneEdit('p1', screenplay, scene, 't', 's', ' \n ', backend.client)).rejects.toThrow(
      new Error('SCENE_TEXT_REQUIRED'),
    );
    expect(backend.requests).toEqual([]);
  });

  it.each(['scenes', 'scripts', 'projects'])('a failure of the %s update is raised and stops there', async (table) => {
    const { backend, screenplay, scene } = seeded();
    const failing = memoryBackend({ tables: backend.tables, failTable: (r) => r.table === table && r.op === 'update' });
    await expect(
      saveSceneEdit('p1', screenplay, scene, 't', '', 'INT. HALL\n\nGone.', failing.client),
    ).rejects.toMatchObject({ code: '42501' });
    const order = ['scenes', 'scripts', 'projects'];
    expect(failing.requests.map((r) => r.table)).toEqual(order.slice(0, order.indexOf(table) + 1));
  });
});
