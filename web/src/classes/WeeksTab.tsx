// The unit page's Weeks tab: "This week" with the few things to do, and a row per week with its
// Canvas modules, whether it has notes and cards, and the week's lecture and tutorial sessions.
import { useEffect, useState } from "react";
import { Link, useNavigate } from "react-router";
import { Button, Card, courseServices, EmptyState, routes, StatusBadge, useApp, type Assessment, type Unit } from "../frame";
import { courseTree, unsavedFiles, useWorkspaceOf } from "../courses";
import { libraryNotes, loadNoteIndex, LooseNotesList } from "../notes";
import { onSessionsChange, readSessions, useDeck, weeksWithContent } from "../study";
import { anchorWeek, extrasLabel, foldRows, newFilesLine, thisWeekItems, weekExtras, weekRows, type ThisWeekItem } from "./weeks";

type CanvasState = { state: "off" | "own" | "loading" | "error" } | { state: "ready"; modules: Map<number, { names: string[]; files: number }>; newFiles: number };

function useUnitModules(code: string, on: boolean): CanvasState {
  const [state, setState] = useState<CanvasState>({ state: on ? "loading" : "off" });
  useEffect(() => {
    if (!on) return setState({ state: "off" });
    let live = true;
    setState({ state: "loading" });
    courseTree(code)
      .then(async (tree) => {
        const modules = new Map<number, { names: string[]; files: number }>();
        for (const m of tree.modules) {
          if (m.week === null) continue;
          const entry = modules.get(m.week) ?? { names: [], files: 0 };
          entry.names.push(m.name);
          entry.files += new Set(m.items.flatMap((i) => i.fileIds)).size;
          modules.set(m.week, entry);
        }
        // The files not yet in the notes folder; a failed read of the materials index counts none.
        const newFiles = await unsavedFiles(code, { tree }).then(
          (rows) => rows.length,
          () => 0,
        );
        if (live) setState({ state: "ready", modules, newFiles });
      })
      .catch((e: unknown) => {
        if (live) setState({ state: /no current unit with code/i.test(e instanceof Error ? e.message : String(e)) ? "own" : "error" });
      });
    return () => {
      live = false;
    };
  }, [code, on]);
  return state;
}

type NoteWeeks = { any: Set<number>; lecture: Set<number>; extras: ReturnType<typeof weekExtras> };

