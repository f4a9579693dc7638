import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../foundation/backend';
import { LanguageProvider } from '../../foundation/language';
import { openProjectEditor } from '../../pipeline/workspace/editorEvent';
import type { Project } from '../projects';
import { emptyShot, memoryBackend, type Row } from './memoryBackend';
import { ProjectEditor } from './ProjectEditor';
import { reloadDocument } from './reloadDocument';

// Every operation takes the document's one client by default; here it is the
// in-memory backend of the test in hand.
const current = vi.hoisted(() => ({ client: null as unknown as BackendClient }));
vi.mock('../../foundation/backend', () => ({
  supabase: new Proxy({}, { get: (_, key) => (current.client as unknown as Record<PropertyKey, unknown>)[key] }),
}));
vi.mock('./reloadDocument', () => ({ RELOAD_DELAY_MS: 300, reloadDocument: vi.fn() }));

const SCREENPLAY = 'INT. HALL - DAY\n\nAnna waits.\nEXT. ROOF - NIGHT\n\nWind.\nINT. CELLAR - NIGHT\n\nDark.';
const project = { id: 'p1', title: 'Night Harbour', source_text: SCREENPLAY } as Project;

function seed(options: Parameters<typeof memoryBackend>[0] extends infer O ? Partial<O> : never = {}) {
  const scenes: Row[] = SCREENPLAY.split(/\n(?=(?:INT|EXT)\.)/).map((text, index) => ({
    id: `sc${index + 1}`,
    project_id: 'p1',
    script_id: 's1',
    scene_number: index + 1,
    title: index === 2 ? null : text.split('\n')[0],
    synopsis: null,
    script_text: text,
    status: 'generated',
  }));
  const backend = memoryBackend({
    ...options,
    tables: {
      projects: [{ id: 'p1', source_text: SCREENPLAY, target_runtime_seconds: null }],
      scripts: [
        {
          id: 's1',
          project_id: 'p1',
          script_type: 'screenplay',
          version_number: 4,
          language: 'en',
          title: null,
          logline: null,
          synopsis: null,
          content: SCREENPLAY,
          is_current: true,
          approved: true,
        },
      ],
      scenes,
      shots: [
        emptyShot({ id: 'a1', scene_id: 'sc1', shot_number: 1, storyboard_text: 'Wide', negative_prompt: 'no blur' }),
        emptyShot({ id: 'a2', scene_id: 'sc1', shot_number: 2 }),
        emptyShot({ id: 'a3', scene_id: 'sc1', shot_number: 3 }),
        emptyShot({ id: 'a4', scene_id: 'sc1', shot_number: 4 }),
        emptyShot({ id: 'b1', scene_id: 'sc2', shot_number: 1 }),
      ],
      ...options.tables,
    },
  });
  current.client = backend.client;
  return backend;
}

function renderEditor(language: 'en' | 'ru' = 'en') {
  localStorage.setItem('quillary-ui-language', language);
  return render(
    <LanguageProvider reload={() => {}}>
      <div className="workspace-main" />
      <ProjectEditor project={project} />
    </LanguageProvider>,
  );
}

async function openOn(mode: 'script' | 'scene', sceneId?: string) {
  act(() => openProjectEditor(mode, sceneId));
  await waitFor(() => expect(document.querySelector('.project-edit-loading')).toBeNull());
}

const modal = () => document.querySelector('.project-edit-modal') as HTMLElement;
const credit = () => document.querySelector('.project-edit-credit')?.textContent;
const errorBox = () => document.querySelector('.project-edit-message')?.textContent;
const progress = () => document.querySelector('.project-edit-progress')?.textContent;

