// The table of views the application shell switches between. A feature plugs
// in by filling its slot here; the shell itself knows only the slots.
import { AdminView } from './account/AdminView';
import { BillingView } from './account/BillingView';
import { ProfileView } from './account/ProfileView';
import { SettingsView } from './account/SettingsView';
import { SupportView } from './account/SupportView';
import type { ShellViews } from './foundation/shellViews';
import { ProjectWorkspace } from './pipeline/workspace/ProjectWorkspace';
import { ProjectEditor } from './projects/editor/ProjectEditor';
import { NewProjectDialog } from './projects/NewProjectDialog';
import { ProjectLibrary } from './projects/ProjectLibrary';
import type { Project } from './projects/projects';

export const shellViews: ShellViews<Project> = {
  ProjectLibrary,
  NewProjectDialog,
  ProjectWorkspace,
  ProjectEditor,
  BillingView,
  SettingsView,
  ProfileView,
  SupportView,
  AdminView,
};
