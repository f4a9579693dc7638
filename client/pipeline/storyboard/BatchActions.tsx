// The storyboard's batch buttons: shots for every scene that has none, and
// prompts for every shot without one (of the project, or of one scene). Each
// shows its whole cost up front, asks first, counts "done/total" while it runs
// and can be stopped; what finished stays and is all that is charged.
import { counted } from '../../foundation/plural';
import { creditsText, generateShotPrompts, generateShots, STEP_COSTS } from '../ai';
import type { Scene, Shot } from '../records';
import type { StoryboardTabProps } from '../workspace/tabProps';
import { ActionLabel } from '../workspace/BusyLabel';
import type { BatchItem } from './batch';
import { hasPromptParts } from './shots';

export const BATCH_SHOTS_KEY = 'batch-shots';
export const BATCH_PROMPTS_KEY = 'batch-prompts';
export const scenePromptsKey = (sceneId: string) => `batch-prompts-${sceneId}`;

const SHOTS_WORK = 'Scene shots';
const PROMPTS_WORK = 'Shot prompts';

/** The question asked before a batch: how many steps, what they cost together, and that Stop keeps what is done. */
export function batchQuestion(count: number, unit: 'scenes' | 'shots', cost: number): string {
  const what =
    unit === 'scenes' ? `shots for ${counted('en', count, 'scenes')}` : `prompts for ${counted('en', count, 'shots')}`;
  const each = unit === 'scenes' ? 'scene' : 'shot';
  return `Generate ${what}? Estimated cost: ${creditsText(count * cost)} (${cost} per ${each}). You can stop at any time; only finished ones are charged.`;
}

/** The prompt steps for every shot of `scenes` that has no prompt parts yet, in storyboard order. */
export function promptItems(
  props: Pick<StoryboardTabProps, 'projectId' | 'script' | 'shots'>,
  scenes: readonly Scene[],
): BatchItem[] {
  const { projectId, script, shots } = props;
  if (!script) return [];
  return scenes.flatMap((scene) =>
    shots
      .filter((shot) => shot.scene_id === scene.id && !hasPromptParts(shot))
      .map((shot: Shot) => ({
        label: `Scene ${scene.scene_number} · shot ${shot.shot_number}`,
        run: () => generateShotPrompts(projectId, script, scene, shot),
      })),
  );
}

function shotItems(props: StoryboardTabProps): BatchItem[] {
  const { projectId, script, scenes, shots } = props;
  if (!script) return [];
  return scenes
    .filter((scene) => !shots.some((shot) => shot.scene_id === scene.id))
    .map((scene) => ({ label: `Scene ${scene.scene_number}`, run: () => generateShots(projectId, script, scene) }));
}

/** Starts a batch after the user agreed to its cost. */
function startBatch(
  props: StoryboardTabProps,
  key: string,
  items: BatchItem[],
  unit: 'scenes' | 'shots',
  what: string,
) {
  const cost = unit === 'scenes' ? STEP_COSTS.scene_to_storyboard : STEP_COSTS.shot_prompts;
  if (items.length === 0 || props.busy !== null) return;
  if (!window.confirm(batchQuestion(items.length, unit, cost))) return;
  void props.runBatch(key, items, cost, what);
}

/** "37/193" and Stop, while the batch `batchKey` runs. */
function BatchProgressRow({ props, batchKey }: { props: StoryboardTabProps; batchKey: string }) {
  const { batch, stopBatch } = props;
  if (!batch || batch.key !== batchKey) return null;
  return (
    <span className="batch-progress" role="status">
      <strong>{`${batch.finished}/${batch.total}`}</strong>
      <button type="button" className="secondary-button" disabled={batch.stopping} onClick={stopBatch}>
        {batch.stopping ? 'Stopping…' : 'Stop'}
      </button>
    </span>
  );
}

/** A batch button's text: what it does and its whole cost, or that nothing is left to do. */
function batchLabel(running: boolean, count: number, cost: number, action: string, nothingLeft: string) {
  const idle = count === 0 ? nothingLeft : `${action} · ${creditsText(count * cost)}`;
  return <ActionLabel running={running} busy="Generating…" idle={idle} />;
}

/** The card over the scene blocks: batches over the whole storyboard. */
export function StoryboardBatchCard(props: StoryboardTabProps) {
  const { script, busy } = props;
  const shots = shotItems(props);
  const prompts = promptItems(props, props.scenes);
  return (
    <section className="workspace-card storyboard-batch">
      <div>
        <strong>Batch work</strong>
        <span>Only where shots or prompts are missing: nothing finished is replaced.</span>
      </div>
      <div className="storyboard-batch-actions">
        <button
          type="button"
          className="secondary-button"
          disabled={!script || shots.length === 0 || busy === BATCH_SHOTS_KEY}
          onClick={() => startBatch(props, BATCH_SHOTS_KEY, shots, 'scenes', SHOTS_WORK)}
        >
          {batchLabel(
            busy === BATCH_SHOTS_KEY,
            shots.length,
            STEP_COSTS.scene_to_storyboard,
            'Generate shots for all scenes',
            'Every scene has shots',
          )}
        </button>
        <BatchProgressRow props={props} batchKey={BATCH_SHOTS_KEY} />
        <button
          type="button"
          className="secondary-button"
          disabled={!script || prompts.length === 0 || busy === BATCH_PROMPTS_KEY}
          onClick={() => startBatch(props, BATCH_PROMPTS_KEY, prompts, 'shots', PROMPTS_WORK)}
        >
          {batchLabel(
            busy === BATCH_PROMPTS_KEY,
            prompts.length,
            STEP_COSTS.shot_prompts,
            'Generate prompts for all shots of the project',
            'Every shot has a prompt',
          )}
        </button>
        <BatchProgressRow props={props} batchKey={BATCH_PROMPTS_KEY} />
      </div>
    </section>
  );
}

/** The prompts batch of one scene, beside its shots button. */
export function ScenePromptsBatch({ props, scene }: { props: StoryboardTabProps; scene: Scene }) {
  const { script, busy } = props;
  const key = scenePromptsKey(scene.id);
  const items = promptItems(props, [scene]);
  return (
    <>
      <button
        type="button"
        className="secondary-button"
        disabled={!script || items.length === 0 || busy === key}
        onClick={() => startBatch(props, key, items, 'shots', PROMPTS_WORK)}
      >
        {batchLabel(
          busy === key,
          items.length,
          STEP_COSTS.shot_prompts,
          'Generate prompts for all shots of the scene',
          'Every shot of the scene has a prompt',
        )}
      </button>
      <BatchProgressRow props={props} batchKey={key} />
    </>
  );
}
