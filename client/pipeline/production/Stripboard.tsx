// The stripboard: a strip per scene in shooting order, coloured by inside or
// outside and by the light, grouped into shooting days. A strip moves by
// dragging its handle or with Alt and the arrow keys; a day break goes
// before any strip. The cast's day-out-of-days sits below the board.
import { memo, useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { stripColour } from './printSheet';
import { dayOutOfDays, groupedByLocation, moved, shootingDays, type ShootingDay, type Strip } from './schedule';
import { pagesLabel } from './sheets';

interface RowHandlers {
  pointerDown: (event: PointerEvent<HTMLElement>, index: number) => void;
  keyDown: (event: KeyboardEvent<HTMLElement>, index: number) => void;
  toggleBreak: (id: string) => void;
}

// One strip and the line after it when it ends a day. Memoised: a drag
// redraws only the strips whose place changes.
const StripRow = memo(function StripRow({
  strip,
  index,
  day,
  moving,
  dayBreak,
  ends,
  handlers,
}: {
  strip: Strip;
  index: number;
  day: number | undefined;
  moving: boolean;
  dayBreak: boolean;
  ends: ShootingDay | undefined;
  handlers: { current: RowHandlers };
}) {
  return (
    <li className="strip-row">
      <div
        className={moving ? 'strip moving' : 'strip'}
        data-sheet={strip.sheet.id}
        data-scene={strip.scene.scene_number}
        data-day={day}
        style={{ background: stripColour(strip.sheet.int_ext, strip.sheet.day_night) }}
        tabIndex={0}
        aria-describedby="stripboard-hint"
        onKeyDown={(event) => handlers.current.keyDown(event, index)}
      >
        <span
          className="strip-handle"
          aria-hidden="true"
          onPointerDown={(event) => handlers.current.pointerDown(event, index)}
        >
          ⠿
        </span>
        <strong>{strip.scene.scene_number}</strong>
        <span>{strip.sheet.int_ext ?? '—'}</span>
        <span className="strip-place" translate="no">
          {strip.sheet.location ?? strip.scene.title ?? ''}
        </span>
        <span>{strip.sheet.day_night ?? '—'}</span>
        <span className="strip-cast" translate="no">
          {strip.cast.join(', ')}
        </span>
        <span className="strip-pages">{pagesLabel(strip.sheet.eighths)}</span>
        <button
          type="button"
          className="strip-break"
          aria-pressed={dayBreak}
          disabled={index === 0}
          onClick={() => handlers.current.toggleBreak(strip.sheet.id)}
        >
          Day break before
        </button>
      </div>
      {ends && (
        <div className="day-break-line">
          <span>End of day</span> <strong>{ends.number}</strong> <span>Pages</span>{' '}
          <strong>{pagesLabel(ends.eighths)}</strong>
        </div>
      )}
    </li>
  );
});

export function Stripboard({
  strips,
  pagesPerDay,
  onPagesPerDay,
  onSave,
}: {
  strips: Strip[];
  pagesPerDay: number;
  onPagesPerDay: (pages: number) => void;
  /** Stores a new order and the strips (by sheet id) that start a day. */
  onSave: (order: Strip[], breaks: Set<string>) => Promise<void>;
}) {
  const [order, setOrder] = useState(strips);
  const [breaks, setBreaks] = useState(() => new Set(strips.filter((s) => s.sheet.day_break).map((s) => s.sheet.id)));
  const [dragging, setDragging] = useState<{ from: number; to: number } | null>(null);
  const listRef = useRef<HTMLOListElement>(null);
  const focusAfter = useRef<string | null>(null);

  useEffect(() => {
    setOrder(strips);
    setBreaks(new Set(strips.filter((s) => s.sheet.day_break).map((s) => s.sheet.id)));
  }, [strips]);

  useEffect(() => {
    if (!focusAfter.current) return;
    listRef.current?.querySelector<HTMLElement>(`[data-sheet="${focusAfter.current}"]`)?.focus();
    focusAfter.current = null;
  });

  const days = useMemo(
    () =>
      shootingDays(
        order.map((strip) => ({ ...strip, sheet: { ...strip.sheet, day_break: breaks.has(strip.sheet.id) } })),
        pagesPerDay,
      ),
    [order, breaks, pagesPerDay],
  );
  const dood = useMemo(() => dayOutOfDays(days), [days]);
  // Rows are of one height while dragging (no day lines): the row under the
  // pointer follows from the first row's place, with no layout read per row.
  const rowBox = useRef<{ top: number; height: number } | null>(null);

  function commit(next: Strip[], nextBreaks: Set<string>) {
    setOrder(next);
    setBreaks(nextBreaks);
    void onSave(next, nextBreaks);
  }

  function indexAt(clientY: number): number {
    if (!rowBox.current) {
      const first = listRef.current?.querySelector('.strip-row')?.getBoundingClientRect();
      if (!first || first.height === 0) return 0;
      rowBox.current = { top: first.top, height: first.height };
    }
    const index = Math.floor((clientY - rowBox.current.top) / rowBox.current.height);
    return Math.max(0, Math.min(order.length - 1, index));
  }

  function onPointerDown(event: PointerEvent<HTMLElement>, index: number) {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    rowBox.current = null;
    setDragging({ from: index, to: index });
  }
  function onPointerMove(event: PointerEvent<HTMLElement>) {
    if (!dragging) return;
    const to = indexAt(event.clientY);
    if (to !== dragging.to) setDragging({ ...dragging, to });
  }
  function onPointerUp() {
    if (!dragging) return;
    const { from, to } = dragging;
    setDragging(null);
    if (from !== to) commit(moved(order, from, to), breaks);
  }
  function onKeyDown(event: KeyboardEvent<HTMLElement>, index: number) {
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    event.preventDefault();
    const to = index + (event.key === 'ArrowUp' ? -1 : 1);
    if (to < 0 || to >= order.length) return;
    focusAfter.current = order[index].sheet.id;
    commit(moved(order, index, to), breaks);
  }
  function toggleBreak(id: string) {
    const next = new Set(breaks);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    commit(order, next);
  }

  const handlers = useRef<RowHandlers>({ pointerDown: onPointerDown, keyDown: onKeyDown, toggleBreak });
  handlers.current = { pointerDown: onPointerDown, keyDown: onKeyDown, toggleBreak };

  // While dragging, the list shows the order the drop would give.
  const shown = dragging ? moved(order, dragging.from, dragging.to) : order;
  const dayOf = new Map<string, number>();
  for (const day of days) for (const strip of day.strips) dayOf.set(strip.sheet.id, day.number);
  const dayEnds = new Map(days.map((day) => [day.strips[day.strips.length - 1].sheet.id, day]));

  return (
    <div className="stripboard">
      <div className="stripboard-tools">
        <label>
          <span>Pages per day</span>
          <input
            type="number"
            min={1}
            max={20}
            step={0.125}
            value={pagesPerDay}
            onChange={(event) => {
              const pages = Number(event.target.value);
              if (Number.isFinite(pages) && pages > 0) onPagesPerDay(pages);
            }}
          />
        </label>
        <button
          type="button"
          className="secondary-button compact"
          onClick={() => commit(groupedByLocation(order), new Set())}
        >
          Group by location
        </button>
        <span className="stripboard-summary">
          <span>Shooting days</span> <strong>{days.length}</strong>
        </span>
      </div>
      <p className="stripboard-hint" id="stripboard-hint">
        Drag a strip by its handle, or press Alt with the arrow keys to move it.
      </p>
      <ol
        ref={listRef}
        className={dragging ? 'strip-list dragging' : 'strip-list'}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => setDragging(null)}
      >
        {shown.map((strip, index) => (
          <StripRow
            key={strip.sheet.id}
            strip={strip}
            index={index}
            day={dayOf.get(strip.sheet.id)}
            moving={dragging !== null && order[dragging.from].sheet.id === strip.sheet.id}
            dayBreak={breaks.has(strip.sheet.id)}
            ends={dragging ? undefined : dayEnds.get(strip.sheet.id)}
            handlers={handlers}
          />
        ))}
      </ol>
      {dood.length > 0 && (
        <div className="dood-wrap">
          <h3>Day out of days</h3>
          <table className="dood">
            <thead>
              <tr>
                <th>Cast</th>
                {days.map((day) => (
                  <th key={day.number}>{day.number}</th>
                ))}
                <th>Work</th>
                <th>Hold</th>
              </tr>
            </thead>
            <tbody>
              {dood.map((row) => (
                <tr key={row.name}>
                  <th translate="no">{row.name}</th>
                  {row.marks.map((mark, index) => (
                    <td key={index} className={mark ? `dood-${mark.toLowerCase()}` : undefined}>
                      {mark}
                    </td>
                  ))}
                  <td>{row.work}</td>
                  <td>{row.hold}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
