// The file side of the screenplay field: a button that opens the file chooser,
// dropping a file on the field, and one line that says what happened. A bad
// file leaves the field as it was.
import { useEffect, useRef, useState, type ChangeEvent, type DragEvent } from 'react';
import {
  MAX_SCREENPLAY_FILE_BYTES,
  readScreenplayFile,
  SCREENPLAY_FILE_ACCEPT,
  ScreenplayFileError,
  type ImportedScreenplay,
  type ScreenplayFileErrorCode,
} from './readScreenplayFile';

const LIMIT_MB = Math.round(MAX_SCREENPLAY_FILE_BYTES / (1024 * 1024));

export function fileErrorText(code: ScreenplayFileErrorCode): string {
  switch (code) {
    case 'FILE_TOO_LARGE':
      return `The file is over ${LIMIT_MB} MB, too large for a screenplay.`;
    case 'FILE_TYPE':
      return 'Choose a .fountain, .fdx, .pdf or .txt file.';
    case 'FILE_EMPTY':
      return 'The file is empty.';
    case 'FILE_UNREADABLE':
      return 'The file could not be read.';
    case 'NOT_SCREENPLAY':
      return 'No scene headings or character cues found: this does not look like a screenplay.';
    case 'XML_BROKEN':
      return 'The Final Draft file is damaged: its XML cannot be read.';
    case 'PDF_ENCRYPTED':
      return 'The PDF is password-protected. Remove the password and choose it again.';
    case 'PDF_BROKEN':
      return 'The PDF is damaged and cannot be opened.';
    case 'PDF_NO_TEXT':
      return 'The PDF holds no text (perhaps it is a scan).';
    case 'PDF_READER_UNAVAILABLE':
      return 'The PDF reader could not be loaded.';
  }
}

type Status =
  | { kind: 'idle' }
  | { kind: 'reading'; name: string }
  | { kind: 'loaded'; name: string }
  | { kind: 'failed'; name: string; code: ScreenplayFileErrorCode };

export interface ScreenplayFileState {
  status: Status;
  dragging: boolean;
  choose: (file: File) => Promise<void>;
  /** Forgets the last outcome (after the project was created). */
  reset: () => void;
  /** Handlers for the element that takes dropped files. */
  drop: {
    onDragOver: (event: DragEvent) => void;
    onDragLeave: (event: DragEvent) => void;
    onDrop: (event: DragEvent) => void;
  };
}

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

/**
 * Reads a chosen or dropped file. `apply` gets the screenplay and answers
 * whether it was taken (the user may decline replacing a typed text).
 */
export function useScreenplayFile(apply: (imported: ImportedScreenplay) => boolean): ScreenplayFileState {
  const [status, setStatus] = useState<Status>({ kind: 'idle' });
  const [dragging, setDragging] = useState(false);
  const applyRef = useRef(apply);
  applyRef.current = apply;
  const reading = useRef(0);

  async function choose(file: File) {
    const ticket = ++reading.current;
    setStatus({ kind: 'reading', name: file.name });
    try {
      const imported = await readScreenplayFile(file);
      // A later choice wins over a slower earlier one.
      if (ticket !== reading.current) return;
      setStatus(applyRef.current(imported) ? { kind: 'loaded', name: file.name } : { kind: 'idle' });
    } catch (failure) {
      if (ticket !== reading.current) return;
      const code = failure instanceof ScreenplayFileError ? failure.code : 'FILE_UNREADABLE';
      setStatus({ kind: 'failed', name: file.name, code });
    }
  }

  return {
    status,
    dragging,
    choose,
    reset: () => {
      reading.current += 1;
      setStatus({ kind: 'idle' });
    },
    drop: {
      onDragOver: (event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
        setDragging(true);
      },
      onDragLeave: () => setDragging(false),
      onDrop: (event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        setDragging(false);
        const file = event.dataTransfer.files[0];
        if (file) void choose(file);
      },
    },
  };
}

/** The row under the screenplay field: the choose button, the accepted kinds and the outcome. */
export function ScreenplayFileRow({ state }: { state: ScreenplayFileState }) {
  const input = useRef<HTMLInputElement>(null);
  const message = useRef<HTMLParagraphElement>(null);
  const { status } = state;
  const reading = status.kind === 'reading';

  // On a short window the outcome may fall below the dialog's fold; bring it into sight.
  useEffect(() => {
    message.current?.scrollIntoView?.({ block: 'nearest' });
  }, [status]);

  function picked(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0];
    // Cleared so that choosing the same file again is a new choice.
    event.target.value = '';
    if (file) void state.choose(file);
  }

  return (
    <div className="screenplay-file">
      <div className="screenplay-file-row">
        <button
          type="button"
          className="secondary-button screenplay-file-button"
          disabled={reading}
          onClick={() => input.current?.click()}
        >
          {reading ? 'Reading file…' : 'Choose file…'}
        </button>
        <small className="screenplay-file-hint">
          {`or drop a .fountain, .fdx, .pdf or .txt file here, up to ${LIMIT_MB} MB`}
        </small>
        <input
          ref={input}
          type="file"
          accept={SCREENPLAY_FILE_ACCEPT}
          hidden
          tabIndex={-1}
          aria-hidden="true"
          onChange={picked}
        />
      </div>
      {status.kind === 'loaded' && (
        <p ref={message} className="form-message success screenplay-file-message" role="status">
          {`Text from “${status.name}”: check it before importing.`}
        </p>
      )}
      {status.kind === 'failed' && (
        <p ref={message} className="form-message error screenplay-file-message" role="alert">
          <span translate="no">{status.name}</span>
          {': '}
          {fileErrorText(status.code)}
        </p>
      )}
    </div>
  );
}
