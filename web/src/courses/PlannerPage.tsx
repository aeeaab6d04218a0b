import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { Button, calendarDaysBetween, Card, Field, FormDialog, Input, localDay, PageHeader, Segmented, useApp, type ClassEvent } from "../frame";
import "./courses.css";
import {
  addGoal,
  carryGoals,
  GOALS_EVENT,
  markWrapped,
  readGoals,
  removeGoal,
  replaceGoals,
  setWeekTarget,
  unfinishedGoals,
  unitInText,
  updateGoal,
  weekTarget,
  wrappedDay,
  wrapUpDue,
  type Goal,
  type GoalScope,
} from "./planner";
import {
  addDays,
  allBlocks,
  applyCheckIn,
  blockInProgress,
  blockLength,
  BLOCKS_EVENT,
  blockState,
  breakLengths,
  breakMinutes,
  BREAKS_EVENT,
  CHECK_IN_REQUEST_EVENT,
  clockMinutes,
  clockText,
  dayCounts,
  dayPlan,
  doneMinutes,
  draftTimes,
  editBreak,
  instantOf,
  isHeavy,
  lengthLabel,
  listBreaks,
  minutesLeft,
  minutesToStart,
  mondayOf,
  moveAllToTomorrow,
  newBreakId,
  newOwnId,
  nextDaysOffers,
  laterOffers,
  overlapText,
  ownBlock,
  plannedMinutes,
  putBlock,
  putBreak,
  removeBlock,
  removeBreak,
  replanBlock,
  restoreStoredPlan,
  SETTINGS_EVENT,
  streak,
  studyHours,
  takeCheckInRequest,
  takeStoredPlan,
  timesProblem,
  TITLE_SUGGESTIONS,
  totalLabel,
  usualDay,
  waitingBlocks,
  weekMinutes,
  weekOfDate,
  type PlanItem,
  type StudyBlock,
  type StudyBreak,
  type SlotOffer,
  type UnitBlock,
  patchBlock,
} from "./studyBlocks";
import { DAY_NAMES, FULL_DAY_NAMES, MONTH_NAMES } from "./term";

// The Planner: one day at a time, planned and then answered for. The week strip, the day's plan
// with its free time, the check-in card, this week's hours, goals and the wrap-up of the day.

const STORE_EVENTS = [BLOCKS_EVENT, BREAKS_EVENT, SETTINGS_EVENT, GOALS_EVENT, "storage"];

// Re-reads the stores whenever one of them announces a change.
export function useStoreVersion(): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    for (const e of STORE_EVENTS) window.addEventListener(e, bump);
    return () => {
      for (const e of STORE_EVENTS) window.removeEventListener(e, bump);
    };
  }, []);
  return version;
}

function useClock(every: number): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const id = window.setInterval(() => setNow(new Date()), every);
    return () => window.clearInterval(id);
  }, [every]);
  return now;
}

const weekdayOf = (date: string) => FULL_DAY_NAMES[instantOf(date, 0).getDay()]!;
const dateLine = (date: string) => {
  const d = instantOf(date, 0);
  return `${FULL_DAY_NAMES[d.getDay()]} ${d.getDate()} ${MONTH_NAMES[d.getMonth()]}`;
};
const dayTitle = (date: string, today: string) => (date === today ? "Today" : date === addDays(today, 1) ? "Tomorrow" : weekdayOf(date));
const offerDay = (slot: { date: string; start: string }, today: string) => `${slot.date === today ? "today" : slot.date === addDays(today, 1) ? "tomorrow" : weekdayOf(slot.date)} ${slot.start}`;

// Runs a change and reports it with an undo that puts back the stored values taken before it.
export function useUndoable() {
  const app = useApp();
  return useCallback(
    (change: () => string | null) => {
      const before = takeStoredPlan();
      const message = change();
      if (message) app.toast(message, () => restoreStoredPlan(before));
    },
    [app],
  );
}

export interface Draft {
  date: string;
  start: string;
  end: string;
  title: string;
  goal: string;
  unit: string;
  // The stored block being edited, with the unit it is kept under; none for a new block.
  editing?: UnitBlock;
}

export function PlannerPage() {
  const app = useApp();
  const version = useStoreVersion();
  const now = useClock(15_000);
  const today = localDay(now);
  const [offset, setOffset] = useState(0);
  const date = addDays(today, offset);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [wrapping, setWrapping] = useState(false);
  const events = useMemo(() => app.timetable?.events ?? [], [app.timetable]);
  // Each read follows the stores' change events.
  const blocks = useMemo(() => allBlocks(), [version]);
  const breaks = useMemo(() => listBreaks(), [version]);
  const hours = useMemo(() => studyHours(), [version]);
  const breakMin = useMemo(() => breakMinutes(), [version]);
  const firstUnit = app.units[0]?.code ?? "";

  const openEditor = useCallback(
    (on: string, start?: number, title = "", unit = firstUnit) => {
      const times = start === undefined ? draftTimes(on, new Date(), hours) : { start, end: Math.min(1440, start + 60) };
      setDraft({ date: on, start: clockText(times.start), end: clockText(times.end), title, goal: "", unit });
    },
    [hours, firstUnit],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.metaKey || e.ctrlKey || e.altKey || draft || wrapping) return;
      const t = e.target as HTMLElement | null;
      if (t && (t.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(t.tagName))) return;
      if (document.querySelector("[role=dialog]")) return;
      if (e.key === "ArrowLeft") setOffset((o) => o - 1);
      else if (e.key === "ArrowRight") setOffset((o) => o + 1);
      else if (e.key === "t" || e.key === "T") setOffset(0);
      else if (e.key === "n" || e.key === "N") openEditor(date);
      else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [draft, wrapping, date, openEditor]);

  const open = wrapUpDue(blocks, today, now, wrappedDay());

  return (
    <div className="courses-page planner-page">
      <PageHeader
        title="Planner"
        meta={dateLine(today)}
        actions={
          <Button size="sm" onClick={() => openEditor(date)}>
            Add study block
          </Button>
        }
      />
      <WeekStrip date={date} today={today} blocks={blocks} onPick={(d) => setOffset(calendarDaysBetween(instantOf(today, 0), instantOf(d, 0)))} />
      <div className="planner-columns">
        <DayView
          date={date}
          today={today}
          now={now}
          events={events}
          blocks={blocks}
          breaks={breaks}
          hours={hours}
          breakMin={breakMin}
          wrapCount={date === today ? open : 0}
          onWrapUp={() => setWrapping(true)}
          onMoreOptions={(d) => setDraft(d)}
        />
        <aside className="planner-side">
          <CheckInCard now={now} events={events} blocks={blocks} />
          <WeekHours date={date} today={today} blocks={blocks} version={version} />
          <GoalsCard date={date} today={today} version={version} />
        </aside>
      </div>
      {draft && <BlockEditor draft={draft} events={events} blocks={blocks} onClose={() => setDraft(null)} />}
      {wrapping && <WrapUpDialog today={today} events={events} blocks={blocks} settings={{ hours, breakMin, breaks }} onClose={() => setWrapping(false)} />}
    </div>
  );
}

