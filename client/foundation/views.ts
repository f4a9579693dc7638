// The table of views the application shell switches between. A view plugs in
// by importing its component here and filling its slot; an empty slot shows
// only the frame. Keep this file small: it is the one place others edit.
import type { ComponentType } from 'react';
import type { Project } from '../projects/projects';
import { NewProjectDialog } from '../projects/NewProjectDialog';
import { ProjectLibrary } from '../projects/ProjectLibrary';

/** A project record as the shell passes it around (the library's record type). */
export type { Project } from '../projects/projects';

export type ViewKey = 'projects' | 'billing' | 'settings' | 'profile' | 'support' | 'admin';

export interface ShellViews {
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

export const shellViews: ShellViews = {
  ProjectLibrary,
  NewProjectDialog,
};
