import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Script } from '../../projects/scripts';
import { generateShotPrompts, generateShots, translateFullPrompt } from '../ai';
import type { ProjectStyle, Scene, Shot } from '../records';
import type { BatchProgress, BatchRunner, Runner } from '../workspace/tabProps';
import { StoryboardTab } from './StoryboardTab';

vi.mock('../ai', async (original) => ({
  ...(await original<typeof import('../ai')>()),
  generateShots: vi.fn(async () => ({ ok: true })),
  generateShotPrompts: vi.fn(async () => ({ ok: true })),
  translateFullPrompt: vi.fn(async () => ({ ok: true })),
}));

afterEach(cleanup);
beforeEach(() => vi.clearAllMocks());

const script = { id: 'sc1', project_id: 'p1', language: 'ru', content: 'INT. PIER' } as Script;

const scene = (fields: Partial<Scene>): Scene => ({
  id: 's1',
  project_id: 'p1',
  script_id: 'sc1',
  scene_number: 1,
  title: null,
  synopsis: null,
  script_text: null,
  mood: null,
  time_of_day: null,
  start_seconds: null,
  end_seconds: null,
  duration_seconds: null,
  status: 'draft',
  ...fields,
});

const shot = (fields: Partial<Shot>): Shot =>
  ({
    id: 'h1',
    scene_id: 's1',
    shot_number: 1,
    start_seconds: null,
    end_seconds: null,
    duration_seconds: null,
    shot_size: null,
    camera_angle: null,
    characters_visible: [],
    action: null,
    storyboard_text: null,
    image_prompt: null,
    video_prompt: null,
    negative_prompt: null,
    status: 'draft',
    ...fields,
  }) as Shot;

const style = (prompt: string): ProjectStyle =>
  ({ id: 'st1', project_id: 'p1', style_prompt_en: prompt, is_active: true }) as ProjectStyle;

const SCENES = [
  scene({ id: 's1', scene_number: 3, title: 'Pier at dawn', synopsis: 'Anna waits.', script_text: 'INT. PIER' }),
  scene({ id: 's2', scene_number: 7, title: '  ', synopsis: ' ', script_text: 'EXT. ROAD\n\nBoris  drives.' }),
];
const SHOTS = [
  shot({
    id: 'h1',
    shot_number: 3,
    shot_size: 'Wide',
    camera_angle: 'Low',
    storyboard_text: 'Anna on the pier',
    start_seconds: 65,
    duration_seconds: 7,
    characters_visible: ['Anna'],
    image_prompt: 'A foggy\n pier',
    video_prompt: 'Anna waits',
    negative_prompt: 'no text',
  }),
  shot({ id: 'h2', shot_number: 4, action: 'She turns', negative_prompt: 'blur' }),
  shot({ id: 'h3', scene_id: 's2', shot_number: 1 }),
];

interface HarnessProps {
  scenes?: Scene[];
  shots?: Shot[];
  activeStyle?: ProjectStyle | null;
  script?: Script | null;
  busy?: string | null;
  run?: Runner;
  openScene?: string | null;
  openShot?: string | null;
  onOpenStyle?: () => void;
  copy?: (label: string, text: string) => Promise<void>;
  runBatch?: BatchRunner;
  batch?: BatchProgress | null;
  stopBatch?: () => void;
}

// Holds the opened scene and shot the way the workspace does.
function Harness(props: HarnessProps) {
  const [sceneId, setSceneId] = useState<string | null>(props.openScene === undefined ? 's1' : props.openScene);
  const [shotId, setShotId] = useState<string | null>(props.openShot ?? null);
  return (
    <StoryboardTab
      projectId="p1"
      script={props.script === undefined ? script : props.script}
      scenes={props.scenes ?? SCENES}
      shots={props.shots ?? SHOTS}
      characters={[]}
      locations={[]}
      activeStyle={props.activeStyle ?? null}
      loading={false}
      busy={props.busy ?? null}
      run={props.run ?? vi.fn(async () => {})}
      copy={props.copy ?? vi.fn(async () => {})}
      storyboardScene={{ openedId: sceneId, setOpenedId: setSceneId }}
      expandedShot={{ openedId: shotId, setOpenedId: setShotId }}
      onOpenStyle={props.onOpenStyle ?? (() => {})}
      runBatch={props.runBatch ?? vi.fn(async () => {})}
      batch={props.batch ?? null}
      stopBatch={props.stopBatch ?? (() => {})}
      language="en"
    />
  );
}

// The Russian lookup rewrites whole text nodes, so counted labels must be one node each.
const oneTextNode = (element: HTMLElement) =>
  expect([element.childNodes.length, element.firstChild?.nodeType]).toEqual([1, Node.TEXT_NODE]);

