import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Project } from '../../projects/projects';
import type { Script } from '../../projects/scripts';
import type { ProjectStyle, Scene } from '../records';
import { EDIT_PROJECT_EVENT } from './editorEvent';
import { ProjectWorkspace } from './ProjectWorkspace';
import type { StoryboardTabProps } from './tabProps';
import type { WorkspaceLoaders } from './useWorkspace';

const auth = vi.hoisted(() => ({ email: 'mara@example.com' as string | undefined, signOut: vi.fn(async () => {}) }));
vi.mock('../../foundation/auth', () => ({
  useAuth: () => ({ user: { id: 'u1', email: auth.email }, signOut: auth.signOut }),
}));

// The tabs of the other modules stand in as probes of what the workspace hands them.
const storyboardProps = vi.hoisted(() => ({ last: null as StoryboardTabProps | null }));
vi.mock('../storyboard/StoryboardTab', () => ({
  StoryboardTab: (props: StoryboardTabProps) => {
    storyboardProps.last = props;
    return (
      <button type="button" onClick={props.onOpenStyle}>
        storyboard probe
      </button>
    );
  },
}));
vi.mock('../style/StylePanel', () => ({ StylePanel: () => <p>style probe</p> }));
vi.mock('../scenes/ScenesTab', () => ({ ScenesTab: () => <p>scenes probe</p> }));
vi.mock('../bibles/CharactersTab', () => ({ CharactersTab: () => <p>characters probe</p> }));
vi.mock('../bibles/LocationsTab', () => ({ LocationsTab: () => <p>locations probe</p> }));

afterEach(() => {
  cleanup();
  auth.email = 'mara@example.com';
  vi.unstubAllGlobals();
});

const project = {
  id: 'project-1',
  title: 'Night Ferry',
  source_type: 'script',
  source_text: 'Source text of the import',
  status: 'preproduction',
} as Project;

const script = {
  id: 'script-1',
  version_number: 3,
  language: 'ru',
  content: 'INT. FERRY - NIGHT\nRain on glass.',
  is_current: true,
  approved: false,
} as Script;

function loaders(overrides: Partial<WorkspaceLoaders> = {}): WorkspaceLoaders {
  return {
    listStyles: async () => [],
    loadCurrentScript: async () => script,
    loadScenes: async () => [],
    loadShots: async () => [],
    loadCharacters: async () => [],
    loadLocations: async () => [],
    ...overrides,
  };
}

function open(list: WorkspaceLoaders, overrides: Partial<Project> = {}) {
  const onBack = vi.fn();
  const onProfile = vi.fn();
  const rendered = render(
    <ProjectWorkspace project={{ ...project, ...overrides }} onBack={onBack} onProfile={onProfile} loaders={list} />,
  );
  return { ...rendered, onBack, onProfile };
}

const navItems = (container: HTMLElement) =>
  Array.from(container.querySelectorAll('.workspace-nav-item')).map((item) =>
    Array.from(item.children).map((child) => child.textContent),
  );

