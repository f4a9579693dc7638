import type { Script } from '../../projects/scripts';
import { openProjectEditor } from './editorEvent';
import type { Copier } from './tabProps';

/** The current screenplay, read-only; editing happens in the project editor. */
export function ScriptTab({
  script,
  sourceText,
  copy,
}: {
  script: Script | null;
  /** The project's own text, shown while there is no screenplay content. */
  sourceText: string | null;
  copy: Copier;
}) {
  const content = script?.content ?? '';
  return (
    <section className="workspace-card script-panel">
      <div className="card-head">
        <div>
          {/* One text node, so the lookup finds "Version N" whole. */}
          <strong>{script ? `Version ${script.version_number}` : 'No screenplay'}</strong>
          <span>{script?.is_current ? 'Current screenplay · Supabase' : 'No current script found'}</span>
        </div>
        <div className="script-head-actions">
          {script && (
            <div className="script-badges">
              <span>{(script.language ?? '').toUpperCase()}</span>
              <span>{script.approved ? 'Approved' : 'Draft'}</span>
            </div>
          )}
          <button
            type="button"
            className="secondary-button"
            disabled={!script}
            onClick={() => openProjectEditor('script')}
          >
            Edit screenplay
          </button>
          <button
            type="button"
            className="copy-button"
            disabled={content === ''}
            onClick={() => void copy('Screenplay', content)}
          >
            Copy screenplay
          </button>
        </div>
      </div>
      <textarea className="screenplay-view" readOnly spellCheck={false} value={content || sourceText || ''} />
    </section>
  );
}
