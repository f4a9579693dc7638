import type { Project } from '../projects';

// Placeholder until the editor lands.
export function ProjectEditor(_props: { project: Project }) {
  return null;
}
