import { useMemo, useState } from "react";
import { Link, Navigate, NavLink, useLocation, useNavigate, useParams, useSearchParams } from "react-router";
import { AlertNotice, Button, Card, courseServices, dueText, EmptyState, InlineConfirm, PageHeader, routes, shortDate, SkeletonCard, StatusBadge, unitNextItem, useApp, type Assessment, type Unit } from "../frame";
import { EditAssessmentDialog, WeightsDialog } from "./AssessmentDialogs";
import { WorkspaceButton } from "./WorkspacePage";
import { classify, editSummary, formatPercent, KIND_LABELS } from "./assessments";
import "./courses.css";
import { plan } from "./marks";
import { FinishedUnitsCard, MarksCard, WhatIfCard } from "./MarksCards";
import { useHeld, useHurdles, useProfile } from "./state";
import { currentStatus, dayOfDate, termList, weekCountingBreak } from "./term";
import { UnitDialog } from "./UnitDialog";
import { useUnitPieces } from "./unitPieces";
import { aiUseLine, assignmentsFigure, examLine, examsFigure, notesFigure, primaryFigure, unitRouteCode, weekSessionRoute, type FigureKind } from "./unitScreens";
import { Announcements, OwnFolders, ProjectFolders, useUnitCardsDue, useUnitNotes, useUnitWorkspaces, workspaceFor } from "./UnitSections";
import { FilesTab, FileView, NotesTab } from "./UnitTabs";
import { currentProfile, currentUniversity, gradeBand, universityInForce } from "./universities";
import { WhereYouStand } from "./WhereYouStand";

// The Units screens: the list of the student's units with a card each, and a unit's page with its
// overview, weeks, notes, assessments and files.

const displayTitle = (u: Unit) => (u.name && u.name !== u.code && u.name !== u.label ? u.name : u.label || u.code);

function UnitCard({ unit }: { unit: Unit }) {
  const app = useApp();
  const held = useHeld(app);
  const stored = useHurdles();
  const profile = useProfile();
  const events = app.timetable?.events ?? [];
  const next = unitNextItem(unit.code, app.assessments, events, app.today);
  const tone = app.unitTone(unit.code) ?? undefined;
  // The average on the marked share when the planner has one, else Canvas's total.
  const p = plan(
    app.assessments.filter((a) => a.unit === unit.code),
    held,
    stored,
    profile.scheme,
  );
  const score = p.average !== null && p.marked > 0 ? { value: p.average, label: `Average on the ${p.marked}% marked` } : typeof unit.score === "number" ? { value: unit.score, label: "Canvas total" } : null;
  const band = score ? gradeBand(score.value) : null;
  const urgency = next.kind === "assessment" ? (next.overdue ? "urgent" : dueText(new Date(next.assessment.due!), app.today).urgency) : "none";
  return (
    <Link to={routes.unit(unit.code)} className="unit-card" data-tone={tone} aria-label={unit.label || unit.name}>
      <div className="unit-card-cover">
        <span className="type-heading">{unit.label || unit.name}</span>
        <span className="unit-card-score type-small num" title={score?.label}>
          {score ? (
            <>
              {score.value.toFixed(1)}
              {band ? ` ${band.code}` : ""} <span className="sr-only">{score.label}</span>
            </>
          ) : (
            "No marks yet"
          )}
        </span>
      </div>
      {unit.label && <p className="type-body-strong">{unit.name === unit.code ? unit.label : unit.name}</p>}
      <p className="type-small unit-card-next" data-urgency={urgency}>
        {next.line}
      </p>
    </Link>
  );
}