describe('project workspace', () => {
  it('shows the project, seven numbered tabs, and the Script tab of the current screenplay', async () => {
    const { container } = open(loaders());
    expect(container.querySelector('.workspace-status')).toHaveTextContent('Syncing…');
    await waitFor(() => expect(container.querySelector('.workspace-status')).toHaveTextContent('preproduction'));

    const side = container.querySelector('.workspace-project')!;
    expect(side.querySelector('.eyebrow')).toHaveTextContent('PROJECT');
    expect(within(side as HTMLElement).getByRole('heading')).toHaveTextContent('Night Ferry');
    expect(side).toHaveTextContent('Imported screenplay');
    expect(navItems(container)).toEqual([
      ['01', 'Script', ''],
      ['02', 'Style', ''],
      ['03', 'Scenes', ''],
      ['04', 'Storyboard', ''],
      ['05', 'Characters', ''],
      ['06', 'Locations', ''],
      ['07', 'Production', ''],
    ]);
    expect(container.querySelector('.workspace-nav-item.active')).toHaveTextContent('Script');
    expect(container.querySelector('.workspace-main')).toHaveClass('workspace-main-script');
    expect(container.querySelector('.workspace-top')).toHaveClass('workspace-top-script');
    expect(container.querySelector('.workspace-top h1')).toHaveTextContent('Script');
    expect(container.querySelector('.workspace-side-note.compact-version .quillary-version')).toHaveTextContent(
      'v0.1.7',
    );

    const panel = container.querySelector('.script-panel')!;
    // "Version 3" is one text node, so the lookup can find it.
    const version = within(panel as HTMLElement).getByText('Version 3');
    expect(version.childNodes).toHaveLength(1);
    expect(panel).toHaveTextContent('Current screenplay');
    expect(Array.from(panel.querySelectorAll('.script-badges > *')).map((badge) => badge.textContent)).toEqual([
      'RU',
      'Draft',
    ]);
    // The screenplay is laid out as one: its heading numbered, its action below.
    const view = panel.querySelector('.screenplay-document') as HTMLElement;
    expect(view.querySelector('.screenplay-heading')).toHaveTextContent('INT. FERRY - NIGHT');
    expect(view).toHaveTextContent('Rain on glass.');
    expect(panel.querySelector('textarea')).toBeNull();
  });

  it('badges the approved style and the number of scenes', async () => {
    const { container } = open(
      loaders({
        listStyles: async () => [{ id: 's1', is_active: true, style_prompt_en: ' warm noir ' } as ProjectStyle],
        loadScenes: async () => [{ id: 'a' }, { id: 'b' }, { id: 'c' }] as Scene[],
      }),
    );
    await waitFor(() => expect(navItems(container)[2]).toEqual(['03', 'Scenes', '3']));
    expect(navItems(container)[1]).toEqual(['02', 'Style', '✓']);
  });

  it('shows no tick for an approved style with an empty prompt', async () => {
    const { container } = open(
      loaders({ listStyles: async () => [{ id: 's1', is_active: true, style_prompt_en: '  ' } as ProjectStyle] }),
    );
    await waitFor(() => expect(container.querySelector('.workspace-status')).toHaveTextContent('preproduction'));
    expect(navItems(container)[1]).toEqual(['02', 'Style', '']);
  });

  it('without a screenplay shows the project text and disables both buttons', async () => {
    const { container } = open(loaders({ loadCurrentScript: async () => null }), { source_type: 'idea' });
    await waitFor(() => expect(container.querySelector('.workspace-status')).toHaveTextContent('preproduction'));
    const panel = container.querySelector('.script-panel') as HTMLElement;
    expect(panel).toHaveTextContent('No screenplay');
    expect(panel).toHaveTextContent('No current script found');
    expect(panel.querySelector('.script-badges')).toBeNull();
    expect(within(panel).getByRole('button', { name: 'Edit screenplay' })).toBeDisabled();
    expect(within(panel).getByRole('button', { name: 'Copy screenplay' })).toBeDisabled();
    expect(panel.querySelector('.screenplay-document')).toHaveTextContent('Source text of the import');
    expect(container.querySelector('.workspace-project')).toHaveTextContent('Started from idea');
  });

  it('asks the editor to open on the screenplay and copies it with a message', async () => {
    const user = userEvent.setup();
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const { container } = open(
      loaders({ loadCurrentScript: async () => ({ ...script, approved: true, language: 'en' }) }),
    );
    await waitFor(() => expect(container.querySelector('.workspace-status')).toHaveTextContent('preproduction'));
    expect(Array.from(container.querySelectorAll('.script-badges > *')).map((b) => b.textContent)).toEqual([
      'EN',
      'Approved',
    ]);

    const events: unknown[] = [];
    const listener = (event: Event) => events.push((event as CustomEvent).detail);
    window.addEventListener(EDIT_PROJECT_EVENT, listener);
    await user.click(screen.getByRole('button', { name: 'Edit screenplay' }));
    window.removeEventListener(EDIT_PROJECT_EVENT, listener);
    expect(events).toEqual([{ mode: 'script' }]);

    await user.click(screen.getByRole('button', { name: 'Copy screenplay' }));
    expect(writeText).toHaveBeenCalledWith(script.content);
    expect(await screen.findByText('Screenplay copied to clipboard.')).toHaveClass(
      'form-message',
      'success',
      'page-message',
    );
  });

  it('shows a failed reload as one error line and keeps the screen', async () => {
    const { container } = open(
      loaders({ loadScenes: async () => Promise.reject({ message: 'x', details: '', hint: '', code: '500' }) }),
    );
    expect(await screen.findByText('UNKNOWN ERROR')).toHaveClass('form-message', 'error', 'page-message');
    expect(container.querySelector('.script-panel')).toHaveTextContent('Version 3');
  });

  it('switches tabs, hands the storyboard its scene, and keeps records across switches', async () => {
    const user = userEvent.setup();
    const { container } = open(loaders({ loadScenes: async () => [{ id: 'a' }, { id: 'b' }] as Scene[] }));
    await waitFor(() => expect(navItems(container)[2][2]).toBe('2'));

    await user.click(screen.getByRole('button', { name: /Storyboard/ }));
    expect(container.querySelector('.workspace-top h1')).toHaveTextContent('Storyboard');
    expect(container.querySelector('.workspace-main')).toHaveClass('workspace-main-storyboard');
    expect(storyboardProps.last?.storyboardScene.openedId).toBe('a');
    expect(storyboardProps.last?.scenes.map((scene) => scene.id)).toEqual(['a', 'b']);
    expect(storyboardProps.last?.projectId).toBe('project-1');

    await user.click(screen.getByRole('button', { name: 'storyboard probe' }));
    expect(screen.getByText('style probe')).toBeInTheDocument();
    expect(container.querySelector('.workspace-nav-item.active')).toHaveTextContent('Style');
    expect(navItems(container)[2][2]).toBe('2');
  });

  it('account row: profile, log-out, and the letter Q without an e-mail', async () => {
    const user = userEvent.setup();
    auth.email = undefined;
    const { container, onProfile, onBack } = open(loaders());
    expect(container.querySelector('.workspace-account-row .account-avatar')).toHaveTextContent('Q');

    await user.click(screen.getByTitle('Open profile'));
    expect(onProfile).toHaveBeenCalledTimes(1);
    const logout = screen.getByRole('button', { name: 'Log out' });
    expect(logout).toHaveClass('workspace-logout-icon');
    expect(logout.querySelector('svg')).toHaveAttribute('aria-hidden', 'true');
    expect(logout.querySelector('path')).toHaveAttribute('d', 'M10 5H5v14h5M14 8l4 4-4 4M18 12H9');
    await user.click(logout);
    expect(auth.signOut).toHaveBeenCalledTimes(1);

    await user.click(screen.getByRole('button', { name: '← All projects' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('shows the avatar letter and the e-mail of the user', () => {
    const { container } = open(loaders());
    expect(container.querySelector('.workspace-account-row .account-avatar')).toHaveTextContent('M');
    expect(container.querySelector('.workspace-account-copy strong')).toHaveTextContent('mara@example.com');
    expect(container.querySelector('.workspace-account-copy')).toHaveTextContent('Profile & plan');
  });
});
