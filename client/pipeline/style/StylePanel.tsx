// The Style tab: a builder that asks the AI for style options (from a
// description or a reference image) and a library in which one option is
// approved for the whole project and any options can be deleted. The panel
// keeps its own list and choices; they are discarded when another tab opens.
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import { deleteStyles, errorMessage, generateStyle, setActiveStyle } from '../ai';
import type { ProjectStyle } from '../records';
import type { StylePanelProps } from '../workspace/tabProps';
import { listStyles } from './styles';
import { BusyLabel } from '../workspace/BusyLabel';
import { formatDate } from '../../foundation/formatting';
import { useOptionalLanguage } from '../../foundation/language';

export type StyleMode = 'text' | 'reference';

export const REFERENCE_TYPES = ['image/jpeg', 'image/png', 'image/webp'] as const;
/** 10 MB, the largest reference image the style function takes. */
export const MAX_REFERENCE_BYTES = 10_485_760;

/** Whether a chosen file may be sent as a style reference (checked again by the function). */
export function acceptableReference(file: File): boolean {
  return (REFERENCE_TYPES as readonly string[]).includes(file.type) && file.size <= MAX_REFERENCE_BYTES;
}

export function deleteQuestion(count: number): string {
  return count === 1 ? 'Delete this style? This cannot be undone.' : `Delete ${count} styles? This cannot be undone.`;
}

export function deletedMessage(count: number): string {
  return count === 1 ? 'Style deleted.' : `${count} styles deleted.`;
}

const TEXT_PLACEHOLDER = 'For example: a dark realistic thriller, cold colours, hard contrast, film grain…';