export function UnitsList() {
  const app = useApp();
  const navigate = useNavigate();
  const [adding, setAdding] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const words = currentProfile().words;
  const n = app.units.length;
  const failed = app.live.state === "error";
  const refresh = () => {
    setRefreshing(true);
    void app.refresh().finally(() => setRefreshing(false));
  };
  const addButton = (
    <Button size="sm" variant={n > 0 ? "outline" : "default"} onClick={() => setAdding(true)}>
      Add a unit
    </Button>
  );
  let body;
  if (n === 0 && app.live.state === "syncing") body = <SkeletonCard rows={4} label="Loading units" />;
  else if (n === 0 && failed)
    body = (
      <AlertNotice
        title="Canvas sync failed"
        body={app.live.error || "Retry, or check your token in Settings."}
        action={
          <Button size="sm" variant="outline" onClick={refresh} disabled={refreshing}>
            Retry
          </Button>
        }
      />
    );
  else if (n === 0) {
    const canvasFirst = currentUniversity().canvasHost !== null || universityInForce() === null;
    body = (
      <Card title="Your units">
        {canvasFirst ? (
          <EmptyState
            title="No units yet"
            body="Connect Canvas in Settings and your units appear here, each with what is next and where its mark stands."
            action={
              <>
                <Button size="sm" onClick={() => navigate(routes.settings())}>
                  Open settings
                </Button>
                <Button size="sm" variant="outline" onClick={() => setAdding(true)}>
                  Add a unit
                </Button>
              </>
            }
          />
        ) : (
          <EmptyState
            title="No units yet"
            body="Add your units and they appear here, each with what is next and where its mark stands. If your university has a Canvas, you can connect it in Settings instead."
            action={
              <>
                {addButton}
                <Button size="sm" variant="outline" onClick={() => navigate(routes.settings())}>
                  Connect Canvas
                </Button>
              </>
            }
          />
        )}
      </Card>
    );
  } else
    body = (
      <>
        <div className="unit-grid" data-columns={n % 4 === 0 ? 4 : 3}>
          {app.units.map((u) => (
            <UnitCard key={u.code} unit={u} />
          ))}
        </div>
        <div className="courses-cards">
          <MarksCard />
          <WhatIfCard />
          <FinishedUnitsCard />
        </div>
      </>
    );
  return (
    <div className="courses-page units-page">
      <PageHeader
        title={words.Units}
        meta={n > 0 ? `${n} this semester` : undefined}
        actions={
          <>
            {app.live.canvasConfigured && (
              <Button size="sm" variant="outline" onClick={refresh} disabled={refreshing}>
                {refreshing ? "Refreshing" : "Refresh from Canvas"}
              </Button>
            )}
            {(n > 0 || failed) && addButton}
          </>
        }
      />
      {body}
      <UnitDialog open={adding} unit={null} onClose={() => setAdding(false)} />
    </div>
  );
}

type Tab = "overview" | "assessments" | "notes" | "weeks" | "files" | "file";

function useUnitOfRoute(): { code: string | null; unit: Unit | null } {
  const { code: part } = useParams();
  const { units } = useApp();
  const code = unitRouteCode(part);
  return { code, unit: code ? (units.find((u) => u.code === code) ?? null) : null };
}

export function UnitPage({ tab = "overview" }: { tab?: Tab }) {
  const { code, unit } = useUnitOfRoute();
  const { code: part, week } = useParams();
  const [search] = useSearchParams();
  const location = useLocation();
  if (!code) return <Navigate replace to={routes.units()} />;
  if (part !== code && tab === "overview") return <Navigate replace to={routes.unit(code)} />;
  if (!unit) return <UnitNotFound />;
  // A week of the Weeks page opens its class session on the Study page.
  const session = tab === "weeks" && week !== undefined ? weekSessionRoute(code, week, search.get("stream"), courseServices().teachingWeeks()) : null;
  if (session) return <Navigate replace to={session} state={location.state} />;
  return <UnitScreen unit={unit} tab={tab} />;
}

function UnitNotFound() {
  const navigate = useNavigate();
  return (
    <div className="courses-page">
      <PageHeader title="Unit not found" />
      <Card>
        <EmptyState
          title="That unit is not in your enrolments."
          body="Units come from Canvas. If you have just enrolled, the next sync brings it in."
          action={
            <Button size="sm" onClick={() => navigate(routes.units())}>
              Back to units
            </Button>
          }
        />
      </Card>
    </div>
  );
}

