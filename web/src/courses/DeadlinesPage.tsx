import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { useNavigate, useSearchParams } from "react-router";
import {
  Button,
  ChipGroup,
  clock24,
  dueText,
  EmptyState,
  isDesktopShell,
  PageHeader,
  routes,
  SearchField,
  Segmented,
  shortDate,
  ToggleChip,
  useApp,
  useTodayPieces,
  type Assessment,
  type AssessmentStatus,
} from "../frame";
import { editSummary, formatPercent, KIND_LABELS, KINDS, STATUS_LABELS, STATUSES } from "./assessments";
import "./courses.css";
import { assignmentRubric } from "./canvasReads";
import {
  buildRows,
  checkMove,
  dayStrip,
  DEFAULT_FILTERS,
  derivedStatus,
  dueCell,
  extensionTexts,
  hiddenFilterCount,
  isDefault,
  isSat,
  nextDue,
  openForLists,
  passes,
  sortRows,
  statusWord,
  summaryLine,
  type DeadlineRow,
  type Filters,
  type StatusFilter,
} from "./deadlines";
import { EditAssessmentDialog, MarkDialog } from "./AssessmentDialogs";
import { AddDeadlineButton, DeadlineDialog } from "./DeadlineDialog";
import { unitExamEntries } from "./exams";
import { StreamQuestions } from "./StreamQuestion";
import { canMarkNotForMe, displayNameOfKey } from "./units";
import { WorkspaceButton } from "./WorkspacePage";
import { currentProfile } from "./universities";

const weightWords = (row: DeadlineRow) => (row.assessment.hurdle ? "Hurdle" : row.assessment.weight !== null ? formatPercent(row.assessment.weight) : "");

const EMPTY_COLUMN: Record<AssessmentStatus, string> = {
  todo: "Nothing is waiting to start.",
  doing: "Nothing is in progress.",
  submitted: "Nothing is submitted yet.",
  marked: "Nothing is marked yet.",
};

// Moves a row to a status after the checks, toasting the move or the reason it was refused.
export function useMover() {
  const app = useApp();
  return (row: DeadlineRow, to: AssessmentStatus): boolean => {
    const move = checkMove(row, to, app.today, app.statusLock(row.id), displayNameOfKey(row.assessment.unit));
    if (!move.ok) {
      if (move.reason) app.toast(move.reason);
      return false;
    }
    const before = row.assessment.status;
    app.setStatus(row.id, to);
    app.toast(move.toast, () => app.setStatus(row.id, before));
    return true;
  };
}

// Today's quick action beside a deadline: start it, or mark it submitted once it is under way.
export function QuickActions({ assessment }: { assessment: Assessment }) {
  const { today } = useApp();
  const move = useMover();
  const [row] = buildRows([assessment]);
  if (!row || !openForLists(row, today)) return null;
  const to: AssessmentStatus = assessment.status === "doing" ? "submitted" : "doing";
  if (row.kind === "exam") return null;
  return (
    <Button variant="ghost" size="sm" onClick={() => move(row, to)}>
      {to === "doing" ? "Start" : "Mark submitted"}
    </Button>
  );
}

