import type { Scene, Shot } from '../records';
import { generateShotPrompts, generateShots } from '../ai';
import { ShotListExport } from '../export/ExportButtons';
import { AccordionToggle } from '../workspace/AccordionToggle';
import { EmptyCard } from '../workspace/cards';
import { clipText, formatTimeRange } from '../workspace/format';
import type { StoryboardTabProps } from '../workspace/tabProps';
import { ShotPromptPanel } from './ShotPromptPanel';
import { hasPromptParts } from './shots';
import { BusyLabel } from '../workspace/BusyLabel';
import { ScenePromptsBatch, StoryboardBatchCard } from './BatchActions';
import { counted } from '../../foundation/plural';
import { FrameSketch } from './sketch/FrameSketch';
import { shotSketch } from './sketch/shotSketch';
import { storyboardSheetHtml } from '../export/storyboardSheet';
import { fileName, inLanguage, saveTextFile } from '../export/document';
import '../../design/frames.css';
import { usePictures, type Pictures } from './usePictures';
import { FramePanel, FramePicture } from './FramePanel';
import { shotFramePrompt } from './framePrompt';

/** Two digits at least, as in "SCENE 03" and "SHOT 112". */
function padNumber(value: number): string {
  return String(value).padStart(2, '0');
}

function filled(text: string | null | undefined): string {
  return typeof text === 'string' ? text.trim() : '';
}

/**
 * The storyboard: each scene of the current screenplay as a block, one open
 * at a time, with its shots as a list in which one shot of the whole
 * storyboard is open and shows its full generation prompt.
 */
export function StoryboardTab(props: StoryboardTabProps) {
  const { scenes, shots, activeStyle, onOpenStyle } = props;
  const stylePrompt = (activeStyle?.style_prompt_en ?? '').trim();
  const pictures = usePictures(props.projectId);

  return (
    <div className="workspace-stack storyboard-stack">
      {stylePrompt === '' && (
        <section className="workspace-card style-reminder">
          <p className="eyebrow">NO APPROVED STYLE</p>
          <strong>Prompts currently copy without a project style</strong>
          <p>
            Generate style versions, select one and press Approve style. It is then inserted automatically into shot,
            character and location prompts.
          </p>
          <button type="button" className="secondary-button" onClick={onOpenStyle}>
            Open Style
          </button>
        </section>
      )}

      {scenes.length > 0 && <StoryboardBatchCard {...props} />}

      {shots.length > 0 && <ShotListExport tab={props} />}

      {shots.length > 0 && <StoryboardSheetButton {...props} />}

      {scenes.map((scene) => (
        <SceneBlock
          key={scene.id}
          {...props}
          scene={scene}
          sceneShots={shots.filter((shot) => shot.scene_id === scene.id)}
          pictures={pictures}
        />
      ))}

      {scenes.length === 0 && (
        <EmptyCard
          title="Generate scenes first"
          text="Storyboard contains scenes, shots and one complete generation prompt per shot."
        />
      )}
    </div>
  );
}

/** Saves the storyboard as a printable document: frames in a grid, scene by scene. */
function StoryboardSheetButton({ script, scenes, shots, activeStyle, language }: StoryboardTabProps) {
  function save() {
    const title = (script?.title ?? '').trim() || 'Quillary';
    const html = storyboardSheetHtml(title, scenes, shots, activeStyle?.style_prompt_en ?? '', language);
    saveTextFile(fileName(title, inLanguage(language, 'storyboard'), 'html'), html, 'text/html;charset=utf-8');
  }
  return (
    <div className="export-bar frames-sheet-bar">
      <span className="export-bar-label">Frames for every shot, ready to print</span>
      <button type="button" className="secondary-button compact" onClick={save}>
        Printable storyboard
      </button>
    </div>
  );
}

type SceneBlockProps = StoryboardTabProps & { scene: Scene; sceneShots: Shot[]; pictures: Pictures };

/** Asked before new shots replace a scene's shots that have prompts. */
export function reshootQuestion(shots: readonly Shot[], language: string): string {
  const prompts = shots.filter(hasPromptParts).length;
  return language === 'ru'
    ? `Пересоздать кадры сцены за 3 кредита? Будут заменены ${shots.length} кадров и ${prompts} промптов.`
    : `Regenerate this scene's shots for 3 credits? Its ${shots.length} shots and ${prompts} prompts will be replaced.`;
}

