import { useEffect, useRef, useState, type ChangeEvent, type FormEvent, type Ref } from 'react';
import { supabase, type BackendClient } from '../foundation/backend';
import { useLanguage, type LanguageCode } from '../foundation/language';
import { isCreditRefusal, progressSuffix, watchCallProgress, withBalance, type CallProgress } from '../pipeline/ai';
import { ActionProgressContext, BusyLabel } from '../pipeline/workspace/BusyLabel';
import { ScreenplayFileRow, useScreenplayFile } from './import/ScreenplayFilePicker';
import { createProject, creationFailureText, type NewProjectMode, type Project } from './projects';
import { detectScreenplayLanguage } from './scripts';
import { clampTimeField, HOUR_MAX, MINUTE_MAX, runtimeSummary, SECOND_MAX, totalSeconds, twoDigits } from './runtime';
import { useEscapeKey } from '../foundation/useEscapeKey';

const LANGUAGE_NAMES: Readonly<Record<LanguageCode, string>> = { ru: 'Russian', en: 'English' };

export interface NewProjectDialogProps {
  open: boolean;
  onClose: () => void;
  onCreated: (project: Project) => void;
  /** Opens the billing view (offered when the balance does not cover the idea). */
  onBilling?: () => void;
  /** The backend to write to; the document's client unless a test gives one. */
  client?: BackendClient;
}

type RuntimeMode = 'auto' | 'set';

function classes(...names: Array<string | false>): string {
  return names.filter(Boolean).join(' ');
}

/**
 * The new-project dialog. Its state outlives closing (the shell keeps it
 * mounted and only hides it), so a cancelled or failed attempt comes back as
 * it was; only a successful creation resets the fields.
 */
