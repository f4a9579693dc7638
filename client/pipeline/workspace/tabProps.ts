// What the workspace hands to its tabs. The workspace owns every piece of
// state here (records, busy key, opened items), so all of it survives a switch
// of tabs; the tabs only draw it and start actions through `run`.
import type { Script } from '../../projects/scripts';
import type { Character, Location, ProjectStyle, Scene, Shot } from '../records';
import type { BatchItem } from '../storyboard/batch';
import type { LanguageCode } from '../../foundation/language';

/** What a finished action reports: the success line, or with it a line of what failed. */
export type RunResultText = string | { text: string; failed: string | null; credits?: boolean };

/** Runs one action at a time, reloads after success, reports through the workspace's message lines. Never fails. */
export type Runner = (key: string, action: () => Promise<unknown>, message: string) => Promise<void>;

/** A Runner whose report is made from the action's result. */
export type ReportingRunner = (
  key: string,
  action: () => Promise<unknown>,
  report: (result: unknown) => RunResultText,
) => Promise<void>;

/** A batch under way: `finished` of `total` items have run. */
export interface BatchProgress {
  key: string;
  finished: number;
  total: number;
  stopping: boolean;
}

/**
 * Runs `items` one after another under the busy key `key`, each costing `cost`
 * credits, and reports a summary naming the work `what`.
 */
export type BatchRunner = (key: string, items: BatchItem[], cost: number, what: string) => Promise<void>;

/** Copies a text and reports "<label> copied to clipboard." or the copy failure. */
export type Copier = (label: string, text: string) => Promise<void>;

/** The records and controls every tab may read. */
export interface WorkspaceTabProps {
  projectId: string;
  /** The project's current screenplay, or null when it has none. */
  script: Script | null;
  scenes: Scene[];
  /** All shots of all scenes, by scene id then shot number. */
  shots: Shot[];
  /** In the workspace, `master_prompt` holds the display prompt (style line filled). */
  characters: Character[];
  locations: Location[];
  /** The approved style option, or null. */
  activeStyle: ProjectStyle | null;
  loading: boolean;
  busy: string | null;
  run: Runner;
  copy: Copier;
}

/** An opened item of a list that the workspace keeps across tab switches. */
export interface OpenedItem {
  openedId: string | null;
  setOpenedId: (id: string | null) => void;
}

export type ScenesTabProps = WorkspaceTabProps & {
  expandedScene: OpenedItem;
  /** Runs the breakdown and reports how many scenes it kept. */
  runReporting: ReportingRunner;
  language: LanguageCode;
};

export type StoryboardTabProps = WorkspaceTabProps & {
  /** `storyboardSceneId`: set anew by every reload. */
  storyboardScene: OpenedItem;
  /** `expandedShotId`: at most one shot of the whole storyboard. */
  expandedShot: OpenedItem;
  /** Switches the workspace to the Style tab. */
  onOpenStyle: () => void;
  /** Batches of paid steps, the one under way and its stop. */
  runBatch: BatchRunner;
  batch: BatchProgress | null;
  stopBatch: () => void;
  /** The interface language, for texts chosen in code. */
  language: LanguageCode;
};

export type CharactersTabProps = WorkspaceTabProps & { expandedCharacter: OpenedItem };
export type LocationsTabProps = WorkspaceTabProps & { expandedLocation: OpenedItem };

/** The Style tab is a panel with state of its own, discarded when another tab is chosen. */
export interface StylePanelProps {
  projectId: string;
  activeStyle: ProjectStyle | null;
  busy: string | null;
  run: Runner;
  copy: Copier;
}