export function StylePanel({ projectId, activeStyle, busy, run, copy }: StylePanelProps) {
  const uiLanguage = useOptionalLanguage()?.uiLanguage ?? 'en';
  const [mode, setMode] = useState<StyleMode>('text');
  const [ideaText, setIdeaText] = useState('');
  const [referenceFile, setReferenceFile] = useState<File | null>(null);
  const [previewUrl, setPreviewUrl] = useState<string | null>(null);
  const [styles, setStyles] = useState<ProjectStyle[]>([]);
  const [selectedIds, setSelectedIds] = useState<string[]>([]);
  const [candidateId, setCandidateId] = useState<string | null>(activeStyle?.id ?? null);
  const [panelError, setPanelError] = useState<string | null>(null);

  // Actions outlive the panel when the user switches tabs; their follow-up
  // reads are skipped once it is gone.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const reloadList = useCallback(async () => {
    let listed: ProjectStyle[];
    try {
      listed = await listStyles(projectId);
    } catch (error) {
      if (mounted.current) setPanelError(errorMessage(error));
      return;
    }
    if (!mounted.current) return;
    const ids = new Set(listed.map((style) => style.id));
    setStyles(listed);
    setSelectedIds((selected) => selected.filter((id) => ids.has(id)));
    setCandidateId((candidate) =>
      candidate !== null && ids.has(candidate) ? candidate : (listed.find((style) => style.is_active)?.id ?? null),
    );
    setPanelError(null);
  }, [projectId]);

  // On showing, and whenever the workspace's approved style changes.
  const activeId = activeStyle?.id;
  const activeUpdated = activeStyle?.updated_at;
  useEffect(() => {
    void reloadList();
  }, [reloadList, activeId, activeUpdated]);

  // One local address per chosen file, released when the file changes or the panel goes.
  useEffect(() => {
    if (!referenceFile) {
      setPreviewUrl(null);
      return;
    }
    const url = URL.createObjectURL(referenceFile);
    setPreviewUrl(url);
    return () => URL.revokeObjectURL(url);
  }, [referenceFile]);

  function chooseReference(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0];
    if (!file) setReferenceFile(null);
    else if (acceptableReference(file)) setReferenceFile(file);
    // Anything else is ignored: the previous choice stays.
  }

  const approvedId = activeStyle?.id ?? null;
  const styleBusy = busy === 'style';
  const canGenerate = mode === 'text' ? ideaText.trim() !== '' : referenceFile !== null;
  const allSelected = styles.length > 0 && styles.every((style) => selectedIds.includes(style.id));

  async function generate() {
    if (!canGenerate) return;
    if (mode === 'text') {
      await run(
        'style',
        () => generateStyle(projectId, { sourceType: 'text', inputText: ideaText }),
        'New style candidate generated.',
      );
    } else {
      const file = referenceFile;
      await run(
        'style',
        () => generateStyle(projectId, { sourceType: 'reference', inputText: ideaText, file }),
        'New style candidate detected.',
      );
    }
    if (mounted.current) await reloadList();
  }

  async function approve() {
    const chosen = candidateId;
    if (!chosen) return;
    await run('style-approve', () => setActiveStyle(projectId, chosen), 'Style approved for the whole project.');
    if (mounted.current) await reloadList();
  }

  async function cancelApproval() {
    if (!approvedId) return;
    await run('style-cancel', () => setActiveStyle(projectId, ''), 'Approved style removed from the project prompts.');
    if (!mounted.current) return;
    // The reload makes the approved style the candidate again if it still is one.
    setCandidateId(null);
    await reloadList();
  }

  async function remove(ids: string[]) {
    if (ids.length === 0) return;
    if (!window.confirm(deleteQuestion(ids.length))) return;
    const doomed = [...ids];
    await run('style-delete', () => deleteStyles(projectId, doomed), deletedMessage(doomed.length));
    if (!mounted.current) return;
    setSelectedIds([]);
    setCandidateId((candidate) => (candidate !== null && doomed.includes(candidate) ? null : candidate));
    await reloadList();
  }

  function toggleAll() {
    if (selectedIds.length === styles.length) setSelectedIds([]);
    else
      setSelectedIds((selected) => [
        ...selected,
        ...styles.map((style) => style.id).filter((id) => !selected.includes(id)),
      ]);
  }

  function toggleOne(id: string) {
    setSelectedIds((selected) =>
      selected.includes(id) ? selected.filter((other) => other !== id) : [...selected, id],
    );
  }

  const deleteLabel =
    busy === 'style-delete' ? 'Deleting…' : selectedIds.length > 0 ? `Delete (${selectedIds.length})` : 'Delete';

  return (
    <div className="workspace-stack style-workspace">
      <section className="workspace-card style-builder">
        <div className="style-builder-head">
          <p className="eyebrow">PROJECT STYLE</p>
          <h3>Generate versions, then approve one</h3>
          <p>
            New styles are saved as candidates. They do not change storyboard prompts until you select one and press
            Approve style.
          </p>
        </div>
        <div className="style-method-switch">
          <button type="button" className={mode === 'text' ? 'active' : undefined} onClick={() => setMode('text')}>
            Describe style
          </button>
          <button
            type="button"
            className={mode === 'reference' ? 'active' : undefined}
            onClick={() => setMode('reference')}
          >
            Upload reference
          </button>
        </div>
        {mode === 'text' ? (
          <div className="style-input-grid">
            <label className="style-text-input">
              <span>Your style idea</span>
              <textarea
                value={ideaText}
                spellCheck={false}
                placeholder={TEXT_PLACEHOLDER}
                onChange={(event) => setIdeaText(event.target.value)}
              />
            </label>
            <div className="style-action-card">
              <span>
                Each generation creates another saved option. Approve only the one you want to use in final prompts.
              </span>
              <button
                type="button"
                className="primary-button compact"
                disabled={!canGenerate || styleBusy}
                onClick={() => void generate()}
              >
                {styleBusy ? <BusyLabel label="Directing style…" /> : 'Generate style · 2 credits'}
              </button>
            </div>
          </div>
        ) : (
          <div className="style-reference-grid">
            <label className={previewUrl ? 'style-dropzone has-preview' : 'style-dropzone'}>
              {previewUrl ? (
                <img src={previewUrl} alt="Project style reference" />
              ) : (
                <span className="style-dropzone-placeholder">
                  <b aria-hidden="true">＋</b>
                  <strong>Upload visual reference</strong>
                  <small>JPG, PNG or WEBP · up to 10 MB</small>
                </span>
              )}
              <input type="file" accept={REFERENCE_TYPES.join(',')} onChange={chooseReference} />
              {previewUrl && <span className="style-change-reference">Choose another image</span>}
            </label>
            <div className="style-reference-controls">
              <label>
                <span>Optional direction</span>
                <textarea
                  value={ideaText}
                  spellCheck={false}
                  placeholder="Optional: tell Quillary what to focus on in this style."
                  onChange={(event) => setIdeaText(event.target.value)}
                />
              </label>
              <button
                type="button"
                className="primary-button compact"
                disabled={!referenceFile || styleBusy}
                onClick={() => void generate()}
              >
                {styleBusy ? <BusyLabel label="Detecting style…" /> : 'Detect style · 2 credits'}
              </button>
            </div>
          </div>
        )}
      </section>

      {panelError && <p className="form-message error">{panelError}</p>}

      {styles.length > 0 ? (
        <section className="workspace-card style-library style-approval-library">
          <div className="style-library-head style-approval-head">
            <div>
              <p className="eyebrow">STYLE OPTIONS</p>
              <strong>
                {approvedId ? 'One approved style is attached to every final prompt' : 'No style is approved yet'}
              </strong>
              <p>Choose one circle to approve. Check boxes are only for deleting one or many styles.</p>
            </div>
            <div className="style-approval-actions">
              <button type="button" className="style-select-all" onClick={toggleAll}>
                {allSelected ? 'Clear selection' : 'Select all'}
              </button>
              <button
                type="button"
                className="style-delete-selected"
                disabled={selectedIds.length === 0 || busy === 'style-delete'}
                onClick={() => void remove(selectedIds)}
              >
                {deleteLabel}
              </button>
              <button
                type="button"
                className="secondary-button"
                disabled={!approvedId || busy === 'style-cancel'}
                onClick={() => void cancelApproval()}
              >
                {busy === 'style-cancel' ? 'Cancelling…' : 'Cancel style'}
              </button>
              <button
                type="button"
                className="primary-button compact"
                disabled={!candidateId || candidateId === approvedId || busy === 'style-approve'}
                onClick={() => void approve()}
              >
                {busy === 'style-approve' ? 'Approving…' : 'Approve style'}
              </button>
            </div>
          </div>
          <div className="style-library-grid">
            {styles.map((style, index) => {
              const approved = style.id === approvedId;
              const classes = ['style-version-card'];
              if (approved) classes.push('active', 'approved');
              if (style.id === candidateId) classes.push('candidate');
              return (
                <article key={style.id} className={classes.join(' ')}>
                  <div className="style-version-top">
                    <label className="style-approve-radio" title="Choose this style for approval">
                      <input
                        type="radio"
                        name="project-style-candidate"
                        checked={style.id === candidateId}
                        onChange={() => setCandidateId(style.id)}
                      />
                      <span />
                    </label>
                    <div className="style-version-badges">
                      <span>{style.source_type === 'reference' ? 'REFERENCE' : 'TEXT'}</span>
                      {approved && <strong>APPROVED</strong>}
                    </div>
                    <label className="style-delete-check" title="Select for deletion">
                      <input
                        type="checkbox"
                        className="style-version-check"
                        checked={selectedIds.includes(style.id)}
                        onChange={() => toggleOne(style.id)}
                      />
                      <span>Delete</span>
                    </label>
                  </div>
                  {style.reference_url && (
                    <img className="style-version-image" src={style.reference_url} alt="Style reference" />
                  )}
                  <p className="style-version-prompt" translate="no">
                    {style.style_prompt_en}
                  </p>
                  <div className="style-version-foot">
                    <span>{`Style ${styles.length - index} · ${formatDate(uiLanguage, style.created_at, 'dateTime')}`}</span>
                    <button
                      type="button"
                      className="copy-mini"
                      onClick={() => void copy('Project style', style.style_prompt_en)}
                    >
                      Copy
                    </button>
                    <button
                      type="button"
                      className="copy-mini style-delete-button"
                      disabled={busy === 'style-delete'}
                      onClick={() => void remove([style.id])}
                    >
                      Delete
                    </button>
                  </div>
                </article>
              );
            })}
          </div>
        </section>
      ) : (
        <div className="workspace-card style-empty-card">
          <span className="style-empty-symbol" aria-hidden="true">
            ✦
          </span>
          <strong>No project styles yet</strong>
          <p>
            Generate several options, choose one, then approve it. The approved style is inserted automatically into
            shot, character and location prompts.
          </p>
        </div>
      )}
    </div>
  );
}
