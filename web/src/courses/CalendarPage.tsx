import { useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { Link, useNavigate } from "react-router";
import {
  Button,
  copyText,
  EmptyState,
  localDay,
  openExternal,
  PageHeader,
  platformWording,
  Popover,
  PopoverContent,
  PopoverTrigger,
  routes,
  Segmented,
  ToggleChip,
  useApp,
  isDesktopShell,
  type Tone,
} from "../frame";
import type { Timetable } from "./calendar";
import {
  blockBox,
  blockRoom,
  classesOfDay,
  dateAt,
  gridHours,
  HOUR_PX,
  LAYERS,
  longDate,
  mapsLink,
  minutesOf,
  monthTitle,
  monthWeeks,
  pressMinute,
  readHidden,
  statusText,
  streamOfTitle,
  WEEKDAY_SHORT,
  weekDays,
  weekRange,
  writeHidden,
  type DayClass,
  type Hidden,
  type Layer,
  type Span,
} from "./calendarGrid";
import { useCalendarPieces } from "./calendarPieces";
import "./courses.css";
import { TimetableImport } from "./TimetableImport";
import { dayOfDate, phaseOf, termList } from "./term";
import { currentTimetable, setTimetable, subscribeTimetable, timetableError, watchTimetable, withUnits } from "./timetable";
import { currentUniversity } from "./universities";
import { displayNameOfKey } from "./units";

// The Calendar page: the week or month with the timetable's classes, the layers other parts add,
// the class card, the import dialog and the timetable's status line.

export function useTimetable(): { timetable: Timetable | null; error: string | null } {
  const { units } = useApp();
  const stored = useSyncExternalStore(watchTimetable, currentTimetable);
  const error = useSyncExternalStore(watchTimetable, timetableError);
  return { timetable: useMemo(() => withUnits(stored, units), [stored, units]), error };
}

function weekLabel(monday: Date): string | null {
  const p = phaseOf(termList(), dayOfDate(monday));
  if (p.kind === "teaching") return `Week ${p.week}`;
  if (p.kind === "break") return p.term.breakLabel;
  if (p.kind === "stuvac") return p.term.studyLabel ?? "Before exams";
  if (p.kind === "exams") return "Exam period";
  return null;
}

// The label of a phase that starts on a day: "Exams begin", or the study vacation's own label.
function phaseStart(terms: ReturnType<typeof termList>, d: Date): string | null {
  const today = phaseOf(terms, dayOfDate(d));
  const before = phaseOf(terms, dayOfDate(d) - 1);
  if (today.kind === before.kind) return null;
  if (today.kind === "exams") return "Exams begin";
  if (today.kind === "stuvac") return today.term.studyLabel ?? "Before exams";
  return null;
}

export function CalendarPage() {
  const app = useApp();
  const { today, live } = app;
  const pieces = useCalendarPieces();
  const { timetable, error } = useTimetable();
  const [view, setView] = useState<"week" | "month">("week");
  const [offset, setOffset] = useState(0);
  const [hidden, setHidden] = useState<Hidden>(readHidden);
  const [importing, setImporting] = useState(false);
  const events = timetable?.events ?? [];

  const toggle = (layer: Layer) => {
    const next = { ...hidden };
    if (next[layer]) delete next[layer];
    else next[layer] = true;
    setHidden(next);
    writeHidden(next);
  };
  const change = (v: "week" | "month", o: number) => {
    setView(v);
    setOffset(o);
  };

  const days = weekDays(today, offset);
  const dayTexts = days.map(localDay);
  const month = monthWeeks(today, offset);
  const label = view === "week" ? weekLabel(days[0]!) : null;
  const meta = view === "week" ? `${weekRange(days, today)}${label ? ` · ${label}` : ""}` : monthTitle(month.month, today);
  const unit = view === "week" ? "week" : "month";
  const pastWeek = localDay(days[6]!) < localDay(today);

  const actions = (
    <>
      <Button size="sm" variant="ghost" aria-label={`Previous ${unit}`} onClick={() => setOffset(offset - 1)}>
        {`Previous ${unit}`}
      </Button>
      <Button size="sm" variant="ghost" aria-label={`Next ${unit}`} onClick={() => setOffset(offset + 1)}>
        {`Next ${unit}`}
      </Button>
      <Button size="sm" title="Jump to now" disabled={offset === 0} onClick={() => setOffset(0)}>
        Today
      </Button>
      {pieces.AddBlock && <pieces.AddBlock />}
      {view === "week" && pieces.PlanWeek && <pieces.PlanWeek days={dayTexts} disabled={pastWeek} />}
    </>
  );

  const syncing = live.state === "syncing";
  return (
    <div className="calendar-page">
      <PageHeader title="Calendar" meta={meta} actions={actions} />
      {!timetable && !syncing && (
        <EmptyState
          title="No classes yet"
          body="Import your university timetable or any calendar to see your classes, and to plan study around them."
          action={<Button onClick={() => setImporting(true)}>Import timetable</Button>}
        />
      )}
      <div className="calendar-controls">
        <Segmented
          label="Calendar view"
          size="sm"
          value={view}
          options={[
            { value: "week", label: "Week" },
            { value: "month", label: "Month" },
          ]}
          onChange={(v) => change(v, 0)}
        />
        <div className="calendar-layers" role="group" aria-label="Show on the calendar">
          <span className="type-small calendar-layers-label">Show on the calendar</span>
          {LAYERS.map((l) => (
            <ToggleChip key={l.key} on={!hidden[l.key]} onClick={() => toggle(l.key)}>
              {l.label}
            </ToggleChip>
          ))}
        </div>
      </div>
      {syncing && !timetable ? (
        <div className="calendar-placeholder" aria-busy="true" />
      ) : view === "week" ? (
        <WeekGrid days={days} today={today} hidden={hidden} events={events} />
      ) : (
        <MonthGrid
          weeks={month.weeks}
          month={month.month}
          today={today}
          hidden={hidden}
          events={events}
          onOpen={(day) => change("week", Math.round((dateAt(localDay(day)).getTime() - weekDays(today, 0)[0]!.getTime()) / (7 * 86_400_000)))}
        />
      )}
      {timetable && <StatusLine timetable={timetable} error={error} onReplace={() => setImporting(true)} />}
      <p className="type-small calendar-note">
        {view === "week" ? "Press an empty hour to plan a study block of your own. " : ""}
        {platformWording("Times are in your Mac's time zone. Exam plan blocks come from the exam plan in")} <Link to={routes.revise()}>Revise</Link>.
      </p>
      <TimetableImport open={importing} onClose={() => setImporting(false)} />
    </div>
  );
}

const noSpans = (): Span[] => [];

function WeekGrid({ days, today, hidden, events }: { days: Date[]; today: Date; hidden: Hidden; events: Timetable["events"] }) {
  const pieces = useCalendarPieces();
  const { unitTone, toast } = useApp();
  // A hook piece: installed once at start-up, so the same hook runs on every render.
  const useWeekSpans = pieces.useWeekSpans ?? noSpans;
  const texts = days.map(localDay);
  const byDay = texts.map((d) => classesOfDay(events, d, hidden));
  const planned = useWeekSpans(texts, hidden);
  const { first, last } = gridHours([...byDay.flat().map((c) => ({ start: minutesOf(c.start), end: minutesOf(c.end) })), ...planned]);
  const hours = Array.from({ length: last - first }, (_, i) => first + i);
  const height = (last - first) * HOUR_PX;
  const todayText = localDay(today);
  const nowMinute = today.getHours() * 60 + today.getMinutes();
  const breakWeek = phaseOf(termList(), dayOfDate(days[0]!)).kind === "break";
  return (
    <div className="calendar-week" role="grid" aria-label="Week">
      <div className="calendar-week-head" role="row">
        <span />
        {days.map((d, i) => (
          <div key={texts[i]} role="columnheader" className="calendar-day-head" data-today={texts[i] === todayText ? "" : undefined}>
            <span className="type-small">{WEEKDAY_SHORT[i]}</span> <span className="type-body-strong num">{d.getDate()}</span>
            {!hidden.canvas && pieces.DayChips && <pieces.DayChips day={texts[i]!} />}
          </div>
        ))}
      </div>
      <div className="calendar-week-area">
        <div className="calendar-week-body" style={{ height }}>
          <div className="calendar-hours" aria-hidden="true">
            {hours.map((h) => (
              <span key={h} style={{ top: (h - first) * HOUR_PX }} className="type-small num">
                {String(h).padStart(2, "0")}:00
              </span>
            ))}
          </div>
          {texts.map((day, i) => (
            <div
              key={day}
              className="calendar-day"
              data-day={day}
              data-shaded={i >= 5 || breakWeek ? "" : undefined}
              onClick={(e) => {
                if (e.target !== e.currentTarget || !pieces.newBlockAt) return;
                const y = e.clientY - e.currentTarget.getBoundingClientRect().top;
                pieces.newBlockAt(day, pressMinute(y, first, last));
              }}
            >
              {day === todayText && nowMinute >= first * 60 && nowMinute <= last * 60 && (
                <div className="calendar-now" style={{ top: ((nowMinute - first * 60) / 60) * HOUR_PX }} aria-hidden="true" />
              )}
              {byDay[i]!.map((c) => (
                <ClassBlock key={c.key} item={c} day={days[i]!} first={first} tone={c.unit ? unitTone(c.unit) : null} />
              ))}
            </div>
          ))}
        </div>
        {/* Over the day columns, beside the grid rather than in it, so that it takes no cell. */}
        {pieces.WeekLayer && <pieces.WeekLayer days={texts} first={first} last={last} hidden={hidden} toast={toast} />}
      </div>
    </div>
  );
}

function ClassBlock({ item, day, first, tone }: { item: DayClass; day: Date; first: number; tone: Tone | null }) {
  const box = blockBox({ start: minutesOf(item.start), end: minutesOf(item.end) }, first);
  const room = blockRoom(box.height);
  const label = [item.unit, item.title, `${item.start} to ${item.end}`, item.where].filter(Boolean).join(", ");
  const [open, setOpen] = useState(false);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" className="calendar-class" data-tone={tone ?? undefined} style={{ top: box.top, height: box.height }} aria-label={label}>
          {item.unit && <span className="type-mono calendar-class-unit">{item.unit}</span>}
          {room.times ? (
            <>
              <span className="calendar-class-title">{item.title}</span>
              <span className="type-small num">
                {item.start} to {item.end}
              </span>
            </>
          ) : (
            <span className="calendar-class-title">
              {item.title} <span className="num">{item.start}</span>
            </span>
          )}
          {room.where && item.where && <span className="type-small calendar-class-where">{item.where}</span>}
        </button>
      </PopoverTrigger>
      <PopoverContent className="calendar-card" aria-label="Class">
        <ClassCard item={item} day={day} tone={tone} close={() => setOpen(false)} />
      </PopoverContent>
    </Popover>
  );
}

