import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from "react";
import { useNavigate } from "react-router";
import {
  Button,
  clock24,
  dueText,
  localDay,
  Popover,
  PopoverContent,
  PopoverTrigger,
  routes,
  shortDate,
  subscribers,
  useApp,
  useTodayPieces,
} from "../frame";
import { formatPercent } from "./assessments";
import {
  blockBox,
  dateAt,
  DRAG_START_PX,
  dropOf,
  hhmm,
  longDate,
  swapPlaces,
  type Drop,
  type GridItem,
  type Hidden,
  type Span,
} from "./calendarGrid";
import type { CalendarPieces, DayChipsProps, PlanWeekProps, WeekLayerProps } from "./calendarPieces";
import { buildRows, statusWord, type DeadlineRow } from "./deadlines";
import { unitExamEntries } from "./exams";
import { BlockEditor, BreakEditor, useStoreVersion, useUndoable, type Draft } from "./PlannerPage";
import {
  allBlocks,
  blockEnd,
  blockStart,
  clockMinutes,
  clockText,
  draftTimes,
  listBreaks,
  moveBlock,
  putBlock,
  putBreak,
  restoreStoredPlan,
  studyHours,
  swapItems,
  takeStoredPlan,
  totalLabel,
  type Placeable,
  type StudyBlock,
  type StudyBreak,
  type UnitBlock,
} from "./studyBlocks";
import { NOTHING_TO_SUGGEST, suggestWeek, totalMinutes, type SuggestedBlock } from "./suggestBlocks";
import { labelOfKey } from "./units";

// The planner's part of the Calendar: deadline chips on the days, study blocks and breaks on the
// week grid (pressed to edit, a break renamed or retimed in the Planner's break editor, dragged to move, resized from their foot, dropped on one another to
// swap, each with an undo), "Add study block", and "Plan my week" with its suggestions.

// The open block editor, shared by the header's button, a press on an empty hour and a press on a block.
let draft: Draft | null = null;
const draftListeners = subscribers();
export function openBlockEditor(next: Draft | null): void {
  draft = next;
  draftListeners.notify();
}
const useDraft = () => useSyncExternalStore(draftListeners.subscribe, () => draft);

// The week's suggestions, kept until the student keeps or clears them or leaves the week.
interface Suggestions {
  first: string;
  blocks: SuggestedBlock[];
}
let suggestions: Suggestions | null = null;
const suggestionListeners = subscribers();
export function setSuggestions(next: Suggestions | null): void {
  suggestions = next;
  suggestionListeners.notify();
}
const NONE: SuggestedBlock[] = [];
const useSuggestions = (first: string) => {
  const s = useSyncExternalStore(suggestionListeners.subscribe, () => suggestions);
  return s && s.first === first ? s.blocks : NONE;
};

const layerOf = (b: StudyBlock) => (b.source === "exam" ? "exam" : "study");
const shownBlock = (b: StudyBlock, hidden: Hidden) => !hidden[layerOf(b)];
const blockName = (e: UnitBlock) => `${e.unit} ${e.block.title}`.trim();

// A suggestion kept: stored as a block from the week plan.
const keptBlock = (s: SuggestedBlock): StudyBlock => ({
  id: s.id,
  date: s.date,
  start: s.start,
  end: s.end,
  title: s.title,
  why: s.why,
  week: s.week,
  kind: s.kind,
  source: "week",
  assessmentId: s.assessmentId,
});

// Deadline rows, with exam sittings from the timetable, as Deadlines builds them.
function useDeadlineRows(): DeadlineRow[] {
  const { assessments, units, timetable } = useApp();
  const events = timetable?.events;
  return useMemo(() => buildRows(assessments, unitExamEntries(units.map((u) => u.code), events ?? [], assessments)), [assessments, units, events]);
}

export function DayChips({ day, limit }: DayChipsProps) {
  const rows = useDeadlineRows();
  const mine = rows.filter((r) => r.due && localDay(r.due) === day).sort((a, b) => a.due!.getTime() - b.due!.getTime());
  if (mine.length === 0) return null;
  const shown = limit === undefined ? mine : mine.slice(0, limit);
  return (
    <div className="calendar-chips">
      {shown.map((r) => (
        <DeadlineChip key={r.id} row={r} />
      ))}
      {mine.length > shown.length && <span className="type-small">and {mine.length - shown.length} more</span>}
    </div>
  );
}