function WeekStrip({ date, today, blocks, onPick }: { date: string; today: string; blocks: readonly UnitBlock[]; onPick: (date: string) => void }) {
  const monday = mondayOf(date);
  const days = Array.from({ length: 7 }, (_, i) => addDays(monday, i));
  return (
    <nav className="planner-week" aria-label="Week">
      <Button variant="ghost" size="sm" onClick={() => onPick(addDays(date, -7))}>
        Previous week
      </Button>
      <ol>
        {days.map((d) => {
          const planned = plannedMinutes(blocks, d);
          const done = doneMinutes(blocks, d);
          const share = planned ? Math.max(done > 0 ? 0.06 : 0, done / planned) : 0;
          return (
            <li key={d}>
              <button type="button" className="planner-day" aria-current={d === date ? "date" : undefined} onClick={() => onPick(d)}>
                <span className="type-small">{d === today ? "Today" : DAY_NAMES[instantOf(d, 0).getDay()]}</span>
                <span className="type-body-strong num">{instantOf(d, 0).getDate()}</span>
                <span className="planner-bar" aria-hidden="true">
                  <span style={{ width: `${share * 100}%` }} />
                </span>
                <span className="type-small num">{planned === 0 ? "" : done >= planned ? "Done" : totalLabel(planned)}</span>
              </button>
            </li>
          );
        })}
      </ol>
      <Button variant="ghost" size="sm" onClick={() => onPick(addDays(date, 7))}>
        Next week
      </Button>
      {mondayOf(today) !== monday && (
        <Button variant="ghost" size="sm" onClick={() => onPick(today)}>
          This week
        </Button>
      )}
    </nav>
  );
}

interface DayViewProps {
  date: string;
  today: string;
  now: Date;
  events: readonly ClassEvent[];
  blocks: readonly UnitBlock[];
  breaks: ReturnType<typeof listBreaks>;
  hours: ReturnType<typeof studyHours>;
  breakMin: number;
  wrapCount: number;
  onWrapUp: () => void;
  onMoreOptions: (draft: Draft) => void;
}

function DayView({ date, today, now, events, blocks, breaks, hours, breakMin, wrapCount, onWrapUp, onMoreOptions }: DayViewProps) {
  const app = useApp();
  const undoable = useUndoable();
  const [planning, setPlanning] = useState<number | null>(null);
  const past = date < today;
  const items = dayPlan({ date, isToday: date === today, now, events, blocks, hours, breakMin, breaks, past });
  const mine = blocks.filter((e) => e.block.date === date);
  const planned = plannedMinutes(blocks, date);
  const done = doneMinutes(blocks, date);
  const usual = usualDay(blocks, today);
  const everyDone = mine.length > 0 && mine.every((e) => e.block.outcome === "done");

  const tick = (entry: UnitBlock) =>
    undoable(() => {
      const { unit, block } = entry;
      if (block.outcome === "done") {
        patchBlock(unit, block.id, { outcome: undefined });
        return `${block.title} not done`;
      }
      applyCheckIn(unit, block.id, "done");
      const counts = dayCounts(allBlocks(), date);
      if (counts.done === counts.total) return date === today ? "Every block today done. Well played." : "Every block that day done. Well played.";
      return `${block.title} done`;
    });

  return (
    <section className="planner-day-view" aria-label="Day">
      <header>
        <h2 className="type-heading">{dayTitle(date, today)}</h2>
        <p className="type-small num">
          {dateLine(date)} · {totalLabel(planned)} planned{past ? " · Past day" : ""}
        </p>
        {everyDone && <p className="type-small">Day complete · {totalLabel(done)} done</p>}
        {!everyDone && isHeavy(planned, usual) && (
          <p className="type-small">
            {totalLabel(planned)} planned. On days you plan, you usually finish about {totalLabel(usual!)}. Put the one that matters most first.
          </p>
        )}
        {wrapCount > 0 && (
          <p className="type-small planner-wrap-prompt">
            {wrapCount} {wrapCount === 1 ? "block today still needs an answer." : "blocks today still need an answer."}{" "}
            <Button size="sm" variant="outline" onClick={onWrapUp}>
              Wrap up the day
            </Button>
          </p>
        )}
        {mine.length === 0 && (
          <p className="type-small">
            {past ? "Nothing was planned this day." : date === today ? "Nothing planned yet today." : "Nothing planned yet."}
            {!past && " Press a free time below and type what you'll do."}
          </p>
        )}
      </header>
      <ol className="planner-items">
        {items.map((item, i) => (
          <li key={`${item.kind}-${item.start}-${i}`} className="planner-item" data-kind={item.kind}>
            <ItemRow
              item={item}
              date={date}
              today={today}
              now={now}
              onTick={tick}
              planning={planning === item.start && item.kind === "free"}
              onPlan={() => setPlanning(item.start)}
              onClosePlan={() => setPlanning(null)}
              onMoreOptions={onMoreOptions}
              breakMin={breakMin}
              afterBusy={breakMin > 0 && items.some((x) => (x.kind === "class" || x.kind === "block") && x.end === item.start - breakMin)}
              units={app.units}
            />
          </li>
        ))}
      </ol>
    </section>
  );
}