export function DeadlinesPage() {
  const app = useApp();
  const { assessments, notForMe, units, live, today: now } = app;
  const pieces = useTodayPieces();
  const [params, setParams] = useSearchParams();
  const openId = params.get("id");
  const [view, setView] = useState<"list" | "board">("list");
  const [filters, setFilters] = useState<Filters>(DEFAULT_FILTERS);
  const [expanded, setExpanded] = useState(false);
  const [showHidden, setShowHidden] = useState(false);
  const [editing, setEditing] = useState<DeadlineRow | null>(null);
  const [marking, setMarking] = useState<DeadlineRow | null>(null);
  const move = useMover();
  const navigate = useNavigate();
  const syncing = live.state === "syncing";

  const events = app.timetable?.events;
  const examEntries = useMemo(() => unitExamEntries(units.map((u) => u.code), events ?? [], assessments), [units, events, assessments]);
  const rows = useMemo(() => buildRows(assessments, examEntries), [assessments, examEntries]);
  const hiddenRows = useMemo(() => buildRows(notForMe), [notForMe]);
  const shown = useMemo(() => sortRows(rows.filter((r) => passes(r, filters, now, view === "list")), filters.status), [rows, filters, now, view]);
  const next = nextDue(rows, now);
  const selected = rows.find((r) => r.id === openId) ?? hiddenRows.find((r) => r.id === openId) ?? null;
  const set = (patch: Partial<Filters>) => setFilters((f) => ({ ...f, ...patch }));
  const examsOnly = filters.kinds.length === 1 && filters.kinds[0] === "exam";
  const hiddenCount = hiddenFilterCount(filters);
  const openRow = (id: string | null) => setParams(id ? { id } : {}, { replace: true });

  const start = (row: DeadlineRow) => {
    if (row.assessment.status !== "doing") move(row, "doing");
  };

  let empty = null;
  if (rows.length === 0) {
    empty =
      live.state === "error" ? (
        <EmptyState title="Canvas did not sync" body="So there is nothing to show yet. Retry from the sync line at the top, or check your token in Settings." />
      ) : live.canvasConfigured ? (
        <EmptyState title="Nothing listed yet" body="Assessments show here as your units publish them on Canvas. Add anything Canvas does not list." />
      ) : (
        <EmptyState
          title="Your deadlines show here"
          body="Connect Canvas to bring in every assessment with its weight and due date, or add one yourself."
          action={
            <Button variant="outline" size="sm" onClick={() => navigate(routes.settings("connections"))}>
              Open settings
            </Button>
          }
        />
      );
  } else if (shown.length === 0) {
    empty = isDefault(filters) ? (
      <EmptyState title="Nothing left to do" body="Everything this semester is handed in. Done shows what you have submitted." />
    ) : (
      <EmptyState
        title="Nothing matches these filters"
        body="Widen the unit, type or status above, or clear them."
        action={
          <Button variant="outline" size="sm" onClick={() => setFilters(DEFAULT_FILTERS)}>
            Clear filters
          </Button>
        }
      />
    );
  }

  return (
    <div className="courses-page deadlines-page" data-drawer={selected ? "open" : undefined}>
      <div className="deadlines-main">
        <PageHeader title="Deadlines" meta={syncing ? undefined : summaryLine(rows, shown.length, filters, now) || undefined} actions={<AddDeadlineButton />} />
        {!syncing && next && (
          <section className="deadlines-next" aria-label="Next due">
            <span className="type-label">Next due</span>
            <span className="num" data-urgency={dueText(next.due, now).urgency}>
              {dueText(next.due, now).text}
            </span>
            <button type="button" className="link-button type-body-strong" onClick={() => openRow(next.id)}>
              {next.assessment.name}
            </button>
            <span className="type-small">{displayNameOfKey(next.assessment.unit)}</span>
            {weightWords(next) && <span className="type-small num">{weightWords(next)}</span>}
            {pieces.AiUseBadge && <pieces.AiUseBadge assessment={next.assessment} />}
            <Button size="sm" onClick={() => start(next)}>
              {next.assessment.status === "doing" ? "Continue" : "Start"}
            </Button>
          </section>
        )}
        <StreamQuestions />
        <div className="deadlines-tools">
          <Segmented
            label="View"
            size="sm"
            value={view}
            onChange={setView}
            options={[
              { value: "list", label: "List" },
              { value: "board", label: "Board" },
            ]}
          />
          <SearchField label="Search" placeholder="Search" value={filters.text} onChange={(text) => set({ text })} onClear={() => set({ text: "" })} />
        </div>
        <ChipGroup label="Filters" className="deadlines-filters">
          {units.length >= 2 && (
            <select aria-label="Unit" className="deadlines-unit" value={filters.unit ?? ""} onChange={(e) => set({ unit: e.target.value || null })}>
              <option value="">All units</option>
              {units.map((u) => (
                <option key={u.code} value={u.code}>
                  {u.label || u.code}
                </option>
              ))}
            </select>
          )}
          <ToggleChip on={filters.week} onClick={() => set({ week: !filters.week })}>
            Next 7 days
          </ToggleChip>
          <ToggleChip on={filters.aiAllowed} onClick={() => set({ aiAllowed: !filters.aiAllowed })}>
            AI allowed
          </ToggleChip>
          <ToggleChip on={examsOnly} onClick={() => set({ kinds: examsOnly ? KINDS : ["exam"] })}>
            Exams
          </ToggleChip>
          {view === "list" && (
            <ToggleChip on={filters.status === "done"} onClick={() => set({ status: filters.status === "done" ? "open" : "done" })}>
              Done
            </ToggleChip>
          )}
          <ToggleChip on={expanded} onClick={() => setExpanded(!expanded)}>
            {hiddenCount > 0 ? `Filters ${hiddenCount}` : "Filters"}
          </ToggleChip>
        </ChipGroup>
        {expanded && (
          <div className="deadlines-more-filters">
            <ChipGroup label="Type">
              <span className="type-label">Type</span>
              {KINDS.map((k) => (
                <ToggleChip
                  key={k}
                  on={filters.kinds.includes(k)}
                  onClick={() => set({ kinds: filters.kinds.includes(k) ? filters.kinds.filter((x) => x !== k) : KINDS.filter((x) => x === k || filters.kinds.includes(x)) })}
                >
                  {KIND_LABELS[k][1]}
                </ToggleChip>
              ))}
            </ChipGroup>
            {view === "list" && (
              <ChipGroup label="Status">
                <span className="type-label">Status</span>
                {(["open", "done", "submitted", "marked", "all"] as StatusFilter[]).map((s) => (
                  <ToggleChip key={s} on={filters.status === s} onClick={() => set({ status: s })}>
                    {s === "all" ? "All" : s === "open" ? "Open" : s === "done" ? "Done" : STATUS_LABELS[s as AssessmentStatus]}
                  </ToggleChip>
                ))}
              </ChipGroup>
            )}
          </div>
        )}
        {empty ??
          (view === "list" ? (
            <DeadlineList rows={shown} drawerOpen={selected !== null} onOpen={openRow} />
          ) : (
            <DeadlineBoard rows={shown} onOpen={openRow} />
          ))}
        <NotForYou rows={hiddenRows} open={showHidden} onToggle={() => setShowHidden(!showHidden)} />
      </div>
      {selected && <DeadlineDrawer row={selected} onClose={() => openRow(null)} onEdit={() => setEditing(selected)} onMark={() => setMarking(selected)} />}
      <DeadlineDialog editing={editing?.source === "manual" ? editing.assessment : null} onClose={() => setEditing(null)} />
      <EditAssessmentDialog
        assessment={editing?.source === "canvas" ? (rows.find((r) => r.id === editing.id)?.assessment ?? null) : null}
        dueLocked={editing?.datedBySitting === true}
        onClose={() => setEditing(null)}
      />
      <MarkDialog assessment={marking ? (rows.find((r) => r.id === marking.id)?.assessment ?? null) : null} onClose={() => setMarking(null)} />
    </div>
  );
}

