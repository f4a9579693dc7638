import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { translateText } from '../../foundation/translate';
import type { Script } from '../../projects/scripts';
import type { Scene, Shot } from '../records';
import { EDIT_PROJECT_EVENT } from '../workspace/editorEvent';
import type { ScenesTabProps } from '../workspace/tabProps';
import { ScenesTab } from './ScenesTab';

const ai = vi.hoisted(() => ({ generateScenes: vi.fn(async () => ({ ok: true })) }));
vi.mock('../ai', async (original) => ({ ...(await original<typeof import('../ai')>()), ...ai }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const script = { id: 'v1', project_id: 'p1', content: 'INT. LIBRARY - NIGHT', language: 'en' } as Script;

function scene(number: number, fields: Partial<Scene> = {}): Scene {
  return {
    id: `scene-${number}`,
    project_id: 'p1',
    script_id: 'v1',
    scene_number: number,
    title: `Title ${number}`,
    synopsis: `Synopsis ${number}`,
    script_text: `Text ${number}`,
    mood: null,
    time_of_day: null,
    start_seconds: null,
    end_seconds: null,
    duration_seconds: null,
    status: 'draft',
    ...fields,
  };
}

const shot = (sceneId: string, number: number) =>
  ({ id: `${sceneId}-shot-${number}`, scene_id: sceneId, shot_number: number }) as Shot;

/** The tab inside a stand-in workspace that keeps the opened scene, as the real one does. */
function Workspace(props: Partial<ScenesTabProps>) {
  const [openedId, setOpenedId] = useState<string | null>(null);
  return (
    <ScenesTab
      projectId="p1"
      script={script}
      scenes={[]}
      shots={[]}
      characters={[]}
      locations={[]}
      activeStyle={null}
      loading={false}
      busy={null}
      run={vi.fn(async () => {})}
      runReporting={vi.fn(async () => {})}
      language="en"
      copy={vi.fn(async () => {})}
      expandedScene={{ openedId, setOpenedId }}
      {...props}
    />
  );
}

const sections = () => Array.from(document.querySelectorAll<HTMLElement>('.minimal-accordion'));
const toggle = (index: number) => sections()[index].querySelector<HTMLButtonElement>('.minimal-accordion-toggle')!;
const actionButton = () => document.querySelector<HTMLButtonElement>('.action-card button')!;
const actionTitle = () => document.querySelector('.action-card strong')!.textContent;

describe('scenes action card', () => {
  it.each([
    ['no scenes', 0, null, 'No scenes yet', 'Generate scenes · 3 credits', false],
    ['twelve scenes', 12, null, '12 scenes saved', 'Regenerate · 3 credits', false],
    ['a running breakdown', 2, 'scenes', '2 scenes saved', 'Analyzing…', true],
    ['another running action', 2, 'style', '2 scenes saved', 'Regenerate · 3 credits', false],
  ])('with %s', (_case, count, busy, title, button, disabled) => {
    render(<Workspace scenes={Array.from({ length: count }, (_, index) => scene(index + 1))} busy={busy} />);
    expect(actionTitle()).toBe(title);
    expect(actionButton()).toHaveTextContent(button);
    expect(actionButton().disabled).toBe(disabled);
  });

  it.each([
    ['a first breakdown says it synced', [], { scenes: 12, kept: 0 }, 'Scenes synced.'],
    [
      'a new breakdown says how many scenes it kept',
      [scene(1)],
      { scenes: 12, kept: 10 },
      'Scenes synced: 10 of 12 kept unchanged with their shots and prompts.',
    ],
    ['an answer without counts', [scene(1)], undefined, 'Scenes synced.'],
  ])('starts the breakdown of the current screenplay: %s', async (_case, scenes, data, message) => {
    const runReporting = vi.fn(
      async (_key: string, action: () => Promise<unknown>, report: (result: unknown) => unknown) =>
        void report(await action()),
    );
    render(<Workspace scenes={scenes} runReporting={runReporting} />);
    await userEvent.click(actionButton());
    expect(runReporting).toHaveBeenCalledWith('scenes', expect.any(Function), expect.any(Function));
    expect(ai.generateScenes).toHaveBeenCalledWith('p1', script);
    expect(runReporting.mock.calls[0][2]({ ok: true, data })).toBe(message);
  });

  it.each([
    ['no shots: no question', [], null, true, '', ''],
    [
      'shots: asked, and a refusal keeps everything',
      [shot('scene-1', 1), shot('scene-1', 2)],
      false,
      false,
      'up to 2 shots and 1 prompt.',
      'до 2 кадров и 1 промпта.',
    ],
    [
      'shots: asked, and agreeing runs it',
      [shot('scene-1', 1)],
      true,
      true,
      'up to 1 shot and 1 prompt.',
      'до 1 кадра и 1 промпта.',
    ],
  ])('regenerating with %s', async (_case, shots, answer, runs, english, russian) => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(answer ?? true);
    const runReporting = vi.fn(async () => {});
    const prompted = shots.map((s, i) => (i === 0 ? { ...s, image_prompt: 'x' } : s));
    render(<Workspace scenes={[scene(1)]} shots={prompted} runReporting={runReporting} />);
    await userEvent.click(actionButton());
    if (answer === null) expect(confirm).not.toHaveBeenCalled();
    else {
      const question = String(confirm.mock.calls[0][0]);
      expect(question.slice(-english.length)).toBe(english);
      expect(translateText(question).slice(-russian.length)).toBe(russian);
    }
    expect(runReporting).toHaveBeenCalledTimes(runs ? 1 : 0);
    confirm.mockRestore();
  });

  it('without a screenplay the button is disabled and, once loaded, the empty card shows', () => {
    const { rerender } = render(<Workspace script={null} loading />);
    expect(actionButton()).toBeDisabled();
    // During the first load there is neither a list nor the empty card.
    expect(document.querySelector('.empty-card')).toBeNull();
    rerender(<Workspace script={null} loading={false} />);
    const empty = document.querySelector<HTMLElement>('.empty-card')!;
    expect(within(empty).getByRole('heading', { name: 'No scenes' })).toBeInTheDocument();
    expect(within(empty).getByText('Generate scenes from the current screenplay.')).toBeInTheDocument();
  });

  it('a reload running over a listed breakdown keeps the list and shows no empty card', () => {
    render(<Workspace scenes={[scene(1)]} loading />);
    expect(sections()).toHaveLength(1);
    expect(document.querySelector('.empty-card')).toBeNull();
  });
});

describe('scenes list', () => {
  it('one row per scene: padded number, title, clipped summary, shot count and chevron', () => {
    const long = `${'word '.repeat(40)}end`;
    render(
      <Workspace
        scenes={[
          scene(3, { synopsis: '  Two\n\nlines  ' }),
          scene(7, { title: '  ', synopsis: null, script_text: null }),
          scene(112, { synopsis: '', script_text: long }),
        ]}
        shots={[shot('scene-3', 1), shot('scene-3', 2), shot('scene-112', 1)]}
      />,
    );
    const rows = sections().map((section) => ({
      number: section.querySelector('.minimal-number')!.textContent,
      title: section.querySelector('.minimal-main strong')!.textContent,
      summary: section.querySelector('.minimal-main span')!.textContent,
      meta: section.querySelector('.minimal-meta')!.textContent,
      chevron: section.querySelector('.minimal-chevron')!.textContent,
    }));
    expect(rows).toEqual([
      { number: 'SCENE 03', title: 'Title 3', summary: 'Two lines', meta: '2 shots', chevron: '⌄' },
      { number: 'SCENE 07', title: 'Scene 7', summary: 'No description.', meta: '0 shots', chevron: '⌄' },
      {
        number: 'SCENE 112',
        title: 'Title 112',
        summary: `${'word '.repeat(30).trimEnd()}…`,
        meta: '1 shot',
        chevron: '⌄',
      },
    ]);
  });

  it('opens one scene at a time; pressing the open one closes it', async () => {
    const user = userEvent.setup();
    render(<Workspace scenes={[scene(1), scene(2)]} />);
    const expanded = () => sections().map((section) => section.classList.contains('expanded'));
    expect(document.querySelector('.minimal-accordion-body')).toBeNull();

    await user.click(toggle(0));
    expect(expanded()).toEqual([true, false]);
    expect(toggle(0)).toHaveAttribute('aria-expanded', 'true');
    expect(toggle(0).querySelector('.minimal-chevron')).toHaveTextContent('⌃');
    await user.click(toggle(1));
    expect(expanded()).toEqual([false, true]);
    expect(toggle(0)).toHaveAttribute('aria-expanded', 'false');
    expect(document.querySelectorAll('.minimal-accordion-body')).toHaveLength(1);
    await user.click(toggle(1));
    expect(expanded()).toEqual([false, false]);
    expect(document.querySelector('.minimal-accordion-body')).toBeNull();
  });

  it('the body shows and copies the scene text, and hands the scene to the editor', async () => {
    const user = userEvent.setup();
    const copy = vi.fn(async () => {});
    const text = 'INT. LIBRARY - NIGHT\n\n  NAR whispers.';
    render(<Workspace scenes={[scene(4, { script_text: text })]} copy={copy} />);
    await user.click(toggle(0));
    expect(sections()[0].querySelector('.minimal-main span')).toHaveTextContent('Synopsis 4');
    const body = within(sections()[0].querySelector<HTMLElement>('.minimal-accordion-body')!);
    expect(document.querySelector('pre.minimal-script-text')!.textContent).toBe(text);

    await user.click(body.getByRole('button', { name: 'Copy scene' }));
    expect(copy).toHaveBeenCalledWith('Scene 4', text);

    const heard: unknown[] = [];
    const listen = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener(EDIT_PROJECT_EVENT, listen);
    await user.click(body.getByRole('button', { name: 'Edit scene' }));
    window.removeEventListener(EDIT_PROJECT_EVENT, listen);
    expect(heard).toEqual([{ mode: 'scene', sceneId: 'scene-4' }]);
  });

  it.each([
    [
      'the synopsis when the scene has no text',
      { script_text: '   ', synopsis: 'Only a synopsis' },
      'Only a synopsis',
      true,
    ],
    [
      '"No scene text." and a disabled copy without either',
      { script_text: null, synopsis: '' },
      'No scene text.',
      false,
    ],
  ])('the body shows %s', async (_case, fields, shown, copyable) => {
    render(<Workspace scenes={[scene(7, fields)]} />);
    await userEvent.click(toggle(0));
    expect(document.querySelector('.minimal-script-text')!.textContent).toBe(shown);
    expect(screen.getByRole('button', { name: 'Copy scene' }).hasAttribute('disabled')).toBe(!copyable);
  });

  it('a scene gone after a reload is shown closed', async () => {
    const { rerender } = render(<Workspace scenes={[scene(1), scene(2)]} />);
    await userEvent.click(toggle(1));
    rerender(<Workspace scenes={[scene(1), scene(3)]} />);
    expect(sections().some((section) => section.classList.contains('expanded'))).toBe(false);
    rerender(<Workspace scenes={[scene(1), scene(2)]} />);
    expect(sections()[1]).toHaveClass('expanded');
  });
});