function useNoteWeeks(code: string): NoteWeeks {
  const [weeks, setWeeks] = useState<NoteWeeks>({ any: new Set<number>(), lecture: new Set<number>(), extras: new Map() });
  useEffect(() => {
    let live = true;
    loadNoteIndex()
      .then((index) => {
        const notes = libraryNotes(index, {}).filter((n) => n.unit === code && n.week !== null && n.shelf !== "hidden");
        if (live) setWeeks({ any: new Set(notes.map((n) => n.week!)), lecture: new Set(notes.filter((n) => n.stream === "lecture").map((n) => n.week!)), extras: weekExtras(notes, code) });
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [code]);
  return weeks;
}

const two = (n: number) => String(n).padStart(2, "0");
const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

export function WeeksTab({ unit }: { unit: Unit }) {
  const app = useApp();
  const navigate = useNavigate();
  const services = courseServices();
  const code = unit.code;
  const teaching = services.teachingWeeks();
  const anchor = anchorWeek(app.today, (d) => services.teachingWeekOf(d));
  const thisWeek = services.teachingWeekOf(app.today);
  const canvas = useUnitModules(code, app.live.canvasConfigured && app.live.desktop);
  const noteWeeks = useNoteWeeks(code);
  const [sessions, setSessions] = useState(readSessions);
  useEffect(() => onSessionsChange(() => setSessions(readSessions())), []);
  const { deck } = useDeck(code);
  const [unfolded, setUnfolded] = useState(false);
  const [loose, setLoose] = useState(false);

  const lectureWeeks = new Set([...weeksWithContent(code, "lecture", 13, sessions), ...noteWeeks.lecture]);
  const withNotes = new Set([...lectureWeeks, ...weeksWithContent(code, "tutorial", 13, sessions), ...noteWeeks.any]);
  const cardWeeks = new Set((deck?.scheduled ?? []).map((c) => c.week).filter((w): w is number => w !== null));
  const modules = canvas.state === "ready" ? canvas.modules : new Map<number, { names: string[]; files: number }>();
  const rows = weekRows({ teachingWeeks: teaching, modules, withNotes });
  const fold = foldRows(rows, anchor);
  const shown = unfolded ? rows : fold.shown;
  const items = thisWeekItems({ unit: code, now: app.today, assessments: app.assessments, anchor, lectureNotes: lectureWeeks, moduleWeeks: [...modules.keys()], cardsDue: deck?.queue.length ?? 0 });
  const open = (week: number, stream: "lecture" | "tutorial") => navigate(routes.unitWeeks(code, week, stream));

  const meta =
    canvas.state === "own"
      ? "Not on Canvas"
      : canvas.state === "off"
        ? "Canvas is not connected"
        : canvas.state === "error"
          ? "Canvas modules could not be read"
          : canvas.state === "loading"
            ? undefined
            : modules.size
              ? plural(modules.size, "week on Canvas", "weeks on Canvas")
              : "Canvas has no weekly modules";

  const itemView = (item: ThisWeekItem, first: boolean) => {
    const variant = first ? "default" : "outline";
    if (item.kind === "assessment") {
      const exam = item.assessment.kind === "exam";
      return (
        <>
          <span className="type-body-strong">{item.assessment.name}</span>
          <span className="type-small">{item.when}</span>
          {exam ? (
            <Button size="sm" variant={variant} onClick={() => navigate(routes.revise(code))}>
              Open exams
            </Button>
          ) : (
            <WorkspaceAction assessment={item.assessment} variant={variant} />
          )}
        </>
      );
    }
    if (item.kind === "lecture")
      return (
        <>
          <span className="type-body-strong">{`Week ${two(item.week)} lecture`}</span>
          <span className="type-small">{item.line}</span>
          <Button size="sm" variant={variant} onClick={() => open(item.week, "lecture")}>
            Open notes
          </Button>
        </>
      );
    return (
      <>
        <span className="type-body-strong">{plural(item.due, "card")} due</span>
        <span className="type-small">In this unit</span>
        <Button size="sm" variant={variant} onClick={() => navigate(routes.revise(code))}>
          Review
        </Button>
      </>
    );
  };

  return (
    <div className="class-weeks">
      <Card title="This week" meta={`${items.length} to do`}>
        {items.length ? (
          <ul className="class-this-week">
            {items.map((item, i) => (
              <li key={i}>{itemView(item, i === 0)}</li>
            ))}
          </ul>
        ) : (
          <EmptyState
            title="Nothing needs you here today"
            body="Every week so far has notes, and nothing in this unit is due soon."
            action={
              <Button size="sm" onClick={() => open(anchor ?? 1, "lecture")}>
                {`Open week ${anchor ?? 1} lecture`}
              </Button>
            }
          />
        )}
      </Card>
      <Card title="Weeks" meta={meta}>
        {canvas.state === "loading" ? (
          <ul className="class-week-rows" aria-busy="true">
            {[0, 1, 2, 3].map((i) => (
              <li key={i} className="class-week-row class-week-placeholder" />
            ))}
          </ul>
        ) : (
          <ul className="class-week-rows">
            {fold.label ? (
              <li className="class-week-fold">
                <Button size="sm" variant="ghost" onClick={() => setUnfolded((u) => !u)}>
                  {unfolded ? "Hide earlier weeks" : fold.label}
                </Button>
                {!unfolded ? <span className="type-small">{fold.count}</span> : null}
              </li>
            ) : null}
            {shown.map((r) => (
              <li key={r.week} className="class-week-row" data-current={r.week === thisWeek ? "" : undefined}>
                <span className="type-small class-week-no">{`Wk ${two(r.week)}`}</span>
                <span className="class-week-name">{r.modules.length ? r.modules.join(", ") : `Week ${r.week}`}</span>
                <span className={r.notes ? "class-mark" : "class-mark class-mark-off"} aria-label={r.notes ? "Has notes" : "No notes"} title={r.notes ? "Has notes" : "No notes"}>
                  Notes
                </span>
                <span className={cardWeeks.has(r.week) ? "class-mark" : "class-mark class-mark-off"} aria-label={cardWeeks.has(r.week) ? "Has cards" : "No cards"} title={cardWeeks.has(r.week) ? "Has cards" : "No cards"}>
                  Cards
                </span>
                {r.files ? <span className="type-small">{plural(r.files, "file")}</span> : null}
                {noteWeeks.extras.get(r.week) ? (
                  <Link className="type-small class-week-more" to={routes.unitNotes(code, null, r.week)}>
                    {extrasLabel(noteWeeks.extras.get(r.week)!)}
                  </Link>
                ) : null}
                {canvas.state === "ready" && canvas.modules.size > 0 && !r.modules.length ? <span className="type-small">Nothing on Canvas yet</span> : null}
                {r.week === thisWeek ? <StatusBadge tone="action">This week</StatusBadge> : null}
                <Button size="sm" variant="outline" aria-label={`Week ${r.week} lecture`} onClick={() => open(r.week, "lecture")}>
                  Lecture
                </Button>
                <Button size="sm" variant="outline" aria-label={`Week ${r.week} tutorial`} onClick={() => open(r.week, "tutorial")}>
                  Tutorial
                </Button>
              </li>
            ))}
          </ul>
        )}
        <footer className="class-weeks-foot">
          {canvas.state === "ready" && canvas.newFiles > 0 ? <span className="type-small">{newFilesLine(canvas.newFiles)}</span> : null}
          <Button size="sm" variant="outline" onClick={() => navigate(routes.studyUnit(code, anchor, "dump"))}>
            Import notes
          </Button>
          <Button size="sm" variant="ghost" aria-expanded={loose} onClick={() => setLoose((l) => !l)}>
            {loose ? "Hide notes without a week" : "Notes without a week"}
          </Button>
        </footer>
      </Card>
      {loose ? <LooseNotesList unit={code} /> : null}
    </div>
  );
}

// "Open workspace" when the assessment has one (it opens among the unit's assessments), else "Start
// workspace", which goes to the unit's assessments.
function WorkspaceAction({ assessment, variant }: { assessment: Assessment; variant: "default" | "outline" }) {
  const navigate = useNavigate();
  const found = useWorkspaceOf(assessment);
  return found ? (
    <Button size="sm" variant={variant} onClick={() => navigate(routes.unitAssessments(assessment.unit, found.name))}>
      Open workspace
    </Button>
  ) : (
    <Button size="sm" variant={variant} onClick={() => navigate(routes.unitAssessments(assessment.unit))}>
      Start workspace
    </Button>
  );
}