export function ClassCard({ item, day, tone, close }: { item: DayClass; day: Date; tone: Tone | null; close: () => void }) {
  const navigate = useNavigate();
  const pieces = useCalendarPieces();
  const [copied, setCopied] = useState<boolean | null>(null);
  const maps = mapsLink(item.where, currentUniversity().campus);
  const phase = phaseOf(termList(), dayOfDate(day));
  const week = phase.kind === "teaching" ? phase.week : null;
  const go = (to: string) => {
    close();
    navigate(to);
  };
  const copy = async () => {
    const ok = await copyText(item.where ?? "");
    setCopied(ok);
    setTimeout(() => setCopied(null), 1600);
  };
  return (
    <div className="calendar-card-body" data-tone={tone ?? undefined}>
      {item.unit && (
        <p className="type-small">
          <span className="type-mono">{item.unit}</span> {displayNameOfKey(item.unit) !== item.unit ? displayNameOfKey(item.unit) : ""}
        </p>
      )}
      <p className="type-body-strong">{item.title}</p>
      <p className="type-small num">
        {longDate(day)}, {item.start} to {item.end}
      </p>
      <section aria-label="Location">
        <p className="type-label">Location</p>
        {item.where ? (
          <>
            <p className="calendar-card-where">{item.where}</p>
            <div className="calendar-card-row">
              <Button size="sm" onClick={() => void copy()}>
                {copied === null ? "Copy location" : copied ? "Copied" : "Not copied"}
              </Button>
              {maps && (
                <Button size="sm" onClick={() => void openExternal(maps).catch(() => {})}>
                  Open in Maps
                </Button>
              )}
            </div>
            <span className="sr-only" role="status">
              {copied === null ? "" : copied ? "Location copied" : "The location could not be copied"}
            </span>
          </>
        ) : (
          <p className="type-small">The timetable has no location for this class.</p>
        )}
      </section>
      {item.unit && (
        <div className="calendar-card-row">
          <Button size="sm" onClick={() => go(routes.unit(item.unit!))}>
            Go to unit
          </Button>
          {pieces.studyRoute && (
            <Button
              size="sm"
              title={week !== null ? `${item.unit}, week ${week}, in Study` : `${item.unit} in Study`}
              onClick={() => go(pieces.studyRoute!(item.unit!, week, streamOfTitle(item.title)))}
            >
              {week !== null ? "Study this week" : "Study this unit"}
            </Button>
          )}
        </div>
      )}
    </div>
  );
}

