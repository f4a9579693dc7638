// The screen of one opened project: the side panel with the six tabs of the
// production flow, the header with the two message lines, and the current
// tab. The workspace owns every record and opened item the tabs show, so a
// switch of tabs loses nothing but the Style panel's own input.
import { useEffect, useRef, useState } from 'react';
import { AccountRow } from '../../foundation/AccountRow';
import type { Project } from '../../projects/projects';
import { CharactersTab } from '../bibles/CharactersTab';
import { LocationsTab } from '../bibles/LocationsTab';
import { ProductionTab } from '../production/ProductionTab';
import { ScenesTab } from '../scenes/ScenesTab';
import { StoryboardTab } from '../storyboard/StoryboardTab';
import { QUILLARY_VERSION } from '../../foundation/AppShell';
import { StylePanel } from '../style/StylePanel';
import { ScriptTab } from './ScriptTab';
import type { OpenedItem, WorkspaceTabProps } from './tabProps';
import { useWorkspace, type WorkspaceLoaders } from './useWorkspace';
import { ActionProgressContext } from './BusyLabel';

export type WorkspaceTab = 'script' | 'style' | 'scenes' | 'storyboard' | 'characters' | 'locations' | 'production';

export const WORKSPACE_TABS: ReadonlyArray<{ key: WorkspaceTab; label: string; number: string }> = [
  { key: 'script', label: 'Script', number: '01' },
  { key: 'style', label: 'Style', number: '02' },
  { key: 'scenes', label: 'Scenes', number: '03' },
  { key: 'storyboard', label: 'Storyboard', number: '04' },
  { key: 'characters', label: 'Characters', number: '05' },
  { key: 'locations', label: 'Locations', number: '06' },
  { key: 'production', label: 'Production', number: '07' },
];

function useOpenedItem(): OpenedItem {
  const [openedId, setOpenedId] = useState<string | null>(null);
  return { openedId, setOpenedId };
}

export function ProjectWorkspace({
  project,
  onBack,
  onProfile,
  onBilling = onProfile,
  loaders,
}: {
  project: Project;
  onBack: () => void;
  onProfile: () => void;
  /** Leaves the project for the billing view; without it, the profile (which leads there). */
  onBilling?: () => void;
  /** Only tests replace the backend reads. */
  loaders?: WorkspaceLoaders;
}) {
  const [tab, setTab] = useState<WorkspaceTab>('script');
  const workspace = useWorkspace(project.id, loaders, tab);
  const mainRef = useRef<HTMLElement>(null);
  // Every tab starts at its top, not where the previous one was scrolled to.
  useEffect(() => {
    mainRef.current?.scrollTo?.({ top: 0 });
  }, [tab]);
  const expandedScene = useOpenedItem();
  const expandedShot = useOpenedItem();
  const expandedCharacter = useOpenedItem();
  const expandedLocation = useOpenedItem();
  const storyboardScene: OpenedItem = {
    openedId: workspace.storyboardSceneId,
    setOpenedId: workspace.setStoryboardSceneId,
  };

  const stylePrompt = workspace.activeStyle?.style_prompt_en.trim() ?? '';
  const current = WORKSPACE_TABS.find((item) => item.key === tab) ?? WORKSPACE_TABS[0];

  const tabProps: WorkspaceTabProps = {
    projectId: project.id,
    script: workspace.script,
    scenes: workspace.scenes,
    shots: workspace.shots,
    characters: workspace.characters,
    locations: workspace.locations,
    activeStyle: workspace.activeStyle,
    loading: workspace.loading,
    busy: workspace.busy,
    run: workspace.run,
    copy: workspace.copy,
  };

  function badge(key: WorkspaceTab): string {
    if (key === 'style') return stylePrompt !== '' ? '✓' : '';
    if (key === 'scenes') return workspace.scenes.length > 0 ? String(workspace.scenes.length) : '';
    return '';
  }

  function content() {
    switch (tab) {
      case 'script':
        return (
          <ScriptTab
            project={project}
            script={workspace.script}
            loading={workspace.loading}
            busy={workspace.busy}
            run={workspace.run}
            copy={workspace.copy}
          />
        );
      case 'style':
        return (
          <StylePanel
            projectId={project.id}
            activeStyle={workspace.activeStyle}
            busy={workspace.busy}
            run={workspace.run}
            copy={workspace.copy}
          />
        );
      case 'scenes':
        return (
          <ScenesTab
            {...tabProps}
            expandedScene={expandedScene}
            runReporting={workspace.runReporting}
            language={workspace.language}
          />
        );
      case 'storyboard':
        return (
          <StoryboardTab
            {...tabProps}
            storyboardScene={storyboardScene}
            expandedShot={expandedShot}
            onOpenStyle={() => setTab('style')}
            runBatch={workspace.runBatch}
            batch={workspace.batch}
            stopBatch={workspace.stopBatch}
            language={workspace.language}
          />
        );
      case 'characters':
        return <CharactersTab {...tabProps} expandedCharacter={expandedCharacter} />;
      case 'locations':
        return <LocationsTab {...tabProps} expandedLocation={expandedLocation} />;
      case 'production':
        return <ProductionTab {...tabProps} language={workspace.language} />;
    }
  }

  return (
    <div className="workspace-shell">
      <aside className="workspace-side">
        <div className="workspace-side-main">
          <button type="button" className="back-button" onClick={onBack}>
            ← All projects
          </button>
          <div className="workspace-project">
            <p className="eyebrow">PROJECT</p>
            <h2 translate="no">{project.title}</h2>
            <span>{project.source_type === 'idea' ? 'Started from idea' : 'Imported screenplay'}</span>
          </div>
          <nav>
            {WORKSPACE_TABS.map((item) => (
              <button
                key={item.key}
                type="button"
                className={item.key === tab ? 'workspace-nav-item active' : 'workspace-nav-item'}
                aria-current={item.key === tab ? 'page' : undefined}
                onClick={() => setTab(item.key)}
              >
                <span>{item.number}</span>
                <span>{item.label}</span>
                <span>{badge(item.key)}</span>
              </button>
            ))}
          </nav>
        </div>

        <div className="workspace-side-note compact-version">
          <small className="quillary-version">v{QUILLARY_VERSION}</small>
        </div>

        <AccountRow
          classNames={{
            row: 'workspace-account-row',
            profile: 'workspace-account-main',
            copy: 'workspace-account-copy',
            logout: 'workspace-logout-icon',
          }}
          onProfile={onProfile}
        />
      </aside>

      <main ref={mainRef} className={`workspace-main workspace-main-${tab}`}>
        <header className={`workspace-top workspace-top-${tab}`}>
          <div>
            <p className="eyebrow">PROJECT WORKSPACE</p>
            <h1>{current.label}</h1>
          </div>
          <div className="workspace-top-actions">
            <span className="workspace-status">{workspace.loading ? 'Syncing…' : project.status}</span>
          </div>
        </header>

        {workspace.errorText && <p className="form-message error page-message">{workspace.errorText}</p>}
        {workspace.errorText && workspace.errorOffersBilling && (
          <button type="button" className="message-link" onClick={onBilling}>
            Open Billing →
          </button>
        )}
        {workspace.successText && <p className="form-message success page-message">{workspace.successText}</p>}

        <ActionProgressContext.Provider value={workspace.progressText}>{content()}</ActionProgressContext.Provider>
      </main>
    </div>
  );
}