function DeadlineChip({ row }: { row: DeadlineRow }) {
  const { today: now } = useApp();
  const pieces = useTodayPieces();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const a = row.assessment;
  const due = dueText(row.due, now);
  const urgent = row.open && due.urgency === "urgent";
  const worth = (a.weight === null ? "Not stated" : `${formatPercent(a.weight)} of the unit`) + (a.hurdle ? ", a hurdle" : "");
  const go = (to: string) => {
    setOpen(false);
    navigate(to);
  };
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" className="calendar-chip type-small" data-urgent={urgent ? "" : undefined}>
          {labelOfKey(a.unit)} {a.name}
        </button>
      </PopoverTrigger>
      <PopoverContent className="calendar-card" aria-label="Deadline">
        <div className="calendar-card-body">
          <p className="type-small">
            <span className="type-mono">{labelOfKey(a.unit)}</span>
          </p>
          <p className="type-body-strong">{a.name}</p>
          <p className="type-small num" data-urgency={row.open ? due.urgency : undefined}>
            {row.due ? `${shortDate(row.due)}, ${clock24(row.due)}, ${due.text}` : due.text}
          </p>
          <dl className="calendar-card-facts type-small">
            <dt>Worth</dt>
            <dd className="num">{worth}</dd>
            {pieces.AiUseBadge && row.source !== "exam" && (
              <>
                <dt>AI</dt>
                <dd>
                  <pieces.AiUseBadge assessment={a} />
                </dd>
              </>
            )}
            <dt>Status</dt>
            <dd>{statusWord(row, now)}</dd>
          </dl>
          <div className="calendar-card-row">
            <Button size="sm" onClick={() => go(routes.deadlines(row.id))}>
              Open in Deadlines
            </Button>
            <Button size="sm" variant="ghost" onClick={() => go(routes.unit(a.unit))}>
              Go to unit
            </Button>
          </div>
        </div>
      </PopoverContent>
    </Popover>
  );
}

// What can be placed on the grid, with what the store needs to move it.
type LayerItem =
  | { kind: "block"; grid: GridItem; entry: UnitBlock; open: boolean }
  | { kind: "break"; grid: GridItem; brk: StudyBreak }
  | { kind: "suggestion"; grid: GridItem; suggestion: SuggestedBlock };

function layerItems(days: readonly string[], hidden: Hidden, blocks: readonly UnitBlock[], breaks: readonly StudyBreak[], suggested: readonly SuggestedBlock[]): LayerItem[] {
  const inWeek = new Set(days);
  const out: LayerItem[] = [];
  for (const entry of blocks) {
    const b = entry.block;
    if (!inWeek.has(b.date) || !shownBlock(b, hidden)) continue;
    out.push({ kind: "block", grid: { key: `block:${entry.unit}:${b.id}`, date: b.date, start: blockStart(b), end: blockEnd(b) }, entry, open: !b.outcome });
  }
  if (!hidden.study) {
    for (const brk of breaks) {
      if (!inWeek.has(brk.date)) continue;
      out.push({ kind: "break", grid: { key: `break:${brk.id}`, date: brk.date, start: clockMinutes(brk.start) ?? 0, end: clockMinutes(brk.end) ?? 0 }, brk });
    }
    for (const s of suggested) {
      if (!inWeek.has(s.date)) continue;
      out.push({ kind: "suggestion", grid: { key: `suggestion:${s.id}`, date: s.date, start: clockMinutes(s.start) ?? 0, end: clockMinutes(s.end) ?? 0 }, suggestion: s });
    }
  }
  return out;
}

const draggable = (i: LayerItem) => (i.kind === "block" && i.open) || i.kind === "break";
const placeable = (i: LayerItem): Placeable | null =>
  i.kind === "block" ? { kind: "block", unit: i.entry.unit, id: i.entry.block.id } : i.kind === "break" ? { kind: "break", id: i.brk.id } : null;
const itemName = (i: LayerItem) => (i.kind === "block" ? blockName(i.entry) : i.kind === "break" ? i.brk.label : `${i.suggestion.unit} ${i.suggestion.title}`);

// The spans the week's blocks, breaks and suggestions take, so the grid shows their hours too.
export function useWeekSpans(days: readonly string[], hidden: Hidden): Span[] {
  const version = useStoreVersion();
  const suggested = useSuggestions(days[0] ?? "");
  return useMemo(
    () => layerItems(days, hidden, allBlocks(), listBreaks(), suggested).map((i) => ({ start: i.grid.start, end: i.grid.end })),
    [days.join(), hidden, suggested, version],
  );
}

