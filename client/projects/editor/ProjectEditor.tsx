import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { useLanguage } from '../../foundation/language';
import type { Scene, Shot } from '../../pipeline/records';
import { loadScenes } from '../../pipeline/scenes/scenes';
import { loadShots } from '../../pipeline/storyboard/shots';
import { EDIT_PROJECT_EVENT, type EditProjectDetail } from '../../pipeline/workspace/editorEvent';
import type { Project } from '../projects';
import { loadCurrentScript, type Script } from '../scripts';
import { editorErrorText } from './editorErrorText';
import { sceneEstimate, screenplayEstimate, shotHasPrompt, shotsOfScene } from './estimates';
import { reloadDocument, RELOAD_DELAY_MS } from './reloadDocument';
import { draftUnchanged, sceneFormOf, sceneFormUnchanged, syncScene, syncScreenplay, type SceneForm } from './sync';
import {
  EMPTY_SCENE_TEXT,
  failureNote,
  NO_CHANGES_TEXT,
  progressText,
  sceneConfirmText,
  screenplayConfirmText,
} from './texts';
import { useEscapeKey } from '../../foundation/useEscapeKey';
import { counted } from '../../foundation/plural';

type Mode = 'script' | 'scene';

/**
 * The activity mark of the progress line: a turning arc while a save runs, a
 * still dot beside a line that stays afterwards (a failure note).
 */
function ActivityMark({ spinning }: { spinning: boolean }) {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" fill="none" aria-hidden="true">
      {spinning ? (
        <>
          <circle cx="8" cy="8" r="6" stroke="currentColor" strokeOpacity="0.25" strokeWidth="2" />
          <path d="M8 2a6 6 0 0 1 6 6" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
            <animateTransform
              attributeName="transform"
              type="rotate"
              from="0 8 8"
              to="360 8 8"
              dur="0.9s"
              repeatCount="indefinite"
            />
          </path>
        </>
      ) : (
        <circle cx="8" cy="8" r="3" fill="currentColor" />
      )}
    </svg>
  );
}

/**
 * The modal editor over the workspace: the whole screenplay (saved as a new
 * version, then scenes, shots and prompts rebuilt where they existed) or one
 * scene (saved in place and written back into the screenplay). It opens on
 * the workspace's window event and reads everything afresh at each opening.
 */
