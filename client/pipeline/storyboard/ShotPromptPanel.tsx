import { useState } from 'react';
import type { ProjectStyle, Scene, Shot } from '../records';
import { translateFullPrompt } from '../ai';
import type { Copier, Runner } from '../workspace/tabProps';
import { formatTimeRange } from '../workspace/format';
import { composeShotPrompt } from './composeShotPrompt';
import { russianPrompt } from './russianPrompt';
import { hasPromptParts } from './shots';
import { BusyLabel } from '../workspace/BusyLabel';

export type PromptView = 'en' | 'ru';

export interface ShotPromptPanelProps {
  projectId: string;
  scene: Scene;
  shot: Shot;
  /** The workspace's approved style, or null. */
  style: ProjectStyle | null;
  busy: string | null;
  run: Runner;
  copy: Copier;
  /** Writes the shot's prompt parts (the AI action of this project, screenplay, scene and shot). */
  onGenerate: () => Promise<unknown>;
}

/**
 * The body of an opened shot: its full generation prompt, composed on every
 * draw (never stored), with copy, regeneration and the Russian translation.
 * The ru view shows the Russian prompt where the shot has one (a paid
 * translation as soon as it arrives) and copies it; the translation stays on
 * offer below it. The view starts in English each time the panel is mounted,
 * that is each time a shot is opened.
 */
export function ShotPromptPanel({ projectId, scene, shot, style, busy, run, copy, onGenerate }: ShotPromptPanelProps) {
  const [view, setView] = useState<PromptView>('en');

  const stylePrompt = (style?.style_prompt_en ?? '').trim();
  const styleId = style?.id ?? null;
  const withParts = hasPromptParts(shot);
  const fullPrompt = withParts ? composeShotPrompt(stylePrompt, shot) : '';
  const russian = withParts ? russianPrompt(fullPrompt, stylePrompt, shot).text : '';
  const shown = view === 'en' ? fullPrompt : russian;

  const promptKey = `prompt-${shot.id}`;
  const translateKey = `final-tr-${shot.id}`;
  const timeRange = formatTimeRange(shot);

  const promptLabel =
    busy === promptKey ? (
      <BusyLabel label="Writing…" />
    ) : withParts ? (
      'Regenerate · 5 credits'
    ) : (
      'Generate prompt · 5 credits'
    );

  return (
    <div className="combined-prompt-panel">
      <div className="combined-prompt-head">
        <p className="eyebrow">FULL GENERATION PROMPT</p>
        <strong>{timeRange}</strong>
        <small>
          Location, characters, action, camera, approved style and negative instructions follow the Quillary shot
          template.
        </small>
      </div>

      <div className="combined-prompt-actions">
        {withParts && (
          <button
            type="button"
            className="copy-button"
            disabled={shown === ''}
            onClick={() => void copy(`Shot ${shot.shot_number} ${view.toUpperCase()} prompt`, shown)}
          >
            Copy
          </button>
        )}
        {withParts && (
          <button type="button" className="language-target-button" onClick={() => setView(view === 'en' ? 'ru' : 'en')}>
            {view === 'en' ? 'RU' : 'EN'}
          </button>
        )}
        <button
          type="button"
          className="primary-button compact"
          disabled={busy === promptKey}
          onClick={() => void run(promptKey, onGenerate, 'Shot prompt synced.')}
        >
          {promptLabel}
        </button>
      </div>

      {!withParts ? (
        <div className="prompt-empty-state">
          <strong>No generation prompt yet.</strong>
          <span>Generate one complete prompt for this shot.</span>
        </div>
      ) : view === 'en' ? (
        <p className="combined-prompt-output" translate="no">
          {fullPrompt}
        </p>
      ) : (
        <>
          {russian !== '' && (
            <p className="combined-prompt-output" lang="ru" translate="no">
              {russian}
            </p>
          )}
          <div className="combined-translate-empty">
            <p>Translate the entire prompt once instead of translating separate blocks.</p>
            <button
              type="button"
              className="translate-button"
              disabled={fullPrompt === '' || busy === translateKey}
              onClick={() =>
                void run(
                  translateKey,
                  () => translateFullPrompt(projectId, scene, shot, styleId, fullPrompt),
                  'Full Russian prompt created.',
                )
              }
            >
              {busy === translateKey ? <BusyLabel label="Translating…" /> : 'Translate full prompt to RU · 1 credit'}
            </button>
          </div>
        </>
      )}
    </div>
  );
}