function MonthGrid({
  weeks,
  month,
  today,
  hidden,
  events,
  onOpen,
}: {
  weeks: Date[][];
  month: Date;
  today: Date;
  hidden: Hidden;
  events: Timetable["events"];
  onOpen: (day: Date) => void;
}) {
  const pieces = useCalendarPieces();
  const terms = termList();
  const todayText = localDay(today);
  return (
    <div className="calendar-month" role="grid" aria-label="Month">
      <div className="calendar-month-head" role="row">
        {WEEKDAY_SHORT.map((d) => (
          <span key={d} role="columnheader" className="type-small">
            {d}
          </span>
        ))}
      </div>
      {weeks.map((week) => (
        <div key={localDay(week[0]!)} className="calendar-month-week" role="row">
          {week.map((d, i) => {
            const text = localDay(d);
            const n = classesOfDay(events, text, hidden).length;
            const summary = [...(n > 0 ? [`${n} ${n === 1 ? "class" : "classes"}`] : []), ...(pieces.daySummary?.(text, hidden) ?? [])].join(", ");
            const phase = i === 0 ? phaseOf(terms, dayOfDate(d)) : null;
            const weekTag = phase?.kind === "teaching" ? `Week ${phase.week}` : phase?.kind === "break" ? "Break" : null;
            const starts = phaseStart(terms, d);
            const isToday = text === todayText;
            const spoken = [longDate(d) + (isToday ? ", today" : ""), starts, summary, "Opens that week."].filter(Boolean).join(", ");
            return (
              <div key={text} role="gridcell" className="calendar-month-day" data-outside={d.getMonth() !== month.getMonth() ? "" : undefined} data-today={isToday ? "" : undefined}>
                <button type="button" className="calendar-month-open" aria-label={spoken} onClick={() => onOpen(d)}>
                  <span className="num calendar-month-date">{d.getDate()}</span>
                  {weekTag && <span className="type-small">{weekTag}</span>}
                  {starts && <span className="type-small">{starts}</span>}
                  {summary && <span className="type-small calendar-month-summary">{summary}</span>}
                </button>
                {!hidden.canvas && pieces.DayChips && <pieces.DayChips day={text} limit={2} />}
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}

function StatusLine({ timetable, error, onReplace }: { timetable: Timetable; error: string | null; onReplace: () => void }) {
  const { toast } = useApp();
  const [busy, setBusy] = useState(false);
  const { source } = timetable;
  const refresh = async () => {
    if (!source.url) return;
    setBusy(true);
    try {
      await subscribeTimetable(source.url, source.label);
      toast("Timetable refreshed");
    } catch (e) {
      toast("The timetable did not refresh: " + (e instanceof Error ? e.message : String(e)));
    } finally {
      setBusy(false);
    }
  };
  let fix: ReactNode = null;
  if (error) fix = <Link to={routes.settings("connections")}>Fix in Connections</Link>;
  return (
    <div className="calendar-status type-small" role="status">
      {fix}
      <span className="num">{statusText(timetable)}</span>
      {source.kind === "subscription" && source.url && isDesktopShell() && (
        <Button size="sm" variant="ghost" disabled={busy} onClick={() => void refresh()}>
          {busy ? "Refreshing" : "Refresh"}
        </Button>
      )}
      <Button size="sm" variant="ghost" onClick={onReplace}>
        Replace
      </Button>
      <Button
        size="sm"
        variant="ghost"
        onClick={() => {
          setTimetable(null);
          toast("Timetable removed");
        }}
      >
        Remove
      </Button>
    </div>
  );
}
