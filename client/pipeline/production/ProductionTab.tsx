// The Production tab: the paid breakdown of every scene into what the crew
// must bring, and each scene's sheet, whose elements the user adds, removes
// and moves between categories for free.
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import '../../design/production.css';
import type { LanguageCode } from '../../foundation/language';
import { errorMessage } from '../ai';
import type { Scene } from '../records';
import { BusyLabel } from '../workspace/BusyLabel';
import { ActionCard, EmptyCard } from '../workspace/cards';
import type { WorkspaceTabProps } from '../workspace/tabProps';
import { fileName, saveTextFile } from '../export/document';
import { CSV, ExportBar, HTML, saveXlsx } from '../export/ExportButtons';
import { inLanguage } from '../export/document';
import { breakdownSheetsHtml, printDocument, stripColour } from './printSheet';
import { breakdownCsv, breakdownTable } from './sheetTable';
import { saveStripOrder, shootingDays, storedPlaces, stripsInOrder, type StoredPlaces } from './schedule';
import { dayOutOfDaysTable, scheduleCsv, scheduleHtml, scheduleTable } from './printSchedule';
import { Stripboard } from './Stripboard';
import type { Strip } from './schedule';
import {
  CATEGORIES,
  CATEGORY_COLOURS,
  CATEGORY_LABELS,
  PRODUCTION_BREAKDOWN_COST,
  addElement,
  elementsByCategory,
  loadProduction,
  moveElement,
  pagesLabel,
  removeElement,
  runProductionBreakdown,
  isCategory,
  type BreakdownElement,
  type BreakdownSheet,
  type Category,
} from './sheets';

export type ProductionTabProps = WorkspaceTabProps & { language: LanguageCode };

function CategorySelect({
  value,
  label,
  onChange,
}: {
  value: Category;
  label: string;
  onChange: (category: Category) => void;
}) {
  return (
    <select
      value={value}
      aria-label={label}
      onChange={(event) => isCategory(event.target.value) && onChange(event.target.value)}
    >
      {CATEGORIES.map((c) => (
        <option key={c} value={c}>
          {CATEGORY_LABELS[c]}
        </option>
      ))}
    </select>
  );
}

function AddElement({ onAdd }: { onAdd: (category: Category, name: string) => Promise<void> }) {
  const [name, setName] = useState('');
  const [category, setCategory] = useState<Category>('props');
  async function submit(event: FormEvent) {
    event.preventDefault();
    if (name.trim() === '') return;
    await onAdd(category, name);
    setName('');
  }
  return (
    <form className="production-add" onSubmit={(event) => void submit(event)}>
      <input
        value={name}
        onChange={(event) => setName(event.target.value)}
        placeholder="New element"
        aria-label="New element"
      />
      <CategorySelect value={category} label="Category" onChange={setCategory} />
      <button type="submit" className="secondary-button compact" disabled={name.trim() === ''}>
        Add
      </button>
    </form>
  );
}

function ElementChip({
  element,
  onMove,
  onRemove,
}: {
  element: BreakdownElement;
  onMove: (category: Category) => void;
  onRemove: () => void;
}) {
  return (
    <li className="production-element">
      <span translate="no">{element.name}</span>
      <CategorySelect value={element.category} label="Move to category" onChange={onMove} />
      <button type="button" className="production-remove" aria-label="Remove element" onClick={onRemove}>
        ×
      </button>
    </li>
  );
}

function SceneSheet({
  scene,
  sheet,
  elements,
  edit,
  projectId,
}: {
  scene: Scene;
  sheet: BreakdownSheet;
  elements: readonly BreakdownElement[];
  edit: (change: () => Promise<void>) => Promise<void>;
  projectId: string;
}) {
  const grouped = elementsByCategory(elements, scene.id);
  return (
    <section className="workspace-card production-sheet" data-scene={scene.scene_number}>
      <header className="production-band" style={{ background: stripColour(sheet.int_ext, sheet.day_night) }}>
        <strong>{`Scene ${scene.scene_number}`}</strong>
        <span translate="no">{sheet.location ?? scene.title ?? ''}</span>
        <span className="production-tags">
          <span>{sheet.int_ext ?? '—'}</span>
          <span>{sheet.day_night ?? '—'}</span>
          <span>
            <span>Pages</span> <span translate="no">{pagesLabel(sheet.eighths)}</span>
          </span>
        </span>
      </header>
      <div className="production-boxes">
        {CATEGORIES.map((category) => (
          <div key={category} className="production-box" data-category={category}>
            <h3 style={{ borderColor: CATEGORY_COLOURS[category] }}>{CATEGORY_LABELS[category]}</h3>
            <ul>
              {grouped[category].map((element) => (
                <ElementChip
                  key={element.id}
                  element={element}
                  onMove={(to) => void edit(() => moveElement(element.id, to))}
                  onRemove={() => void edit(() => removeElement(element))}
                />
              ))}
            </ul>
          </div>
        ))}
      </div>
      <AddElement onAdd={(category, name) => edit(() => addElement(projectId, scene.id, category, name))} />
    </section>
  );
}

const PAGES_PER_DAY_KEY = 'quillary-pages-per-day';

function storedPagesPerDay(projectId: string): number {
  const stored = Number(localStorage.getItem(`${PAGES_PER_DAY_KEY}:${projectId}`));
  return Number.isFinite(stored) && stored > 0 ? stored : 5;
}

