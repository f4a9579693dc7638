import { useEffect, useState } from 'react';
import { isAdministrator } from './account';
import { AccountRow } from './AccountRow';
import { useAuth } from './auth';
import { CONNECTION_TEXTS, serverPlace, useConnection } from './connection';
import { settings } from './settings';
import { Logo } from './Logo';
import { NavIcon } from './NavIcon';
import type { ShellProject, ShellViews, ViewKey } from './shellViews';

const NAV_ITEMS: ReadonlyArray<{ view: ViewKey; label: string; adminOnly?: boolean }> = [
  { view: 'projects', label: 'Projects' },
  { view: 'billing', label: 'Billing' },
  { view: 'settings', label: 'Settings' },
  { view: 'admin', label: 'Admin', adminOnly: true },
];

declare const __QUILLARY_VERSION__: string;

/** The version of this build, as its packages carry it. */
export const QUILLARY_VERSION: string = __QUILLARY_VERSION__;

/** The event the desktop shell sends for its menu's page commands; the detail is the command. */
export const MENU_EVENT = 'quillary-menu';

// The new-project dialog's second choice is the import of a ready screenplay.
const IMPORT_CHOICE = '.new-project-modal .choice-grid .choice-card:nth-child(2)';

/** Clicks the first element `selector` finds, trying for a few frames while it is still being drawn. */
function clickWhenShown(selector: string, frames = 30): void {
  const element = document.querySelector<HTMLElement>(selector);
  if (element) element.click();
  else if (frames > 0) requestAnimationFrame(() => clickWhenShown(selector, frames - 1));
}

function classes(...names: Array<string | false | undefined>): string {
  return names.filter(Boolean).join(' ');
}

/**
 * The signed-in frame: sidebar, toolbar and the current view, or, while a
 * project is open, only the project workspace with its editor. None of the
 * state is kept: every sign-in starts on the library with no project open.
 */
export function AppShell<Project extends ShellProject>({ views }: { views: ShellViews<Project> }) {
  const { user } = useAuth();
  const [view, setView] = useState<ViewKey>('projects');
  const [openedProject, setOpenedProject] = useState<Project | null>(null);
  const [newProjectOpen, setNewProjectOpen] = useState(false);
  const [libraryRefresh, setLibraryRefresh] = useState(0);
  const administrator = isAdministrator(user);
  const connection = useConnection();

  // The window's menu does what the page's own buttons do.
  useEffect(() => {
    function showView(next: ViewKey) {
      setOpenedProject(null);
      setView(next);
    }
    function onMenu(event: Event) {
      switch ((event as CustomEvent<unknown>).detail) {
        case 'new-project':
          showView('projects');
          setNewProjectOpen(true);
          break;
        case 'import-screenplay':
          showView('projects');
          setNewProjectOpen(true);
          clickWhenShown(IMPORT_CHOICE);
          break;
        case 'export':
          document.querySelector<HTMLButtonElement>('.export-bar button:not(:disabled)')?.click();
          break;
        case 'settings':
          showView('settings');
          break;
        case 'help':
          showView('support');
          break;
      }
    }
    window.addEventListener(MENU_EVENT, onMenu);
    return () => window.removeEventListener(MENU_EVENT, onMenu);
  }, []);

  function currentView() {
    switch (view) {
      case 'projects': {
        const { ProjectLibrary } = views;
        return ProjectLibrary ? (
          <ProjectLibrary
            key={libraryRefresh}
            onNewProject={() => setNewProjectOpen(true)}
            onOpenProject={(project) => setOpenedProject(project)}
          />
        ) : null;
      }
      case 'billing':
        return views.BillingView ? <views.BillingView /> : null;
      case 'settings':
        return views.SettingsView ? <views.SettingsView /> : null;
      case 'profile':
        return views.ProfileView ? (
          <views.ProfileView onBilling={() => setView('billing')} onSupport={() => setView('support')} />
        ) : null;
      case 'support':
        return views.SupportView ? <views.SupportView /> : null;
      case 'admin':
        return administrator && views.AdminView ? <views.AdminView /> : null;
    }
  }

  function openedWorkspace(project: Project) {
    const { ProjectWorkspace, ProjectEditor } = views;
    return (
      <>
        {ProjectWorkspace && (
          <ProjectWorkspace
            key={project.id}
            project={project}
            onBack={() => setOpenedProject(null)}
            onProfile={() => {
              setOpenedProject(null);
              setView('profile');
            }}
          />
        )}
        {ProjectEditor && <ProjectEditor key={project.id} project={project} />}
      </>
    );
  }

  function shell() {
    return (
      <div className="app-shell">
        <aside className="sidebar">
          <div>
            <div className="sidebar-logo">
              <Logo />
            </div>
            <div className="nav-label nav-label-versioned">
              <span>QUILLARY</span>
              <span className="quillary-version">v{QUILLARY_VERSION}</span>
            </div>
            <nav>
              {NAV_ITEMS.filter((item) => !item.adminOnly || administrator).map((item) => (
                <button
                  key={item.view}
                  type="button"
                  className={classes('nav-item', item.adminOnly && 'admin-nav', view === item.view && 'active')}
                  onClick={() => setView(item.view)}
                >
                  <span className="nav-icon">
                    <NavIcon name={item.view} />
                  </span>
                  <span>{item.label}</span>
                </button>
              ))}
            </nav>
          </div>

          <div className="sidebar-footer">
            <button
              type="button"
              className={classes('support-nav', view === 'support' && 'active')}
              onClick={() => setView('support')}
            >
              <span className="nav-icon">
                <NavIcon name="support" />
              </span>
              <strong>Support</strong>
            </button>
            <AccountRow
              classNames={{
                row: classes('account-row', view === 'profile' && 'active'),
                profile: 'account-profile-button',
                copy: 'account-copy',
                logout: 'account-logout-icon',
              }}
              onProfile={() => setView('profile')}
            />
          </div>
        </aside>

        <main className={`content content-${view}`}>
          <div className="window-toolbar">
            <span>Quillary Desktop</span>
            <span className={`connected connection-${connection}`} role="status" title={settings.backendUrl}>
              <i aria-hidden="true" />
              <span>{serverPlace(settings.backendUrl)}</span>
              <span aria-hidden="true">·</span>
              <span>{CONNECTION_TEXTS[connection]}</span>
            </span>
          </div>
          {currentView()}
        </main>
      </div>
    );
  }

  const { NewProjectDialog } = views;

  // The dialog stays mounted beside whichever screen shows, so input left in
  // a cancelled dialog is still there at its next opening, even after a
  // project was opened and closed in between.
  return (
    <>
      {openedProject ? openedWorkspace(openedProject) : shell()}
      {NewProjectDialog && (
        <NewProjectDialog
          open={newProjectOpen && openedProject === null}
          onClose={() => setNewProjectOpen(false)}
          onCreated={(project) => {
            setNewProjectOpen(false);
            setLibraryRefresh((count) => count + 1);
            setOpenedProject(project);
          }}
        />
      )}
    </>
  );
}