const TABS: { tab: Tab; label: string; path: (code: string) => string }[] = [
  { tab: "overview", label: "Overview", path: (c) => routes.unit(c) },
  { tab: "weeks", label: "Weeks", path: (c) => routes.unitWeeks(c) },
  { tab: "notes", label: "Notes", path: (c) => routes.unitNotes(c) },
  { tab: "assessments", label: "Assessments", path: (c) => routes.unitAssessments(c) },
  { tab: "files", label: "Files", path: (c) => routes.unitFiles(c) },
];

function NotYet() {
  return (
    <Card>
      <EmptyState title="Not available yet" body="This part of the unit page is still to come." />
    </Card>
  );
}

function UnitScreen({ unit, tab }: { unit: Unit; tab: Tab }) {
  const app = useApp();
  const { WeeksTab } = useUnitPieces();
  const navigate = useNavigate();
  const [editing, setEditing] = useState(false);
  const [removing, setRemoving] = useState(false);
  const label = unit.label || unit.name;
  const typedDeadlines = app.assessments.filter((a) => a.unit === unit.code && a.manual).length;
  const remove = () => {
    app.removeUnit(unit.code);
    app.toast(`${label}: removed`);
    navigate(routes.units());
  };
  return (
    <div className="courses-page unit-page">
      <PageHeader
        title={displayTitle(unit)}
        crumb={
          <>
            <Link to={routes.units()}>Units</Link> / {unit.label || unit.code}
          </>
        }
        meta={[unit.label, unit.campus].filter(Boolean).join(" · ") || undefined}
        actions={
          tab === "overview" ? (
            <>
              <Button size="sm" variant="outline" onClick={() => navigate(routes.studyUnit(unit.code))}>
                Study this unit
              </Button>
              {unit.manual && (
                <Button size="sm" variant="outline" onClick={() => setEditing(true)}>
                  Edit unit
                </Button>
              )}
              <Button size="sm" variant="outline" onClick={() => navigate(routes.studyUnit(unit.code, null, "exam"))}>
                Exam prep
              </Button>
              {unit.manual && (
                <Button size="sm" variant="ghost" onClick={() => setRemoving(true)}>
                  Remove
                </Button>
              )}
            </>
          ) : undefined
        }
      />
      <nav className="unit-tabs" aria-label="Unit sections">
        {TABS.map((t) => (
          <NavLink key={t.tab} to={t.path(unit.code)} end aria-current={t.tab === tab ? "page" : undefined} className="unit-tab type-small">
            {t.label}
          </NavLink>
        ))}
      </nav>
      {removing && (
        <InlineConfirm
          question={`Remove ${label}?`}
          detail={`${typedDeadlines > 0 ? `The ${typedDeadlines} ${typedDeadlines === 1 ? "deadline" : "deadlines"} you typed in for it go too. ` : ""}Files in its folder in your notes stay where they are.`}
          confirmLabel="Remove unit"
          keepLabel="Keep it"
          onConfirm={remove}
          onKeep={() => setRemoving(false)}
        />
      )}
      {tab === "overview" && <Overview unit={unit} />}
      {tab === "assessments" && <AssessmentsTab unit={unit} />}
      {tab === "notes" && <NotesTab unit={unit} />}
      {tab === "weeks" && (WeeksTab ? <WeeksTab unit={unit} /> : <NotYet />)}
      {tab === "files" && <FilesTab unit={unit} />}
      {tab === "file" && <FileView unit={unit} />}
      <UnitDialog open={editing} unit={unit} onClose={() => setEditing(false)} />
    </div>
  );
}

