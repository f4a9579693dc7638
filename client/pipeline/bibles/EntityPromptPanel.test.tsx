import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeBackend } from '../../projects/fakeBackend';
import { errorMessage } from '../ai';
import type { Runner } from '../workspace/tabProps';
import { saveCharacterPrompt } from './characters';
import { EntityPromptPanel, type EntityPromptPanelProps } from './EntityPromptPanel';

const PROMPT = 'Gender: Female\nStyle: noir';

function panel(props: Partial<EntityPromptPanelProps> = {}) {
  const run = vi.fn<Runner>(async () => {});
  const copy = vi.fn(async () => {});
  const onSave = vi.fn(async () => {});
  const all: EntityPromptPanelProps = {
    label: 'Ann',
    kind: 'character',
    prompt: PROMPT,
    busy: null,
    run,
    copy,
    onSave,
    ...props,
  };
  const view = render(<EntityPromptPanel {...all} />);
  return {
    ...view,
    run,
    copy,
    onSave,
    rerender: (next: Partial<EntityPromptPanelProps>) => view.rerender(<EntityPromptPanel {...all} {...next} />),
  };
}

const editor = () => screen.getByRole('textbox') as HTMLTextAreaElement;
const saveButton = () => screen.getByRole('button', { name: /Save prompt|Saving…/ });

describe('EntityPromptPanel', () => {
  afterEach(cleanup);

  it('shows the prompt with its line breaks and copies it under the entity’s name', () => {
    const { copy } = panel();
    expect(document.querySelector('.minimal-prompt-text')?.textContent).toBe(PROMPT);
    fireEvent.click(screen.getByRole('button', { name: 'Copy prompt' }));
    expect(copy).toHaveBeenCalledWith('Ann prompt', PROMPT);
  });

  it('offers nothing to edit or copy without a prompt', () => {
    panel({ prompt: '' });
    expect(screen.getByText('No master prompt.')).toHaveClass('minimal-prompt-text');
    expect(screen.getByRole('button', { name: 'Edit prompt' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Copy prompt' })).toBeDisabled();
  });

  it.each([
    ['unchanged', true, PROMPT],
    ['changed only by surrounding blanks', true, `\n  ${PROMPT}  \n`],
    ['only blanks', true, ' \n\t '],
    ['changed', false, 'Gender: Male\nStyle: noir'],
  ])('"Save prompt" for a draft %s: disabled %s', (_name, disabled, draft) => {
    panel();
    fireEvent.click(screen.getByRole('button', { name: 'Edit prompt' }));
    fireEvent.change(editor(), { target: { value: draft } });
    expect(saveButton().hasAttribute('disabled')).toBe(disabled);
  });

  it('saves the draft under the entity’s busy key with the message of its kind', async () => {
    const { run, onSave } = panel({ kind: 'location', label: 'Dock' });
    fireEvent.click(screen.getByRole('button', { name: 'Edit prompt' }));
    expect(editor()).toHaveClass('combined-prompt-editor', 'entity-prompt-editor');
    expect(editor()).toHaveAttribute('spellcheck', 'false');
    fireEvent.change(editor(), { target: { value: 'edited' } });
    fireEvent.click(saveButton());
    expect(run).toHaveBeenCalledWith('entity-prompt-location-Dock', expect.any(Function), 'Location prompt saved.');
    await run.mock.calls[0][1]();
    expect(onSave).toHaveBeenCalledWith('edited');
  });

  it('reads "Saving…" and locks both buttons while its own key is busy, not another', () => {
    const { rerender } = panel();
    fireEvent.click(screen.getByRole('button', { name: 'Edit prompt' }));
    fireEvent.change(editor(), { target: { value: 'edited' } });
    rerender({ busy: 'entity-prompt-character-Ann' });
    expect(saveButton()).toHaveTextContent('Saving…');
    expect(saveButton()).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    rerender({ busy: 'entity-prompt-character-Bob' });
    expect(saveButton()).toHaveTextContent('Save prompt');
    expect(saveButton()).toBeEnabled();
  });

  it('cancel drops the draft', () => {
    panel();
    fireEvent.click(screen.getByRole('button', { name: 'Edit prompt' }));
    fireEvent.change(editor(), { target: { value: 'edited' } });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Edit prompt' }));
    expect(editor().value).toBe(PROMPT);
  });

  it('leaves editing when a new prompt arrives, and keeps the draft when the prompt is unchanged', () => {
    const { rerender } = panel();
    fireEvent.click(screen.getByRole('button', { name: 'Edit prompt' }));
    fireEvent.change(editor(), { target: { value: 'edited' } });
    rerender({ prompt: PROMPT });
    expect(editor().value).toBe('edited');
    rerender({ prompt: 'Gender: Male\nStyle: noir' });
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(document.querySelector('.minimal-prompt-text')?.textContent).toBe('Gender: Male\nStyle: noir');
  });

  it('a save of a character deleted meanwhile shows the failure and keeps the draft', async () => {
    // The workspace's runner in short: failures become a message, no reload.
    const backend = fakeBackend({ table: () => ({ data: [] }) });
    function Harness() {
      const [message, setMessage] = useState('');
      const run: Runner = async (_key, action, success) => {
        try {
          await action();
          setMessage(success);
        } catch (error) {
          setMessage(errorMessage(error));
        }
      };
      return (
        <>
          <p role="status">{message}</p>
          <EntityPromptPanel
            label="Ann"
            kind="character"
            prompt={PROMPT}
            busy={null}
            run={run}
            copy={async () => {}}
            onSave={(text) => saveCharacterPrompt('p1', 'gone', text, backend.client)}
          />
        </>
      );
    }
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Edit prompt' }));
    fireEvent.change(editor(), { target: { value: 'edited' } });
    await act(async () => fireEvent.click(saveButton()));
    expect(screen.getByRole('status')).toHaveTextContent('Could not save the character prompt.');
    expect(editor().value).toBe('edited');
  });
});
