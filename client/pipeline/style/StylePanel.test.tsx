import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProjectStyle } from '../records';
import type { Runner } from '../workspace/tabProps';
import { acceptableReference, MAX_REFERENCE_BYTES, StylePanel } from './StylePanel';

const ai = vi.hoisted(() => ({
  generateStyle: vi.fn(async () => ({ ok: true })),
  setActiveStyle: vi.fn(async () => ({ ok: true })),
  deleteStyles: vi.fn(async () => ({ ok: true })),
}));
const reads = vi.hoisted(() => ({ listStyles: vi.fn() }));

vi.mock('../ai', async (original) => ({ ...(await original<typeof import('../ai')>()), ...ai }));
vi.mock('./styles', async (original) => ({ ...(await original<typeof import('./styles')>()), ...reads }));

function style(id: string, overrides: Partial<ProjectStyle> = {}): ProjectStyle {
  return {
    id,
    project_id: 'p1',
    source_type: 'text',
    input_text: '',
    style_prompt_en: `look of ${id}`,
    reference_path: null,
    reference_file_name: null,
    is_active: false,
    created_at: '2024-05-01T10:00:00Z',
    updated_at: '2024-05-01T10:00:00Z',
    reference_url: null,
    ...overrides,
  };
}

/** The backend's list as the test changes it; every read takes a copy. */
let stored: ProjectStyle[];

/** A runner like the workspace's: one action at a time, failures swallowed. */
function workspaceRunner() {
  let busy = false;
  const calls: Array<{ key: string; message: string; outcome: 'ok' | 'failed' | 'dropped' }> = [];
  const run: Runner = vi.fn(async (key, action, message) => {
    if (busy) {
      calls.push({ key, message, outcome: 'dropped' });
      return;
    }
    busy = true;
    try {
      await action();
      calls.push({ key, message, outcome: 'ok' });
    } catch {
      calls.push({ key, message, outcome: 'failed' });
    } finally {
      busy = false;
    }
  });
  return { run, calls };
}

function setUp(options: { active?: ProjectStyle | null; busy?: string | null } = {}) {
  const runner = workspaceRunner();
  const copy = vi.fn(async () => {});
  const props = {
    projectId: 'p1',
    activeStyle: options.active ?? null,
    busy: options.busy ?? null,
    run: runner.run,
    copy,
  };
  const rendered = render(<StylePanel {...props} />);
  return { ...rendered, ...runner, copy, props };
}

const cards = () => Array.from(document.querySelectorAll<HTMLElement>('.style-version-card'));
const card = (index: number) => within(cards()[index]);
const radio = (index: number) => card(index).getByRole('radio');
const check = (index: number) => card(index).getByRole('checkbox');
const headButton = (className: string) =>
  document.querySelector<HTMLButtonElement>(`.style-approval-actions .${className}`)!;