function Overview({ unit }: { unit: Unit }) {
  const app = useApp();
  const navigate = useNavigate();
  const pieces = useUnitPieces();
  const profile = useProfile();
  const held = useHeld(app);
  const stored = useHurdles();
  const { notes } = useUnitNotes(unit.code);
  const workspaces = useUnitWorkspaces(unit.code).data;
  const cardsDue = useUnitCardsDue(unit.code);
  const week = weekCountingBreak(termList(), dayOfDate(app.today));
  const notesFig = notesFigure(unit.code, notes ?? [], week);
  const assignments = assignmentsFigure(unit.code, app.assessments, app.today);
  const exams = examsFigure(unit.code, app.assessments, app.today, cardsDue);
  const primary: FigureKind = primaryFigure({ now: app.today, assignment: assignments.soonest, assignmentsSoon: assignments.value, exam: exams.soonest, cardsDue, weeksToWrite: notesFig.value });
  const open = app.assessments
    .filter((a) => a.unit === unit.code && (a.status === "todo" || a.status === "doing") && a.due)
    .sort((a, b) => a.due!.localeCompare(b.due!) || a.name.localeCompare(b.name))
    .slice(0, 4);
  const mine = app.assessments.filter((a) => a.unit === unit.code);
  const counted = mine.filter((a) => !a.excluded && a.weight !== null);
  const unitPlan = plan(mine, held, stored, profile.scheme);
  const hurdles = unitPlan.hurdles.length;
  const groupWork = mine.filter((a) => a.groupWork).length;
  const rules = pieces.aiRule ? mine.map((a) => pieces.aiRule!(a)) : [];
  const heldHere = mine.some((a) => held.has(a.id));
  const yours = unit.manual || unit.scoreFromEdits;
  const total = heldHere
    ? "New mark, open to see"
    : yours
      ? typeof unit.score === "number"
        ? `${formatPercent(unit.score)}, from your edited marks`
        : "Nothing marked yet"
      : typeof unit.score === "number"
        ? formatPercent(unit.score)
        : "Not released yet";
  const { AiBadge } = pieces;
  return (
    <div className="courses-cards">
      <Card title="What to do now" aria-label="What to do now">
        <div className="unit-figures">
          <Figure
            kind="notes"
            primary={primary === "notes"}
            value={notesFig.value}
            label={notesFig.label}
            detail={notesFig.detail}
            action={notesFig.week !== null ? `Open week ${notesFig.week}` : "Open weeks"}
            onAction={() => navigate(notesFig.week !== null ? routes.studyUnit(unit.code, notesFig.week, "lecture") : routes.unitWeeks(unit.code))}
          />
          <Figure
            kind="assignments"
            primary={primary === "assignments"}
            value={assignments.value}
            label={assignments.label}
            detail={assignments.detail}
            action="Open assessments"
            onAction={() => navigate(routes.unitAssessments(unit.code))}
          />
          <Figure
            kind="exams"
            primary={primary === "exams"}
            value={exams.value}
            label={exams.label}
            detail={exams.detail}
            action={cardsDue > 0 ? "Review cards" : "Exam prep"}
            onAction={() => navigate(cardsDue > 0 ? routes.revise(unit.code) : routes.studyUnit(unit.code, null, "exam"))}
          />
        </div>
      </Card>
      <WhereYouStand unit={unit.code} />
      <Card
        title="Coming up"
        aria-label="Coming up"
        action={
          <Button size="sm" variant="ghost" onClick={() => navigate(routes.unitAssessments(unit.code))}>
            All assessments
          </Button>
        }
      >
        {open.length === 0 ? (
          <p className="type-small">
            {unit.manual ? "Nothing open with a date. Add one in Deadlines and it appears here." : "Nothing open with a date. New assessments appear here as Canvas publishes them."}
          </p>
        ) : (
          <ul className="unit-coming">
            {open.map((a) => {
              const w = workspaces ? workspaceFor(a, workspaces) : null;
              return (
                <li key={a.id}>
                  <Link to={`${routes.unitAssessments(unit.code)}?id=${encodeURIComponent(a.id)}`} className="type-body-strong">
                    {a.name}
                  </Link>{" "}
                  <span className="type-small" data-urgency={dueText(new Date(a.due!), app.today).urgency}>
                    {dueText(new Date(a.due!), app.today).text}
                    {a.weight !== null ? ` · ${formatPercent(a.weight)}` : ""}
                  </span>
                  {w && (w.rubricCriteria ?? 0) > 0 && <StatusBadge tone="action">Rubric</StatusBadge>}
                  {AiBadge && <AiBadge assessment={a} />}
                </li>
              );
            })}
          </ul>
        )}
      </Card>
      <ProjectFolders unit={unit} workspaces={workspaces} />
      <Card title="Unit outline" aria-label="Unit outline">
        <dl className="deadlines-facts">
          <dt>Assessments</dt>
          <dd className="num">{counted.length > 0 ? `${counted.length} · ${formatPercent(counted.reduce((s, a) => s + (a.weight ?? 0), 0))} of the mark` : "None listed yet"}</dd>
          <dt>Exam</dt>
          <dd>{examLine(unitPlan.solveFor, mine, (iso) => shortDate(new Date(iso)))}</dd>
          <dt>Hurdles</dt>
          <dd>{hurdles > 0 ? `${hurdles} recorded` : "None recorded"}</dd>
          <dt>AI use</dt>
          <dd>{aiUseLine(rules)}</dd>
          {groupWork > 0 && (
            <>
              <dt>Group work</dt>
              <dd>{`${groupWork} ${groupWork === 1 ? "task" : "tasks"}, no simple extension`}</dd>
            </>
          )}
          <dt>{yours ? "Your total" : "Canvas total"}</dt>
          <dd className="num">{total}</dd>
          <dt>Credit points</dt>
          <dd>6, assumed</dd>
          <dt>Teaching week</dt>
          <dd>{currentStatus(app.today).label}</dd>
        </dl>
      </Card>
      <Announcements unit={unit} />
    </div>
  );
}