// Stores a drop and answers the toast that reports it, or null when nothing changed.
export function applyDrop(item: LayerItem, drop: Drop, mode: "move" | "resize", all: readonly LayerItem[]): string | null {
  const me = placeable(item);
  if (!me) return null;
  if (drop.kind === "swap") {
    const other = all.find((i) => i.grid.key === drop.other.key);
    const them = other && placeable(other);
    if (!other || !them || !swapItems(me, them)) return null;
    return `Swapped ${itemName(item)} with ${itemName(other)}`;
  }
  const length = drop.end - drop.start;
  if (item.kind === "block") {
    if (!moveBlock(item.entry.unit, item.entry.block.id, drop.date, drop.start, length)) return null;
  } else if (item.kind === "break") {
    const end = Math.min(1440, drop.start + length);
    putBreak({ ...item.brk, date: drop.date, start: clockText(drop.start), end: clockText(end) });
  }
  return mode === "resize" ? `${itemName(item)} now ${hhmm(drop.start)} to ${hhmm(drop.end)}` : `Moved ${itemName(item)} to ${longDate(dateAt(drop.date))}, ${hhmm(drop.start)}`;
}

interface Drag {
  mode: "move" | "resize";
  item: LayerItem;
  x: number;
  y: number;
  grab: number;
  started: boolean;
  drop: Drop | null;
}

export function WeekLayer({ days, first, last, hidden, toast }: WeekLayerProps) {
  const { unitTone } = useApp();
  const version = useStoreVersion();
  const suggested = useSuggestions(days[0] ?? "");
  const undoable = useUndoable();
  // `version` changes with each change event of the stores, which are read again then.
  const items = useMemo(
    () => layerItems(days, hidden, allBlocks(), listBreaks(), suggested),
    [days.join(), hidden, suggested, version],
  );
  const ref = useRef<HTMLDivElement>(null);
  const [editingBreak, setEditingBreak] = useState<StudyBreak | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const swallowClick = useRef(false);
  const set = (d: Drag | null) => {
    dragRef.current = d;
    setDrag(d);
  };

  // The day column and height over the grid's top under a pointer.
  const at = (x: number, y: number) => {
    const box = ref.current!.getBoundingClientRect();
    const column = Math.min(days.length - 1, Math.max(0, Math.floor(((x - box.left) / Math.max(1, box.width)) * days.length)));
    return { date: days[column]!, y: y - box.top };
  };

  useEffect(() => {
    if (!drag) return;
    const others = items.filter(draggable).map((i) => i.grid);
    const onMove = (e: PointerEvent) => {
      const d = dragRef.current;
      if (!d) return;
      const started = d.started || d.mode === "resize" || Math.hypot(e.clientX - d.x, e.clientY - d.y) >= DRAG_START_PX;
      if (!started) return;
      const p = at(e.clientX, e.clientY);
      set({ ...d, started, drop: dropOf({ mode: d.mode, item: d.item.grid, date: p.date, y: p.y, grab: d.grab, first, last, others }) });
    };
    const onUp = () => {
      const d = dragRef.current;
      set(null);
      if (!d?.started) return;
      swallowClick.current = true;
      if (!d.drop) return;
      const before = takeStoredPlan();
      const message = applyDrop(d.item, d.drop, d.mode, items);
      if (message) toast(message, () => restoreStoredPlan(before));
    };
    const cancel = () => set(null);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") cancel();
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", cancel);
    window.addEventListener("keydown", onKey);
    window.addEventListener("blur", cancel);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", cancel);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("blur", cancel);
    };
    // The listeners follow the drag's start; its later state is read from the ref.
  }, [drag !== null, items, first, last]);

  const press = (item: LayerItem, mode: "move" | "resize") => (e: ReactPointerEvent) => {
    if (e.button !== 0 || !draggable(item) || (mode === "resize" && item.kind !== "block")) return;
    if (mode === "resize") e.stopPropagation();
    const top = e.currentTarget.closest<HTMLElement>("[data-item]")!.getBoundingClientRect().top;
    swallowClick.current = false;
    set({ mode, item, x: e.clientX, y: e.clientY, grab: e.clientY - top, started: mode === "resize", drop: null });
  };

  const activate = (item: LayerItem) => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    if (item.kind === "block") {
      const b = item.entry.block;
      openBlockEditor({ date: b.date, start: b.start, end: b.end, title: b.title, goal: b.goal ?? "", unit: item.entry.unit, editing: item.entry });
    } else if (item.kind === "break") {
      setEditingBreak(item.brk);
    } else if (item.kind === "suggestion") {
      const s = item.suggestion;
      const left = suggested.filter((x) => x.id !== s.id);
      undoable(() => {
        putBlock(s.unit, keptBlock(s));
        setSuggestions({ first: days[0]!, blocks: left });
        return `Kept ${s.unit} ${s.title}, ${s.start} to ${s.end}`;
      });
    }
  };

  const preview = drag?.started && drag.drop ? previewOf(drag, items) : null;
  return (
    <div className="calendar-plan" ref={ref} data-dragging={drag?.started ? "" : undefined}>
      {days.map((day) => (
        <div key={day} className="calendar-plan-day">
          {items
            .filter((i) => i.grid.date === day)
            .map((i) => (
              <PlanItem key={i.grid.key} item={i} first={first} tone={i.kind === "break" ? null : unitTone(i.kind === "block" ? i.entry.unit : i.suggestion.unit)} onPress={press} onActivate={activate} held={drag?.started === true && drag.item.grid.key === i.grid.key} />
            ))}
          {preview && preview.date === day && (
            <div className="calendar-plan-preview type-small" style={blockBox(preview, first)} aria-hidden="true">
              {preview.unit && <span className="type-mono">{preview.unit}</span>}
              <span>{preview.name}</span>
              <span className="num">
                {hhmm(preview.start)} to {hhmm(preview.end)}
              </span>
            </div>
          )}
        </div>
      ))}
      {editingBreak && <BreakEditor key={editingBreak.id} brk={editingBreak} onClose={() => setEditingBreak(null)} />}
    </div>
  );
}