const block = (number: string) => screen.getByText(number).closest('.storyboard-block') as HTMLElement;
const shotEntry = (number: string) => screen.getByText(number).closest('.integrated-shot') as HTMLElement;

describe('storyboard tab', () => {
  it('shows the style reminder only without an approved style prompt, and opens the Style tab from it', async () => {
    const onOpenStyle = vi.fn();
    const { rerender } = render(<Harness activeStyle={style('  \n ')} onOpenStyle={onOpenStyle} />);
    const reminder = screen.getByText('NO APPROVED STYLE').closest('.style-reminder') as HTMLElement;
    expect(reminder).toHaveClass('workspace-card');
    await userEvent.click(within(reminder).getByRole('button', { name: 'Open Style' }));
    expect(onOpenStyle).toHaveBeenCalledOnce();

    rerender(<Harness activeStyle={style('Noir')} />);
    expect(screen.queryByText('NO APPROVED STYLE')).toBeNull();
  });

  it('draws each scene toggle with one-text labels, fallbacks and the 190-unit summary', () => {
    const long = 'word '.repeat(60);
    render(<Harness scenes={[...SCENES, scene({ id: 's3', scene_number: 112, synopsis: long })]} />);
    const first = within(block('SCENE 03'));
    expect(first.getByText('Pier at dawn').tagName).toBe('STRONG');
    expect(first.getByText('Anna waits.')).toBeTruthy();
    expect(first.getByText('2 shots')).toHaveClass('storyboard-scene-count');
    expect(first.getByRole('button', { name: /Pier at dawn/ })).toHaveAttribute('aria-expanded', 'true');
    expect(first.getByText('⌃')).toHaveClass('storyboard-chevron');
    for (const label of ['SCENE 03', '2 shots', 'SHOT 03', 'Wide · Low', '00:01:05 — 00:01:12']) {
      oneTextNode(first.getByText(label));
    }

    const second = within(block('SCENE 07'));
    expect(second.getByText('Scene 7')).toBeTruthy();
    expect(second.getByText('EXT. ROAD Boris drives.')).toBeTruthy();
    expect(second.getByText('1 shot')).toBeTruthy();
    expect(second.getByText('⌄')).toBeTruthy();

    const third = within(block('SCENE 112'));
    const summary = third.getByText(/^word/).textContent ?? '';
    expect(summary.endsWith('word…')).toBe(true);
    expect(summary.length).toBeLessThanOrEqual(191);
  });

  it('keeps at most one scene open: another toggle moves it, the open one closes it', async () => {
    render(<Harness />);
    expect(block('SCENE 03')).toHaveClass('expanded');
    expect(block('SCENE 07')).toHaveClass('collapsed');

    await userEvent.click(within(block('SCENE 07')).getByRole('button', { name: /Scene 7/ }));
    expect(block('SCENE 03')).toHaveClass('collapsed');
    expect(block('SCENE 07')).toHaveClass('expanded');
    expect(within(block('SCENE 07')).getByText('SHOT 01')).toBeTruthy();
    expect(screen.queryByText('SHOT 03')).toBeNull();

    await userEvent.click(within(block('SCENE 07')).getByRole('button', { name: /Scene 7/ }));
    expect(document.querySelectorAll('.storyboard-block.expanded')).toHaveLength(0);
  });

  it('summarises each shot: number, framing fallbacks, time range and prompt state', () => {
    render(<Harness />);
    const first = within(shotEntry('SHOT 03'));
    expect(first.getByText('Wide · Low').tagName).toBe('STRONG');
    expect(first.getByText('Anna on the pier')).toBeTruthy();
    expect(first.getByText('00:01:05 — 00:01:12').tagName).toBe('STRONG');
    expect(first.getByText('Prompt ready')).toBeTruthy();

    // Only a negative prompt still counts as prompt parts.
    const second = within(shotEntry('SHOT 04'));
    expect(second.getByText('Shot · Angle')).toBeTruthy();
    expect(second.getByText('She turns')).toBeTruthy();
    expect(second.getByText('Prompt ready')).toBeTruthy();
  });

  it('keeps one shot open across the whole storyboard', async () => {
    render(<Harness openShot="h1" />);
    expect(shotEntry('SHOT 03')).toHaveClass('expanded');
    await userEvent.click(within(block('SCENE 07')).getByRole('button', { name: /Scene 7/ }));
    await userEvent.click(within(shotEntry('SHOT 01')).getByRole('button', { name: /SHOT 01/ }));
    expect(within(shotEntry('SHOT 01')).getByText('No prompt')).toBeTruthy();
    expect(shotEntry('SHOT 01')).toHaveClass('expanded');
    await userEvent.click(within(block('SCENE 03')).getByRole('button', { name: /Pier at dawn/ }));
    expect(shotEntry('SHOT 03')).toHaveClass('collapsed');
    expect(document.querySelectorAll('.combined-prompt-panel')).toHaveLength(0);
  });

  it('runs the scene action under its key and shows its busy label', async () => {
    const run = vi.fn<Runner>(async (_key, action) => {
      await action();
    });
    // The scene's shots have prompts: new shots would replace them, so the user is asked first.
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const { rerender } = render(<Harness run={run} />);
    await userEvent.click(screen.getByRole('button', { name: 'Regenerate shots · 3 credits' }));
    expect(run).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole('button', { name: 'Regenerate shots · 3 credits' }));
    expect(confirm).toHaveBeenLastCalledWith(
      "Regenerate this scene's shots for 3 credits? Its 2 shots and 2 prompts will be replaced.",
    );
    confirm.mockRestore();
    expect(run).toHaveBeenCalledWith('story-s1', expect.any(Function), 'Storyboard synced.');
    expect(generateShots).toHaveBeenCalledWith('p1', script, SCENES[0]);

    rerender(<Harness run={run} busy="story-s1" />);
    expect(screen.getByRole('button', { name: 'Directing…' })).toBeDisabled();

    rerender(<Harness run={run} shots={[]} busy="story-s2" />);
    expect(screen.getByRole('button', { name: 'Generate shots · 3 credits' })).toBeEnabled();
    expect(screen.getByText('No shots yet. Generate storyboard shots for this scene.')).toHaveClass('shot-empty');
  });

  it('without a screenplay disables the shot button and draws no prompt panel', async () => {
    const run = vi.fn<Runner>(async () => {});
    render(<Harness script={null} run={run} openShot="h1" />);
    expect(screen.getByRole('button', { name: 'Regenerate shots · 3 credits' })).toBeDisabled();
    expect(shotEntry('SHOT 03')).toHaveClass('expanded');
    expect(document.querySelector('.integrated-shot-body')).not.toBeNull();
    expect(document.querySelector('.combined-prompt-panel')).toBeNull();
  });

  it('shows the empty card when there are no scenes', () => {
    render(<Harness scenes={[]} shots={[]} activeStyle={style('Noir')} />);
    expect(screen.getByRole('heading', { name: 'Generate scenes first' })).toBeTruthy();
    expect(
      screen.getByText('Storyboard contains scenes, shots and one complete generation prompt per shot.'),
    ).toBeTruthy();
  });
});