function Figure({ kind, primary, value, label, detail, action, onAction }: { kind: FigureKind; primary: boolean; value: number; label: string; detail: string; action: string; onAction: () => void }) {
  return (
    <div className="unit-figure" data-kind={kind} data-primary={primary ? "" : undefined}>
      <p className="type-title num">{value}</p>
      <p className="type-body-strong">{label}</p>
      <p className="type-small">{detail}</p>
      <Button size="sm" variant={primary ? "default" : "outline"} onClick={onAction}>
        {action}
      </Button>
    </div>
  );
}

function markText(a: Assessment, now: Date, held: boolean): string {
  if (held) return "New mark";
  if (typeof a.mark === "number") return formatPercent(a.mark);
  if (typeof a.mark === "string" && a.mark) return a.mark;
  if ((a.status === "todo" || a.status === "doing") && a.due && new Date(a.due).getTime() < now.getTime()) return "Overdue";
  return a.status === "submitted" ? "Submitted" : a.status === "marked" ? "Marked" : a.status === "doing" ? "In progress" : "To do";
}

const pad2 = (n: number) => String(n).padStart(2, "0");
const isOpenWork = (a: Assessment) => a.status === "todo" || a.status === "doing";

function AssessmentsTab({ unit }: { unit: Unit }) {
  const app = useApp();
  const [params, setParams] = useSearchParams();
  const [weights, setWeights] = useState(false);
  const [editing, setEditing] = useState<Assessment | null>(null);
  const held = useHeld(app);
  const { AiBadge } = useUnitPieces();
  const loadedSpaces = useUnitWorkspaces(unit.code);
  const workspaces = loadedSpaces.data ?? [];
  const rows = useMemo(
    () =>
      app.assessments
        .filter((a) => a.unit === unit.code)
        .sort((a, b) => (a.due && b.due ? a.due.localeCompare(b.due) : a.due ? -1 : b.due ? 1 : 0) || a.name.localeCompare(b.name)),
    [app.assessments, unit.code],
  );
  const done = rows.filter((a) => !isOpenWork(a)).length;
  const opened = rows.find((a) => a.id === params.get("id")) ?? null;
  const openedSpace = opened ? workspaceFor(opened, workspaces) : null;
  const openedDue = opened?.due ? new Date(opened.due) : null;
  return (
    <div className="deadlines-page">
      <div className="deadlines-main">
        <Card
          title="Assessments"
          aria-label="Assessments"
          meta={`${rows.length} in this unit · ${done} done`}
          action={
            <Button size="sm" variant="outline" onClick={() => setWeights(true)}>
              Set weights
            </Button>
          }
        >
          <table className="unit-assessments">
            <thead>
              <tr>
                <th>Due</th>
                <th>Assessment</th>
                <th>Weight</th>
                <th>AI use</th>
                <th>Mark</th>
                <th>Workspace</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((a) => {
                const due = a.due ? dueText(new Date(a.due), app.today) : null;
                return (
                  <tr key={a.id} data-id={a.id} tabIndex={0} onClick={() => setParams({ id: a.id })} onKeyDown={(e) => e.key === "Enter" && setParams({ id: a.id })}>
                    <td className="type-small num">
                      {due ? (
                        isOpenWork(a) ? (
                          <>
                            {shortDate(new Date(a.due!))} <span data-urgency={due.urgency}>{due.text}</span>
                          </>
                        ) : (
                          due.text
                        )
                      ) : (
                        "No date"
                      )}
                    </td>
                    <td className="type-body-strong">
                      {a.name}
                      {a.groupWork ? <StatusBadge>Group</StatusBadge> : null}
                      {a.edited && Object.keys(a.edited).length > 0 ? <StatusBadge>Edited</StatusBadge> : null}
                    </td>
                    <td className="num">{a.weight === null ? "None" : formatPercent(a.weight)}</td>
                    <td>{AiBadge ? <AiBadge assessment={a} /> : null}</td>
                    <td className="num">{markText(a, app.today, held.has(a.id))}</td>
                    <td className="type-small">{workspaceFor(a, workspaces) ? "Started" : "Not started"}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </Card>
        {loadedSpaces.data ? <OwnFolders unit={unit} assessments={rows} workspaces={loadedSpaces.data} reload={loadedSpaces.reload} /> : null}
      </div>
      {opened && (
        <aside className="deadlines-drawer" aria-label="Assessment details">
          <header>
            <p className="type-small">
              {unit.label || unit.code} · {classify(opened) === "other" ? "Assessment" : KIND_LABELS[classify(opened)][0]}
            </p>
            <h2 className="type-heading">{opened.name}</h2>
            <Button variant="ghost" size="sm" onClick={() => setParams({})}>
              Close
            </Button>
          </header>
          <dl className="deadlines-facts">
            <dt>Due</dt>
            <dd className="num">{openedDue ? `${shortDate(openedDue)}, ${pad2(openedDue.getHours())}:${pad2(openedDue.getMinutes())}` : "No date"}</dd>
            <dt>Weight</dt>
            <dd className="num">{opened.excluded ? "Does not count" : opened.weight === null ? "Not on Canvas" : `${formatPercent(opened.weight)} of ${unit.label || unit.code}`}</dd>
            <dt>Mark</dt>
            <dd className="num">{held.has(opened.id) ? "New mark · Open to see" : typeof opened.mark === "number" ? formatPercent(opened.mark) : typeof opened.mark === "string" && opened.mark ? opened.mark : "Not marked"}</dd>
            <dt>Workspace</dt>
            <dd className="type-small">{openedSpace ? openedSpace.dir : "Not started"}</dd>
          </dl>
          {editSummary(opened) && <p className="type-small">{`${editSummary(opened)} Edit it to see what Canvas says.`}</p>}
          <div className="deadlines-drawer-actions">
            <WorkspaceButton assessment={opened} />
            <Button size="sm" variant="outline" onClick={() => setEditing(opened)}>
              Edit
            </Button>
          </div>
        </aside>
      )}
      <WeightsDialog unit={unit.code} open={weights} onClose={() => setWeights(false)} />
      <EditAssessmentDialog assessment={editing} onClose={() => setEditing(null)} />
    </div>
  );
}
