// The Scenes tab: the breakdown action and a compact list of the current
// screenplay's scenes in which one scene at a time is opened, copied or
// handed to the project editor. Which scene is open lives in the workspace.
import { generateScenes } from '../ai';
import type { Scene, Shot } from '../records';
import { hasPromptParts } from '../storyboard/shots';
import { AccordionToggle } from '../workspace/AccordionToggle';
import { ActionCard, EmptyCard } from '../workspace/cards';
import { openProjectEditor } from '../workspace/editorEvent';
import { clipText } from '../workspace/format';
import type { ScenesTabProps } from '../workspace/tabProps';
import { BusyLabel } from '../workspace/BusyLabel';
import { counted } from '../../foundation/plural';

const filled = (text: string | null | undefined): text is string => typeof text === 'string' && text.trim() !== '';

/** What the body shows and the copy takes: the scene's screenplay text, else its synopsis. */
export function sceneText(scene: Scene): string {
  if (filled(scene.script_text)) return scene.script_text;
  if (filled(scene.synopsis)) return scene.synopsis;
  return '';
}

export function sceneNumberLabel(sceneNumber: number): string {
  return `SCENE ${String(sceneNumber).padStart(2, '0')}`;
}

/** Asked before a breakdown that could replace shots: what exists, and what a changed scene loses. */
export function regenerateQuestion(shots: readonly Shot[]): string {
  const prompts = shots.filter(hasPromptParts).length;
  return `Regenerate scenes for 3 credits? Scenes whose heading and text stay the same keep their shots and prompts. The shots and prompts of changed or removed scenes will be replaced: up to ${counted('en', shots.length, 'shots')} and ${counted('en', prompts, 'prompts')}.`;
}

/** The success line of a breakdown: how many scenes it kept with their shots. */
export function breakdownReport(answer: unknown): string {
  const data = (answer as { data?: { scenes?: unknown; kept?: unknown } } | null)?.data;
  const scenes = typeof data?.scenes === 'number' ? data.scenes : null;
  const kept = typeof data?.kept === 'number' ? data.kept : null;
  if (scenes === null || kept === null) return 'Scenes synced.';
  return `Scenes synced: ${kept} of ${scenes} kept unchanged with their shots and prompts.`;
}

export function ScenesTab({
  projectId,
  script,
  scenes,
  shots,
  loading,
  busy,
  runReporting,
  copy,
  expandedScene,
}: ScenesTabProps) {
  const shotCounts = new Map<string, number>();
  for (const shot of shots) shotCounts.set(shot.scene_id, (shotCounts.get(shot.scene_id) ?? 0) + 1);

  const breakingDown = busy === 'scenes';
  const button = breakingDown ? (
    <BusyLabel label="Analyzing…" />
  ) : scenes.length > 0 ? (
    'Regenerate · 3 credits'
  ) : (
    'Generate scenes · 3 credits'
  );

  function breakDown() {
    if (!script) return;
    // Shots and prompts are paid work: say what is at stake before replacing any.
    if (shots.length > 0 && !window.confirm(regenerateQuestion(shots))) return;
    const first = scenes.length === 0;
    void runReporting(
      'scenes',
      () => generateScenes(projectId, script),
      (answer) => (first ? 'Scenes synced.' : breakdownReport(answer)),
    );
  }

  return (
    <div className="workspace-stack">
      <ActionCard
        title={scenes.length > 0 ? counted('en', scenes.length, 'scenesSaved') : 'No scenes yet'}
        text="Each scene stays compact: number, title and short description. Open only what you need."
        button={button}
        disabled={!script || breakingDown}
        onClick={breakDown}
      />

      {scenes.length > 0 && (
        <div className="minimal-accordion-list">
          {scenes.map((scene) => {
            const open = expandedScene.openedId === scene.id;
            const text = sceneText(scene);
            return (
              <section
                key={scene.id}
                className={open ? 'workspace-card minimal-accordion expanded' : 'workspace-card minimal-accordion'}
              >
                <AccordionToggle
                  opened={expandedScene}
                  id={scene.id}
                  className="minimal-accordion-toggle"
                  chevronClassName="minimal-chevron"
                >
                  <span className="minimal-number">{sceneNumberLabel(scene.scene_number)}</span>
                  <span className="minimal-main">
                    <strong translate={filled(scene.title) ? 'no' : undefined}>
                      {filled(scene.title) ? scene.title : `Scene ${scene.scene_number}`}
                    </strong>
                    <span translate="no">
                      {clipText(filled(scene.synopsis) ? scene.synopsis : scene.script_text, 150)}
                    </span>
                  </span>
                  <span className="minimal-meta">{counted('en', shotCounts.get(scene.id) ?? 0, 'shots')}</span>
                </AccordionToggle>
                {open && (
                  <div className="minimal-accordion-body">
                    <div className="minimal-body-actions">
                      <button
                        type="button"
                        className="secondary-button"
                        onClick={() => openProjectEditor('scene', scene.id)}
                      >
                        Edit scene
                      </button>
                      <button
                        type="button"
                        className="copy-button"
                        disabled={text === ''}
                        onClick={() => void copy(`Scene ${scene.scene_number}`, text)}
                      >
                        Copy scene
                      </button>
                    </div>
                    <pre className="minimal-script-text" translate={text !== '' ? 'no' : undefined}>
                      {text !== '' ? text : 'No scene text.'}
                    </pre>
                  </div>
                )}
              </section>
            );
          })}
        </div>
      )}

      {!loading && scenes.length === 0 && (
        <EmptyCard title="No scenes" text="Generate scenes from the current screenplay." />
      )}
    </div>
  );
}