interface ItemRowProps {
  item: PlanItem;
  date: string;
  today: string;
  now: Date;
  onTick: (entry: UnitBlock) => void;
  planning: boolean;
  onPlan: () => void;
  onClosePlan: () => void;
  onMoreOptions: (draft: Draft) => void;
  breakMin: number;
  afterBusy: boolean;
  units: readonly { code: string; label?: string; name: string }[];
}

function ItemRow({ item, date, today, now, onTick, planning, onPlan, onClosePlan, onMoreOptions, breakMin, afterBusy, units }: ItemRowProps) {
  const times = `${clockText(Math.round(item.start))} to ${clockText(Math.round(item.end))}`;
  switch (item.kind) {
    case "now":
      return <p className="type-small planner-now">Now · {clockText(Math.floor(item.start))}</p>;
    case "class":
      return (
        <p className="type-body" data-ended={date === today && item.end <= now.getHours() * 60 + now.getMinutes() ? "" : undefined}>
          <span className="num type-small">{times}</span> {item.event.title}
          {item.event.location ? <span className="type-small"> · {item.event.location}</span> : null}
        </p>
      );
    case "break":
      return <BreakRow brk={item.brk} times={times} />;
    case "rest":
      return (
        <p className="type-small">
          <span className="num">{times}</span> Rest
        </p>
      );
    case "free":
      return planning ? (
        <QuickPlan gap={item} date={date} breakMin={breakMin} afterBusy={afterBusy} units={units} onClose={onClosePlan} onMoreOptions={onMoreOptions} />
      ) : (
        <p className="type-small planner-free">
          Free until {clockText(item.end)} · {lengthLabel(item.end - item.start)}{" "}
          <Button variant="ghost" size="sm" onClick={onPlan}>
            Plan a block
          </Button>
        </p>
      );
    case "block": {
      const { unit, block } = item.entry;
      const state = blockState(block, now);
      const soon = state === "later" && date === today && minutesToStart(block, now) <= 10;
      const stateText = block.pausedAt ? "Paused" : state === "now" ? (block.startedAt ? "Focusing" : "Now") : "";
      return (
        <div className="planner-block" data-outcome={block.outcome ?? undefined}>
          <label>
            <input type="checkbox" checked={block.outcome === "done"} onChange={() => onTick(item.entry)} aria-label={`${block.title} done`} />{" "}
            <span className="num type-small">{times}</span> <span className="type-body-strong">{block.title}</span> <span className="type-small">{unit}</span>
          </label>
          {block.goal && <p className="type-small">Done by the end: {block.goal}</p>}
          <p className="type-small">
            {stateText}
            {state === "ask" ? `${stateText ? " · " : ""}Did you finish it?` : ""}
            {block.outcome === "partly" ? "Partly done" : block.outcome === "missed" ? "Not done" : ""}
          </p>
          {!block.outcome && (state === "now" || soon) && (
            <div className="planner-actions">
              {block.pausedAt ? (
                <Button size="sm" onClick={() => applyCheckIn(unit, block.id, "resume")}>
                  Resume
                </Button>
              ) : !block.startedAt ? (
                <Button size="sm" onClick={() => applyCheckIn(unit, block.id, "start")}>
                  {soon ? "Start now" : "Start"}
                </Button>
              ) : null}
              <Button size="sm" variant="outline" onClick={() => onTick(item.entry)}>
                I'm done
              </Button>
            </div>
          )}
        </div>
      );
    }
  }
}

const BLOCK_LENGTHS = [30, 60, 90, 120];
const BREAK_LENGTHS = [15, 30, 45, 60, 90];

