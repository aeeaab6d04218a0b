import { useMemo, useState, type ReactNode } from "react";
import { Link } from "react-router";
import { useApp, courseServices, type Assessment, type ClassEvent } from "../data";
import { clock24, shortDate } from "../dates";
import { dueText } from "../due";
import { changedHeading, changeRows, rowTime, digestActions, RollingNumber, type Digest } from "../notices";
import { routes } from "../routes";
import { Button, UnitInitialsBadge } from "../ui";
import { classesOfDay, minutesUntil, openAssessmentsInOrder, type NextThing } from "./nextThing";
import { useTodayPieces } from "./todayPieces";
import type { SemesterFigures } from "./figures";

// The four sections of Today. Each is drawn inside a card that the screen places; the screen
// isolates each one, so a section that fails shows its error in its own place.

const DAY = 86_400_000;
const time = (iso: string | null | undefined) => (iso ? new Date(iso).getTime() : Number.NaN);

function SectionLink({ to, children }: { to: string; children: ReactNode }) {
  return (
    <Link className="today-section-link type-small" to={to}>
      {children}
    </Link>
  );
}

export function SectionFrame({ id, title, link, children }: { id: string; title: ReactNode; link?: ReactNode; children: ReactNode }) {
  const headingId = `today-section-${id}`;
  return (
    <>
      <div className="today-section-head">
        <h2 id={headingId} className="type-section">
          {title}
        </h2>
        {link}
      </div>
      <div className="today-section-body">{children}</div>
    </>
  );
}

function UnitBadge({ code }: { code: string }) {
  const { unitTone, units } = useApp();
  const tone = unitTone(code);
  if (!tone) return <span className="type-mono today-unit-plain">{code}</span>;
  const rules = courseServices();
  return <UnitInitialsBadge code={rules.displayCode(code)} initials={rules.initials(code, units.map((u) => u.code))} tone={tone} />;
}

