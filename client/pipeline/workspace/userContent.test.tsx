// What the user typed is shown as typed in a Russian interface, even where it
// reads like one of the interface's own texts.
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage } from '../../foundation/language';
import { fakeBackend } from '../../projects/fakeBackend';
import { ProjectLibrary } from '../../projects/ProjectLibrary';
import type { Project } from '../../projects/projects';
import type { Script } from '../../projects/scripts';
import type { Scene } from '../records';
import { ProjectWorkspace } from './ProjectWorkspace';

vi.mock('../../foundation/auth', () => ({
  useAuth: () => ({ user: { id: 'u1', email: 'mara@example.com' }, signOut: async () => {} }),
}));

let stop = () => {};
beforeEach(() => {
  stop = applyLanguage('ru');
});
afterEach(() => {
  cleanup();
  stop();
  document.documentElement.lang = '';
});

// Each of these is also an interface text with a Russian translation.
const project = {
  id: 'p1',
  title: 'Draft',
  logline: 'Settings',
  source_type: 'script',
  source_text: 'Profile',
  status: 'draft',
} as Project;

const script = {
  id: 's1',
  version_number: 1,
  language: 'en',
  content: 'INT. HALL - DAY\n\nScenes',
  is_current: true,
  approved: false,
} as Script;

const scene = {
  id: 'sc1',
  script_id: 's1',
  scene_number: 1,
  title: 'Settings',
  synopsis: 'Draft',
  script_text: 'Scenes',
} as Scene;

describe('user content in a Russian interface', () => {
  it('the library shows a project’s title and logline as typed', async () => {
    const { client } = fakeBackend({ table: () => ({ data: [project] }) });
    render(<ProjectLibrary onNewProject={() => {}} onOpenProject={() => {}} client={client} />);
    const card = await screen.findByRole('article');
    // The card's own texts are Russian, so the lookup has run over it.
    await waitFor(() => expect(within(card).getByText('черновик')).toBeInTheDocument());
    expect(card.querySelector('h3')).toHaveTextContent(/^Draft$/);
    expect(card.querySelector('h3 + p')).toHaveTextContent(/^Settings$/);
  });

  it('the workspace shows the project title, the screenplay and a scene as typed', async () => {
    const loaders = {
      listStyles: async () => [],
      loadCurrentScript: async () => script,
      loadScenes: async () => [scene],
      loadShots: async () => [],
      loadCharacters: async () => [],
      loadLocations: async () => [],
    };
    const { container } = render(
      <ProjectWorkspace project={project} onBack={() => {}} onProfile={() => {}} loaders={loaders} />,
    );
    await waitFor(() => expect(container.querySelector('.screenplay-document')).toHaveTextContent('Scenes'));
    expect(container.querySelector('.workspace-project h2')).toHaveTextContent(/^Draft$/);
    expect(within(container.querySelector<HTMLElement>('.screenplay-document')!).getByText('Scenes')).toBeVisible();

    await userEvent.click(screen.getByRole('button', { name: /Сцены/ }));
    const item = await waitFor(() => container.querySelector<HTMLElement>('.minimal-accordion')!);
    await userEvent.click(item.querySelector('button')!);
    await waitFor(() => expect(item.querySelector('.minimal-script-text')).not.toBeNull());
    expect(item.querySelector('.minimal-main strong')).toHaveTextContent(/^Settings$/);
    expect(item.querySelector('.minimal-main span')).toHaveTextContent(/^Draft$/);
    expect(item.querySelector('.minimal-script-text')).toHaveTextContent(/^Scenes$/);
    // Beside them, the interface's texts are Russian.
    expect(within(item).getByRole('button', { name: 'Скопировать сцену' })).toBeInTheDocument();
  });
});
