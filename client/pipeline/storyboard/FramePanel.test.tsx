import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FunctionsHttpError } from '@supabase/supabase-js';
import { FramePanel, type FramePanelProps } from './FramePanel';
import { approveFrame, generateFrame, NO_IMAGE_SERVICE, type Frame } from './frames';

vi.mock('./frames', async (original) => ({
  ...(await original<typeof import('./frames')>()),
  generateFrame: vi.fn(async () => {}),
  approveFrame: vi.fn(async () => {}),
}));

afterEach(cleanup);
beforeEach(() => vi.clearAllMocks());

const frame = (id: string, approved = false): Frame => ({
  id,
  subject_kind: 'character',
  subject_id: 'c1',
  width: 8,
  height: 8,
  approved,
  created_at: '',
  url: `https://pictures.test/${id}.png`,
});

// Runs the action at once and keeps what it reported, as the workspace's runner does.
function panel(over: Partial<FramePanelProps> = {}) {
  const reports: string[] = [];
  const run = vi.fn(async (_key: string, action: () => Promise<unknown>, message: string) => {
    try {
      await action();
      reports.push(message);
    } catch (failure) {
      reports.push((failure as Error).message);
    }
  });
  const props: FramePanelProps = {
    projectId: 'p1',
    subject: 'shot',
    subjectId: 'h1',
    prompt: 'Timecode: …',
    versions: [],
    shownId: null,
    onShow: vi.fn(),
    busy: null,
    run,
    refresh: vi.fn(async () => {}),
    ...over,
  };
  render(<FramePanel {...props} />);
  return { props, run, reports };
}

describe('FramePanel', () => {
  it('asks for a picture of the prompt under its key, then lists the pictures again', async () => {
    const { props, run, reports } = panel();
    await userEvent.click(screen.getByRole('button', { name: 'Generate frame · 4 credits' }));
    expect(run).toHaveBeenCalledWith('frame-h1', expect.any(Function), 'Frame picture made.');
    expect(generateFrame).toHaveBeenCalledWith('p1', 'shot', 'h1', 'Timecode: …');
    expect(props.refresh).toHaveBeenCalledOnce();
    expect(reports).toEqual(['Frame picture made.']);
  });

  it('says plainly when no image service is configured, and lists nothing new', async () => {
    vi.mocked(generateFrame).mockRejectedValueOnce(new Error(NO_IMAGE_SERVICE));
    const { props, reports } = panel();
    await userEvent.click(screen.getByRole('button', { name: 'Generate frame · 4 credits' }));
    expect(reports).toEqual([NO_IMAGE_SERVICE]);
    expect(props.refresh).not.toHaveBeenCalled();
  });

  it.each([
    ['without a prompt', { prompt: '  ' }, 'Write the prompt first: the picture is drawn from it.'],
    ['while drawing', { busy: 'frame-h1' }, null],
  ])('is off %s', (_, over, note) => {
    panel(over);
    const button = screen.getAllByRole('button')[0];
    expect(button).toBeDisabled();
    if (note) expect(screen.getByText(note)).toBeTruthy();
  });

  it("numbers the versions oldest first, marks the shown one, and approves a bible entry's picture", async () => {
    const versions = [frame('new'), frame('old', true)];
    const { props, run } = panel({ subject: 'character', subjectId: 'c1', versions, shownId: null });
    const numbers = screen.getAllByRole('button', { pressed: true });
    expect(numbers.map((button) => button.textContent)).toEqual(['2']);
    await userEvent.click(screen.getByRole('button', { name: '1' }));
    expect(props.onShow).toHaveBeenCalledWith('old');

    await userEvent.click(screen.getByRole('button', { name: 'Approve picture' }));
    expect(run).toHaveBeenCalledWith('frame-c1', expect.any(Function), 'Picture approved.');
    expect(approveFrame).toHaveBeenCalledWith('p1', 'new');
    expect(document.querySelector('.frame-picture img')?.getAttribute('src')).toBe('https://pictures.test/new.png');
  });

  it('shows an approved picture as approved', () => {
    panel({ subject: 'character', versions: [frame('a', true)] });
    expect(screen.getByRole('button', { name: 'Approved picture' })).toBeDisabled();
  });
});

// The error the backend gives without a service becomes the plain sentence.
describe('generateFrame', () => {
  it('turns the missing service into the plain sentence', async () => {
    const { generateFrame: real } = await vi.importActual<typeof import('./frames')>('./frames');
    const client = {
      functions: {
        invoke: vi.fn(async () => ({
          data: null,
          error: new FunctionsHttpError(
            new Response(JSON.stringify({ ok: false, error: 'IMAGE_SERVICE_NOT_CONFIGURED' }), { status: 503 }),
          ),
        })),
      },
      from: vi.fn(),
    };
    await expect(real('p1', 'shot', 'h1', 'x', client as never)).rejects.toThrow(NO_IMAGE_SERVICE);
  });
});