export function ProductionTab({ projectId, script, scenes, loading, busy, run, language }: ProductionTabProps) {
  const [view, setView] = useState<'sheets' | 'stripboard'>('sheets');
  const [pagesPerDay, setPagesPerDay] = useState(() => storedPagesPerDay(projectId));
  const [sheets, setSheets] = useState<BreakdownSheet[]>([]);
  const [elements, setElements] = useState<BreakdownElement[]>([]);
  const [failure, setFailure] = useState<string | null>(null);

  const reload = useCallback(async () => {
    try {
      const loaded = await loadProduction(projectId);
      setSheets(loaded.sheets);
      setElements(loaded.elements);
    } catch (error) {
      setFailure(errorMessage(error));
    }
  }, [projectId]);

  useEffect(() => {
    void reload();
  }, [reload, scenes]);

  async function edit(change: () => Promise<void>) {
    setFailure(null);
    try {
      await change();
    } catch (error) {
      setFailure(errorMessage(error));
    }
    await reload();
  }

  const working = busy === 'production';
  const bySceneId = new Map(sheets.map((sheet) => [sheet.scene_id, sheet]));
  const withSheets = scenes.filter((scene) => bySceneId.has(scene.id));
  const title = (script?.title ?? '').trim() || 'Quillary';
  const documentHtml = () => breakdownSheetsHtml({ title, language, scenes, sheets, elements });
  const strips = useMemo(() => stripsInOrder(scenes, sheets, elements), [scenes, sheets, elements]);
  // What the board last stored, and its saves one after another: a reload
  // that answers between two saves must not make the second skip a strip.
  const stored = useRef<StoredPlaces | null>(null);
  const saving = useRef<Promise<void>>(Promise.resolve());
  useEffect(() => {
    stored.current = null;
  }, [projectId]);
  function saveBoard(order: Strip[], breaks: Set<string>): Promise<void> {
    stored.current ??= storedPlaces(strips);
    const places = stored.current;
    saving.current = saving.current.then(() => edit(() => saveStripOrder(order, breaks, places)));
    return saving.current;
  }
  const days = () => shootingDays(strips, pagesPerDay);

  return (
    <div className="workspace-stack production-tab">
      <ActionCard
        title={withSheets.length > 0 ? 'Breakdown sheets' : 'No breakdown sheets yet'}
        text="Cast, extras, props, wardrobe, vehicles, effects and sound of every scene, with its length in eighths of a page."
        button={
          working ? (
            <BusyLabel label="Breaking down…" />
          ) : (
            `${withSheets.length > 0 ? 'Rebuild' : 'Break down'} · ${PRODUCTION_BREAKDOWN_COST} credits`
          )
        }
        disabled={scenes.length === 0 || working}
        onClick={() =>
          void run('production', () => runProductionBreakdown(projectId), 'Breakdown sheets synced.').then(reload)
        }
      />
      {failure && <p className="form-message error">{failure}</p>}
      {withSheets.length > 0 && (
        <div className="production-views" role="tablist" aria-label="Production">
          {(['sheets', 'stripboard'] as const).map((key) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={view === key}
              className={view === key ? 'production-view active' : 'production-view'}
              onClick={() => setView(key)}
            >
              {key === 'sheets' ? 'Breakdown sheets' : 'Stripboard'}
            </button>
          ))}
        </div>
      )}
      {withSheets.length > 0 && view === 'sheets' && (
        <ExportBar
          label="Export"
          disabled={false}
          downloads={[
            { label: 'Print sheets', save: () => printDocument(documentHtml()) },
            {
              label: 'Printable document',
              save: () => saveTextFile(fileName(title, 'breakdown sheets', 'html'), documentHtml(), HTML),
            },
            {
              label: 'CSV table',
              save: () =>
                saveTextFile(
                  fileName(title, 'breakdown', 'csv'),
                  breakdownCsv(breakdownTable(scenes, sheets, elements, language), language),
                  CSV,
                ),
            },
            {
              label: 'XLSX spreadsheet',
              save: () =>
                void saveXlsx(fileName(title, 'breakdown', 'xlsx'), [
                  {
                    name: inLanguage(language, 'Breakdown sheets'),
                    rows: breakdownTable(scenes, sheets, elements, language),
                  },
                ]),
            },
          ]}
        />
      )}
      {view === 'sheets' &&
        withSheets.map((scene) => (
          <SceneSheet
            key={scene.id}
            scene={scene}
            sheet={bySceneId.get(scene.id) as BreakdownSheet}
            elements={elements}
            edit={edit}
            projectId={projectId}
          />
        ))}
      {withSheets.length > 0 && view === 'stripboard' && (
        <>
          <ExportBar
            label="Export"
            disabled={false}
            downloads={[
              { label: 'Print schedule', save: () => printDocument(scheduleHtml(title, days(), language)) },
              {
                label: 'Printable document',
                save: () =>
                  saveTextFile(fileName(title, 'schedule', 'html'), scheduleHtml(title, days(), language), HTML),
              },
              {
                label: 'CSV table',
                save: () => saveTextFile(fileName(title, 'schedule', 'csv'), scheduleCsv(days(), language), CSV),
              },
              {
                label: 'XLSX spreadsheet',
                save: () =>
                  void saveXlsx(fileName(title, 'schedule', 'xlsx'), [
                    { name: inLanguage(language, 'Shooting schedule'), rows: scheduleTable(days(), language) },
                    { name: inLanguage(language, 'Day out of days'), rows: dayOutOfDaysTable(days(), language) },
                  ]),
              },
            ]}
          />
          <Stripboard
            strips={strips}
            pagesPerDay={pagesPerDay}
            onPagesPerDay={(pages) => {
              setPagesPerDay(pages);
              localStorage.setItem(`${PAGES_PER_DAY_KEY}:${projectId}`, String(pages));
            }}
            onSave={saveBoard}
          />
        </>
      )}
      {!loading && scenes.length === 0 && (
        <EmptyCard title="No scenes" text="Break the screenplay into scenes first." />
      )}
    </div>
  );
}
