// The body of an opened character or location: its master prompt, copied as
// is or edited and saved. The style line is filled on display only, so the
// editor's note says it will come back from the approved style.
import { useState } from 'react';
import type { Copier, Runner } from '../workspace/tabProps';

export type EntityKind = 'character' | 'location';

export interface EntityPromptPanelProps {
  /** The entity's name: the copy label and part of the busy key. */
  label: string;
  kind: EntityKind;
  /** The display prompt, '' when missing. */
  prompt: string;
  busy: string | null;
  run: Runner;
  copy: Copier;
  onSave: (text: string) => Promise<unknown>;
}

/** Saving one entity's prompt; two entities with one name share it. */
export function entityPromptKey(kind: EntityKind, label: string): string {
  return `entity-prompt-${kind}-${label}`;
}

const SAVED_MESSAGE: Record<EntityKind, string> = {
  character: 'Character prompt saved.',
  location: 'Location prompt saved.',
};

export function EntityPromptPanel({ label, kind, prompt, busy, run, copy, onSave }: EntityPromptPanelProps) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(prompt);
  const [shownPrompt, setShownPrompt] = useState(prompt);

  // A new prompt (after a save and reload) replaces the draft and ends
  // editing; an unchanged one leaves the user's draft alone.
  if (prompt !== shownPrompt) {
    setShownPrompt(prompt);
    setDraft(prompt);
    setEditing(false);
  }

  const key = entityPromptKey(kind, label);
  const saving = busy === key;
  const empty = prompt === '';

  if (!editing) {
    return (
      <>
        <div className="minimal-body-actions">
          <button type="button" className="secondary-button" disabled={empty} onClick={() => setEditing(true)}>
            Edit prompt
          </button>
          <button
            type="button"
            className="copy-button"
            disabled={empty}
            onClick={() => void copy(`${label} prompt`, prompt)}
          >
            Copy prompt
          </button>
        </div>
        <div className="minimal-prompt-text" translate={empty ? undefined : 'no'}>
          {empty ? 'No master prompt.' : prompt}
        </div>
      </>
    );
  }

  const unsaveable = draft.trim() === '' || draft.trim() === prompt.trim() || saving;
  // Tall enough for the whole prompt with its wrapped sheet line, as it read before editing.
  const rows = Math.min(Math.max(draft.split('\n').length + 3, 8), 24);
  return (
    <div className="entity-prompt-edit-wrap">
      <textarea
        className="combined-prompt-editor entity-prompt-editor"
        value={draft}
        rows={rows}
        spellCheck={false}
        onChange={(event) => setDraft(event.target.value)}
      />
      <div className="combined-prompt-edit-foot">
        <span>Style is always filled automatically from the approved Style tab.</span>
        <div className="entity-prompt-edit-actions">
          <button
            type="button"
            className="secondary-button"
            disabled={saving}
            onClick={() => {
              setDraft(prompt);
              setEditing(false);
            }}
          >
            Cancel
          </button>
          <button
            type="button"
            className="primary-button compact"
            disabled={unsaveable}
            onClick={() => void run(key, () => onSave(draft), SAVED_MESSAGE[kind])}
          >
            {saving ? 'Saving…' : 'Save prompt'}
          </button>
        </div>
      </div>
    </div>
  );
}
