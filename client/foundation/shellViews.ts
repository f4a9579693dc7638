// The slots of the views the application shell switches between. The shell
// only knows these shapes; the table that fills them lives beside the root
// (client/views.ts), so the foundation never imports a feature.
import type { ComponentType } from 'react';

/** What the shell needs of a project record; the features pass their own record type. */
export interface ShellProject {
  id: string;
}

export type ViewKey = 'projects' | 'billing' | 'settings' | 'profile' | 'support' | 'admin';

export interface ShellViews<Project extends ShellProject = ShellProject> {
  ProjectLibrary?: ComponentType<{ onNewProject: () => void; onOpenProject: (project: Project) => void }>;
  NewProjectDialog?: ComponentType<{ open: boolean; onClose: () => void; onCreated: (project: Project) => void }>;
  ProjectWorkspace?: ComponentType<{ project: Project; onBack: () => void; onProfile: () => void }>;
  ProjectEditor?: ComponentType<{ project: Project }>;
  BillingView?: ComponentType;
  SettingsView?: ComponentType;
  ProfileView?: ComponentType<{ onBilling: () => void; onSupport: () => void }>;
  SupportView?: ComponentType;
  AdminView?: ComponentType;
}
