// The workspace's records and its two message lines: the reload that reads
// every record of the project in three rounds, the runner that admits one
// action at a time and follows its function call's progress, batches of
// actions with a stop, and copying with its report. A message belongs to the
// tab whose action made it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { loadCurrentScript, type Script } from '../../projects/scripts';
import { readLanguage, UI_LANGUAGE_KEY } from '../../foundation/preferences';
import {
  errorMessage,
  isCreditRefusal,
  progressSuffix,
  watchCallProgress,
  withBalance,
  type CallProgress,
} from '../ai';
import { loadCharacters } from '../bibles/characters';
import { loadLocations } from '../bibles/locations';
import type { Character, Location, ProjectStyle, Scene, Shot } from '../records';
import { loadScenes } from '../scenes/scenes';
import { loadShots } from '../storyboard/shots';
import { listStyles } from '../style/styles';
import { batchSummary, runBatch, type BatchItem, type BatchOutcome } from '../storyboard/batch';
import { copyToClipboard } from './clipboard';
import { PROJECT_UPDATED_EVENT } from './editorEvent';
import type { BatchProgress, BatchRunner, Copier, ReportingRunner, Runner, RunResultText } from './tabProps';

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

/** A message line's text and the tab it belongs to; null: every tab (a failed reload, a copy). */
interface Message {
  text: string;
  tab: string | null;
  /** The failure was a refusal for want of credits: the line offers Billing. */
  credits?: boolean;
}

export function useWorkspace(
  projectId: string,
  loaders: WorkspaceLoaders = BACKEND_LOADERS,
  tab: string | null = null,
) {
  const [records, setRecords] = useState<WorkspaceRecords>(NO_RECORDS);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<Message | null>(null);
  const [success, setSuccess] = useState<Message | null>(null);
  const [storyboardSceneId, setStoryboardSceneId] = useState<string | null>(null);
  // How far the running action's function call got; null before its answer starts and after it ends.
  const [progress, setProgress] = useState<CallProgress | null>(null);
  const [batch, setBatch] = useState<BatchProgress | null>(null);
  const stopRequested = useRef(false);
  // The interface language is fixed for the document's life.
  const [language] = useState(() => readLanguage(UI_LANGUAGE_KEY));
  // The gate of the runner: two presses within one event-loop turn both see
  // the state of the last redraw, so the busy key is also kept here.
  const busyKey = useRef<string | null>(null);
  // The tab on screen when an action starts owns its messages.
  const tabRef = useRef(tab);
  tabRef.current = tab;

  /** Reads every record of the project; what a failed round did not reach keeps its value. Never fails. */
  const reload = useCallback(async () => {
    setLoading(true);
    setError(null);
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
      setError({ text: errorMessage(failure), tab: null });
    } finally {
      setLoading(false);
    }
  }, [projectId, loaders]);

  useEffect(() => {
    void reload();
  }, [reload]);

  // A save in the project editor changed the records under the workspace.
  useEffect(() => {
    function onUpdated() {
      void reload().then(() => setSuccess({ text: 'Changes saved.', tab: null }));
    }
    window.addEventListener(PROJECT_UPDATED_EVENT, onUpdated);
    return () => window.removeEventListener(PROJECT_UPDATED_EVENT, onUpdated);
  }, [reload]);

  const execute = useCallback(
    async (key: string, action: () => Promise<unknown>, message: string | ((result: unknown) => RunResultText)) => {
      if (busyKey.current !== null) return;
      busyKey.current = key;
      const owner = tabRef.current;
      setBusy(key);
      setError(null);
      setSuccess(null);
      try {
        let succeeded = false;
        let result: unknown;
        const unwatch = watchCallProgress(setProgress);
        try {
          result = await action();
          succeeded = true;
        } catch (failure) {
          await withBalance(failure);
          setError({ text: errorMessage(failure), tab: owner, credits: isCreditRefusal(failure) });
        } finally {
          unwatch();
          setProgress(null);
        }
        if (succeeded) {
          await reload();
          const said: RunResultText = typeof message === 'function' ? message(result) : message;
          const text = typeof said === 'string' ? said : said.text;
          setSuccess({ text, tab: owner });
          if (typeof said !== 'string' && said.failed)
            setError({ text: said.failed, tab: owner, credits: said.credits ?? false });
        }
      } finally {
        busyKey.current = null;
        setBusy(null);
      }
    },
    [reload],
  );
  const run: Runner = execute;
  const runReporting: ReportingRunner = execute;

  const runBatchAction: BatchRunner = useCallback(
    (key, items: BatchItem[], cost, what) =>
      execute(
        key,
        async () => {
          stopRequested.current = false;
          setBatch({ key, finished: 0, total: items.length, stopping: false });
          try {
            const outcome = await runBatch(items, {
              onProgress: (finished, total) =>
                setBatch((current) => ({ key, finished, total, stopping: current?.stopping ?? false })),
              shouldStop: () => stopRequested.current,
            });
            // A refusal for want of credits states the balance it met.
            if (outcome.refused) await withBalance(outcome.failed[outcome.failed.length - 1].error);
            return outcome;
          } finally {
            setBatch(null);
          }
        },
        (result) => {
          const outcome = result as BatchOutcome;
          return { ...batchSummary(outcome, cost, what), credits: outcome.refused };
        },
      ),
    [execute],
  );

  const stopBatch = useCallback(() => {
    stopRequested.current = true;
    setBatch((current) => (current ? { ...current, stopping: true } : current));
  }, []);

  const copy: Copier = useCallback(async (label, text) => {
    const whole = text ?? '';
    if (whole.trim() === '') return;
    try {
      await copyToClipboard(whole);
      setSuccess({ text: `${label} copied to clipboard.`, tab: tabRef.current });
    } catch {
      setError({ text: COPY_FAILED, tab: tabRef.current });
    }
  }, []);

  const shows = (message: Message | null) => message !== null && (message.tab === null || message.tab === tab);

  return {
    ...records,
    loading,
    busy,
    /** The running action's progress, and the suffix its busy label shows ("3/12", "1234 chars" or empty). */
    progress,
    progressText: busy === null ? '' : batch ? `${batch.finished}/${batch.total}` : progressSuffix(progress),
    /** The messages of the tab on screen (and those of no tab). */
    errorText: shows(error) ? error!.text : null,
    errorOffersBilling: shows(error) && error!.credits === true,
    successText: shows(success) ? success!.text : null,
    storyboardSceneId,
    setStoryboardSceneId,
    reload,
    run,
    runReporting,
    runBatch: runBatchAction,
    batch,
    stopBatch,
    copy,
    language,
  };
}
