// "Study": one unit in one week, a board of ways to study with a status line each, and the chosen way
// on the stage. Stages owned by other features come through `installStudyPieces`; one that nobody
// installed says it is not available yet.
import { useEffect, useMemo, useState, type ComponentType, type ReactNode } from "react";
import { Link, Navigate, useLocation, useNavigate, useParams, useSearchParams } from "react-router";
import {
  Button,
  Card,
  courseServices,
  dueText,
  EmptyState,
  NoteNotice,
  PageHeader,
  pieceSlot,
  platformWording,
  readLocal,
  routePaths,
  unitNextItem,
  useApp,
  writeLocal,
  type Assessment,
} from "../frame";
import { libraryNotes, loadNoteIndex, shelfParam } from "../notes";
import { boardStatus, chooseUnit, chooseWeek, modeOf, nextExam, onNowLine, onNowOf, onNowTarget, openAssignments, STUDY_LAST_KEY, STUDY_MODES, streamOfMode, type StudyMode } from "./hub";
import { useDeck } from "./ReviseScreen";
import { ReviewSession } from "./ReviewSession";
import "./revise.css";

export interface StageProps {
  unit: string;
  week: number;
  stream: "lecture" | "tutorial";
}

// What the hub hands the class session it hosts: its navigation row (the unit and week choosers),
// the notice of the class on now, the row of ways to study, and the stage of a way that is neither
// the lecture nor the tutorial, shown where the session's document would be.
export interface SessionHost {
  nav?: ReactNode;
  notice?: ReactNode;
  tabs?: ReactNode;
  stage?: ReactNode;
}

export interface SessionStageProps extends StageProps {
  host?: SessionHost;
}

export interface StudyPieces {
  // The class session (Lecture and Tutorial, and the container of every other stage), the note
  // import, the spoken tutor, Memorise and the practice questions of Exam prep.
  stages?: Partial<Record<"dump" | "talk" | "memorise" | "practice", ComponentType<StageProps>>> & { session?: ComponentType<SessionStageProps> };
}

const slot = pieceSlot<StudyPieces>([]);
// Each owner brings its own stages, so the stages installed so far are kept beside the ones added.
let installedStages: NonNullable<StudyPieces["stages"]> = {};
export function installStudyPieces(pieces: StudyPieces): () => void {
  const before = installedStages;
  installedStages = { ...installedStages, ...pieces.stages };
  const undo = slot.install({ ...pieces, stages: installedStages });
  return () => {
    installedStages = before;
    undo();
  };
}
export const StudyPiecesProvider = slot.Provider;
// The stages installed so far, for a screen that shows another owner's stage inside its own.
export const useStudyPieces = slot.use;

const DAY = 86_400_000;
const asDate = (iso: string | null) => (iso ? new Date(iso) : null);

function useTermWeeks(now: Date) {
  const services = courseServices();
  const weeks = services.teachingWeeks();
  const current = services.teachingWeekOf(now);
  // Teaching weeks behind and none ahead: the study vacation, the exams or the term's end (a break
  // inside the term has teaching weeks on both sides).
  const weekAt = (k: number) => services.teachingWeekOf(new Date(now.getTime() + k * 7 * DAY));
  const span = Array.from({ length: 26 }, (_, k) => k + 1);
  const pastTeaching = current === null && span.some((k) => weekAt(-k) !== null) && !span.some((k) => weekAt(k) !== null);
  return { weeks, current, pastTeaching };
}