beforeEach(() => {
  vi.mocked(reloadDocument).mockClear();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('opening', () => {
  it('draws nothing until the event, then reads the records afresh at each opening', async () => {
    const backend = seed();
    const { container } = renderEditor();
    expect(container.querySelector('.project-edit-backdrop')).toBeNull();

    await openOn('script');
    expect(screen.getByRole('heading', { name: 'Night Harbour' })).toBeInTheDocument();
    expect(modal().querySelector('.eyebrow')).toHaveTextContent('PROJECT EDITOR');
    expect(modal().querySelector('.project-edit-tabs .active')).toHaveTextContent('Screenplay');
    expect(modal().querySelector('.project-edit-info-row strong')).toHaveTextContent('Version 4');
    // 3 for the breakdown, scene 1: 3 + 4 × 5, scene 2: 3.
    expect(credit()).toBe('≈ 29 credits');
    expect(modal().querySelector('textarea.project-edit-script')).toHaveValue(SCREENPLAY);

    backend.tables.scripts[0].content = 'INT. ELSEWHERE';
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(container.querySelector('.project-edit-backdrop')).toBeNull();
    await openOn('script');
    expect(modal().querySelector('textarea.project-edit-script')).toHaveValue('INT. ELSEWHERE');
  });

  it.each([
    ['the named scene', 'sc2', 'EXT. ROOF - NIGHT'],
    ['the first scene for an unknown id', 'gone', 'INT. HALL - DAY'],
  ])('scene mode selects %s', async (_, id, title) => {
    seed();
    renderEditor();
    await openOn('scene', id);
    expect(modal().querySelector('.project-edit-tabs .active')).toHaveTextContent('Scenes');
    expect(modal().querySelector('.project-edit-scene-list .active strong')).toHaveTextContent(title);
    expect(screen.getByLabelText('Title')).toHaveValue(title);
  });

  it('lists scenes with number, title or fallback and shot count, and shows each scene estimate', async () => {
    seed();
    renderEditor();
    await openOn('scene', 'sc1');
    const rows = [...modal().querySelectorAll('.project-edit-scene-list button')].map((b) => b.textContent);
    expect(rows).toEqual([
      'SCENE 01INT. HALL - DAY4 shots',
      'SCENE 02EXT. ROOF - NIGHT1 shot',
      'SCENE 03Scene 30 shots',
    ]);
    expect(credit()).toBe('≈ 23 credits');
    expect(modal().querySelector('.project-edit-foot')).toHaveTextContent(
      'After saving, the existing storyboard will automatically adapt to the edited scene.',
    );

    await userEvent.click(screen.getByRole('button', { name: /SCENE 02/ }));
    expect(credit()).toBe('≈ 3 credits');
    await userEvent.click(screen.getByRole('button', { name: /SCENE 03/ }));
    expect(credit()).toBe('0 credits');
    expect(modal().querySelector('.project-edit-foot')).toHaveTextContent(
      'No shots exist yet — Quillary will save the scene without unnecessary AI usage.',
    );
  });

  it('without scenes or a screenplay says so', async () => {
    seed({ tables: { scripts: [], scenes: [], shots: [] } });
    renderEditor();
    await openOn('scene');
    expect(modal().querySelector('.project-edit-no-scenes')).toHaveTextContent(
      'Generate scenes from the screenplay first.',
    );
    expect(modal().querySelector('.project-edit-empty')).toHaveTextContent('Choose a scene on the left.');
    await userEvent.click(screen.getByRole('button', { name: 'Screenplay' }));
    expect(modal().querySelector('.project-edit-info-row strong')).toHaveTextContent('No screenplay found');
    expect(modal().querySelector('textarea.project-edit-script')).toHaveValue(SCREENPLAY);
    expect(modal().querySelector('textarea.project-edit-script')).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Save & sync' })).toBeDisabled();
  });

  it('shows a failed read as Unknown error', async () => {
    seed({ failTable: (r) => r.table === 'shots' });
    renderEditor();
    await openOn('script');
    expect(errorBox()).toBe('Unknown error');
  });

  it('speaks Russian in the Russian interface', async () => {
    seed();
    renderEditor('ru');
    await openOn('scene', 'sc3');
    expect(modal().querySelector('.eyebrow')).toHaveTextContent('РЕДАКТОР ПРОЕКТА');
    expect(credit()).toBe('0 кредитов');
    expect(modal().querySelector('.project-edit-scene-list button')).toHaveTextContent(
      'СЦЕНА 01INT. HALL - DAY4 кадра',
    );
    expect(modal().querySelector('.project-edit-scene-list .active strong')).toHaveTextContent('Сцена 3');
    await userEvent.click(screen.getByRole('button', { name: 'Сценарий' }));
    expect(credit()).toBe('≈ 29 кредитов');
  });
});

describe('saving', () => {
  it('asks nothing and sends nothing without changes or with an empty scene text', async () => {
    const backend = seed();
    const confirm = vi.spyOn(window, 'confirm');
    renderEditor();
    await openOn('script');
    fireEvent.change(modal().querySelector('textarea.project-edit-script')!, {
      target: { value: `\n\n${SCREENPLAY}\n  \n` },
    });
    await userEvent.click(screen.getByRole('button', { name: 'Save & sync' }));
    expect(errorBox()).toBe('There are no changes to save.');

    await userEvent.click(screen.getByRole('button', { name: 'Scenes' }));
    fireEvent.change(screen.getByLabelText('Synopsis'), { target: { value: '  ' } });
    await userEvent.click(screen.getByRole('button', { name: 'Save scene' }));
    expect(errorBox()).toBe('There are no changes to save.');
    fireEvent.change(screen.getByLabelText('Scene text'), { target: { value: ' \n ' } });
    await userEvent.click(screen.getByRole('button', { name: 'Save scene' }));
    expect(errorBox()).toBe('Scene text cannot be empty.');

    expect(confirm).not.toHaveBeenCalled();
    expect(backend.requests.filter((r) => r.op === 'update')).toEqual([]);
    expect(backend.aiCalls).toEqual([]);
  });

  it.each([
    [
      'sc1',
      'Save scene changes? Existing shots will be rebuilt and prompts regenerated. Estimated cost: 23 AI credits.',
    ],
    ['sc2', 'Save scene changes? Existing shots will be rebuilt. Estimated cost: 3 AI credits.'],
    ['sc3', 'Save scene changes? No shots exist yet, so no AI credits will be used.'],
  ])('confirms a scene save of %s, and a refusal sends nothing', async (id, question) => {
    const backend = seed();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    renderEditor();
    await openOn('scene', id);
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: 'Renamed' } });
    await userEvent.click(screen.getByRole('button', { name: 'Save scene' }));
    expect(errorBox()).toBeUndefined();
    expect(confirm).toHaveBeenCalledWith(question);
    expect(backend.requests.filter((r) => r.op === 'update')).toEqual([]);
  });

  it('confirms a screenplay save with its estimate in the interface language', async () => {
    seed();
    // The interface wraps the document's own dialog, as the desktop window has it.
    const own = window.confirm;
    const confirm = vi.fn(() => false);
    window.confirm = confirm;
    try {
      renderEditor('ru');
      await openOn('script');
      fireEvent.change(modal().querySelector('textarea.project-edit-script')!, { target: { value: 'INT. NEW' } });
      await userEvent.click(screen.getByRole('button', { name: 'Сохранить и синхронизировать' }));
      expect(confirm).toHaveBeenCalledWith(
        'Сохранить новую версию сценария и автоматически обновить уже созданные сцены, кадры и промпты? Примерный расход: 29 AI-кредитов. Фактический расход зависит от нового количества кадров.',
      );
    } finally {
      cleanup();
      window.confirm = own;
    }
  });

  it('is locked while a save runs, shows each step, and reloads the document after Done', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const backend = seed({ gate: (body) => (body.task === 'scene_to_storyboard' ? held : Promise.resolve()) });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { container } = renderEditor();
    await openOn('scene', 'sc2');
    fireEvent.change(screen.getByLabelText('Scene text'), { target: { value: 'EXT. ROOF - NIGHT\n\nRain.' } });
    await userEvent.click(screen.getByRole('button', { name: 'Save scene' }));

    await waitFor(() => expect(progress()).toBe('Rebuilding shots for the edited scene…'));
    expect(screen.getByRole('button', { name: 'Syncing…' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Close' })).toBeDisabled();
    for (const name of ['Screenplay', 'Scenes']) expect(screen.getByRole('button', { name })).toBeDisabled();
    for (const field of ['Title', 'Synopsis', 'Scene text']) expect(screen.getByLabelText(field)).toBeDisabled();
    expect(
      [...container.querySelectorAll('.project-edit-scene-list button')].every(
        (b) => (b as HTMLButtonElement).disabled,
      ),
    ).toBe(true);
    fireEvent.mouseDown(container.querySelector('.project-edit-backdrop')!);
    act(() => openProjectEditor('script'));
    expect(modal()).toBeInTheDocument();
    expect(modal().querySelector('.project-edit-tabs .active')).toHaveTextContent('Scenes');

    release();
    await waitFor(() => expect(progress()).toBe('Done. Refreshing project…'));
    expect(backend.tables.scripts[0]).toMatchObject({ approved: false, content: SCREENPLAY.replace('Wind.', 'Rain.') });
    expect(backend.aiCalls.map((c) => c.task)).toEqual(['scene_to_storyboard']);
    await waitFor(() => expect(reloadDocument).toHaveBeenCalledTimes(1));
  });

  it('a failure mid-sync keeps the saved version, shows the failure note and the freshly read records', async () => {
    // Enough for the breakdown and one storyboard, not for the prompts after it.
    const backend = seed({ credits: 6 });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    renderEditor();
    await openOn('script');
    const edited = SCREENPLAY.replace('Anna waits.', 'Anna leaves.');
    fireEvent.change(modal().querySelector('textarea.project-edit-script')!, { target: { value: edited } });
    await userEvent.click(screen.getByRole('button', { name: 'Save & sync' }));

    await waitFor(() => expect(errorBox()).toBe('INSUFFICIENT CREDITS'));
    expect(progress()).toBe(
      'The screenplay was saved, but automatic sync stopped. You can retry after checking credits.',
    );
    expect(modal().querySelector('.project-edit-info-row strong')).toHaveTextContent('Version 5');
    expect(modal().querySelector('textarea.project-edit-script')).toHaveValue(edited);
    expect(screen.getByRole('button', { name: 'Save & sync' })).toBeEnabled();
    expect(backend.aiCalls.map((c) => c.task)).toEqual(['script_to_scenes', 'scene_to_storyboard', 'shot_prompts']);
    expect(reloadDocument).not.toHaveBeenCalled();
  });

  it('a press on the backdrop closes the editor, a press inside does not', async () => {
    seed();
    const { container } = renderEditor();
    await openOn('script');
    fireEvent.mouseDown(modal());
    expect(modal()).toBeInTheDocument();
    fireEvent.mouseDown(container.querySelector('.project-edit-backdrop')!);
    expect(container.querySelector('.project-edit-backdrop')).toBeNull();
  });
});