export function ProjectEditor({ project }: { project: Project }) {
  const { uiLanguage } = useLanguage();
  const [open, setOpen] = useState(false);
  const [openings, setOpenings] = useState(0);
  const [mode, setMode] = useState<Mode>('script');
  const [screenplay, setScreenplay] = useState<Script | null>(null);
  const [scenes, setScenes] = useState<Scene[]>([]);
  const [shots, setShots] = useState<Shot[]>([]);
  const [draft, setDraft] = useState('');
  const [selectedSceneId, setSelectedSceneId] = useState<string | null>(null);
  const [form, setForm] = useState<SceneForm>(() => sceneFormOf(null));
  const [loading, setLoading] = useState(false);
  const [busy, setBusyState] = useState(false);
  const [progress, setProgress] = useState('');
  const [error, setError] = useState<string | null>(null);

  // The flag is read by handlers that may run before the next redraw (a double
  // press, the window event), so it is kept in a ref as well.
  const busyRef = useRef(false);
  const setBusy = (value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  };

  // Only the latest load may write its records: an older one still under way
  // (the project changed, or a save failed meanwhile) is dropped.
  const loadRun = useRef(0);
  const projectRef = useRef(project);
  projectRef.current = project;

  const load = useCallback(async (options: { keepError?: boolean } = {}) => {
    const run = ++loadRun.current;
    const current = projectRef.current;
    const stale = () => run !== loadRun.current;
    setLoading(true);
    if (!options.keepError) setError(null);
    try {
      const script = await loadCurrentScript(current.id);
      if (stale()) return;
      setScreenplay(script);
      setDraft(script?.content ?? current.source_text ?? '');
      if (!script) {
        setScenes([]);
        setShots([]);
        setSelectedSceneId(null);
        return;
      }
      const nextScenes = await loadScenes(current.id, script.id);
      const nextShots = await loadShots(nextScenes.map((scene) => scene.id));
      if (stale()) return;
      setScenes(nextScenes);
      setShots(nextShots);
      setSelectedSceneId((id) => (nextScenes.some((scene) => scene.id === id) ? id : (nextScenes[0]?.id ?? null)));
    } catch (failure) {
      if (!stale() && !options.keepError) setError(editorErrorText(failure));
    } finally {
      if (!stale()) setLoading(false);
    }
  }, []);

  useEffect(() => {
    function onEditProject(event: Event) {
      // A running save owns the editor; a second request would reload under it.
      if (busyRef.current) return;
      const detail = (event as CustomEvent<Partial<EditProjectDetail> & { sceneId?: unknown }>).detail;
      setMode(detail?.mode === 'scene' ? 'scene' : 'script');
      setSelectedSceneId(typeof detail?.sceneId === 'string' ? detail.sceneId : null);
      // Loading from the first frame: the read starts only after this redraw,
      // and until then the last records (or none) would show as if current.
      setLoading(true);
      setOpen(true);
      setOpenings((count) => count + 1);
    }
    window.addEventListener(EDIT_PROJECT_EVENT, onEditProject);
    return () => window.removeEventListener(EDIT_PROJECT_EVENT, onEditProject);
  }, []);

  // Each opening reads anew, and so does a change of project while open.
  useEffect(() => {
    if (open) void load();
  }, [open, openings, project.id, load]);

  const selectedScene = useMemo(
    () => scenes.find((scene) => scene.id === selectedSceneId) ?? null,
    [scenes, selectedSceneId],
  );
  const selectedShots = useMemo(
    () => (selectedScene ? shotsOfScene(selectedScene.id, shots) : []),
    [selectedScene, shots],
  );

  // The form follows the selected scene whenever it changes or is read anew,
  // in the same redraw, so no keystroke can land in a form about to be replaced.
  const [formScene, setFormScene] = useState<Scene | null>(null);
  if (formScene !== selectedScene) {
    setFormScene(selectedScene);
    setForm(sceneFormOf(selectedScene));
  }

  function editForm(field: keyof SceneForm, value: string) {
    setForm((before) => ({ ...before, [field]: value }));
  }

  function close() {
    if (!busyRef.current) setOpen(false);
  }

  useEscapeKey(open, close);

  function onBackdropPress(event: MouseEvent<HTMLDivElement>) {
    if (event.target === event.currentTarget) close();
  }

  // The editor closes over the workspace, which reads the project afresh.
  function finishSave() {
    setOpen(false);
    reloadDocument();
  }

  async function finishWithFailure(failure: unknown, note: string) {
    setError(editorErrorText(failure));
    setProgress(note);
    await load({ keepError: true });
  }

  async function saveAndSync() {
    if (!screenplay || busyRef.current) return;
    if (draftUnchanged(draft, screenplay.content)) {
      setError(NO_CHANGES_TEXT);
      return;
    }
    if (!window.confirm(screenplayConfirmText(screenplayEstimate(scenes, shots)))) return;

    const oldScenes = scenes;
    const oldShots = shots;
    setBusy(true);
    setError(null);
    try {
      await syncScreenplay({ projectId: project.id, screenplay, draft, oldScenes, oldShots, progress: setProgress });
      setProgress(progressText.done);
      window.setTimeout(finishSave, RELOAD_DELAY_MS);
    } catch (failure) {
      await finishWithFailure(failure, failureNote.screenplay);
    } finally {
      setBusy(false);
    }
  }

  async function saveScene() {
    if (!screenplay || !selectedScene || busyRef.current) return;
    if (sceneFormUnchanged(form, selectedScene)) {
      setError(NO_CHANGES_TEXT);
      return;
    }
    if (form.sceneText.trim() === '') {
      setError(EMPTY_SCENE_TEXT);
      return;
    }
    const hasShots = selectedShots.length > 0;
    const hasPrompt = selectedShots.some(shotHasPrompt);
    if (!window.confirm(sceneConfirmText(hasShots, hasPrompt, sceneEstimate(selectedShots)))) return;

    setBusy(true);
    setError(null);
    try {
      await syncScene({
        projectId: project.id,
        screenplay,
        scene: selectedScene,
        sceneShots: selectedShots,
        form,
        progress: setProgress,
      });
      setProgress(progressText.done);
      window.setTimeout(finishSave, RELOAD_DELAY_MS);
    } catch (failure) {
      await finishWithFailure(failure, failureNote.scene);
    } finally {
      setBusy(false);
    }
  }

  if (!open) return null;

  const syncLabel = 'Syncing…';

  function screenplayBody() {
    return (
      <div className="project-edit-body">
        <div className="project-edit-info-row">
          <strong>{screenplay ? `Version ${screenplay.version_number}` : 'No screenplay found'}</strong>
          <span>Saving creates a new version. Older versions remain in the database.</span>
          <span className="project-edit-credit">{`≈ ${counted(uiLanguage, screenplayEstimate(scenes, shots), 'credits')}`}</span>
        </div>
        <textarea
          className="project-edit-script"
          value={draft}
          spellCheck={false}
          disabled={!screenplay || busy}
          onChange={(event) => setDraft(event.target.value)}
        />
        <div className="project-edit-foot">
          <span>
            Scenes are always rebuilt. Shots and prompts are regenerated only where they already existed before.
          </span>
          <button
            type="button"
            className="primary-button"
            disabled={!screenplay || busy}
            onClick={() => void saveAndSync()}
          >
            {busy ? syncLabel : 'Save & sync'}
          </button>
        </div>
      </div>
    );
  }

  function sceneForm(scene: Scene) {
    const hasShots = selectedShots.length > 0;
    const sceneLabel = `Scene ${scene.scene_number}`;
    return (
      <>
        <div className="project-edit-info-row">
          <strong>{sceneLabel}</strong>
          <span>Editing scene text also updates the matching text in the current screenplay when found.</span>
          <span className="project-edit-credit">
            {hasShots
              ? `≈ ${counted(uiLanguage, sceneEstimate(selectedShots), 'credits')}`
              : counted(uiLanguage, 0, 'credits')}
          </span>
        </div>
        <label>
          Title
          <input
            type="text"
            value={form.title}
            disabled={busy}
            onChange={(event) => editForm('title', event.target.value)}
          />
        </label>
        <label>
          Synopsis
          <textarea
            className="project-edit-synopsis"
            value={form.synopsis}
            disabled={busy}
            onChange={(event) => editForm('synopsis', event.target.value)}
          />
        </label>
        <label className="project-edit-scene-text">
          Scene text
          <textarea
            value={form.sceneText}
            spellCheck={false}
            disabled={busy}
            onChange={(event) => editForm('sceneText', event.target.value)}
          />
        </label>
        <div className="project-edit-foot">
          <span>
            {hasShots
              ? 'After saving, the existing storyboard will automatically adapt to the edited scene.'
              : 'No shots exist yet — Quillary will save the scene without unnecessary AI usage.'}
          </span>
          <button type="button" className="primary-button" disabled={busy} onClick={() => void saveScene()}>
            {busy ? syncLabel : 'Save scene'}
          </button>
        </div>
      </>
    );
  }

  function sceneBody() {
    return (
      <div className="project-edit-scene-layout">
        <div className="project-edit-scene-list">
          {scenes.length === 0 ? (
            <p className="project-edit-no-scenes">Generate scenes from the screenplay first.</p>
          ) : (
            scenes.map((scene) => (
              <button
                key={scene.id}
                type="button"
                className={scene.id === selectedSceneId ? 'active' : undefined}
                disabled={busy}
                onClick={() => setSelectedSceneId(scene.id)}
              >
                <span>{`SCENE ${String(scene.scene_number).padStart(2, '0')}`}</span>
                <strong translate={scene.title ? 'no' : undefined}>
                  {scene.title || `Scene ${scene.scene_number}`}
                </strong>
                <span>{counted(uiLanguage, shotsOfScene(scene.id, shots).length, 'shots')}</span>
              </button>
            ))
          )}
        </div>
        <div className="project-edit-scene-form">
          {selectedScene ? sceneForm(selectedScene) : <p className="project-edit-empty">Choose a scene on the left.</p>}
        </div>
      </div>
    );
  }

  return (
    <div className="project-edit-backdrop" onMouseDown={onBackdropPress}>
      <div className="project-edit-modal" role="dialog" aria-modal="true" aria-labelledby="project-edit-title">
        <div className="project-edit-head">
          <div>
            <p className="eyebrow">PROJECT EDITOR</p>
            <h2 id="project-edit-title" translate="no">
              {project.title}
            </h2>
          </div>
          <button type="button" className="project-edit-close" aria-label="Close" disabled={busy} onClick={close}>
            ×
          </button>
        </div>

        <div className="project-edit-tabs">
          <button
            type="button"
            className={mode === 'script' ? 'active' : undefined}
            disabled={busy}
            onClick={() => setMode('script')}
          >
            Screenplay
          </button>
          <button
            type="button"
            className={mode === 'scene' ? 'active' : undefined}
            disabled={busy}
            onClick={() => setMode('scene')}
          >
            Scenes
          </button>
        </div>

        {loading ? (
          <div className="project-edit-loading">Loading…</div>
        ) : (
          <>
            {error && <div className="form-message error project-edit-message">{error}</div>}
            {progress && (
              <div className="project-edit-progress">
                <ActivityMark spinning={busy} />
                <span>{progress}</span>
              </div>
            )}
            {mode === 'script' ? screenplayBody() : sceneBody()}
          </>
        )}
      </div>
    </div>
  );
}
