import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeBackend, type TableCall } from './fakeBackend';
import { ProjectLibrary } from './ProjectLibrary';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const project = { id: 'p1', title: 'Harbour', logline: null, source_type: 'idea', status: 'draft' };

function setUp(table: (call: TableCall) => { data?: unknown; error?: unknown }) {
  const backend = fakeBackend({ table });
  const onOpenProject = vi.fn();
  const rendered = render(
    <ProjectLibrary onNewProject={() => {}} onOpenProject={onOpenProject} client={backend.client} />,
  );
  return { ...rendered, backend, onOpenProject };
}

const writes = (calls: TableCall[]) => calls.filter((call) => call.op !== 'select');

describe('project library', () => {
  it('rename sends nothing when cancelled, blank or unchanged, and a trimmed new title otherwise', async () => {
    const user = userEvent.setup();
    const { backend } = setUp(() => ({ data: [project] }));
    const rename = await screen.findByRole('button', { name: 'Rename' });
    const prompt = vi.spyOn(window, 'prompt');
    for (const answer of [null, '   ', ' Harbour ']) {
      prompt.mockReturnValueOnce(answer);
      await user.click(rename);
    }
    expect(prompt).toHaveBeenCalledWith('Project title', 'Harbour');
    expect(writes(backend.tableCalls)).toEqual([]);

    prompt.mockReturnValueOnce('  Night Harbour ');
    await user.click(rename);
    await vi.waitFor(() => expect(backend.tableCalls.at(-1)?.op).toBe('select'));
    expect(writes(backend.tableCalls)).toEqual([
      expect.objectContaining({ op: 'update', values: { title: 'Night Harbour' }, filters: [['id', 'p1']] }),
    ]);
  });

  it('a failed load after a delete shows its message above the previous cards', async () => {
    const user = userEvent.setup();
    let loads = 0;
    const { container, backend } = setUp((call) =>
      call.op === 'select' && ++loads > 1
        ? { error: { message: 'down', details: '', hint: '', code: '' } }
        : { data: [project] },
    );
    const card = await screen.findByRole('article');
    expect(within(card).getByText('No logline yet.')).toBeInTheDocument();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    await user.click(within(card).getByRole('button', { name: 'Delete' }));
    expect(writes(backend.tableCalls)).toEqual([]);
    await user.click(within(card).getByRole('button', { name: 'Delete' }));
    expect(confirm).toHaveBeenCalledWith('Delete “Harbour”? This deletes its project data too.');
    expect(await screen.findByText('Could not load projects')).toHaveClass('form-message', 'error', 'page-message');
    expect(container.querySelector('.project-grid h3')).toHaveTextContent('Harbour');
  });
});
