import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { useEffect, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppShell } from './AppShell';
import type { ShellProject, ShellViews } from './shellViews';

vi.mock('./auth', () => ({
  useAuth: () => ({ user: { id: 'u1', email: 'mara@example.com' }, signOut: vi.fn() }),
}));

afterEach(cleanup);

const dialogMounts = vi.hoisted(() => ({ count: 0 }));

/** A dialog with input of its own, kept only while it stays mounted. */
function Dialog({ open, onClose }: { open: boolean; onClose: () => void; onCreated: (project: ShellProject) => void }) {
  const [title, setTitle] = useState('');
  useEffect(() => {
    dialogMounts.count += 1;
  }, []);
  if (!open) return null;
  return (
    <div className="modal-backdrop">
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