function StatusMenu({ row }: { row: DeadlineRow }) {
  const { today } = useApp();
  const move = useMover();
  if (row.source === "exam") return <span>{statusWord(row, today)}</span>;
  const word = statusWord(row, today);
  return (
    <select aria-label={`Status of ${row.assessment.name}`} value={row.assessment.status} onChange={(e) => move(row, e.target.value as AssessmentStatus)}>
      {STATUSES.map((s) => (
        <option key={s} value={s}>
          {s === row.assessment.status && word !== STATUS_LABELS[s] ? word : STATUS_LABELS[s]}
        </option>
      ))}
    </select>
  );
}

function markText(row: DeadlineRow): string {
  const m = row.assessment.mark;
  return typeof m === "number" ? formatPercent(m) : typeof m === "string" ? m : "";
}

function DeadlineList({ rows, drawerOpen, onOpen }: { rows: DeadlineRow[]; drawerOpen: boolean; onOpen: (id: string) => void }) {
  const { today: now } = useApp();
  const pieces = useTodayPieces();
  const withMarks = rows.some((r) => r.assessment.mark !== null && r.assessment.mark !== undefined);
  return (
    <table className="deadlines-list">
      <thead>
        <tr>
          <th scope="col">Unit</th>
          <th scope="col">Assessment</th>
          <th scope="col">Weight</th>
          <th scope="col">AI use</th>
          {!drawerOpen && <th scope="col">Status</th>}
          {withMarks && <th scope="col">Mark</th>}
          <th scope="col">Due</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => {
          const a = r.assessment;
          const due = dueText(r.due, now);
          const extra = r.exam?.venue ? ` · ${r.exam.venue}` : a.manual ? " · Added by you" : a.edited && Object.keys(a.edited).length > 0 ? " · Edited" : "";
          return (
            <tr key={r.id} data-id={r.id}>
              <td className="type-small">{displayNameOfKey(a.unit)}</td>
              <td>
                <button type="button" className="link-button type-body-strong" onClick={() => onOpen(r.id)}>
                  {a.name}
                </button>
                <span className="type-small">
                  {extra}
                  {a.manual && r.kind !== "exam" && a.note ? ` · ${a.note}` : ""}
                </span>
              </td>
              <td className="num">{weightWords(r)}</td>
              <td>{pieces.AiUseBadge && r.source !== "exam" ? <pieces.AiUseBadge assessment={a} /> : null}</td>
              {!drawerOpen && (
                <td>
                  <StatusMenu row={r} />
                </td>
              )}
              {withMarks && <td className="num">{markText(r)}</td>}
              <td className="num" data-urgency={r.open ? due.urgency : undefined}>
                {dueCell(r, now, due)}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

const DRAG_START_PX = 5;
const EDGE_PX = 60;
const EDGE_STEP_PX = 18;

interface Drag {
  row: DeadlineRow;
  x: number;
  y: number;
  moving: boolean;
  over: AssessmentStatus | null;
}

function DeadlineBoard({ rows, onOpen }: { rows: DeadlineRow[]; onOpen: (id: string) => void }) {
  const app = useApp();
  const now = app.today;
  const move = useMover();
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  dragRef.current = drag;
  const scroll = useRef<number | null>(null);

  const accepts = (row: DeadlineRow, to: AssessmentStatus) => checkMove(row, to, now, app.statusLock(row.id), "").ok;
  const columnAt = (x: number, y: number): AssessmentStatus | null => {
    const el = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-column]");
    return (el?.dataset.column as AssessmentStatus | undefined) ?? null;
  };

  useEffect(() => {
    if (!drag?.moving) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setDrag(null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [drag?.moving]);
  useEffect(() => () => {
    if (scroll.current !== null) cancelAnimationFrame(scroll.current);
  }, []);

  // Near the window's top or bottom edge the page scrolls while a card is carried.
  const edgeScroll = (y: number) => {
    if (scroll.current !== null) cancelAnimationFrame(scroll.current);
    scroll.current = null;
    const h = window.innerHeight;
    const step = y < EDGE_PX ? -EDGE_STEP_PX * (1 - y / EDGE_PX) : y > h - EDGE_PX ? EDGE_STEP_PX * (1 - (h - y) / EDGE_PX) : 0;
    if (step === 0) return;
    const tick = () => {
      if (!dragRef.current?.moving) return;
      document.scrollingElement?.scrollBy(0, step);
      document.querySelector(".frame-content")?.scrollBy(0, step);
      scroll.current = requestAnimationFrame(tick);
    };
    scroll.current = requestAnimationFrame(tick);
  };

  const down = (row: DeadlineRow) => (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    setDrag({ row, x: e.clientX, y: e.clientY, moving: false, over: null });
  };
  const moveTo = (e: ReactPointerEvent<HTMLElement>) => {
    const d = dragRef.current;
    if (!d) return;
    if (!d.moving && Math.hypot(e.clientX - d.x, e.clientY - d.y) <= DRAG_START_PX) return;
    const column = columnAt(e.clientX, e.clientY);
    setDrag({ ...d, moving: true, over: column && accepts(d.row, column) ? column : null });
    edgeScroll(e.clientY);
  };
  const up = (e: ReactPointerEvent<HTMLElement>) => {
    const d = dragRef.current;
    setDrag(null);
    if (scroll.current !== null) cancelAnimationFrame(scroll.current);
    if (!d) return;
    if (!d.moving) {
      onOpen(d.row.id);
      return;
    }
    const column = columnAt(e.clientX, e.clientY);
    if (column) move(d.row, column);
  };
  const key = (row: DeadlineRow) => (e: ReactKeyboardEvent<HTMLElement>) => {
    if (e.key === "Enter") return onOpen(row.id);
    if (!e.altKey || (e.key !== "ArrowLeft" && e.key !== "ArrowRight")) return;
    e.preventDefault();
    const from = STATUSES.indexOf(derivedStatus(row, now));
    const step = e.key === "ArrowLeft" ? -1 : 1;
    let firstRefusal: string | null = null;
    for (let i = from + step; i >= 0 && i < STATUSES.length; i += step) {
      const to = STATUSES[i]!;
      const check = checkMove(row, to, now, app.statusLock(row.id), "");
      if (check.ok) {
        move(row, to);
        // The card is drawn anew in its new column; the focus follows it there.
        requestAnimationFrame(() => [...document.querySelectorAll<HTMLElement>("[data-card]")].find((el) => el.dataset.card === row.id)?.focus());
        return;
      }
      firstRefusal ??= check.reason;
    }
    if (firstRefusal) app.toast(firstRefusal);
  };

  return (
    <div className="deadlines-board" aria-describedby="deadlines-board-hint">
      <p id="deadlines-board-hint" className="sr-only">
        Drag to move a card to another column, or hold Alt and press the left or right arrow key.
      </p>
      {STATUSES.map((status) => {
        const cards = rows.filter((r) => derivedStatus(r, now) === status);
        return (
          <section key={status} className="deadlines-column" data-column={status} data-over={drag?.over === status ? "" : undefined} aria-label={STATUS_LABELS[status]}>
            <h2 className="type-label">
              {STATUS_LABELS[status]} <span className="num">{cards.length}</span>
            </h2>
            {cards.length === 0 && <p className="type-small deadlines-column-empty">{EMPTY_COLUMN[status]}</p>}
            {cards.map((r) => (
              <article
                key={r.id}
                tabIndex={0}
                className="deadlines-card"
                data-card={r.id}
                data-lifted={drag?.moving && drag.row.id === r.id ? "" : undefined}
                onPointerDown={down(r)}
                onPointerMove={moveTo}
                onPointerUp={up}
                onPointerCancel={() => setDrag(null)}
                onKeyDown={key(r)}
              >
                <span className="type-small">
                  {displayNameOfKey(r.assessment.unit)}
                  {weightWords(r) ? ` · ${weightWords(r)}` : ""}
                </span>
                <span className="type-body-strong">{r.assessment.name}</span>
                <span className="type-small num" data-urgency={r.open ? dueText(r.due, now).urgency : undefined}>
                  {r.open || !r.due ? dueText(r.due, now).text : shortDate(r.due)}
                </span>
                {status === "marked" && markText(r) && <span className="type-small num">{markText(r)}</span>}
                {canMarkNotForMe(r.assessment) && <NotForMeButton row={r} />}
              </article>
            ))}
          </section>
        );
      })}
    </div>
  );
}

function NotForMeButton({ row }: { row: DeadlineRow }) {
  const app = useApp();
  return (
    <button
      type="button"
      className="link-button type-small deadlines-not-mine"
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => {
        e.stopPropagation();
        app.setNotForMe(row.id, true);
        app.toast(`${row.assessment.name} is hidden. It is under Not for you.`, () => app.setNotForMe(row.id, false));
      }}
    >
      Not for me
    </button>
  );
}

function NotForYou({ rows, open, onToggle }: { rows: DeadlineRow[]; open: boolean; onToggle: () => void }) {
  const app = useApp();
  const streams = Object.entries(app.notMine.streams).filter(([, codes]) => codes.length > 0);
  const n = rows.length;
  if (n === 0 && streams.length === 0) return null;
  return (
    <section className="deadlines-not-for-you">
      <Button variant="ghost" size="sm" onClick={onToggle}>
        {open ? `Hide what's not for you (${n})` : `Show what's not for you (${n})`}
      </Button>
      {open && (
        <ul>
          {streams.map(([unit, codes]) => (
            <li key={`stream:${unit}`} className="type-small">
              All {codes.join(" and ")} work and announcements in {displayNameOfKey(unit)} are hidden.{" "}
              <button type="button" className="link-button" onClick={() => app.setStreams(unit, null)}>
                Show it again
              </button>
            </li>
          ))}
          {rows.map((r) => {
            const byId = app.notMine.ids.includes(r.id);
            return (
              <li key={r.id} className="type-small">
                {displayNameOfKey(r.assessment.unit)} {r.assessment.name}{" "}
                {byId ? (
                  <button type="button" className="link-button" onClick={() => app.setNotForMe(r.id, false)}>
                    Show again
                  </button>
                ) : (
                  <span>With its stream</span>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

// What the Rubric row says for a Canvas row: read once per row; a failed read is tried again next time.
const rubricReads = new Map<string, string>();

function useRubricText(row: DeadlineRow): string {
  const [text, setText] = useState(() => rubricReads.get(row.id) ?? null);
  const canvas = row.source === "canvas" && isDesktopShell();
  useEffect(() => {
    if (!canvas) return;
    const known = rubricReads.get(row.id);
    if (known) return setText(known);
    const [course, assignment] = row.id.split(":");
    if (!course || !assignment) return setText("Not read yet");
    let live = true;
    setText("Checking Canvas");
    assignmentRubric(course, assignment)
      .then((r) => {
        const n = r.rubric.length;
        const said = n === 0 ? "None on Canvas yet" : `${n} ${n === 1 ? "criterion" : "criteria"} · from Canvas`;
        rubricReads.set(row.id, said);
        if (live) setText(said);
      })
      .catch(() => live && setText("Could not read it from Canvas"));
    return () => {
      live = false;
    };
  }, [row.id, canvas]);
  if (row.source === "manual") return "None, you added this one";
  return canvas ? (text ?? "Checking Canvas") : "Not read yet";
}

function DeadlineDrawer({ row, onClose, onEdit, onMark }: { row: DeadlineRow; onClose: () => void; onEdit: () => void; onMark: () => void }) {
  const app = useApp();
  const now = app.today;
  const navigate = useNavigate();
  const a = row.assessment;
  const exam = row.kind === "exam";
  const rubric = useRubricText(row);
  const summary = editSummary(a);
  const meta = [displayNameOfKey(a.unit), row.source === "exam" ? "Exam timetable" : KIND_LABELS[row.kind][0], ...(a.groupWork ? ["Group work"] : []), ...(a.manual ? ["Added by you"] : [])].join(" · ");
  const when = row.due ? `${shortDate(row.due)}, ${clock24(row.due)}` : exam ? "Not out yet" : "No due date";
  const weight = a.excluded ? "Does not count" : a.hurdle ? "Hurdle" : a.weight === null ? "Not stated" : formatPercent(a.weight);
  const mark = markText(row);
  return (
    <aside className="deadlines-drawer" aria-label="Deadline details">
      <header>
        <p className="type-small">{meta}</p>
        <h2 className="type-heading">{a.name}</h2>
        <Button variant="ghost" size="sm" onClick={onClose}>
          Close
        </Button>
      </header>
      <dl className="deadlines-facts">
        <dt>{exam ? "When" : "Due"}</dt>
        <dd className="num">{when}</dd>
        <dt>Weight</dt>
        <dd className="num">{weight}</dd>
        {a.note && !(exam && row.exam) && (
          <>
            <dt>Note</dt>
            <dd>{a.note}</dd>
          </>
        )}
        {row.exam?.venue && (
          <>
            <dt>Venue</dt>
            <dd>{row.exam.venue}</dd>
          </>
        )}
        {row.exam?.seat && (
          <>
            <dt>Seat</dt>
            <dd>{row.exam.seat}</dd>
          </>
        )}
        {!exam && (
          <>
            <dt>Rubric</dt>
            <dd>{rubric}</dd>
          </>
        )}
        <dt>Status</dt>
        <dd>{exam ? (a.status === "marked" ? "Marked" : isSat(row, now) ? "Done" : STATUS_LABELS[a.status]) : <StatusMenu row={row} />}</dd>
        {row.source !== "exam" && (
          <>
            <dt>Mark</dt>
            <dd className="num">
              {mark || "None yet"}{" "}
              <button type="button" className="link-button type-small" onClick={onMark}>
                {mark ? "Edit mark" : "Add mark"}
              </button>
            </dd>
          </>
        )}
      </dl>
      {summary && <p className="type-small">{summary} Edit it to see what Canvas says.</p>}
      <Extension row={row} />
      <div className="deadlines-drawer-actions">
        {exam ? (
          <Button variant="outline" size="sm" onClick={() => navigate(routes.revise(a.unit, "plan"))}>
            Plan revision
          </Button>
        ) : null}
        {!exam && isDesktopShell() && <WorkspaceButton assessment={a} />}
        {row.source !== "exam" && (
          <Button variant="outline" size="sm" onClick={onEdit}>
            Edit
          </Button>
        )}
        {canMarkNotForMe(a) && (
          <Button
            variant="ghost"
            size="sm"
            onClick={() => {
              app.setNotForMe(a.id, true);
              onClose();
            }}
          >
            Not for me
          </Button>
        )}
      </div>
    </aside>
  );
}

function Extension({ row }: { row: DeadlineRow }) {
  const { today: now } = useApp();
  if (!currentProfile().rules.extensions) return null;
  const texts = extensionTexts(row, now);
  return (
    <section className="deadlines-extension" aria-label="If something goes wrong">
      <h3 className="type-label">If something goes wrong</h3>
      {!texts ? (
        <p className="type-small">There is no date yet, so there is nothing to work out. The extension and special consideration dates show here once there is one.</p>
      ) : (
        <>
          <p className="type-small">{texts.extension}</p>
          <p className="type-small">{texts.special}</p>
          <ol className="deadlines-strip" aria-hidden="true">
            {dayStrip(row, now).map((d) => (
              <li key={d.date.getTime()} data-mark={d.mark} data-today={d.today ? "" : undefined} className="num">
                {d.date.getDate()}
              </li>
            ))}
          </ol>
          <p className="type-small deadlines-legend">
            <span data-mark="today">Today</span> <span data-mark="window">Extension window</span> <span data-mark="due">Due</span> <span data-mark="special">Special consideration</span>
          </p>
        </>
      )}
    </section>
  );
}