beforeEach(() => {
  stored = [];
  reads.listStyles.mockImplementation(async () => stored.map((entry) => ({ ...entry })));
  // The document's object addresses, which jsdom lacks, counted per test.
  let made = 0;
  URL.createObjectURL = vi.fn(() => `blob:preview-${++made}`);
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

describe('reference file check', () => {
  const file = (type: string, size: number) => {
    const chosen = new File(['x'], 'still', { type });
    Object.defineProperty(chosen, 'size', { value: size });
    return chosen;
  };

  it.each([
    ['image/jpeg', 1, true],
    ['image/png', MAX_REFERENCE_BYTES, true],
    ['image/webp', MAX_REFERENCE_BYTES, true],
    ['image/png', MAX_REFERENCE_BYTES + 1, false],
    ['image/png', 12 * 1024 * 1024, false],
    ['image/gif', 10, false],
    ['image/svg+xml', 10, false],
    ['', 10, false],
  ])('%s of %i bytes: accepted %s', (type, size, accepted) => {
    expect(MAX_REFERENCE_BYTES).toBe(10_485_760);
    expect(acceptableReference(file(type, size))).toBe(accepted);
  });

  it('a refused file keeps the previous choice and preview; a new one replaces and releases the old address', async () => {
    const user = userEvent.setup({ applyAccept: false });
    const { unmount } = setUp();
    await user.click(screen.getByRole('button', { name: 'Upload reference' }));
    const detect = () => screen.getByRole('button', { name: 'Detect style · 2 credits' });
    const input = () => document.querySelector<HTMLInputElement>('.style-dropzone input[type="file"]')!;
    expect(input().accept).toBe('image/jpeg,image/png,image/webp');

    // Without a file there is nothing to detect, whatever the text says.
    await user.type(screen.getByPlaceholderText('Optional: tell Quillary what to focus on in this style.'), 'grain');
    expect(detect()).toBeDisabled();
    expect(screen.getByText('Upload visual reference')).toBeInTheDocument();

    await user.upload(input(), file('image/png', MAX_REFERENCE_BYTES));
    const preview = await screen.findByAltText('Project style reference');
    expect(preview).toHaveAttribute('src', 'blob:preview-1');
    expect(document.querySelector('.style-dropzone')).toHaveClass('has-preview');
    expect(screen.getByText('Choose another image')).toHaveClass('style-change-reference');
    expect(detect()).toBeEnabled();

    await user.upload(input(), file('image/png', MAX_REFERENCE_BYTES + 1));
    await user.upload(input(), file('image/gif', 100));
    expect(screen.getByAltText('Project style reference')).toHaveAttribute('src', 'blob:preview-1');
    expect(URL.createObjectURL).toHaveBeenCalledTimes(1);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();

    await user.upload(input(), file('image/webp', 5));
    expect(await screen.findByAltText('Project style reference')).toHaveAttribute('src', 'blob:preview-2');
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:preview-1');

    unmount();
    expect(URL.revokeObjectURL).toHaveBeenLastCalledWith('blob:preview-2');
  });
});

describe('style builder', () => {
  it('one text serves both modes and is sent, trimmed by the action, with either', async () => {
    const user = userEvent.setup();
    const { calls } = setUp();
    const generate = screen.getByRole('button', { name: 'Generate style · 2 credits' });
    expect(generate).toBeDisabled();
    await user.type(screen.getByLabelText('Your style idea'), '   ');
    expect(generate).toBeDisabled();
    await user.type(screen.getByLabelText('Your style idea'), 'cold noir');
    await user.click(generate);
    await vi.waitFor(() =>
      expect(calls).toEqual([{ key: 'style', message: 'New style candidate generated.', outcome: 'ok' }]),
    );
    expect(ai.generateStyle).toHaveBeenLastCalledWith('p1', { sourceType: 'text', inputText: '   cold noir' });
    // Neither the text nor the mode is reset by generating.
    expect(screen.getByLabelText('Your style idea')).toHaveValue('   cold noir');

    await user.click(screen.getByRole('button', { name: 'Upload reference' }));
    expect(screen.getByRole('button', { name: 'Upload reference' })).toHaveClass('active');
    expect(screen.getByLabelText('Optional direction')).toHaveValue('   cold noir');
    const still = new File(['png'], 'still.png', { type: 'image/png' });
    await user.upload(document.querySelector<HTMLInputElement>('.style-dropzone input')!, still);
    await user.click(screen.getByRole('button', { name: 'Detect style · 2 credits' }));
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    expect(calls[1]).toEqual({ key: 'style', message: 'New style candidate detected.', outcome: 'ok' });
    expect(ai.generateStyle).toHaveBeenLastCalledWith('p1', {
      sourceType: 'reference',
      inputText: '   cold noir',
      file: still,
    });
  });

  it('while a style is being made the buttons read busy and are disabled', () => {
    setUp({ busy: 'style' });
    expect(screen.getByRole('button', { name: 'Directing style…' })).toBeDisabled();
  });
});

describe('style library', () => {
  it('numbers the cards from the newest down, marks the approved one and shows a reference image', async () => {
    const approved = style('s2', { is_active: true, source_type: 'reference', reference_url: 'https://files/s2' });
    stored = [style('s3'), approved, style('s1')];
    const { copy } = setUp({ active: approved });
    await vi.waitFor(() => expect(cards()).toHaveLength(3));
    expect(
      cards().map((element) => element.querySelector('.style-version-foot span')!.textContent!.split(' · ')[0]),
    ).toEqual(['Style 3', 'Style 2', 'Style 1']);
    expect(cards()[1]).toHaveClass('style-version-card', 'active', 'approved', 'candidate');
    expect(cards()[0].className).toBe('style-version-card');
    expect(card(1).getByText('APPROVED').tagName).toBe('STRONG');
    expect(card(1).getByText('REFERENCE')).toBeInTheDocument();
    expect(card(0).getByText('TEXT')).toBeInTheDocument();
    expect(card(1).getByAltText('Style reference')).toHaveAttribute('src', 'https://files/s2');
    expect(card(0).queryByRole('img')).toBeNull();
    expect(screen.getByText('One approved style is attached to every final prompt')).toBeInTheDocument();

    await userEvent.click(card(0).getByRole('button', { name: 'Copy' }));
    expect(copy).toHaveBeenCalledWith('Project style', 'look of s3');
  });

  it('approves only a candidate that is not yet approved', async () => {
    const user = userEvent.setup();
    const approved = style('s1', { is_active: true });
    stored = [style('s2'), approved];
    const { calls, rerender, props } = setUp({ active: approved });
    await vi.waitFor(() => expect(cards()).toHaveLength(2));
    const approve = headButton('primary-button');
    expect(radio(1)).toBeChecked();
    expect(approve).toBeDisabled();

    await user.click(radio(0));
    expect(radio(0)).toBeChecked();
    expect(radio(1)).not.toBeChecked();
    expect(cards()[0]).toHaveClass('candidate');
    expect(approve).toBeEnabled();
    expect(approve).toHaveTextContent('Approve style');
    await user.click(approve);
    await vi.waitFor(() =>
      expect(calls).toEqual([
        { key: 'style-approve', message: 'Style approved for the whole project.', outcome: 'ok' },
      ]),
    );
    expect(ai.setActiveStyle).toHaveBeenCalledWith('p1', 's2');

    rerender(<StylePanel {...props} busy="style-approve" />);
    expect(approve).toHaveTextContent('Approving…');
  });

  it('cancelling the approval leaves no candidate and says no style is approved', async () => {
    const user = userEvent.setup();
    const approved = style('s1', { is_active: true });
    stored = [style('s2'), approved];
    const { calls, rerender, props } = setUp({ active: approved });
    await vi.waitFor(() => expect(radio(1)).toBeChecked());
    ai.setActiveStyle.mockImplementationOnce(async () => {
      stored = stored.map((entry) => ({ ...entry, is_active: false }));
      return { ok: true };
    });
    await user.click(headButton('secondary-button'));
    expect(ai.setActiveStyle).toHaveBeenCalledWith('p1', '');
    expect(calls).toEqual([
      { key: 'style-cancel', message: 'Approved style removed from the project prompts.', outcome: 'ok' },
    ]);
    rerender(<StylePanel {...props} activeStyle={null} />);
    await vi.waitFor(() => expect(screen.getByText('No style is approved yet')).toBeInTheDocument());
    expect(screen.queryAllByRole('radio').filter((input) => (input as HTMLInputElement).checked)).toEqual([]);
    expect(headButton('secondary-button')).toBeDisabled();
    expect(headButton('primary-button')).toBeDisabled();
  });

  it('a cancellation that fails makes the approved style the candidate again', async () => {
    const user = userEvent.setup();
    const approved = style('s1', { is_active: true });
    stored = [style('s2'), approved];
    const { calls } = setUp({ active: approved });
    await vi.waitFor(() => expect(radio(1)).toBeChecked());
    await user.click(radio(0));
    ai.setActiveStyle.mockRejectedValueOnce(new Error('STYLE_ACTIVATE_FAILED'));
    await user.click(headButton('secondary-button'));
    expect(calls.at(-1)?.outcome).toBe('failed');
    await vi.waitFor(() => expect(radio(1)).toBeChecked());
    expect(radio(0)).not.toBeChecked();
  });

  it('select all checks every option and clears them again; a partial selection still reads select all', async () => {
    const user = userEvent.setup();
    stored = [style('s3'), style('s2'), style('s1')];
    setUp();
    await vi.waitFor(() => expect(cards()).toHaveLength(3));
    const selectAll = headButton('style-select-all');
    const deleteSelected = headButton('style-delete-selected');
    expect(selectAll).toHaveTextContent('Select all');
    expect(deleteSelected).toHaveTextContent(/^Delete$/);
    expect(deleteSelected).toBeDisabled();

    await user.click(check(1));
    expect(selectAll).toHaveTextContent('Select all');
    expect(deleteSelected).toHaveTextContent('Delete (1)');
    await user.click(selectAll);
    expect([0, 1, 2].map((index) => (check(index) as HTMLInputElement).checked)).toEqual([true, true, true]);
    expect(selectAll).toHaveTextContent('Clear selection');
    expect(deleteSelected).toHaveTextContent('Delete (3)');
    await user.click(selectAll);
    expect([0, 1, 2].map((index) => (check(index) as HTMLInputElement).checked)).toEqual([false, false, false]);
    expect(deleteSelected).toBeDisabled();
  });

  it('deletes the checked options in the order checked, only after a yes, and clears the checks', async () => {
    const user = userEvent.setup();
    const approved = style('s2', { is_active: true });
    stored = [style('s3'), approved, style('s1')];
    const { calls } = setUp({ active: approved });
    await vi.waitFor(() => expect(cards()).toHaveLength(3));
    await user.click(check(2));
    await user.click(check(1));
    const deleteSelected = headButton('style-delete-selected');
    expect(deleteSelected).toHaveTextContent('Delete (2)');

    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false);
    await user.click(deleteSelected);
    expect(confirm).toHaveBeenLastCalledWith('Delete 2 styles? This cannot be undone.');
    expect(calls).toEqual([]);
    expect(deleteSelected).toHaveTextContent('Delete (2)');

    confirm.mockReturnValueOnce(true);
    ai.deleteStyles.mockImplementationOnce(async () => {
      stored = [stored[0]];
      return { ok: true };
    });
    await user.click(deleteSelected);
    expect(ai.deleteStyles).toHaveBeenCalledWith('p1', ['s1', 's2']);
    expect(calls).toEqual([{ key: 'style-delete', message: '2 styles deleted.', outcome: 'ok' }]);
    await vi.waitFor(() => expect(cards()).toHaveLength(1));
    expect(check(0)).not.toBeChecked();
    expect(radio(0)).not.toBeChecked();
    expect(screen.getByRole('button', { name: 'Approve style' })).toBeDisabled();
  });

  it("deleting one card's option asks about one style and clears the other checks too", async () => {
    const user = userEvent.setup();
    stored = [style('s3'), style('s2'), style('s1')];
    const { calls } = setUp();
    await vi.waitFor(() => expect(cards()).toHaveLength(3));
    await user.click(check(0));
    await user.click(check(1));
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await user.click(card(2).getByRole('button', { name: 'Delete' }));
    expect(confirm).toHaveBeenCalledWith('Delete this style? This cannot be undone.');
    expect(ai.deleteStyles).toHaveBeenCalledWith('p1', ['s1']);
    expect(calls).toEqual([{ key: 'style-delete', message: 'Style deleted.', outcome: 'ok' }]);
    await vi.waitFor(() => expect(check(0)).not.toBeChecked());
    expect(check(1)).not.toBeChecked();
  });

  it('a delete dropped by a busy workspace still clears the checks and reads the list again', async () => {
    const user = userEvent.setup();
    stored = [style('s2'), style('s1')];
    const { run, calls } = setUp();
    await vi.waitFor(() => expect(cards()).toHaveLength(2));
    const before = readCount();
    let finish = () => {};
    // Another tab's action holds the runner.
    void run('scenes', () => new Promise<void>((resolve) => (finish = resolve)), 'Scenes synced.');
    await user.click(check(0));
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await user.click(headButton('style-delete-selected'));
    expect(calls).toEqual([{ key: 'style-delete', message: 'Style deleted.', outcome: 'dropped' }]);
    expect(ai.deleteStyles).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(readCount()).toBe(before + 1));
    expect(check(0)).not.toBeChecked();
    await act(async () => finish());
  });

  it('while deleting, both delete controls are disabled and the head button reads busy', async () => {
    stored = [style('s1')];
    setUp({ busy: 'style-delete' });
    await vi.waitFor(() => expect(cards()).toHaveLength(1));
    expect(headButton('style-delete-selected')).toHaveTextContent('Deleting…');
    expect(headButton('style-delete-selected')).toBeDisabled();
    expect(card(0).getByRole('button', { name: 'Delete' })).toBeDisabled();
  });
});

