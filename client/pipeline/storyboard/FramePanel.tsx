// The picture part of an opened shot or bible entry: ask the image service for
// a picture of the composed prompt, step through the versions kept, and (for
// a bible entry) approve the one its shots follow.
import type { Runner } from '../workspace/tabProps';
import { BusyLabel } from '../workspace/BusyLabel';
import { approveFrame, FRAME_COST, generateFrame, type Frame, type FrameSubject } from './frames';

export interface FramePanelProps {
  projectId: string;
  subject: FrameSubject;
  subjectId: string;
  prompt: string;
  /** The subject's pictures, newest first. */
  versions: readonly Frame[];
  /** The picture shown; null shows the newest. */
  shownId: string | null;
  onShow: (frameId: string) => void;
  busy: string | null;
  run: Runner;
  /** Lists the pictures again once one is made or approved. */
  refresh: () => Promise<void>;
}

export function FramePanel(props: FramePanelProps) {
  const { projectId, subject, subjectId, prompt, versions, busy, run, refresh } = props;
  const key = `frame-${subjectId}`;
  const shown = versions.find((frame) => frame.id === props.shownId) ?? versions[0] ?? null;

  function generate() {
    void run(
      key,
      async () => {
        await generateFrame(projectId, subject, subjectId, prompt);
        await refresh();
      },
      'Frame picture made.',
    );
  }

  function approve(frame: Frame) {
    void run(
      key,
      async () => {
        await approveFrame(projectId, frame.id);
        await refresh();
      },
      'Picture approved.',
    );
  }

  return (
    <div className="frame-panel">
      <div className="frame-panel-actions">
        <button
          type="button"
          className="secondary-button compact"
          disabled={busy === key || prompt.trim() === ''}
          onClick={generate}
        >
          {busy === key ? <BusyLabel label="Drawing…" /> : `Generate frame · ${FRAME_COST} credits`}
        </button>
        {prompt.trim() === '' && (
          <span className="frame-panel-note">Write the prompt first: the picture is drawn from it.</span>
        )}
        {versions.length > 0 && (
          <span className="frame-versions" role="group" aria-label="Picture versions">
            {versions.map((frame, index) => (
              <button
                key={frame.id}
                type="button"
                className={`frame-version${frame.id === shown?.id ? ' current' : ''}`}
                aria-pressed={frame.id === shown?.id}
                onClick={() => props.onShow(frame.id)}
              >
                {String(versions.length - index)}
              </button>
            ))}
          </span>
        )}
        {subject !== 'shot' && shown && (
          <button
            type="button"
            className="secondary-button compact"
            disabled={shown.approved || busy === key}
            onClick={() => approve(shown)}
          >
            {shown.approved ? 'Approved picture' : 'Approve picture'}
          </button>
        )}
      </div>
      {subject !== 'shot' && shown?.url && (
        <figure className="frame-sketch frame-picture">
          <img src={shown.url} alt="" width={shown.width} height={shown.height} />
        </figure>
      )}
    </div>
  );
}

/** A picture in place of a sketch. */
export function FramePicture({ frame }: { frame: Frame }) {
  return (
    <figure className="frame-sketch frame-picture">
      <img src={frame.url ?? ''} alt="" width={frame.width} height={frame.height} />
    </figure>
  );
}
