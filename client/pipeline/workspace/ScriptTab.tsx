import { useState } from 'react';
import type { LanguageCode } from '../../foundation/language';
import { PROJECT_LANGUAGE_KEY, readLanguage } from '../../foundation/preferences';
import { writeFirstScreenplay, type Project } from '../../projects/projects';
import { detectScreenplayLanguage, type Script } from '../../projects/scripts';
import { creditsText, STEP_COSTS } from '../ai';
import { ActionLabel } from './BusyLabel';
import { openProjectEditor } from './editorEvent';
import { ScreenplayView } from '../script/ScreenplayView';
import type { Copier, Runner } from './tabProps';

export const FIRST_SCRIPT_KEY = 'first-script';

/** The language a first screenplay is written in: the text's own, else the default project language. */
function languageOf(text: string): LanguageCode {
  return detectScreenplayLanguage(text) ?? readLanguage(PROJECT_LANGUAGE_KEY);
}

/**
 * A project whose first screenplay was never stored (the idea was refused or
 * the step failed): write it again from the idea, or import one instead.
 */
function FirstScreenplayCard({ project, busy, run }: { project: Project; busy: string | null; run: Runner }) {
  const idea = project.source_type === 'idea' ? project.source_text.trim() : '';
  const [pasted, setPasted] = useState(project.source_type === 'idea' ? '' : project.source_text);
  const [mode, setMode] = useState<'idea' | 'import' | null>(null);
  const working = busy === FIRST_SCRIPT_KEY;

  function write(how: 'idea' | 'import') {
    const text = how === 'idea' ? idea : pasted.trim();
    if (text === '') return;
    setMode(how);
    void run(FIRST_SCRIPT_KEY, () => writeFirstScreenplay(project, how, text, languageOf(text)), 'Screenplay saved.');
  }

  return (
    <section className="workspace-card first-script-card">
      <div>
        <strong>No screenplay yet</strong>
        <p>
          The first screenplay of this project was not written, so it is still a draft. Write it again from the idea, or
          import a ready screenplay.
        </p>
      </div>
      {idea !== '' && (
        <div className="first-script-row">
          <blockquote translate="no">{idea}</blockquote>
          <button type="button" className="primary-button compact" disabled={working} onClick={() => write('idea')}>
            <ActionLabel
              running={working && mode === 'idea'}
              busy="Writing screenplay…"
              idle={`Write screenplay from the idea · ${creditsText(STEP_COSTS.idea_to_script)}`}
            />
          </button>
        </div>
      )}
      <label className="modal-field">
        <span>Or paste a ready screenplay</span>
        <textarea
          value={pasted}
          spellCheck={false}
          placeholder="Paste the complete screenplay…"
          onChange={(event) => setPasted(event.target.value)}
        />
      </label>
      <div className="first-script-row">
        <button
          type="button"
          className="secondary-button"
          disabled={working || pasted.trim() === ''}
          onClick={() => write('import')}
        >
          <ActionLabel
            running={working && mode === 'import'}
            busy="Importing…"
            idle={`Import screenplay · ${creditsText(0)}`}
          />
        </button>
      </div>
    </section>
  );
}

/** The current screenplay, read-only; editing happens in the project editor. */
export function ScriptTab({
  project,
  script,
  loading,
  busy,
  run,
  copy,
}: {
  project: Project;
  script: Script | null;
  loading: boolean;
  busy: string | null;
  run: Runner;
  copy: Copier;
}) {
  const content = script?.content ?? '';
  const sourceText = project.source_text;
  return (
    <div className="workspace-stack">
      {!loading && !script && <FirstScreenplayCard project={project} busy={busy} run={run} />}
      <section className="workspace-card script-panel">
        <div className="card-head">
          <div>
            {/* One text node, so the lookup finds "Version N" whole. */}
            <strong>{script ? `Version ${script.version_number}` : 'No screenplay'}</strong>
            <span>{script?.is_current ? 'Current screenplay' : 'No current script found'}</span>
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
        <ScreenplayView content={content || sourceText || ''} />
      </section>
    </div>
  );
}