function useStartedWeeks(unit: string | null) {
  const [started, setStarted] = useState<{ lecture: Set<number>; tutorial: Set<number> }>({ lecture: new Set(), tutorial: new Set() });
  useEffect(() => {
    let live = true;
    if (!unit) return;
    loadNoteIndex()
      .then((index) => {
        const notes = libraryNotes(index, {}).filter((n) => n.unit === unit && n.shelf !== "hidden" && n.week !== null);
        const weeksOf = (ok: (kind: string) => boolean) => new Set(notes.filter((n) => ok(n.kind)).map((n) => n.week!));
        if (live)
          setStarted({
            lecture: weeksOf((k) => k === "lecture"),
            tutorial: weeksOf((k) => k === "attempt" || k === "solution" || k === "review" || k === "tutorial"),
          });
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [unit]);
  return started;
}

// The tour points at the Lecture choice for writing notes and at Talk for the spoken tutor.
const tileTour = (mode: StudyMode) => (mode === "lecture" ? "study-write" : mode === "talk" ? "talk" : undefined);

function NotAvailable({ label }: { label: string }) {
  return <EmptyState title={`${label} is not available yet`} body="It comes with a later version of Tuvora." />;
}

function FlashcardsStage({ unit }: { unit: string }) {
  const navigate = useNavigate();
  const { deck } = useDeck(unit);
  const [reviewing, setReviewing] = useState(false);
  const due = deck?.queue.length ?? 0;
  if (reviewing) return <ReviewSession deck={deck} onStop={() => setReviewing(false)} />;
  if (!deck) return null;
  if (due === 0)
    return (
      <EmptyState
        title={`Nothing due for ${unit} today`}
        body="Make cards from your notes with Make more, then Flashcards. They join your review queue."
        action={
          <Button size="sm" variant="outline" onClick={() => navigate(routePaths.revise(unit))}>
            Open Revise
          </Button>
        }
      />
    );
  return (
    <div className="study-stage-row">
      <p className="type-body-strong">{due === 1 ? "1 card due" : `${due} cards due`}</p>
      <Button size="sm" onClick={() => setReviewing(true)}>
        Start review
      </Button>
      <Link to={routePaths.revise(unit)}>{`All of ${unit}'s cards`}</Link>
    </div>
  );
}

function ExamStage({ unit, exam, Practice, stage }: { unit: string; exam: Assessment | null; Practice?: ComponentType<StageProps>; stage: StageProps }) {
  const { today } = useApp();
  return (
    <div className="study-stage-stack">
      {exam ? (
        <Card title="Next exam" meta={dueText(asDate(exam.due), today).text}>
          <p className="type-body">{exam.name}</p>
        </Card>
      ) : (
        <EmptyState title={`No exam on your list for ${unit}`} />
      )}
      <Link to={routePaths.revise(unit, "plan")}>Exam plan and coverage</Link>
      {Practice ? <Practice {...stage} /> : null}
    </div>
  );
}

function AssignmentStage({ unit, list }: { unit: string; list: Assessment[] }) {
  const { today } = useApp();
  const navigate = useNavigate();
  if (list.length === 0)
    return (
      <EmptyState
        title={`Nothing open for ${unit}`}
        body="Assessments arrive with each Canvas sync. Everything submitted or marked is on the unit's Assessments."
        action={
          <Button size="sm" variant="outline" onClick={() => navigate(routePaths.unitAssessments(unit))}>
            Open Assessments
          </Button>
        }
      />
    );
  return (
    <ul className="study-assignments">
      {list.map((a) => (
        <li key={a.id}>
          <span className="type-body-strong">{a.name}</span>
          <span className="type-small">{a.due ? dueText(asDate(a.due), today).text : "No due date"}</span>
          {a.weight !== null && <span className="type-small num">{`${a.weight}%`}</span>}
          <Link to={routePaths.unitAssessments(unit, a.id)}>Rubric and AI rule</Link>
          <Link to={routePaths.unitAssessments(unit, a.id)}>Workspace</Link>
        </li>
      ))}
    </ul>
  );
}

function UnitNotFound() {
  const navigate = useNavigate();
  return (
    <div className="study-page">
      <PageHeader title="Study" />
      <EmptyState
        title="Unit not found"
        body="That unit is not in your enrolments. Units come from Canvas. If you have just enrolled, the next sync brings it in."
        action={
          <Button size="sm" variant="outline" onClick={() => navigate(routePaths.study())}>
            Open Study
          </Button>
        }
      />
    </div>
  );
}

export function StudyScreen() {
  const { code } = useParams();
  const location = useLocation();
  const [params, setParams] = useSearchParams();
  const navigate = useNavigate();
  const { units, timetable, assessments, today } = useApp();
  const pieces = useStudyPieces();
  const codes = useMemo(() => units.map((u) => u.code.toUpperCase()), [units]);
  const events = timetable?.events ?? [];
  const term = useTermWeeks(today);
  const unit = code ? code.toUpperCase() : null;
  const known = unit !== null && codes.includes(unit);
  const started = useStartedWeeks(known ? unit : null);
  const { deck } = useDeck(known ? unit : null);

  useEffect(() => {
    if (known) writeLocal(STUDY_LAST_KEY, unit!);
  }, [known, unit]);

  if (!unit) {
    const onNow = courseServices().currentClass(events, today);
    const chosen = chooseUnit({ units: codes, onNow: onNow?.unit ?? null, last: readLocal(STUDY_LAST_KEY), events, now: today });
    if (!chosen)
      return (
        <div className="study-page">
          <PageHeader title="Study" />
          <EmptyState title="What are you studying?" body="Units come from Canvas. If you have just enrolled, the next sync brings it in." />
        </div>
      );
    // The class on now picked the unit: its stream opens, with a notice the student can wave away.
    const target = onNowTarget(chosen, onNow, params);
    const query = target.params.toString();
    return <Navigate to={`${routePaths.studyUnit(chosen)}${query ? `?${query}` : ""}`} replace state={target.state} />;
  }
  if (!known) return <UnitNotFound />;

  const week = chooseWeek(params.get("week"), term);
  const mode = modeOf(params.get("mode"));
  const change = (patch: { unit?: string; week?: number; mode?: StudyMode | null }) => {
    const next = new URLSearchParams(params);
    if (patch.week !== undefined) next.set("week", String(patch.week));
    if (patch.mode !== undefined) {
      if (patch.mode === null) next.delete("mode");
      else next.set("mode", patch.mode);
    }
    if (patch.unit && patch.unit !== unit) navigate(`${routePaths.studyUnit(patch.unit)}?${next.toString()}`, { replace: true });
    else setParams(next, { replace: true });
  };

  const exam = nextExam(assessments, unit, today);
  const open = openAssignments(assessments, unit);
  const due = deck?.queue.length ?? null;
  const when = (a: Assessment) => dueText(asDate(a.due), today).text;
  const facts = {
    week,
    notesStarted: started.lecture.has(week),
    workStarted: started.tutorial.has(week),
    exam,
    due,
    assignment: open.find((a) => a.due) ?? null,
    dueText: when,
    wording: platformWording,
  };
  const stage: StageProps = { unit, week, stream: mode ? streamOfMode(mode) : "lecture" };
  const Stage = (m: StudyMode) => {
    const stages = pieces.stages ?? {};
    switch (m) {
      case "lecture":
      case "tutorial":
        return stages.session ? <stages.session {...stage} /> : <NotAvailable label={m === "lecture" ? "The lecture session" : "The tutorial session"} />;
      case "flashcards":
        return <FlashcardsStage unit={unit} />;
      case "exam":
        return <ExamStage unit={unit} exam={exam} Practice={stages.practice} stage={stage} />;
      case "assignment":
        return <AssignmentStage unit={unit} list={open} />;
      case "dump":
        return stages.dump ? <stages.dump {...stage} /> : <NotAvailable label="Importing notes" />;
      case "talk":
        return stages.talk ? <stages.talk {...stage} /> : <NotAvailable label="Talking with Wemi" />;
      case "memorise":
        return stages.memorise ? <stages.memorise {...stage} /> : <NotAvailable label="Memorise" />;
    }
  };

  // Shown while the stream the class on now opened is still on the stage; changing unit, week or
  // mode replaces the address without this state, so the notice goes with it.
  const opened = mode ? onNowOf(location.state, unit, streamOfMode(mode)) : null;
  const notNow = () => {
    // Back where the student came from, or Today when the study page was the first one shown.
    const idx = (window.history.state as { idx?: unknown } | null)?.idx;
    if (typeof idx === "number" && idx > 0) navigate(-1);
    else navigate(routePaths.today(), { replace: true });
  };

  const unitLine = (c: string) => {
    const next = unitNextItem(c, [], events, today);
    return next.kind === "class" ? next.line : "No class coming up";
  };

  const choosers = (
    <div className="study-choosers">
      <label className="type-small">
        <span>Unit</span>
        <select className="input" aria-label="Unit" value={unit} onChange={(e) => change({ unit: e.target.value })}>
          {codes.map((c) => (
            <option key={c} value={c}>{`${c} · ${unitLine(c)}`}</option>
          ))}
        </select>
      </label>
      <label className="type-small">
        <span>Week</span>
        <select className="input" aria-label="Week" value={week} onChange={(e) => change({ week: Number(e.target.value) })}>
          {Array.from({ length: term.weeks }, (_, i) => i + 1).map((w) => (
            <option key={w} value={w}>
              {`Week ${w}${started.lecture.has(w) || started.tutorial.has(w) ? " · notes" : ""}`}
            </option>
          ))}
        </select>
      </label>
      <Link data-tour="study-notes" to={`${routePaths.brain()}?shelf=${encodeURIComponent(shelfParam({ kind: "unit", unit, week }))}`}>
        View all notes
      </Link>
    </div>
  );
  const notice = opened ? (
    <NoteNotice
      className="study-on-now"
      title={onNowLine(unit, opened)}
      action={
        <Button size="sm" variant="outline" onClick={notNow}>
          Not now
        </Button>
      }
    />
  ) : null;
  const tabs = (mark?: string) => (
    <div className="study-stage-tabs" role="group" aria-label="What you are studying" data-tour={mark}>
      {STUDY_MODES.map((m) => (
        <Button key={m.id} size="sm" variant={m.id === mode ? "default" : "ghost"} aria-pressed={m.id === mode} data-tour={tileTour(m.id)} onClick={() => change({ mode: m.id })}>
          {m.label}
        </Button>
      ))}
      <Button size="sm" variant="outline" title="Back to the choices" onClick={() => change({ mode: null })}>
        All choices
      </Button>
    </div>
  );
  const label = mode ? STUDY_MODES.find((m) => m.id === mode)!.label : "";

  // With the class session installed, every way of studying opens inside it: the lecture and the
  // tutorial are the session itself, any other way takes the document's place beside the lecture
  // notes, and the session's header carries the choosers and the notice.
  const Session = pieces.stages?.session;
  if (mode !== null && Session) {
    const own = mode !== "lecture" && mode !== "tutorial";
    return (
      <div className="study-page study-hosted">
        <Session
          unit={unit}
          week={week}
          stream={streamOfMode(mode)}
          host={{
            nav: choosers,
            notice,
            tabs: tabs("study-stage"),
            stage: own ? (
              <section className="study-stage" aria-labelledby="stage-title">
                <h2 id="stage-title" className="type-heading">
                  {label}
                </h2>
                {Stage(mode)}
              </section>
            ) : undefined,
          }}
        />
      </div>
    );
  }

  return (
    <div className="study-page">
      <PageHeader title="Study" meta={`${unit} · Week ${week}`} />
      {choosers}
      {mode === null ? (
        <section className="study-board" aria-labelledby="stage-title" data-tour="study-stage">
          <h2 id="stage-title" className="type-heading">
            What are you studying?
          </h2>
          <p className="type-small">Ways to study</p>
          <ul className="study-tiles">
            {STUDY_MODES.map((m) => (
              <li key={m.id}>
                <button type="button" className="study-tile" data-tour={tileTour(m.id)} onClick={() => change({ mode: m.id })}>
                  <span className="type-body-strong">{m.label}</span>
                  <span className="type-small study-tile-status">{boardStatus(m.id, facts)}</span>
                </button>
              </li>
            ))}
          </ul>
        </section>
      ) : (
        <section className="study-stage" aria-labelledby="stage-title" data-tour="study-stage">
          {notice}
          {tabs()}
          <h2 id="stage-title" className="type-heading">
            {label}
          </h2>
          {Stage(mode)}
        </section>
      )}
    </div>
  );
}