function untilWords(minutes: number): string {
  if (minutes <= 0) return "Now";
  if (minutes < 60) return `${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `${h} h` : `${h} h ${m} min`;
}

function LaterToday({ events, after, now }: { events: readonly ClassEvent[]; after: ClassEvent | null; now: Date }) {
  const later = classesOfDay(events, now).filter((e) => e !== after && time(e.start) > (after ? time(after.start) : now.getTime()));
  if (later.length === 0) return null;
  return (
    <p className="type-small today-later">
      Later today: {later.map((e) => `${clock24(new Date(time(e.start)))} ${e.unit ?? ""} ${e.title}`.replace(/\s+/g, " ")).join(", ")}
    </p>
  );
}

export interface NextUpProps {
  next: NextThing;
}

export function NextUpSection({ next }: NextUpProps) {
  const app = useApp();
  const pieces = useTodayPieces();
  const { today: now, timetable, assessments } = app;
  const events = timetable?.events ?? [];

  let link: ReactNode = null;
  let body: ReactNode;
  if (next.kind === "class") {
    const e = next.event;
    const unit = e.unit?.trim().toUpperCase() || null;
    const week = unit && e.week ? e.week : null;
    link =
      unit && week ? (
        <SectionLink to={routes.unitWeeks(unit, week, e.stream ?? undefined)}>Open Week {week}</SectionLink>
      ) : unit ? (
        <SectionLink to={routes.unit(unit)}>Open {unit}</SectionLink>
      ) : (
        <SectionLink to={routes.calendar()}>Open calendar</SectionLink>
      );
    const place = e.location ? ` · ${e.location}` : "";
    const weekLine = pieces.weekLine?.(e, app);
    body = (
      <>
        <p className="type-numeral today-until num">{untilWords(Math.max(0, minutesUntil(e.start, now)))}</p>
        <p className="type-body-strong">{`${unit ? `${unit} ` : ""}${e.title}, ${clock24(new Date(time(e.start)))} to ${clock24(new Date(time(e.end)))}${place}`}</p>
        {weekLine && <p className="type-small">{weekLine}</p>}
        {week && pieces.StartCapture && <pieces.StartCapture event={e} />}
      </>
    );
  } else if (next.kind === "assessment") {
    const a = next.assessment;
    const due = new Date(time(a.due));
    const wording = dueText(due, now);
    link = <SectionLink to={routes.deadlines(a.id)}>Open deadline</SectionLink>;
    const weight = a.weight !== null && a.weight !== undefined ? ` · ${a.weight}%` : "";
    body = (
      <>
        <p className="type-numeral today-until num" data-urgency={wording.urgency}>
          {wording.text}
        </p>
        <p className="type-body-strong">{a.name}</p>
        <p className="type-small num">{`${a.unit} · Due ${shortDate(due)}, ${clock24(due)}${weight}`}</p>
        {pieces.AiUseBadge && <pieces.AiUseBadge assessment={a} />}
      </>
    );
  } else {
    body = <NothingNext hasAnything={events.length > 0 || assessments.length > 0} />;
  }
  return (
    <SectionFrame id="next-up" title="Next up" link={link}>
      {body}
      <LaterToday events={events} after={next.kind === "class" ? next.event : null} now={now} />
    </SectionFrame>
  );
}

function NothingNext({ hasAnything }: { hasAnything: boolean }) {
  const { live } = useApp();
  const pieces = useTodayPieces();
  if (hasAnything) return <p className="type-body">Nothing due and no class soon.</p>;
  const site = pieces.canvasSite?.() ?? null;
  let line: string;
  if (live.state === "error") line = "Canvas sync failed. Check your token in Settings, then sync again.";
  else if (live.canvasConfigured) line = "Your next class or deadline shows here as your timetable and Canvas publish them.";
  else if (site) line = "Connect Canvas and your timetable in Settings to see what is next.";
  else line = "Add your units and your timetable to see what is next. If your university has a Canvas, you can connect it in Settings.";
  const offerActions = !live.canvasConfigured && live.state !== "error";
  return (
    <div className="today-empty">
      <p className="type-body-strong">Nothing here yet</p>
      <p className="type-body">{line}</p>
      {offerActions && (
        <div className="today-empty-actions">
          <Link className="btn" data-variant={site ? "primary" : "outline"} data-size="sm" to={routes.settings("connections")}>
            Open settings
          </Link>
          {pieces.AddUnitButton && <pieces.AddUnitButton primary={!site} />}
        </div>
      )}
    </div>
  );
}

const oneDecimal = (n: number) => n.toFixed(1);

export function SemesterSection({ figures }: { figures: SemesterFigures }) {
  const { live } = useApp();
  const pieces = useTodayPieces();
  const cards = pieces.revisionFigures?.() ?? null;
  const stats: Array<{ label: string; value: string; sub?: string; to: string }> = [];
  if (figures.semester !== null) stats.push({ label: "Semester average", value: oneDecimal(figures.semester), to: routes.units() });
  if (figures.degree !== null) stats.push({ label: "Degree WAM", value: oneDecimal(figures.degree), to: routes.units() });
  if (cards && cards.due > 0) stats.push({ label: "Cards due", value: String(cards.due), sub: `about ${cards.minutes} min`, to: routes.revise() });
  if (live.vault) stats.push({ label: "Notes", value: String(live.vault.notes), to: routes.brain() });
  return (
    <SectionFrame id="semester" title="This semester" link={<SectionLink to={routes.units()}>Units ›</SectionLink>}>
      {stats.length === 0 ? (
        <p className="type-body">Your average shows here once a mark is released, and cards to revise once you make a study set.</p>
      ) : (
        <div className="today-figures">
          {stats.map((s) => (
            <Link key={s.label} className="today-figure" to={s.to}>
              <span className="type-stat today-figure-value num">
                <RollingNumber value={s.value} />
              </span>
              <span className="type-label">{s.label}</span>
              {s.sub && <span className="type-small">{s.sub}</span>}
            </Link>
          ))}
        </div>
      )}
      {figures.edited && <p className="type-small today-note">Includes a mark you edited.</p>}
    </SectionFrame>
  );
}

function weightWords(a: Assessment): string {
  if (a.hurdle) return "Hurdle";
  return a.weight !== null && a.weight !== undefined ? `${a.weight}%` : "";
}

export function DueSection() {
  const { assessments, today: now, timetable, live } = useApp();
  const pieces = useTodayPieces();
  const open = useMemo(() => openAssessmentsInOrder(assessments, now), [assessments, now]);
  const rows = open.filter((a) => Math.abs(time(a.due) - now.getTime()) <= 7 * DAY);
  const later = open.filter((a) => time(a.due) > now.getTime() + 7 * DAY).sort((a, b) => time(a.due) - time(b.due))[0];
  const nothingAtAll = assessments.length === 0 && (timetable?.events.length ?? 0) === 0;
  let empty: string | null = null;
  if (rows.length === 0) {
    empty =
      nothingAtAll && (!live.canvasConfigured || live.state === "error")
        ? "Deadlines show here once Canvas is connected, or once you add one."
        : `Nothing due in the next 7 days.${later ? ` Next is ${later.name}, ${shortDate(new Date(time(later.due)))}.` : ""}`;
  }
  return (
    <SectionFrame id="due" title="Due in the next 7 days" link={<SectionLink to={routes.deadlines()}>All deadlines ›</SectionLink>}>
      {empty !== null ? (
        <p className="type-body">{empty}</p>
      ) : (
        <table className="today-due">
          <thead>
            <tr>
              <th scope="col">
                <span className="sr-only">Unit</span>
              </th>
              <th scope="col">Assessment</th>
              <th scope="col">Weight</th>
              <th scope="col">AI use</th>
              <th scope="col">Due</th>
              <th scope="col">
                <span className="sr-only">Actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map((a) => {
              const due = dueText(new Date(time(a.due)), now);
              return (
                <tr key={a.id}>
                  <td>
                    <UnitBadge code={a.unit} />
                  </td>
                  <td>
                    <Link to={routes.deadlines(a.id)} className="type-body-strong today-due-name">
                      {a.name}
                    </Link>
                    <span className="type-small today-due-unit">{a.unit}</span>
                  </td>
                  <td className="num">{weightWords(a)}</td>
                  <td>{pieces.AiUseBadge ? <pieces.AiUseBadge assessment={a} /> : null}</td>
                  <td className="num" data-urgency={due.urgency}>
                    {due.text}
                  </td>
                  <td>{pieces.QuickActions ? <pieces.QuickActions assessment={a} /> : null}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </SectionFrame>
  );
}

const ROWS_AT_ONCE = 6;

export function ChangedSection({ digest }: { digest: Digest }) {
  const { today: now } = useApp();
  const [all, setAll] = useState(false);
  const items = digest.items.filter((i) => i.kind === "moved" || i.kind === "file");
  const rows = changeRows(items);
  const shown = all ? rows : rows.slice(0, ROWS_AT_ONCE);
  const link =
    items.length > 0 ? (
      <Button variant="ghost" size="sm" onClick={() => digestActions.markSeen({ kinds: ["moved", "file"] })}>
        Mark all seen
      </Button>
    ) : undefined;
  return (
    <SectionFrame id="changed" title={changedHeading(items.length > 0 ? digest.since : null, now)} link={link}>
      {rows.length === 0 ? (
        <p className="type-body">
          {digest.baseline
            ? "Nothing new since you last looked. Moved due dates and new files show here."
            : "Moved due dates and new files show here from your next sync."}
        </p>
      ) : (
        <>
          <ul className="today-changes">
            {shown.map((row) => {
              const to = row.kind === "moved" && row.item.kind === "moved" ? routes.deadlines(row.item.assessmentId) : routes.unitFiles(row.kind === "files" ? row.unit : row.item.unit);
              return (
                <li key={row.key}>
                  <Link to={to} className="today-change">
                    <span className="type-body-strong">{row.lead}</span>
                    <span className="type-body">{row.detail}</span>
                  </Link>
                  <span className="type-small today-change-time num">{rowTime(row.at, now)}</span>
                </li>
              );
            })}
          </ul>
          {rows.length > ROWS_AT_ONCE && (
            <Button variant="ghost" size="sm" onClick={() => setAll(!all)}>
              {all ? "Show fewer" : `Show all ${rows.length}`}
            </Button>
          )}
        </>
      )}
    </SectionFrame>
  );
}