describe('shot prompt panel', () => {
  const output = () => document.querySelector('.combined-prompt-output')?.textContent ?? null;

  it('shows the composed prompt with the approved style, and a new approval rewrites only its style line', () => {
    const { rerender } = render(<Harness openShot="h1" />);
    const lines = output()?.split('\n') ?? [];
    expect(lines).toHaveLength(10);
    expect(lines[0]).toBe('Timecode: 00:01:05 — 00:01:12');
    expect(lines[1]).toBe('Where: A foggy pier');
    expect(lines[8]).toBe('Style: ');

    rerender(<Harness openShot="h1" activeStyle={style('  Noir,\nhigh contrast ')} />);
    const after = output()?.split('\n') ?? [];
    expect(after[8]).toBe('Style: Noir, high contrast');
    expect(after.filter((line, i) => line !== lines[i])).toHaveLength(1);
  });

  it('copies the English prompt with its label, and disables the copy in the ru view', async () => {
    const copy = vi.fn(async () => {});
    render(<Harness openShot="h1" copy={copy} />);
    const panel = within(document.querySelector('.combined-prompt-panel') as HTMLElement);
    await userEvent.click(panel.getByRole('button', { name: 'Copy' }));
    expect(copy).toHaveBeenCalledWith('Shot 3 EN prompt', output());

    await userEvent.click(panel.getByRole('button', { name: 'RU' }));
    expect(panel.getByRole('button', { name: 'Copy' })).toBeDisabled();
    expect(panel.getByRole('button', { name: 'EN' })).toBeTruthy();
    expect(output()).toBeNull();
    expect(panel.getByText('Translate the entire prompt once instead of translating separate blocks.')).toBeTruthy();
  });

  it('translates the prompt exactly as shown, under its key, with the approved style id', async () => {
    const run = vi.fn<Runner>(async (_key, action) => {
      await action();
    });
    render(<Harness openShot="h1" run={run} activeStyle={style('Noir')} />);
    const shown = output();
    await userEvent.click(screen.getByRole('button', { name: 'RU' }));
    await userEvent.click(screen.getByRole('button', { name: 'Translate full prompt to RU · 1 credit' }));
    expect(run).toHaveBeenCalledWith('final-tr-h1', expect.any(Function), 'Full Russian prompt created.');
    expect(translateFullPrompt).toHaveBeenCalledWith('p1', SCENES[0], SHOTS[0], 'st1', shown);
    expect(shown).toContain('\nStyle: Noir\n');
  });

  it('sends a null style id without an approved style', async () => {
    const run = vi.fn<Runner>(async (_key, action) => {
      await action();
    });
    render(<Harness openShot="h1" run={run} />);
    await userEvent.click(screen.getByRole('button', { name: 'RU' }));
    await userEvent.click(screen.getByRole('button', { name: 'Translate full prompt to RU · 1 credit' }));
    expect(vi.mocked(translateFullPrompt).mock.calls[0][3]).toBeNull();
  });

  it('starts in the en view each time a shot is opened', async () => {
    render(<Harness openShot="h1" />);
    await userEvent.click(screen.getByRole('button', { name: 'RU' }));
    expect(output()).toBeNull();
    const toggle = within(shotEntry('SHOT 03')).getByRole('button', { name: /SHOT 03/ });
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    expect(output()).toContain('Where: A foggy pier');

    await userEvent.click(screen.getByRole('button', { name: 'RU' }));
    await userEvent.click(within(shotEntry('SHOT 04')).getByRole('button', { name: /SHOT 04/ }));
    expect(output()).toContain('Negative prompt: blur');
  });

  it.each([
    ['its own prompt key', 'prompt-h1', 'Writing…', true],
    ['another action', 'story-s1', 'Regenerate · 5 credits', false],
  ])('while busy with %s the prompt button reads its label', (_name, busy, label, disabled) => {
    render(<Harness openShot="h1" busy={busy} />);
    const button = within(document.querySelector('.combined-prompt-actions') as HTMLElement).getByRole('button', {
      name: label,
    });
    expect(button.hasAttribute('disabled')).toBe(disabled);
  });

  it('shows the translation busy label only under its own key', async () => {
    const { rerender } = render(<Harness openShot="h1" busy="final-tr-h1" />);
    await userEvent.click(screen.getByRole('button', { name: 'RU' }));
    expect(screen.getByRole('button', { name: 'Translating…' })).toBeDisabled();
    rerender(<Harness openShot="h1" busy="final-tr-h2" />);
    expect(screen.getByRole('button', { name: 'Translate full prompt to RU · 1 credit' })).toBeEnabled();
  });

  it('without prompt parts offers only the prompt button and the empty state', async () => {
    const run = vi.fn<Runner>(async (_key, action) => {
      await action();
    });
    render(<Harness openScene="s2" openShot="h3" run={run} />);
    const panel = within(document.querySelector('.combined-prompt-panel') as HTMLElement);
    expect(panel.getAllByRole('button').map((button) => button.textContent)).toEqual(['Generate prompt · 5 credits']);
    expect(panel.getByText('No generation prompt yet.').tagName).toBe('STRONG');
    expect(output()).toBeNull();

    await userEvent.click(panel.getByRole('button', { name: 'Generate prompt · 5 credits' }));
    expect(run).toHaveBeenCalledWith('prompt-h3', expect.any(Function), 'Shot prompt synced.');
    expect(generateShotPrompts).toHaveBeenCalledWith('p1', script, SCENES[1], SHOTS[2]);
  });

  it("draws each shot's framing sketch in the project's frame, and saves the printable storyboard", async () => {
    const saved: Blob[] = [];
    const created = vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      saved.push(blob as Blob);
      return 'blob:sheet';
    });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    render(<Harness activeStyle={style('Noir, 2.39:1')} />);

    const sketch = shotEntry('SHOT 03').querySelector('.frame-sketch svg')!;
    const [, , width, height] = sketch.getAttribute('viewBox')!.split(' ').map(Number);
    expect(width / height).toBeCloseTo(2.39, 1);
    const name = within(shotEntry('SHOT 03')).getByText('Anna');
    expect(name.closest('[translate="no"]')).not.toBeNull();
    expect(shotEntry('SHOT 04').querySelector('.frame-sketch text')).toBeNull();

    await userEvent.click(screen.getByRole('button', { name: 'Printable storyboard' }));
    expect(created).toHaveBeenCalledOnce();
    const sheet = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as string);
      reader.readAsText(saved[0]);
    });
    expect(sheet.match(/<svg /g)).toHaveLength(SHOTS.length);
    expect(sheet).toContain('Anna on the pier');
    vi.restoreAllMocks();
  });
});
