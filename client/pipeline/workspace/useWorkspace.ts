// The workspace's records and its two message lines: the reload that reads
// every record of the project in three rounds, the runner that admits one
// action at a time and follows its function call's progress, and copying
// with its report.
import { useCallback, useEffect, useRef, useState } from 'react';
import { loadCurrentScript, type Script } from '../../projects/scripts';
import { readLanguage, UI_LANGUAGE_KEY } from '../../foundation/preferences';
import { errorMessage, progressSuffix, watchCallProgress, type CallProgress } from '../ai';
import { loadCharacters } from '../bibles/characters';
import { loadLocations } from '../bibles/locations';
import type { Character, Location, ProjectStyle, Scene, Shot } from '../records';
import { loadScenes } from '../scenes/scenes';
import { loadShots } from '../storyboard/shots';
import { listStyles } from '../style/styles';
import { copyToClipboard } from './clipboard';
import type { Copier, Runner } from './tabProps';

/** The reads of one reload; tests pass their own. */
export interface WorkspaceLoaders {
  listStyles(projectId: string): Promise<ProjectStyle[]>;
  loadCurrentScript(projectId: string): Promise<Script | null>;
  loadScenes(projectId: string, scriptId: string): Promise<Scene[]>;
  loadShots(sceneIds: string[]): Promise<Shot[]>;
  loadCharacters(projectId: string): Promise<Character[]>;
  loadLocations(projectId: string): Promise<Location[]>;
}

export const BACKEND_LOADERS: WorkspaceLoaders = {
  listStyles: (projectId) => listStyles(projectId),
  loadCurrentScript: (projectId) => loadCurrentScript(projectId),
  loadScenes: (projectId, scriptId) => loadScenes(projectId, scriptId),
  loadShots: (sceneIds) => loadShots(sceneIds),
  loadCharacters: (projectId) => loadCharacters(projectId),
  loadLocations: (projectId) => loadLocations(projectId),
};

export const COPY_FAILED = 'Could not copy to clipboard.';

export interface WorkspaceRecords {
  activeStyle: ProjectStyle | null;
  script: Script | null;
  scenes: Scene[];
  shots: Shot[];
  characters: Character[];
  locations: Location[];
}

const NO_RECORDS: WorkspaceRecords = {
  activeStyle: null,
  script: null,
  scenes: [],
  shots: [],
  characters: [],
  locations: [],
};

export function useWorkspace(projectId: string, loaders: WorkspaceLoaders = BACKEND_LOADERS) {
  const [records, setRecords] = useState<WorkspaceRecords>(NO_RECORDS);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState<string | null>(null);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [successText, setSuccessText] = useState<string | null>(null);
  const [storyboardSceneId, setStoryboardSceneId] = useState<string | null>(null);
  // How far the running action's function call got; null before its answer starts and after it ends.
  const [progress, setProgress] = useState<CallProgress | null>(null);
  // The interface language is fixed for the document's life.
  const [language] = useState(() => readLanguage(UI_LANGUAGE_KEY));
  // The gate of the runner: two presses within one event-loop turn both see
  // the state of the last redraw, so the busy key is also kept here.
  const busyKey = useRef<string | null>(null);

  /** Reads every record of the project; what a failed round did not reach keeps its value. Never fails. */
  const reload = useCallback(async () => {
    setLoading(true);
    setErrorText(null);
    try {
      const [styles, script] = await Promise.all([loaders.listStyles(projectId), loaders.loadCurrentScript(projectId)]);
      const activeStyle = styles.find((style) => style.is_active) ?? null;
      setRecords((current) => ({ ...current, activeStyle, script }));
      if (!script) {
        setRecords((current) => ({ ...current, scenes: [], shots: [], characters: [], locations: [] }));
        return;
      }
      const scenes = await loaders.loadScenes(projectId, script.id);
      const [shots, characters, locations] = await Promise.all([
        loaders.loadShots(scenes.map((scene) => scene.id)),
        loaders.loadCharacters(projectId),
        loaders.loadLocations(projectId),
      ]);
      setRecords((current) => ({ ...current, scenes, shots, characters, locations }));
      setStoryboardSceneId((opened) =>
        opened !== null && scenes.some((scene) => scene.id === opened) ? opened : (scenes[0]?.id ?? null),
      );
    } catch (failure) {
      setErrorText(errorMessage(failure));
    } finally {
      setLoading(false);
    }
  }, [projectId, loaders]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const run: Runner = useCallback(
    async (key, action, message) => {
      if (busyKey.current !== null) return;
      busyKey.current = key;
      setBusy(key);
      setErrorText(null);
      setSuccessText(null);
      try {
        let succeeded = false;
        const unwatch = watchCallProgress(setProgress);
        try {
          await action();
          succeeded = true;
        } catch (failure) {
          setErrorText(errorMessage(failure));
        } finally {
          unwatch();
          setProgress(null);
        }
        if (succeeded) {
          await reload();
          setSuccessText(message);
        }
      } finally {
        busyKey.current = null;
        setBusy(null);
      }
    },
    [reload],
  );

  const copy: Copier = useCallback(async (label, text) => {
    const whole = text ?? '';
    if (whole.trim() === '') return;
    try {
      await copyToClipboard(whole);
      setSuccessText(`${label} copied to clipboard.`);
    } catch {
      setErrorText(COPY_FAILED);
    }
  }, []);

  return {
    ...records,
    loading,
    busy,
    /** The running action's progress, and the suffix its busy label shows ("3/12", "1234 chars" or empty). */
    progress,
    progressText: busy === null ? '' : progressSuffix(progress, language),
    errorText,
    successText,
    storyboardSceneId,
    setStoryboardSceneId,
    reload,
    run,
    copy,
  };
}
