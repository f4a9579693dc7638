import type { Project } from '../../projects/projects';

// Placeholder until the workspace lands.
export function ProjectWorkspace(_props: { project: Project; onBack: () => void; onProfile: () => void }) {
  return null;
}
