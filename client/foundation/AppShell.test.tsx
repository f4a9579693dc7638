import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { useEffect, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from '@testing-library/react';
import { AppShell, MENU_EVENT } from './AppShell';
import type { ShellProject, ShellViews } from './shellViews';

vi.mock('./auth', () => ({
  useAuth: () => ({ user: { id: 'u1', email: 'mara@example.com' }, signOut: vi.fn() }),
}));

afterEach(cleanup);

const dialogMounts = vi.hoisted(() => ({ count: 0 }));
const exported: string[] = [];

/** A dialog with input of its own, kept only while it stays mounted. */
function Dialog({ open, onClose }: { open: boolean; onClose: () => void; onCreated: (project: ShellProject) => void }) {
  const [title, setTitle] = useState('');
  useEffect(() => {
    dialogMounts.count += 1;
  }, []);
  const [mode, setMode] = useState('idea');
  if (!open) return null;
  return (
    <div className="modal-backdrop new-project-modal">
      <div className="choice-grid">
        <button type="button" className="choice-card" onClick={() => setMode('idea')}>
          Start from idea
        </button>
        <button type="button" className="choice-card" onClick={() => setMode('import')}>
          Import screenplay
        </button>
      </div>
      <p>mode {mode}</p>
      <input aria-label="Project title" value={title} onChange={(event) => setTitle(event.target.value)} />
      <button type="button" onClick={onClose}>
        Cancel
      </button>
    </div>
  );
}

const views: ShellViews = {
  ProjectLibrary: ({ onNewProject, onOpenProject }) => (
    <div>
      <button type="button" onClick={onNewProject}>
        + New Project
      </button>
      <button type="button" onClick={() => onOpenProject({ id: 'p1' })}>
        Open project
      </button>
    </div>
  ),
  NewProjectDialog: Dialog,
  ProjectWorkspace: ({ onBack, onProfile }) => (
    <div className="workspace-shell">
      <div className="export-bar">
        <button type="button" disabled onClick={() => exported.push('disabled')}>
          Nothing yet
        </button>
        <button type="button" onClick={() => exported.push('HTML')}>
          HTML
        </button>
      </div>
      <button type="button" onClick={onBack}>
        ← All projects
      </button>
      <button type="button" onClick={onProfile}>
        Open profile
      </button>
    </div>
  ),
  ProjectEditor: () => <div className="project-editor-probe" />,
  ProfileView: () => <p>profile view</p>,
  SettingsView: () => <p>settings view</p>,
  SupportView: () => <p>support view</p>,
};

describe('application shell with an opened project', () => {
  it('shows only the workspace and its editor, and going back brings the library with the sidebar', async () => {
    const user = userEvent.setup();
    const { container } = render(<AppShell views={views} />);
    await user.click(screen.getByRole('button', { name: 'Open project' }));
    expect(container.querySelector('.app-shell')).toBeNull();
    expect(container.querySelector('.workspace-shell')).not.toBeNull();
    expect(container.querySelector('.project-editor-probe')).not.toBeNull();

    await user.click(screen.getByRole('button', { name: '← All projects' }));
    expect(container.querySelector('.workspace-shell')).toBeNull();
    expect(container.querySelector('.app-shell .sidebar')).not.toBeNull();
    expect(container.querySelector('.content')).toHaveClass('content-projects');
    expect(container.querySelector('.nav-item.active')).toHaveTextContent('Projects');
  });

  it('the workspace profile button closes the project and shows the profile view', async () => {
    const user = userEvent.setup();
    const { container } = render(<AppShell views={views} />);
    await user.click(screen.getByRole('button', { name: 'Open project' }));
    await user.click(screen.getByRole('button', { name: 'Open profile' }));
    expect(container.querySelector('.content')).toHaveClass('content-profile');
    expect(screen.getByText('profile view')).toBeInTheDocument();
  });

  it('keeps the cancelled input of the new-project dialog across opening and closing a project', async () => {
    const user = userEvent.setup();
    dialogMounts.count = 0;
    render(<AppShell views={views} />);
    await user.click(screen.getByRole('button', { name: '+ New Project' }));
    await user.type(screen.getByLabelText('Project title'), 'Night Ferry');
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByLabelText('Project title')).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Open project' }));
    expect(screen.queryByLabelText('Project title')).toBeNull();
    await user.click(screen.getByRole('button', { name: '← All projects' }));

    await user.click(screen.getByRole('button', { name: '+ New Project' }));
    expect(screen.getByLabelText('Project title')).toHaveValue('Night Ferry');
    expect(dialogMounts.count).toBe(1);
  });
});

describe('the window menu', () => {
  const menu = (command: string) =>
    act(() => void window.dispatchEvent(new CustomEvent(MENU_EVENT, { detail: command })));

  it.each([
    ['settings', 'content-settings', 'settings view'],
    ['help', 'content-support', 'support view'],
  ])('%s closes an open project and shows its view', async (command, content, text) => {
    const user = userEvent.setup();
    const { container } = render(<AppShell views={views} />);
    await user.click(screen.getByRole('button', { name: 'Open project' }));
    menu(command);
    expect(container.querySelector('.workspace-shell')).toBeNull();
    expect(container.querySelector('.content')).toHaveClass(content);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('new project and import open the dialog as the library button does, import on its import choice', async () => {
    const user = userEvent.setup();
    render(<AppShell views={views} />);
    await user.click(screen.getByRole('button', { name: 'Open project' }));
    menu('new-project');
    expect(screen.getByText('mode idea')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    menu('import-screenplay');
    expect(await screen.findByText('mode import')).toBeInTheDocument();
  });

  it('export presses the first export button that can save; unknown commands do nothing', async () => {
    const user = userEvent.setup();
    const { container } = render(<AppShell views={views} />);
    exported.length = 0;
    menu('export');
    expect(exported).toEqual([]);
    await user.click(screen.getByRole('button', { name: 'Open project' }));
    menu('export');
    menu('format-disk');
    expect(exported).toEqual(['HTML']);
    expect(container.querySelector('.workspace-shell')).not.toBeNull();
  });
});

describe('client layering', () => {
  it('the foundation imports nothing from a feature folder', () => {
    const folder = dirname(fileURLToPath(import.meta.url));
    const outside: string[] = [];
    for (const name of readdirSync(folder)) {
      if (!/\.(ts|tsx)$/.test(name)) continue;
      const source = readFileSync(join(folder, name), 'utf8');
      for (const match of source.matchAll(/(?:from|import)\s*\(?\s*['"](\.{1,2}\/[^'"]*)['"]/g)) {
        const target = resolve(folder, match[1]);
        if (relative(folder, target).startsWith('..')) outside.push(`${name}: ${match[1]}`);
      }
    }
    expect(outside).toEqual([]);
  });
});
