import { useMemo, useState } from "react";
import { Link, Navigate, NavLink, useLocation, useNavigate, useParams, useSearchParams } from "react-router";
import { Button, Card, courseServices, dueText, EmptyState, InlineConfirm, PageHeader, routes, unitNextItem, useApp, type Assessment, type Unit } from "../frame";
import { WeightsDialog } from "./AssessmentDialogs";
import { classify, formatPercent, KIND_LABELS } from "./assessments";
import "./courses.css";
import { FinishedUnitsCard, MarksCard, WhatIfCard } from "./MarksCards";
import { currentStatus } from "./term";
import { UnitDialog } from "./UnitDialog";
import { useUnitPieces } from "./unitPieces";
import { assignmentsFigure, examsFigure, FILE_REFUSED, FILE_REFUSED_DETAIL, primaryFigure, unitFileAllowed, unitRouteCode, weekSessionRoute, type FigureKind } from "./unitScreens";
import { currentProfile, gradeBand } from "./universities";
import { WhereYouStand } from "./WhereYouStand";

// The Units screens: the list of the student's units with a card each, and a unit's page with its
// overview and assessments.

const displayTitle = (u: Unit) => (u.name && u.name !== u.code && u.name !== u.label ? u.name : u.label || u.code);

function UnitCard({ unit }: { unit: Unit }) {
  const app = useApp();
  const events = app.timetable?.events ?? [];
  const next = unitNextItem(unit.code, app.assessments, events, app.today);
  const tone = app.unitTone(unit.code) ?? undefined;
  const band = typeof unit.score === "number" ? gradeBand(unit.score) : null;
  const urgency = next.kind === "assessment" ? (next.overdue ? "urgent" : dueText(new Date(next.assessment.due!), app.today).urgency) : "none";
  return (
    <Link to={routes.unit(unit.code)} className="unit-card" data-tone={tone} aria-label={unit.label || unit.name}>
      <div className="unit-card-cover">
        <span className="type-heading">{unit.label || unit.name}</span>
        <span className="unit-card-score type-small num">
          {typeof unit.score === "number" ? (
            <>
              {unit.score.toFixed(1)}
              {band ? ` ${band.code}` : ""} <span className="sr-only">Canvas total</span>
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
  const [adding, setAdding] = useState(false);
  const words = currentProfile().words;
  const n = app.units.length;
  return (
    <div className="courses-page units-page">
      <PageHeader
        title={words.Units}
        meta={n > 0 ? `${n} this semester` : undefined}
        actions={
          n > 0 ? (
            <Button size="sm" variant="outline" onClick={() => setAdding(true)}>
              Add a unit
            </Button>
          ) : undefined
        }
      />
      {n === 0 ? (
        <Card title="Your units">
          <EmptyState
            title="No units yet"
            body="Add your units and they appear here, each with what is next and where its mark stands. If your university has a Canvas, you can connect it in Settings instead."
            action={
              <Button size="sm" onClick={() => setAdding(true)}>
                Add a unit
              </Button>
            }
          />
        </Card>
      ) : (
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
      )}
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
      {tab === "file" && <FileTab unit={unit} />}
      {tab === "weeks" && (WeeksTab ? <WeeksTab unit={unit} /> : <NotYet />)}
      {(tab === "notes" || tab === "files") && (
        <Card>
          <EmptyState title="Not available yet" body="This part of the unit page is still to come." />
        </Card>
      )}
      <UnitDialog open={editing} unit={unit} onClose={() => setEditing(false)} />
    </div>
  );
}

function Overview({ unit }: { unit: Unit }) {
  const app = useApp();
  const navigate = useNavigate();
  const assignments = assignmentsFigure(unit.code, app.assessments, app.today);
  const exams = examsFigure(unit.code, app.assessments, app.today, 0);
  const primary: FigureKind = primaryFigure({ now: app.today, assignment: assignments.soonest, assignmentsSoon: assignments.value, exam: exams.soonest, cardsDue: 0, weeksToWrite: 0 });
  const open = app.assessments
    .filter((a) => a.unit === unit.code && (a.status === "todo" || a.status === "doing") && a.due)
    .sort((a, b) => a.due!.localeCompare(b.due!) || a.name.localeCompare(b.name))
    .slice(0, 4);
  const mine = app.assessments.filter((a) => a.unit === unit.code);
  const counted = mine.filter((a) => !a.excluded && a.weight !== null);
  const hurdles = mine.filter((a) => a.hurdle).length;
  return (
    <div className="courses-cards">
      <Card title="What to do now" aria-label="What to do now">
        <div className="unit-figures">
          <Figure primary={primary === "assignments"} value={assignments.value} label={assignments.label} detail={assignments.detail} action="Open assessments" onAction={() => navigate(routes.unitAssessments(unit.code))} />
          <Figure primary={primary === "exams"} value={exams.value} label={exams.label} detail={exams.detail} action="Exam prep" onAction={() => navigate(routes.revise(unit.code))} />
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
            {open.map((a) => (
              <li key={a.id}>
                <Link to={`${routes.unitAssessments(unit.code)}?id=${encodeURIComponent(a.id)}`} className="type-body-strong">
                  {a.name}
                </Link>{" "}
                <span className="type-small" data-urgency={dueText(new Date(a.due!), app.today).urgency}>
                  {dueText(new Date(a.due!), app.today).text}
                  {a.weight !== null ? ` · ${formatPercent(a.weight)}` : ""}
                </span>
              </li>
            ))}
          </ul>
        )}
      </Card>
      <Card title="Unit outline" aria-label="Unit outline">
        <dl className="deadlines-facts">
          <dt>Assessments</dt>
          <dd className="num">{counted.length > 0 ? `${counted.length} · ${formatPercent(counted.reduce((s, a) => s + (a.weight ?? 0), 0))} of the mark` : "None listed yet"}</dd>
          <dt>Hurdles</dt>
          <dd>{hurdles > 0 ? `${hurdles} recorded` : "None recorded"}</dd>
          <dt>Canvas total</dt>
          <dd className="num">{typeof unit.score === "number" ? formatPercent(unit.score) : "Not released yet"}</dd>
          <dt>Credit points</dt>
          <dd>6, assumed</dd>
          <dt>Teaching week</dt>
          <dd>{currentStatus(app.today).label}</dd>
        </dl>
      </Card>
    </div>
  );
}

function Figure({ primary, value, label, detail, action, onAction }: { primary: boolean; value: number; label: string; detail: string; action: string; onAction: () => void }) {
  return (
    <div className="unit-figure" data-primary={primary ? "" : undefined}>
      <p className="type-title num">{value}</p>
      <p className="type-body-strong">{label}</p>
      <p className="type-small">{detail}</p>
      <Button size="sm" variant={primary ? "default" : "outline"} onClick={onAction}>
        {action}
      </Button>
    </div>
  );
}

function markText(a: Assessment, now: Date): string {
  if (typeof a.mark === "number") return formatPercent(a.mark);
  if (typeof a.mark === "string" && a.mark) return a.mark;
  if ((a.status === "todo" || a.status === "doing") && a.due && new Date(a.due).getTime() < now.getTime()) return "Overdue";
  return a.status === "submitted" ? "Submitted" : a.status === "marked" ? "Marked" : a.status === "doing" ? "In progress" : "To do";
}

function AssessmentsTab({ unit }: { unit: Unit }) {
  const app = useApp();
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const [weights, setWeights] = useState(false);
  const rows = useMemo(
    () =>
      app.assessments
        .filter((a) => a.unit === unit.code)
        .sort((a, b) => (a.due && b.due ? a.due.localeCompare(b.due) : a.due ? -1 : b.due ? 1 : 0) || a.name.localeCompare(b.name)),
    [app.assessments, unit.code],
  );
  const done = rows.filter((a) => a.status === "submitted" || a.status === "marked").length;
  const opened = rows.find((a) => a.id === params.get("id")) ?? null;
  return (
    <div className="deadlines-page">
      <Card
        title="Assessments"
        aria-label="Assessments"
        meta={`${rows.length} in this unit · ${done} done`}
        action={
          <Button size="sm" variant="outline" onClick={() => setWeights(true)}>
            Set weights
          </Button>
        }
        className="deadlines-main"
      >
        <table className="unit-assessments">
          <thead>
            <tr>
              <th>Due</th>
              <th>Assessment</th>
              <th>Weight</th>
              <th>Mark</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((a) => (
              <tr key={a.id} data-id={a.id} tabIndex={0} onClick={() => setParams({ id: a.id })} onKeyDown={(e) => e.key === "Enter" && setParams({ id: a.id })}>
                <td className="type-small num">{a.due ? dueText(new Date(a.due), app.today).text : "No date"}</td>
                <td className="type-body-strong">
                  {a.name}
                  {a.groupWork ? <span className="type-small"> · Group</span> : null}
                </td>
                <td className="num">{a.weight === null ? "None" : formatPercent(a.weight)}</td>
                <td className="num">{markText(a, app.today)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </Card>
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
            <dd className="num">{opened.due ? dueText(new Date(opened.due), app.today).text : "No date"}</dd>
            <dt>Weight</dt>
            <dd className="num">{opened.excluded ? "Does not count" : opened.weight === null ? "Not on Canvas" : `${formatPercent(opened.weight)} of ${unit.label || unit.code}`}</dd>
            <dt>Mark</dt>
            <dd className="num">{typeof opened.mark === "number" ? formatPercent(opened.mark) : typeof opened.mark === "string" && opened.mark ? opened.mark : "Not marked"}</dd>
          </dl>
          <div className="deadlines-drawer-actions">
            <Button size="sm" variant="outline" onClick={() => navigate(routes.unitAssessments(unit.code, opened.id))}>
              Open workspace
            </Button>
          </div>
        </aside>
      )}
      <WeightsDialog unit={unit.code} open={weights} onClose={() => setWeights(false)} />
    </div>
  );
}

function FileTab({ unit }: { unit: Unit }) {
  const [params] = useSearchParams();
  const path = params.get("path");
  if (!unitFileAllowed(path, unit.code)) {
    return (
      <Card>
        <EmptyState title={FILE_REFUSED} body={FILE_REFUSED_DETAIL} />
      </Card>
    );
  }
  return (
    <Card>
      <EmptyState title={path!.split("/").pop()!} body="Opening downloaded files here is still to come." />
    </Card>
  );
}