function previewOf(drag: Drag, items: readonly LayerItem[]): { date: string; start: number; end: number; unit: string | null; name: string } {
  const unit = drag.item.kind === "block" ? drag.item.entry.unit : null;
  const drop = drag.drop!;
  if (drop.kind === "swap") {
    const other = items.find((i) => i.grid.key === drop.other.key);
    const [to] = swapPlaces(drag.item.grid, drop.other);
    return { date: to.date, start: to.start, end: to.end, unit, name: `Swap with ${other ? itemName(other) : ""}` };
  }
  const title = drag.item.kind === "block" ? drag.item.entry.block.title : drag.item.kind === "break" ? drag.item.brk.label : drag.item.suggestion.title;
  return { date: drop.date, start: drop.start, end: drop.end, unit, name: title };
}

function PlanItem({
  item,
  first,
  tone,
  onPress,
  onActivate,
  held,
}: {
  item: LayerItem;
  first: number;
  tone: string | null;
  onPress: (item: LayerItem, mode: "move" | "resize") => (e: ReactPointerEvent) => void;
  onActivate: (item: LayerItem) => void;
  held: boolean;
}) {
  const box = blockBox(item.grid, first);
  const times = `${hhmm(item.grid.start)} to ${hhmm(item.grid.end)}`;
  if (item.kind === "break") {
    return (
      <button
        type="button"
        className="calendar-plan-item calendar-plan-break type-small"
        data-item=""
        data-kind="break"
        data-held={held ? "" : undefined}
        style={box}
        aria-label={`${item.brk.label}, ${times}. Press to edit the break`}
        onPointerDown={onPress(item, "move")}
        onClick={() => onActivate(item)}
      >
        {item.brk.label} <span className="num">{hhmm(item.grid.start)}</span>
      </button>
    );
  }
  const unit = item.kind === "block" ? item.entry.unit : item.suggestion.unit;
  const title = item.kind === "block" ? item.entry.block.title : item.suggestion.title;
  const outcome = item.kind === "block" ? item.entry.block.outcome : undefined;
  const label =
    item.kind === "suggestion"
      ? `Suggested: ${[unit, title, times, item.suggestion.why].filter(Boolean).join(", ")}. Press to keep it.`
      : [unit, title, times, outcome === "done" ? "Done" : outcome === "partly" ? "Partly done" : outcome === "missed" ? "Not done" : ""].filter(Boolean).join(", ");
  return (
    <button
      type="button"
      className="calendar-plan-item calendar-plan-block"
      data-item=""
      data-kind={item.kind}
      data-source={item.kind === "block" ? item.entry.block.source : undefined}
      data-outcome={outcome}
      data-held={held ? "" : undefined}
      data-tone={tone ?? undefined}
      style={box}
      aria-label={label}
      onPointerDown={onPress(item, "move")}
      onClick={() => onActivate(item)}
    >
      <span className="type-mono calendar-class-unit">{unit}</span>
      <span className="calendar-class-title">
        {title} <span className="num">{hhmm(item.grid.start)}</span>
      </span>
      {item.kind === "block" && item.open && <span className="calendar-plan-resize" aria-hidden="true" onPointerDown={onPress(item, "resize")} />}
    </button>
  );
}