describe('list reads', () => {
  it('a failed first read shows the empty card with the error line; a later success clears the error', async () => {
    reads.listStyles.mockRejectedValueOnce({ message: 'permission denied', code: '42501', details: '', hint: '' });
    const { rerender, props } = setUp();
    expect(await screen.findByText('UNKNOWN ERROR')).toHaveClass('form-message', 'error');
    expect(screen.getByText('No project styles yet')).toBeInTheDocument();
    expect(document.querySelector('.style-empty-symbol')).toHaveTextContent('✦');

    stored = [style('s1', { is_active: true })];
    // A change of the workspace's approved style reads the list again.
    rerender(<StylePanel {...props} activeStyle={stored[0]} />);
    await vi.waitFor(() => expect(cards()).toHaveLength(1));
    expect(screen.queryByText('UNKNOWN ERROR')).toBeNull();
    expect(document.querySelector('.style-empty-card')).toBeNull();
  });

  it('a failed later read keeps the options shown', async () => {
    const user = userEvent.setup();
    stored = [style('s1')];
    setUp();
    await vi.waitFor(() => expect(cards()).toHaveLength(1));
    reads.listStyles.mockRejectedValueOnce(new Error('Failed to fetch'));
    await user.type(screen.getByLabelText('Your style idea'), 'warm');
    await user.click(screen.getByRole('button', { name: 'Generate style · 2 credits' }));
    expect(await screen.findByText('Failed to fetch')).toBeInTheDocument();
    expect(cards()).toHaveLength(1);
  });
});

function readCount() {
  return reads.listStyles.mock.calls.length;
}
