import { useCallback, useEffect, useState } from 'react';
import { supabase, type BackendClient } from '../foundation/backend';
import { deleteProject, listProjects, renameProject, type Project } from './projects';

export interface ProjectLibraryProps {
  onNewProject: () => void;
  onOpenProject: (project: Project) => void;
  /** The backend to read from; the document's client unless a test gives one. */
  client?: BackendClient;
}

/**
 * The library: every project of the user as a card, newest first, with open,
 * rename and delete, and a card that starts a new project. It reads the list
 * when shown and again after each change it makes.
 */
export function ProjectLibrary({ onNewProject, onOpenProject, client = supabase }: ProjectLibraryProps) {
  const [projects, setProjects] = useState<Project[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      setProjects(await listProjects(client));
    } catch {
      // The previous list stays on screen under the message.
      setError('Could not load projects');
    } finally {
      setLoading(false);
    }
  }, [client]);

  useEffect(() => {
    void load();
  }, [load]);

  async function rename(project: Project) {
    const answer = window.prompt('Project title', project.title);
    if (answer === null) return;
    const title = answer.trim();
    if (title === '' || title === project.title) return;
    try {
      await renameProject(project.id, title, client);
    } catch {
      setError('Rename failed');
      return;
    }
    await load();
  }

  async function remove(project: Project) {
    if (!window.confirm(`Delete “${project.title}”? This deletes its project data too.`)) return;
    try {
      await deleteProject(project.id, client);
    } catch {
      setError('Delete failed');
      return;
    }
    await load();
  }

  return (
    <>
      <header className="page-header">
        <div>
          <p className="eyebrow">PROJECT LIBRARY</p>
          <h1>Projects</h1>
          <p>One project = one screenplay with version history.</p>
        </div>
        <button type="button" className="primary-button compact" onClick={onNewProject}>
          + New Project
        </button>
      </header>

      {error && <p className="form-message error page-message">{error}</p>}

      {loading ? (
        <div className="status-card">
          <span className="status-dot" />
          <strong>Loading projects…</strong>
          <span>Reading your Quillary projects.</span>
        </div>
      ) : (
        <div className="project-grid real-project-grid">
          {projects.map((project) => (
            <article key={project.id} className="project-card real-project-card">
              <div className="project-card-head">
                <span className="eyebrow">
                  {project.source_type === 'idea' ? 'STARTED FROM IDEA' : 'IMPORTED SCREENPLAY'}
                </span>
                <span className="project-status">{project.status}</span>
              </div>
              <h3 translate="no">{project.title}</h3>
              <p translate={project.logline ? 'no' : undefined}>
                {project.logline ? project.logline : 'No logline yet.'}
              </p>
              <div className="project-card-actions">
                <button type="button" className="primary-button compact" onClick={() => onOpenProject(project)}>
                  Open project
                </button>
                <button type="button" className="secondary-button" onClick={() => void rename(project)}>
                  Rename
                </button>
                <button type="button" className="danger-button" onClick={() => void remove(project)}>
                  Delete
                </button>
              </div>
            </article>
          ))}
          <button type="button" className="new-card" onClick={onNewProject}>
            <b>＋</b>
            <strong>New Project</strong>
            <span>Start from idea or import screenplay</span>
          </button>
        </div>
      )}
    </>
  );
}