function SceneBlock({ scene, sceneShots, pictures, ...all }: SceneBlockProps) {
  const { storyboardScene, expandedShot, ...props } = all;
  const { projectId, script, activeStyle, busy, run, copy, language } = props;
  const stylePrompt = activeStyle?.style_prompt_en ?? '';
  const open = storyboardScene.openedId === scene.id;
  const storyKey = `story-${scene.id}`;
  const summary = clipText(filled(scene.synopsis) !== '' ? scene.synopsis : scene.script_text, 190);
  const shotLabel =
    busy === storyKey ? (
      <BusyLabel label="Directing…" />
    ) : sceneShots.length > 0 ? (
      'Regenerate shots · 3 credits'
    ) : (
      'Generate shots · 3 credits'
    );

  function generate() {
    if (!script) return;
    if (sceneShots.some(hasPromptParts) && !window.confirm(reshootQuestion(sceneShots, language))) return;
    void run(storyKey, () => generateShots(projectId, script, scene), 'Storyboard synced.');
  }

  return (
    <section className={`workspace-card storyboard-block minimal-storyboard ${open ? 'expanded' : 'collapsed'}`}>
      <AccordionToggle
        opened={storyboardScene}
        id={scene.id}
        className="storyboard-scene-toggle"
        chevronClassName="storyboard-chevron"
      >
        <span className="storyboard-toggle-copy">
          <span className="eyebrow">{`SCENE ${padNumber(scene.scene_number)}`}</span>
          <strong translate="no">{filled(scene.title) !== '' ? scene.title : `Scene ${scene.scene_number}`}</strong>
          <small translate="no">{summary}</small>
        </span>
        <span className="storyboard-scene-count">{counted('en', sceneShots.length, 'shots')}</span>
      </AccordionToggle>

      {open && (
        <>
          <div className="storyboard-scene-actions">
            <button
              type="button"
              className="secondary-button"
              disabled={!script || busy === storyKey}
              onClick={generate}
            >
              {shotLabel}
            </button>
            <ScenePromptsBatch props={all} scene={scene} />
          </div>

          {sceneShots.length > 0 ? (
            <div className="integrated-shot-list">
              {sceneShots.map((shot) => {
                const shotOpen = expandedShot.openedId === shot.id;
                const versions = pictures.bySubject.get(shot.id) ?? [];
                const picture = versions.find((frame) => frame.id === pictures.shown[shot.id]) ?? versions[0];
                return (
                  <article
                    key={shot.id}
                    className={`integrated-shot minimal-shot with-frame ${shotOpen ? 'expanded' : 'collapsed'}`}
                  >
                    {picture?.url ? (
                      <FramePicture frame={picture} />
                    ) : (
                      <FrameSketch svg={shotSketch(shot, scene, stylePrompt)} />
                    )}
                    <AccordionToggle
                      opened={expandedShot}
                      id={shot.id}
                      className="integrated-shot-toggle"
                      chevronClassName="integrated-shot-chevron"
                    >
                      <span className="integrated-shot-number">{`SHOT ${padNumber(shot.shot_number)}`}</span>
                      <span className="integrated-shot-summary">
                        <strong translate="no">{`${filled(shot.shot_size) || 'Shot'} · ${filled(shot.camera_angle) || 'Angle'}`}</strong>
                        <small translate="no">
                          {clipText(filled(shot.storyboard_text) !== '' ? shot.storyboard_text : shot.action, 155)}
                        </small>
                      </span>
                      <span className="integrated-shot-meta">
                        <strong>{formatTimeRange(shot)}</strong>
                        <span>{hasPromptParts(shot) ? 'Prompt ready' : 'No prompt'}</span>
                      </span>
                    </AccordionToggle>

                    {shotOpen && (
                      <div className="integrated-shot-body minimal-shot-body">
                        <FramePanel
                          projectId={projectId}
                          subject="shot"
                          subjectId={shot.id}
                          prompt={shotFramePrompt(stylePrompt.trim(), shot, props.characters)}
                          versions={versions}
                          shownId={pictures.shown[shot.id] ?? null}
                          onShow={(frameId) => pictures.show(shot.id, frameId)}
                          busy={busy}
                          run={run}
                          refresh={pictures.refresh}
                        />
                        {script && (
                          <ShotPromptPanel
                            key={shot.id}
                            projectId={projectId}
                            scene={scene}
                            shot={shot}
                            style={activeStyle}
                            busy={busy}
                            run={run}
                            copy={copy}
                            onGenerate={() => generateShotPrompts(projectId, script, scene, shot)}
                          />
                        )}
                      </div>
                    )}
                  </article>
                );
              })}
            </div>
          ) : (
            <p className="shot-empty">No shots yet. Generate storyboard shots for this scene.</p>
          )}
        </>
      )}
    </section>
  );
}