function QuickPlan({
  gap,
  date,
  breakMin,
  afterBusy,
  units,
  onClose,
  onMoreOptions,
}: {
  gap: PlanItem;
  date: string;
  breakMin: number;
  afterBusy: boolean;
  units: ItemRowProps["units"];
  onClose: () => void;
  onMoreOptions: (d: Draft) => void;
}) {
  const undoable = useUndoable();
  const [text, setText] = useState("");
  const [chosen, setChosen] = useState<string | null>(null);
  const [asBreak, setAsBreak] = useState(false);
  const room = gap.end - gap.start;
  const lengths = (asBreak ? BREAK_LENGTHS : BLOCK_LENGTHS).filter((l) => l <= room);
  const fallback = asBreak ? (lengths.find((l) => l >= 30) ?? lengths[lengths.length - 1]) : room >= 60 ? 60 : lengths[lengths.length - 1];
  const [length, setLength] = useState<number | null>(null);
  const len = length !== null && lengths.includes(length) ? length : (fallback ?? Math.min(room, 30));
  const found = unitInText(text, units);
  const unit = chosen ?? found?.unit ?? units[0]?.code ?? "";
  const title = (chosen === null && found ? found.title : text.trim()) || "Study";
  // A break right after a class or block (past its rest) starts where the class or block ends.
  const breakStart = afterBusy ? Math.max(0, gap.start - breakMin) : gap.start;
  const ref = useRef<HTMLFormElement>(null);

  useEffect(() => {
    const outside = (e: PointerEvent) => {
      if (!text.trim() && ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
  }, [text, onClose]);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (asBreak) {
      const s = breakStart;
      const label = text.trim() || "Break";
      undoable(() => {
        putBreak({ id: newBreakId(), date, start: clockText(s), end: clockText(Math.min(1440, s + len)), label });
        return `${label}, ${clockText(s)} to ${clockText(Math.min(1440, s + len))}`;
      });
    } else {
      const block = ownBlock({ id: newOwnId(), date, start: clockText(gap.start), end: clockText(Math.min(1440, gap.start + len)), title });
      undoable(() => {
        putBlock(unit, block);
        return `Planned ${unit} ${block.title}, ${block.start} to ${block.end}`;
      });
    }
    onClose();
  };

  return (
    <form ref={ref} className="planner-quick" onSubmit={submit} aria-label="Plan this time">
      <Input value={text} onChange={(e) => setText(e.target.value)} placeholder={asBreak ? "Break" : "What will you do?"} aria-label={asBreak ? "Break name" : "What will you do?"} autoFocus />
      <div className="planner-chips" role="group" aria-label="Unit">
        {units.map((u) => (
          <button key={u.code} type="button" className="toggle-chip type-small" aria-pressed={!asBreak && unit === u.code} onClick={() => (setAsBreak(false), setChosen(u.code))}>
            {u.label || u.code}
          </button>
        ))}
        <button type="button" className="toggle-chip type-small" aria-pressed={asBreak} onClick={() => setAsBreak(!asBreak)}>
          Break
        </button>
      </div>
      <div className="planner-chips" role="group" aria-label="Length">
        {lengths.map((l) => (
          <button key={l} type="button" className="toggle-chip type-small" aria-pressed={l === len} onClick={() => setLength(l)}>
            {lengthLabel(l)}
          </button>
        ))}
      </div>
      <div className="planner-actions">
        <Button type="submit" size="sm">
          {asBreak ? "Add break" : "Plan it"}
        </Button>
        {!asBreak && (
          <Button
            type="button"
            variant="ghost"
            size="sm"
            onClick={() => onMoreOptions({ date, start: clockText(gap.start), end: clockText(Math.min(1440, gap.start + len)), title, goal: "", unit })}
          >
            More options
          </Button>
        )}
      </div>
    </form>
  );
}

// Stores an edited block. An exam-plan block that changes becomes the student's own, so that the
// exam plan does not bring it back; a block given another unit moves to that unit's list.
export function saveEdited({ unit, block }: UnitBlock, draft: Omit<Draft, "editing">): StudyBlock {
  const goal = draft.goal.trim();
  const edited: StudyBlock = { ...block, date: draft.date, start: draft.start, end: draft.end, title: draft.title.trim() || "Study", week: weekOfDate(draft.date) };
  if (goal) edited.goal = goal;
  else delete edited.goal;
  const changed = (Object.keys(edited) as (keyof StudyBlock)[]).some((k) => edited[k] !== block[k]) || ("goal" in block) !== ("goal" in edited) || unit !== draft.unit;
  if (!changed) return block;
  if (block.source === "exam") {
    removeBlock(unit, block.id);
    const own: StudyBlock = { ...edited, id: newOwnId(), source: "own" };
    putBlock(draft.unit, own);
    return own;
  }
  if (unit !== draft.unit) removeBlock(unit, block.id);
  putBlock(draft.unit, edited);
  return edited;
}

// The block editor: a new block, or a stored one to change or remove.
export function BlockEditor({ draft, events, blocks, onClose }: { draft: Draft; events: readonly ClassEvent[]; blocks: readonly UnitBlock[]; onClose: () => void }) {
  const app = useApp();
  const undoable = useUndoable();
  const [form, setForm] = useState(draft);
  const editing = draft.editing;
  const problem = timesProblem(form.start, form.end);
  const overlap = problem ? null : overlapText(form.date, form.start, form.end, events, blocks, editing?.block.id);
  const set = (key: keyof Draft) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value }));
  const setLength = (minutes: number) => {
    const s = clockMinutes(form.start);
    if (s !== null) setForm((f) => ({ ...f, end: clockText(Math.min(1440, s + minutes)) }));
  };
  const save = () => {
    if (editing) {
      undoable(() => {
        const saved = saveEdited(editing, form);
        return saved === editing.block ? null : `${form.unit} ${saved.title} now ${saved.start} to ${saved.end}`;
      });
      onClose();
      return;
    }
    const block = ownBlock({ id: newOwnId(), date: form.date, start: form.start, end: form.end, title: form.title || "Study", goal: form.goal });
    undoable(() => {
      putBlock(form.unit, block);
      return `Planned ${form.unit} ${block.title}, ${block.start} to ${block.end}`;
    });
    onClose();
  };
  const remove = () => {
    if (!editing) return;
    undoable(() => {
      removeBlock(editing.unit, editing.block.id);
      return `${editing.unit} ${editing.block.title} removed`;
    });
    onClose();
  };
  return (
    <FormDialog
      open
      onClose={onClose}
      title={editing ? "Edit study block" : "Add study block"}
      submitLabel={editing ? "Save" : "Add block"}
      onSubmit={save}
      disabled={!!problem || !form.unit}
      footerStart={
        editing ? (
          <Button variant="ghost" size="sm" onClick={remove}>
            Remove block
          </Button>
        ) : undefined
      }
    >
      <Field label="What will you do?" hint={form.title ? undefined : TITLE_SUGGESTIONS.join(" · ")}>
        <Input value={form.title} maxLength={80} onChange={set("title")} list="planner-title-suggestions" />
      </Field>
      <datalist id="planner-title-suggestions">
        {TITLE_SUGGESTIONS.map((t) => (
          <option key={t} value={t} />
        ))}
      </datalist>
      <Field label="Unit">
        <select value={form.unit} onChange={set("unit")} aria-label="Unit">
          {editing && !app.units.some((u) => u.code === editing.unit) && <option value={editing.unit}>{editing.unit}</option>}
          {app.units.map((u) => (
            <option key={u.code} value={u.code}>
              {u.label || u.code} {u.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Day">
        <Input type="date" value={form.date} onChange={set("date")} />
      </Field>
      <Field label="Start">
        <Input value={form.start} onChange={set("start")} placeholder="HH:MM" />
      </Field>
      <Field label="End" error={problem ?? undefined} hint={overlap ?? undefined}>
        <Input value={form.end} onChange={set("end")} placeholder="HH:MM" />
      </Field>
      <div className="planner-chips" role="group" aria-label="Length">
        {[30, 60, 90, 120].map((l) => (
          <button key={l} type="button" className="toggle-chip type-small" onClick={() => setLength(l)}>
            {lengthLabel(l)}
          </button>
        ))}
      </div>
      <Field label="Done by the end">
        <Input value={form.goal} maxLength={400} onChange={set("goal")} />
      </Field>
    </FormDialog>
  );
}

// A stored break renamed, retimed or removed: the one editor for breaks, on the Planner and the Calendar.
export function BreakEditor({ brk, onClose }: { brk: StudyBreak; onClose: () => void }) {
  const undoable = useUndoable();
  const [label, setLabel] = useState(brk.label);
  const [start, setStart] = useState(brk.start);
  const [length, setLength] = useState(blockLength(brk));
  const edit = editBreak(brk, { label, start, length });
  const problem = "problem" in edit ? edit.problem : null;
  const end = "brk" in edit ? edit.brk.end : edit.end;
  const save = () => {
    if (!("brk" in edit)) return;
    const next = edit.brk;
    undoable(() => {
      if (next.label === brk.label && next.start === brk.start && next.end === brk.end) return null;
      putBreak(next);
      return `${next.label}, ${next.start} to ${next.end}`;
    });
    onClose();
  };
  const remove = () => {
    undoable(() => {
      removeBreak(brk.id);
      return `${brk.label} removed`;
    });
    onClose();
  };
  return (
    <FormDialog
      open
      onClose={onClose}
      title="Edit break"
      description={dateLine(brk.date)}
      submitLabel="Save"
      onSubmit={save}
      disabled={!!problem}
      footerStart={
        <Button variant="ghost" size="sm" onClick={remove}>
          Remove break
        </Button>
      }
    >
      <Field label="Name">
        <Input value={label} maxLength={80} placeholder="Break" aria-label="Name" onChange={(e) => setLabel(e.target.value)} />
      </Field>
      <Field label="Start" error={problem ?? undefined}>
        <Input value={start} placeholder="HH:MM" aria-label="Start" aria-invalid={problem ? true : undefined} onChange={(e) => setStart(e.target.value)} />
      </Field>
      <div className="planner-chips" role="group" aria-label="Length">
        {breakLengths(brk).map((l) => (
          <button key={l} type="button" className="toggle-chip type-small" aria-pressed={l === length} onClick={() => setLength(l)}>
            {lengthLabel(l)}
          </button>
        ))}
      </div>
      {end && <p className="type-small num">Ends {end}</p>}
    </FormDialog>
  );
}

// A break in the day's plan, pressed to edit it.
function BreakRow({ brk, times }: { brk: StudyBreak; times: string }) {
  const [editing, setEditing] = useState(false);
  return (
    <>
      <button type="button" className="planner-break type-small" aria-label={`${brk.label}, ${times}. Edit break`} onClick={() => setEditing(true)}>
        <span className="num">{times}</span> {brk.label}
      </button>
      {editing && <BreakEditor brk={brk} onClose={() => setEditing(false)} />}
    </>
  );
}

type Stage = { kind: "done"; date: string } | { kind: "left"; entry: UnitBlock } | { kind: "when"; entry: UnitBlock; minutes: number; remainder: boolean };

// On the Planner the block in progress is left to the day view; Today shows it here.
function CheckInCard({ now, events, blocks, showLive = false }: { now: Date; events: readonly ClassEvent[]; blocks: readonly UnitBlock[]; showLive?: boolean }) {
  const undoable = useUndoable();
  const tick = useClock(20_000);
  const at = tick.getTime() > now.getTime() ? tick : now;
  const [stage, setStage] = useState<Stage | null>(null);
  const today = localDay(at);

  useEffect(() => {
    const take = () => {
      const r = takeCheckInRequest();
      const entry = r && allBlocks().find((e) => e.unit === r.unit && e.block.id === r.id);
      if (!r || !entry) return;
      setStage(r.action === "partly" ? { kind: "left", entry } : { kind: "when", entry, minutes: blockLength(entry.block), remainder: false });
    };
    take();
    window.addEventListener(CHECK_IN_REQUEST_EVENT, take);
    return () => window.removeEventListener(CHECK_IN_REQUEST_EVENT, take);
  }, []);

  useEffect(() => {
    if (stage?.kind !== "done") return;
    const id = window.setTimeout(() => setStage(null), 2400);
    return () => window.clearTimeout(id);
  }, [stage]);

  const answer = (entry: UnitBlock, action: "done" | "partly" | "missed") => {
    undoable(() => {
      applyCheckIn(entry.unit, entry.block.id, action);
      return action === "done" ? `${entry.block.title} done` : null;
    });
    if (action === "done") setStage({ kind: "done", date: entry.block.date });
    else if (action === "partly") setStage({ kind: "left", entry });
    else setStage({ kind: "when", entry, minutes: blockLength(entry.block), remainder: false });
  };

  const pick = (entry: UnitBlock, offer: SlotOffer, minutes: number, remainder: boolean) => {
    undoable(() => {
      putBlock(entry.unit, replanBlock(entry.block, offer.slot));
      return `Moved to ${offerDay(offer.slot, today)}${remainder ? ` (${lengthLabel(minutes)})` : ""}`;
    });
    setStage(null);
  };

  let body: React.ReactNode = null;
  if (stage?.kind === "done") {
    const c = dayCounts(blocks, stage.date);
    body = (
      <p className="type-body">
        Done. Nice work. {c.done} of {c.total} blocks done that day
      </p>
    );
  } else if (stage?.kind === "left") {
    const len = blockLength(stage.entry.block);
    body = (
      <>
        <p className="type-body-strong">About how much is left?</p>
        <div className="planner-actions">
          {[15, 30, 60]
            .filter((m) => m < len)
            .map((m) => (
              <Button key={m} size="sm" variant="outline" onClick={() => setStage({ kind: "when", entry: stage.entry, minutes: m, remainder: true })}>
                {lengthLabel(m)}
              </Button>
            ))}
          <Button size="sm" variant="outline" onClick={() => setStage({ kind: "when", entry: stage.entry, minutes: len, remainder: true })}>
            All of it
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setStage(null)}>
            Leave it
          </Button>
        </div>
      </>
    );
  } else if (stage?.kind === "when") {
    const offers = laterOffers(stage.minutes, at, events, blocks);
    body = (
      <>
        <p className="type-body-strong">
          When do you want to do the {stage.remainder ? "last " : ""}
          {lengthLabel(stage.minutes)}?
        </p>
        {offers.length === 0 ? (
          <p className="type-small">There's no free {lengthLabel(stage.minutes)} today or tomorrow. Drag a time on the Calendar when you can.</p>
        ) : (
          <div className="planner-actions">
            {offers.map((o) => (
              <Button key={o.label} size="sm" variant="outline" onClick={() => pick(stage.entry, o, stage.minutes, stage.remainder)}>
                {o.label} {o.slot.start}
              </Button>
            ))}
          </div>
        )}
        <Button size="sm" variant="ghost" onClick={() => setStage(null)}>
          Leave it
        </Button>
      </>
    );
  } else {
    const live = showLive ? blockInProgress(blocks, at) : null;
    const waiting = waitingBlocks(blocks, at);
    if (live) {
      const b = live.entry.block;
      const label = live.soon ? "Up next" : b.pausedAt ? "Paused" : b.startedAt ? "Focusing" : "Now";
      body = (
        <>
          <p className="type-small">{label}</p>
          <p className="type-body-strong">
            {live.entry.unit} {b.title}
          </p>
          <p className="type-small num">
            {live.soon ? `starts in ${minutesToStart(b, at)} min` : `${minutesLeft(b, at)} min left`} · {b.start} to {b.end}
          </p>
          <div className="planner-actions">
            {b.pausedAt ? (
              <Button size="sm" onClick={() => applyCheckIn(live.entry.unit, b.id, "resume")}>
                Resume
              </Button>
            ) : (
              !b.startedAt && (
                <Button size="sm" onClick={() => applyCheckIn(live.entry.unit, b.id, "start")}>
                  {live.soon ? "Start now" : "Start"}
                </Button>
              )
            )}
            <Button size="sm" variant="outline" onClick={() => answer(live.entry, "done")}>
              I'm done
            </Button>
          </div>
        </>
      );
    } else if (waiting.length > 0) {
      const entry = waiting[0]!;
      const moveAll = () =>
        undoable(() => {
          const { moved, stayed } = moveAllToTomorrow(waiting, at, events);
          if (moved === 0) return "Tomorrow is full. Drag them to a time on the Calendar";
          return `Moved ${moved} ${moved === 1 ? "block" : "blocks"} to tomorrow${stayed > 0 ? `. ${stayed} didn't fit; drag them on the Calendar` : ""}`;
        });
      body = (
        <>
          <p className="type-body-strong">Did you finish it?</p>
          <p className="type-body">
            {entry.unit} {entry.block.title}
          </p>
          <p className="type-small num">
            {entry.block.date === today ? "" : `${dateLine(entry.block.date)}, `}
            {entry.block.start} to {entry.block.end}
          </p>
          <div className="planner-actions">
            <Button size="sm" onClick={() => answer(entry, "done")}>
              Yes, done
            </Button>
            <Button size="sm" variant="outline" onClick={() => answer(entry, "partly")}>
              Partly
            </Button>
            <Button size="sm" variant="outline" onClick={() => answer(entry, "missed")}>
              Not yet
            </Button>
            {waiting.length > 1 && (
              <Button size="sm" variant="ghost" onClick={moveAll}>
                Move all to tomorrow
              </Button>
            )}
          </div>
        </>
      );
    }
  }
  if (!body) return null;
  return (
    <Card title="Check in" aria-label="Check in" className="planner-check-in">
      {body}
    </Card>
  );
}

function WeekHours({ date, today, blocks, version }: { date: string; today: string; blocks: readonly UnitBlock[]; version: number }) {
  const monday = mondayOf(date);
  // The target is read again after each change.
  const target = useMemo(() => weekTarget(monday), [monday, version]);
  const { studied, planned } = weekMinutes(blocks, monday);
  const days = streak(blocks, today);
  const [choosing, setChoosing] = useState(false);
  const hit = target !== null && studied >= target * 60;
  const left = target !== null ? Math.max(0, target * 60 - studied) : 0;
  return (
    <Card title={`Week of ${dateLine(monday)}`} aria-label="This week's hours" className="planner-hours">
      <p className="type-body num">
        <span className="type-body-strong">{totalLabel(studied)}</span> {target !== null ? `of ${target} h studied` : "studied"}
        {days >= 2 && (
          <span className="type-small" title="Days in a row with a block ticked off">
            {" "}
            · {days}-day streak
          </span>
        )}
      </p>
      <div className="planner-bar" aria-hidden="true">
        <span style={{ width: `${Math.min(100, (studied / Math.max(1, target !== null ? target * 60 : planned)) * 100)}%` }} />
      </div>
      <p className="type-small num">
        {hit ? "Goal hit. " : ""}
        {totalLabel(planned)} planned{target !== null && !hit ? `, ${totalLabel(left)} to go` : ""}
      </p>
      {choosing ? (
        <div className="planner-actions">
          {[10, 15, 20, 25, 30].map((h) => (
            <Button key={h} size="sm" variant="outline" onClick={() => (setWeekTarget(monday, h), setChoosing(false))}>
              {h} h
            </Button>
          ))}
          <Button size="sm" variant="ghost" onClick={() => (setWeekTarget(monday, null), setChoosing(false))}>
            No goal
          </Button>
        </div>
      ) : (
        <Button size="sm" variant="ghost" onClick={() => setChoosing(true)}>
          Change goal
        </Button>
      )}
    </Card>
  );
}

function goalPrompt(scope: GoalScope, period: string, today: string): string {
  if (scope === "day") {
    if (period === today) return "What do you want done by tonight?";
    if (period === addDays(today, 1)) return "What do you want done tomorrow?";
    const days = calendarDaysBetween(instantOf(today, 0), instantOf(period, 0));
    return `What do you want done on ${Math.abs(days) < 7 ? weekdayOf(period) : dateLine(period)}?`;
  }
  const thisWeek = mondayOf(today);
  if (period === thisWeek) return "What do you want done by Sunday?";
  if (period === addDays(thisWeek, 7)) return "What do you want done next week?";
  if (period === addDays(thisWeek, -7)) return "What do you want done last week?";
  return `What do you want done in the week of ${dateLine(period)}?`;
}

function GoalsCard({ date, today, version }: { date: string; today: string; version: number }) {
  const app = useApp();
  const [scope, setScope] = useState<GoalScope>("day");
  const [text, setText] = useState("");
  const goals = useMemo(() => readGoals(), [version]);
  const period = scope === "day" ? date : mondayOf(date);
  const mine = goals.filter((g) => g.scope === scope && g.period === period);
  const past = scope === "day" ? date < today : addDays(period, 6) < today;
  const open = past ? [] : unfinishedGoals(goals, scope, period);
  const count = (s: GoalScope) => {
    const p = s === "day" ? date : mondayOf(date);
    const list = goals.filter((g) => g.scope === s && g.period === p);
    return `${list.filter((g) => g.done).length}/${list.length}`;
  };
  const add = (e: FormEvent) => {
    e.preventDefault();
    const found = unitInText(text, app.units);
    if (addGoal(text, scope, period, found?.unit)) setText("");
  };
  const remove = (g: Goal) => {
    const before = readGoals();
    removeGoal(g.id);
    app.toast("Goal removed", () => replaceGoals(before));
  };
  return (
    <Card title="Goals for" aria-label="Goals" className="planner-goals">
      <Segmented
        label="Goals for"
        size="sm"
        value={scope}
        onChange={setScope}
        options={[
          { value: "day", label: `Day ${count("day")}` },
          { value: "week", label: `Week ${count("week")}` },
        ]}
      />
      {open.length > 0 && (
        <p className="type-small">
          {open.length} unfinished from {scope === "day" ? "yesterday" : "last week"}{" "}
          <Button size="sm" variant="ghost" onClick={() => carryGoals(open, period)}>
            {open.length === 1 ? "Bring it over" : "Bring them over"}
          </Button>
        </p>
      )}
      {mine.length === 0 ? (
        <p className="type-small">{past ? (scope === "day" ? "No goals were set this day." : "No goals were set that week.") : goalPrompt(scope, period, today)}</p>
      ) : (
        <ul className="planner-goal-list">
          {mine.map((g) => (
            <li key={g.id}>
              <label>
                <input type="checkbox" checked={!!g.done} onChange={() => updateGoal(g.id, { done: !g.done })} /> {g.text}
                {g.unit && <span className="type-small"> · {g.unit}</span>}
              </label>{" "}
              <button type="button" className="link-button type-small" onClick={() => remove(g)} aria-label={`Remove ${g.text}`}>
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
      {mine.length > 0 && mine.every((g) => g.done) && <p className="type-small">All {mine.length} done. Nice work.</p>}
      {!past && (
        <form onSubmit={add}>
          <Input value={text} onChange={(e) => setText(e.target.value)} placeholder={scope === "day" ? "Add a goal for the day" : "Add a goal for the week"} aria-label={scope === "day" ? "Add a goal for the day" : "Add a goal for the week"} />
        </form>
      )}
    </Card>
  );
}

type WrapAnswer = { kind: "done" } | { kind: "moved"; text: string } | { kind: "dropped"; text: string };

interface WrapUpProps {
  today: string;
  events: readonly ClassEvent[];
  blocks: readonly UnitBlock[];
  settings: Parameters<typeof nextDaysOffers>[4];
  onClose: () => void;
}

function WrapUpDialog({ today, events, blocks, settings, onClose }: WrapUpProps) {
  const app = useApp();
  // The blocks still open when the dialog opened stay listed while they are answered.
  const [rows] = useState(() => blocks.filter((e) => e.block.date === today && !e.block.outcome));
  const [answers, setAnswers] = useState<Record<string, WrapAnswer>>({});
  const [asking, setAsking] = useState<Record<string, { left: number | null; partly: boolean }>>({});
  const [undo, setUndo] = useState<Record<string, ReturnType<typeof takeStoredPlan>>>({});
  const [goalsMoved, setGoalsMoved] = useState<number | null>(null);
  const goals = readGoals().filter((g) => g.scope === "day" && g.period === today);
  const openGoals = goals.filter((g) => !g.done);

  const record = (entry: UnitBlock, answer: WrapAnswer, change: () => void) => {
    setUndo((u) => ({ ...u, [entry.block.id]: takeStoredPlan() }));
    change();
    setAnswers((a) => ({ ...a, [entry.block.id]: answer }));
  };
  const undoRow = (id: string) => {
    const before = undo[id];
    if (before) restoreStoredPlan(before);
    setAnswers((a) => {
      const next = { ...a };
      delete next[id];
      return next;
    });
    setAsking((a) => {
      const next = { ...a };
      delete next[id];
      return next;
    });
  };
  const finish = () => {
    markWrapped(today);
    const still = blocks.filter((e) => e.block.date === today && !e.block.outcome).length;
    app.toast(still > 0 ? `Day wrapped up. ${still} ${still === 1 ? "block" : "blocks"} still open, on Today when you want them.` : "Day wrapped up. Rest well.");
    onClose();
  };
  const goalText = goals.length ? ` · ${goals.length - openGoals.length} of ${goals.length} goals` : "";

  return (
    <FormDialog
      open
      onClose={onClose}
      title={`Wrap up ${weekdayOf(today)}`}
      description={`${totalLabel(doneMinutes(blocks, today))} done of ${totalLabel(plannedMinutes(blocks, today))} planned${goalText}`}
      submitLabel="Done for today"
      cancelLabel="Later"
      onSubmit={finish}
      initialFocus="title"
    >
      <ul className="planner-wrap-rows">
        {rows.map((entry) => {
          const id = entry.block.id;
          const answer = answers[id];
          const ask = asking[id];
          const len = blockLength(entry.block);
          const offersFor = (minutes: number) => nextDaysOffers(minutes, today, events, blocks, settings);
          return (
            <li key={id} aria-label={entry.block.title}>
              <p className="type-body-strong">
                {entry.unit} {entry.block.title} <span className="type-small num">{entry.block.start} to {entry.block.end}</span>
              </p>
              {answer ? (
                <p className="type-small">
                  {answer.kind === "done" ? "Done" : answer.text}{" "}
                  <button type="button" className="link-button type-small" onClick={() => undoRow(id)}>
                    Undo
                  </button>
                </p>
              ) : !ask ? (
                <div className="planner-actions">
                  <Button size="sm" onClick={() => record(entry, { kind: "done" }, () => applyCheckIn(entry.unit, id, "done"))}>
                    Done
                  </Button>
                  <Button size="sm" variant="outline" onClick={() => setAsking((a) => ({ ...a, [id]: { left: null, partly: true } }))}>
                    Partly
                  </Button>
                  <Button size="sm" variant="outline" onClick={() => setAsking((a) => ({ ...a, [id]: { left: len, partly: false } }))}>
                    Not done
                  </Button>
                </div>
              ) : ask.left === null ? (
                <div className="planner-actions">
                  <span className="type-small">About how much is left?</span>
                  {[15, 30, 60]
                    .filter((m) => m < len)
                    .map((m) => (
                      <Button key={m} size="sm" variant="outline" onClick={() => setAsking((a) => ({ ...a, [id]: { left: m, partly: true } }))}>
                        {lengthLabel(m)}
                      </Button>
                    ))}
                  <Button size="sm" variant="outline" onClick={() => setAsking((a) => ({ ...a, [id]: { left: len, partly: true } }))}>
                    Most of it
                  </Button>
                </div>
              ) : (
                <div className="planner-actions">
                  <span className="type-small">{ask.partly ? `Put the ${lengthLabel(ask.left)} left on` : `Put all ${lengthLabel(ask.left)} on`}</span>
                  {(() => {
                    const offers = offersFor(ask.left);
                    if (offers.length === 0) return <span className="type-small">No free time that long in the next 5 days.</span>;
                    return offers.map((o) => (
                      <Button
                        key={o.label}
                        size="sm"
                        variant="outline"
                        onClick={() =>
                          record(entry, { kind: "moved", text: `${ask.partly ? "Rest moved to" : "Moved to"} ${offerDay(o.slot, today)}` }, () => {
                            applyCheckIn(entry.unit, id, ask.partly ? "partly" : "missed");
                            putBlock(entry.unit, replanBlock(entry.block, o.slot));
                          })
                        }
                      >
                        {o.label}
                      </Button>
                    ));
                  })()}
                  <Button
                    size="sm"
                    variant="ghost"
                    onClick={() => record(entry, { kind: "dropped", text: ask.partly ? "Partly done" : "Let go" }, () => applyCheckIn(entry.unit, id, ask.partly ? "partly" : "missed"))}
                  >
                    Let it go
                  </Button>
                </div>
              )}
            </li>
          );
        })}
      </ul>
      {goalsMoved !== null ? (
        <p className="type-small">
          {goalsMoved} {goalsMoved === 1 ? "goal" : "goals"} brought to tomorrow
        </p>
      ) : (
        openGoals.length > 0 && (
          <p className="type-small">
            {openGoals.length} {openGoals.length === 1 ? "goal not ticked off today" : "goals not ticked off today"}{" "}
            <Button size="sm" variant="ghost" onClick={() => setGoalsMoved(carryGoals(openGoals, addDays(today, 1)).length)}>
              {openGoals.length === 1 ? "Bring it to tomorrow" : "Bring them to tomorrow"}
            </Button>
          </p>
        )
      )}
    </FormDialog>
  );
}

// Today's check-in notice: the same card, with the block in progress.
export function TodayCheckIn() {
  const app = useApp();
  const version = useStoreVersion();
  const now = useClock(20_000);
  const blocks = useMemo(() => allBlocks(), [version]);
  const events = useMemo(() => app.timetable?.events ?? [], [app.timetable]);
  return <CheckInCard now={now} events={events} blocks={blocks} showLive />;
}