export function NewProjectDialog({ open, onClose, onCreated, onBilling, client = supabase }: NewProjectDialogProps) {
  const { projectLanguage } = useLanguage();
  const [mode, setMode] = useState<NewProjectMode>('idea');
  const [title, setTitle] = useState('');
  const [text, setText] = useState('');
  const [runtimeMode, setRuntimeMode] = useState<RuntimeMode>('auto');
  const [hours, setHours] = useState(0);
  const [minutes, setMinutes] = useState(0);
  const [seconds, setSeconds] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [creditRefusal, setCreditRefusal] = useState(false);
  // The output language: the one the text is written in, until the user picks one.
  const [chosenLanguage, setChosenLanguage] = useState<LanguageCode | null>(null);
  const [progress, setProgress] = useState<CallProgress | null>(null);

  // Writing a screenplay with a language model can take minutes: while the
  // dialog is busy, its button follows the call's progress.
  useEffect(() => {
    if (!busy) return;
    const stop = watchCallProgress(setProgress);
    return () => {
      stop();
      setProgress(null);
    };
  }, [busy]);
  const minuteField = useRef<HTMLInputElement>(null);
  // The form scrolls inside its card: a new error is brought into view above the actions.
  const errorLine = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (open && error) errorLine.current?.scrollIntoView?.({ block: 'nearest' });
  }, [open, error]);

  const total = totalSeconds(hours, minutes, seconds);
  const detectedLanguage = detectScreenplayLanguage(text);
  const outputLanguage = chosenLanguage ?? detectedLanguage ?? projectLanguage;

  // A screenplay file fills the text (after asking, when something else is typed there)
  // and the title, unless a title is typed already.
  const screenplayFile = useScreenplayFile((imported) => {
    if (text.trim() !== '' && text.trim() !== imported.text.trim()) {
      const replace = window.confirm('Replace the text in the field with the screenplay from the file?');
      if (!replace) return false;
    }
    setText(imported.text);
    if (imported.title) setTitle((current) => (current.trim() === '' ? imported.title! : current));
    return true;
  });

  useEffect(() => {
    if (open && runtimeMode === 'set') minuteField.current?.focus();
  }, [open, runtimeMode]);
  useEscapeKey(open, onClose);

  if (!open) return null;

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const cleanTitle = title.trim();
    const cleanText = text.trim();
    if (cleanTitle === '' || cleanText === '') return;
    if (runtimeMode === 'set' && total <= 0) {
      setError('Set a runtime greater than 0 seconds.');
      return;
    }
    setBusy(true);
    setError(null);
    setCreditRefusal(false);
    try {
      const project = await createProject(
        cleanTitle,
        mode,
        cleanText,
        outputLanguage,
        runtimeMode === 'set' ? total : null,
        client,
      );
      onCreated(project);
      setTitle('');
      setText('');
      setMode('idea');
      setRuntimeMode('auto');
      setHours(0);
      setMinutes(0);
      setSeconds(0);
      setChosenLanguage(null);
      screenplayFile.reset();
    } catch (failure) {
      await withBalance(failure, client);
      setError(creationFailureText(failure));
      setCreditRefusal(isCreditRefusal(failure));
    } finally {
      setBusy(false);
    }
  }

  function timeField(
    label: string,
    value: number,
    max: number,
    set: (value: number) => void,
    ref?: Ref<HTMLInputElement>,
  ) {
    return (
      <label className="runtime-field">
        <span>{label}</span>
        <input
          ref={ref}
          type="number"
          inputMode="numeric"
          min={0}
          max={max}
          step={1}
          value={twoDigits(value)}
          onChange={(event: ChangeEvent<HTMLInputElement>) => set(clampTimeField(event.target.value, max))}
        />
      </label>
    );
  }

  const idea = mode === 'idea';
  const submitLabel = busy ? (
    <BusyLabel label={idea ? 'Writing screenplay…' : 'Importing…'} />
  ) : idea ? (
    'Create with AI'
  ) : (
    'Import screenplay · 0 credits'
  );
  const runtimeTitle = 'Target runtime';

  return (
    <div
      className="modal-backdrop"
      onMouseDown={onClose}
      // A file dropped beside the field must not make the window open it in place of the application.
      onDragOver={(event) => event.preventDefault()}
      onDrop={(event) => event.preventDefault()}
    >
      <form
        className="modal-card new-project-modal"
        onMouseDown={(event) => event.stopPropagation()}
        onSubmit={(event) => void submit(event)}
      >
        <div>
          <p className="eyebrow">NEW PROJECT</p>
          <h2>Create project</h2>
          <p className="muted">Choose how this screenplay enters Quillary.</p>
        </div>

        <div className="choice-grid">
          <button type="button" className={classes('choice-card', idea && 'active')} onClick={() => setMode('idea')}>
            <b>✦</b>
            <strong>Start from idea</strong>
            <span>AI writes the first screenplay version.</span>
            <small>Uses AI credits</small>
          </button>
          <button type="button" className={classes('choice-card', !idea && 'active')} onClick={() => setMode('import')}>
            <b>⇩</b>
            <strong>Import screenplay</strong>
            <span>Bring a ready screenplay into Quillary.</span>
            <small>0 credits</small>
          </button>
        </div>

        <label className="modal-field">
          <span>Project title</span>
          <input
            value={title}
            onChange={(event) => setTitle(event.target.value)}
            placeholder="Project title"
            required
          />
        </label>

        <section className="runtime-section" aria-label={runtimeTitle}>
          <div className="runtime-head">
            <strong>{runtimeTitle}</strong>
            <small>
              {idea
                ? 'Quillary will scale the generated screenplay length and pacing.'
                : 'Your screenplay is not rewritten. Runtime guides scenes and shots later.'}
            </small>
          </div>
          <div className="runtime-mode segmented-control">
            <button
              type="button"
              className={classes(runtimeMode === 'auto' && 'active')}
              onClick={() => setRuntimeMode('auto')}
            >
              Auto
            </button>
            <button
              type="button"
              className={classes(runtimeMode === 'set' && 'active')}
              onClick={() => setRuntimeMode('set')}
            >
              Set
            </button>
          </div>
          {runtimeMode === 'set' && (
            <>
              <div className="runtime-fields">
                {timeField('Hour', hours, HOUR_MAX, setHours)}
                <span className="runtime-separator">:</span>
                {timeField('Minute', minutes, MINUTE_MAX, setMinutes, minuteField)}
                <span className="runtime-separator">:</span>
                {timeField('Second', seconds, SECOND_MAX, setSeconds)}
              </div>
              <p className={classes('runtime-summary', total === 0 && 'warning')}>{runtimeSummary(total)}</p>
              <p className="runtime-hint">Check the total: for 5 minutes enter 00 : 05 : 00, not 05 : 00 : 00.</p>
            </>
          )}
        </section>

        <label
          className={classes('modal-field', !idea && 'screenplay-drop', !idea && screenplayFile.dragging && 'dragging')}
          {...(idea ? {} : screenplayFile.drop)}
        >
          <span>{idea ? 'Your idea' : 'Screenplay text'}</span>
          <textarea
            value={text}
            onChange={(event) => setText(event.target.value)}
            placeholder={idea ? 'Describe the film idea…' : 'Paste the complete screenplay…'}
            required
          />
        </label>
        {!idea && <ScreenplayFileRow state={screenplayFile} />}

        <div className="project-language-row">
          <span>
            <strong>Project language</strong>
            <small>
              {chosenLanguage === null && detectedLanguage !== null
                ? 'Detected from the text'
                : 'Language of scenes, shots and prompts'}
            </small>
          </span>
          <div className="segmented-control" role="group" aria-label="Project language">
            {(['ru', 'en'] as const).map((code) => (
              <button
                key={code}
                type="button"
                className={classes(outputLanguage === code && 'active')}
                aria-pressed={outputLanguage === code}
                onClick={() => setChosenLanguage(code)}
              >
                {LANGUAGE_NAMES[code]}
              </button>
            ))}
          </div>
        </div>

        {error && (
          <p ref={errorLine} className="form-message error">
            {error}
          </p>
        )}
        {error && creditRefusal && onBilling && (
          <button type="button" className="message-link" onClick={onBilling}>
            Open Billing →
          </button>
        )}

        <div className="modal-actions">
          <button type="button" className="secondary-button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary-button" disabled={busy || (runtimeMode === 'set' && total === 0)}>
            <ActionProgressContext.Provider value={busy ? progressSuffix(progress) : ''}>
              {submitLabel}
            </ActionProgressContext.Provider>
          </button>
        </div>
      </form>
    </div>
  );
}
