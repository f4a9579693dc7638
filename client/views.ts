// The table of views the application shell switches between. A feature plugs
// in by filling its slot here; the shell itself knows only the slots.
//
// The first screen (sign-in, or the library) needs only the library; every
// other view's code comes from its own chunk, fetched in the background once
// the library shows (see `preloadViews`), or on first use.
import { createElement, useEffect, useState, type ComponentProps } from 'react';
import { deferredView } from './deferredView';
import type { ShellViews } from './foundation/shellViews';
import { ProjectLibrary } from './projects/ProjectLibrary';
import type { Project } from './projects/projects';

type Slot<K extends keyof ShellViews<Project>> = NonNullable<ShellViews<Project>[K]>;

const ProjectEditor = deferredView<ComponentProps<Slot<'ProjectEditor'>>>(() =>
  import('./projects/editor/ProjectEditor').then((m) => m.ProjectEditor),
);
// The workspace shows only once the editor beside it can hear its requests.
const ProjectWorkspace = deferredView<ComponentProps<Slot<'ProjectWorkspace'>>>(() =>
  Promise.all([import('./pipeline/workspace/ProjectWorkspace'), ProjectEditor.preload()]).then(
    ([m]) => m.ProjectWorkspace,
  ),
);
const NewProjectDialogView = deferredView<ComponentProps<Slot<'NewProjectDialog'>>>(() =>
  import('./projects/NewProjectDialog').then((m) => m.NewProjectDialog),
);
const BillingView = deferredView(() => import('./account/BillingView').then((m) => m.BillingView));
const SettingsView = deferredView(() => import('./account/SettingsView').then((m) => m.SettingsView));
const ProfileView = deferredView<ComponentProps<Slot<'ProfileView'>>>(() =>
  import('./account/ProfileView').then((m) => m.ProfileView),
);
const SupportView = deferredView(() => import('./account/SupportView').then((m) => m.SupportView));
const AdminView = deferredView(() => import('./account/AdminView').then((m) => m.AdminView));

/**
 * The new-project dialog is mounted with the shell but shows nothing until it
 * is first opened, so its code is not wanted before then; from the first
 * opening on it stays mounted, keeping what was typed.
 */
function NewProjectDialog(props: ComponentProps<Slot<'NewProjectDialog'>>) {
  const [wanted, setWanted] = useState(props.open);
  if (props.open && !wanted) setWanted(true);
  return wanted ? createElement(NewProjectDialogView, props) : null;
}

let preloading: Promise<void> | undefined;

/**
 * The library, the first view of the signed-in shell; once it has been drawn
 * the code of every other view is fetched while the user looks at it.
 */
function FirstView(props: ComponentProps<Slot<'ProjectLibrary'>>) {
  useEffect(() => {
    if (preloading) return;
    // After the frame that shows the library, not inside it.
    requestAnimationFrame(() => setTimeout(() => void preloadViews()));
  }, []);
  return createElement(ProjectLibrary, props);
}

export const shellViews: ShellViews<Project> = {
  ProjectLibrary: FirstView,
  NewProjectDialog,
  ProjectWorkspace,
  ProjectEditor,
  BillingView,
  SettingsView,
  ProfileView,
  SupportView,
  AdminView,
};

// In the order a user is likely to want them: the dialog and the workspace first.
const deferred = [
  NewProjectDialogView,
  ProjectWorkspace,
  ProjectEditor,
  BillingView,
  SettingsView,
  ProfileView,
  SupportView,
  AdminView,
];

/** Loads every deferred view's code (once), one after the other, yielding between them. */
export function preloadViews(): Promise<void> {
  preloading ??= (async () => {
    for (const view of deferred) {
      await view.preload();
      await new Promise((resolve) => setTimeout(resolve));
    }
  })();
  return preloading;
}
