// What the Characters and Locations tabs share: the action card, the list of
// entities with at most one open, and the empty card. Each tab gives its texts,
// its action and how an entity is summed up and saved.
import { BiblesExport } from '../export/ExportButtons';
import { AccordionToggle } from '../workspace/AccordionToggle';
import { ActionCard, EmptyCard } from '../workspace/cards';
import { clipText } from '../workspace/format';
import type { OpenedItem, WorkspaceTabProps } from '../workspace/tabProps';
import { EntityPromptPanel, type EntityKind } from './EntityPromptPanel';
import { BusyLabel } from '../workspace/BusyLabel';
import { useOptionalLanguage } from '../../foundation/language';
import { FramePanel } from '../storyboard/FramePanel';
import { usePictures } from '../storyboard/usePictures';

interface BibleEntity {
  id: string;
  name: string;
  master_prompt: string | null;
}

export interface BibleTexts {
  /** "3 characters"; one text so the lookup finds it. */
  counted: (count: number) => string;
  none: string;
  hint: string;
  /** The repeat button (Russian, English): it costs as much as the first extraction. */
  refresh: readonly [string, string];
  extract: string;
  synced: string;
  /** "CHARACTER " or "LOCATION ". */
  numberPrefix: string;
  emptyTitle: string;
  emptyText: string;
}

export interface BibleTabProps<T extends BibleEntity> {
  kind: EntityKind;
  /** The busy key of the extraction. */
  busyKey: string;
  texts: BibleTexts;
  entities: T[];
  opened: OpenedItem;
  /** The text clipped under the name. */
  summary: (entity: T) => string | null;
  extract: (projectId: string, language: NonNullable<WorkspaceTabProps['script']>['language']) => Promise<unknown>;
  save: (projectId: string, id: string, text: string) => Promise<unknown>;
  tab: WorkspaceTabProps;
}

const SUMMARY_LIMIT = 170;

/** The first of two texts that holds more than blanks. */
export function firstFilled(first: string | null | undefined, second: string | null | undefined): string | null {
  return first && first.trim() !== '' ? first : (second ?? null);
}

export function BibleTab<T extends BibleEntity>({
  kind,
  busyKey,
  texts,
  entities,
  opened,
  summary,
  extract,
  save,
  tab,
}: BibleTabProps<T>) {
  const { projectId, script, busy, run, copy } = tab;
  const russian = useOptionalLanguage()?.uiLanguage === 'ru';
  const extracting = busy === busyKey;
  const count = entities.length;
  const pictures = usePictures(projectId);

  return (
    <div className="workspace-stack">
      <ActionCard
        title={count > 0 ? texts.counted(count) : texts.none}
        text={texts.hint}
        button={
          extracting ? <BusyLabel label="Analyzing…" /> : count > 0 ? texts.refresh[russian ? 0 : 1] : texts.extract
        }
        disabled={!script || extracting}
        onClick={() => {
          if (script) void run(busyKey, () => extract(projectId, script.language), texts.synced);
        }}
      />
      {count > 0 && <BiblesExport tab={tab} />}
      {count > 0 ? (
        <div className="minimal-accordion-list">
          {entities.map((entity, index) => {
            const open = opened.openedId === entity.id;
            return (
              <section
                key={entity.id}
                className={`workspace-card minimal-accordion entity-minimal${open ? ' expanded' : ''}`}
              >
                <AccordionToggle
                  opened={opened}
                  id={entity.id}
                  className="minimal-accordion-toggle"
                  chevronClassName="minimal-chevron"
                >
                  <span className="minimal-number">{`${texts.numberPrefix}${String(index + 1).padStart(2, '0')}`}</span>
                  <span className="minimal-main">
                    <strong translate="no">{entity.name}</strong>
                    <span translate="no">{clipText(summary(entity), SUMMARY_LIMIT)}</span>
                  </span>
                </AccordionToggle>
                {open && (
                  <div className="minimal-accordion-body">
                    <FramePanel
                      projectId={projectId}
                      subject={kind}
                      subjectId={entity.id}
                      prompt={entity.master_prompt ?? ''}
                      versions={pictures.bySubject.get(entity.id) ?? []}
                      shownId={pictures.shown[entity.id] ?? null}
                      onShow={(frameId) => pictures.show(entity.id, frameId)}
                      busy={busy}
                      run={run}
                      refresh={pictures.refresh}
                    />
                    <EntityPromptPanel
                      label={entity.name}
                      kind={kind}
                      prompt={entity.master_prompt ?? ''}
                      busy={busy}
                      run={run}
                      copy={copy}
                      onSave={(text) => save(projectId, entity.id, text)}
                    />
                  </div>
                )}
              </section>
            );
          })}
        </div>
      ) : (
        <EmptyCard title={texts.emptyTitle} text={texts.emptyText} />
      )}
    </div>
  );
}