// "Add study block", and the editor every way of opening it leads to.
export function AddBlock() {
  const app = useApp();
  const current = useDraft();
  const version = useStoreVersion();
  const blocks = useMemo(() => allBlocks(), [version]);
  const add = () => {
    const day = localDay(app.today);
    const t = draftTimes(day, app.today, studyHours());
    openBlockEditor({ date: day, start: clockText(t.start), end: clockText(t.end), title: "", goal: "", unit: "" });
  };
  const shown = current && { ...current, unit: current.unit || app.units[0]?.code || "" };
  return (
    <>
      <Button size="sm" onClick={add}>
        Add study block
      </Button>
      {shown && <BlockEditor key={JSON.stringify(current)} draft={shown} events={app.timetable?.events ?? []} blocks={blocks} onClose={() => openBlockEditor(null)} />}
    </>
  );
}

export const newBlockAt = (day: string, minute: number) =>
  openBlockEditor({ date: day, start: clockText(minute), end: clockText(Math.min(1440, minute + 60)), title: "", goal: "", unit: "" });

// "Plan my week": the suggester's blocks for the shown week, shown on the grid until kept or cleared.
export function PlanWeek({ days, disabled }: PlanWeekProps) {
  const app = useApp();
  const rows = useDeadlineRows();
  const first = days[0] ?? "";
  const shown = useSuggestions(first);
  const undoable = useUndoable();
  // Another week or the month view clears them.
  useEffect(() => () => setSuggestions(null), [first]);
  const plan = () => {
    const hours = studyHours();
    const blocks = suggestWeek({
      assessments: rows.map((r) => ({
        id: r.id,
        unit: r.assessment.unit,
        name: r.assessment.name,
        due: r.due ? r.due.toISOString() : null,
        weight: r.assessment.weight,
        status: r.assessment.status,
        kind: r.kind,
      })),
      firstDay: first,
      now: app.today,
      events: app.timetable?.events ?? [],
      blocks: allBlocks(),
      settings: { earliest: hours.start, latest: hours.end },
    });
    if (blocks.length === 0) {
      setSuggestions(null);
      app.toast(NOTHING_TO_SUGGEST);
      return;
    }
    setSuggestions({ first, blocks });
  };
  const keepAll = () =>
    undoable(() => {
      for (const s of shown) putBlock(s.unit, keptBlock(s));
      setSuggestions(null);
      return `Kept ${shown.length} ${shown.length === 1 ? "block" : "blocks"}, ${totalLabel(totalMinutes(shown))}`;
    });
  return (
    <>
      <Button size="sm" variant="outline" disabled={disabled} onClick={plan}>
        Plan my week
      </Button>
      {shown.length > 0 && (
        <>
          <Button size="sm" onClick={keepAll}>
            {`Keep ${shown.length} suggested`}
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setSuggestions(null)}>
            Clear suggestions
          </Button>
        </>
      )}
    </>
  );
}

// The planner's words in a month day's summary: "2 study", "1 exam plan".
export function daySummary(day: string, hidden: Hidden): string[] {
  const mine = allBlocks().filter((e) => e.block.date === day);
  const study = hidden.study ? 0 : mine.filter((e) => layerOf(e.block) === "study").length;
  const exam = hidden.exam ? 0 : mine.filter((e) => layerOf(e.block) === "exam").length;
  return [...(study ? [`${study} study`] : []), ...(exam ? [`${exam} exam plan`] : [])];
}

export const PLANNER_CALENDAR_PIECES: CalendarPieces = { DayChips, WeekLayer, newBlockAt, AddBlock, PlanWeek, daySummary, useWeekSpans };
