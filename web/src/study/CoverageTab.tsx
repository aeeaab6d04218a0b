// Revise's Coverage tab: week by week, what the unit put on Canvas against what the student has done,
// the score and status of each week, and the gaps to close first; for all units, a row of week bars
// each. A week opens a drawer with its details and the Canvas files to save into the week's folder.
import { useEffect, useMemo, useState } from "react";
import { Link, useNavigate } from "react-router";
import { comingExams, countdownText, courseTree, examDateText, saveMaterial, termList } from "../courses";
import { Button, Card, EmptyState, isDesktopShell, routePaths, Scrim, Stat, StatRow, useApp } from "../frame";
import { loadNoteIndex } from "../notes";
import { canvasWeeks, coverageGaps, nextStep, noteFacts, unitSummary, unitWeeks, type CanvasWeek, type NoteFacts, type WeekCards, type WeekCoverage } from "./coverage";
import { todayDay } from "./days";
import { loadDeck } from "./deck";
import { onMissesChange, practiceMisses } from "./practice";

const SHOWN_GAPS = 7;
const SHOWN_ITEMS = 12;
const two = (n: number) => String(n).padStart(2, "0");

interface UnitFacts {
  notes: NoteFacts[];
  cards: Map<number, WeekCards>;
  canvas: Map<number, CanvasWeek>;
}

// The notes', cards' and Canvas modules' facts of each unit: every note is read once, whatever the
// number of units; the units' modules are read side by side, and a unit whose modules cannot be read
// has no Canvas material.
async function loadFacts(units: readonly string[], today: string): Promise<Map<string, UnitFacts>> {
  const trees = isDesktopShell() ? Promise.all(units.map((u) => courseTree(u, { pageFiles: false }).catch(() => null))) : Promise.resolve(units.map(() => null));
  const index = await loadNoteIndex();
  const deck = await loadDeck({ units, today }).catch(() => null);
  const modules = await trees;
  const out = new Map<string, UnitFacts>(units.map((u, i) => [u, { notes: [], cards: new Map(), canvas: canvasWeeks(modules[i]?.modules ?? []) }]));
  for (const note of index.notes.values()) {
    const facts = noteFacts(note.path, note.text);
    if (facts) out.get(facts.unit)?.notes.push(facts);
  }
  for (const c of deck?.scheduled ?? []) {
    const unit = out.get((c.unit ?? "").toUpperCase());
    if (c.week === null || !unit) continue;
    const w = unit.cards.get(c.week) ?? { total: 0, due: 0, lapsed: 0 };
    w.total++;
    if (c.sched.due <= today) w.due++;
    if (c.stored.lastGrade !== null && c.stored.lastGrade < 3) w.lapsed++;
    unit.cards.set(c.week, w);
  }
  return out;
}

function WeekBars({ weeks }: { weeks: readonly WeekCoverage[] }) {
  if (weeks.length === 0) return <p className="type-small">No weeks mapped yet</p>;
  return (
    <div className="coverage-bars" role="list">
      {weeks.map((w) => (
        <div key={w.week} role="listitem" className="coverage-bar" data-status={w.status} title={`${w.label}, ${w.status}, ${w.score} of 4`}>
          <span className="coverage-bar-fill" style={{ height: `${w.score === 0 ? 6 : (w.score / 4) * 100}%` }} />
          <span className="type-small">{`W${two(w.week)}`}</span>
        </div>
      ))}
    </div>
  );
}

// The unit's coming exam: its name, date, venue and seat, and the time left; without a dated exam,
// how much is covered so far.
function ExamHeader({ unit, percent }: { unit: string; percent: number }) {
  const { assessments, timetable, today } = useApp();
  const exam = useMemo(
    () => comingExams({ assessments, events: timetable?.events ?? [], now: today, terms: termList() }).find((e) => e.assessment.unit.toUpperCase() === unit.toUpperCase()) ?? null,
    [assessments, timetable, today, unit],
  );
  const place = exam ? [exam.venue && `Venue ${exam.venue}`, exam.seat && `Seat ${exam.seat}`].filter(Boolean).join(" · ") : "";
  const left = exam?.at && exam.dated ? exam.at.getTime() - today.getTime() : null;
  return (
    <div className="coverage-exam">
      <div>
        <p className="type-body-strong">{exam ? exam.assessment.name : "No exam to count to"}</p>
        {exam && <p className="type-small">{examDateText(exam, today)}</p>}
        {place && <p className="type-small">{place}</p>}
      </div>
      {left !== null && exam?.at ? (
        <Stat label="Time left" value={countdownText(exam.at, today)} urgent={left < 48 * 3_600_000} />
      ) : (
        <Stat label="Covered so far" value={`${percent}%`} />
      )}
    </div>
  );
}

const tutorialText = (w: WeekCoverage) => (w.attempt ? (w.review ? "Attempted, reviewed" : "Attempted") : "Not yet");

// Saves the week's Canvas files into the unit's week folders (a tutorial file beside the tutorial
// attempt, every other one beside the lecture notes), one after another so that each save keeps the
// others' entries in the materials index.
async function saveWeekFiles(unit: string, week: number, files: CanvasWeek["files"]): Promise<string> {
  const folders = new Set<string>();
  try {
    for (const f of files) {
      const saved = await saveMaterial(f.fileId, unit, f.kind === "Tutorials" ? "Tutorials" : "Lectures", { subdir: `Week ${two(week)}` });
      folders.add(saved.relativePath.split("/").slice(0, -1).join("/"));
    }
  } catch {
    return `Week ${two(week)} files could not be saved`;
  }
  const n = files.length;
  return `Saved ${n} ${n === 1 ? "file" : "files"} to ${[...folders].join(" and ")}`;
}

function WeekDrawer({ unit, week, files, onClose }: { unit: string; week: WeekCoverage; files: CanvasWeek["files"]; onClose: () => void }) {
  const { toast } = useApp();
  const navigate = useNavigate();
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    toast(await saveWeekFiles(unit, week.week, files));
    setSaving(false);
  };
  const rows: [string, string][] = [
    ["Coverage", `${week.status}, ${week.score} of 4`],
    ["Your notes", week.ownWords ? `${week.ownWords} words` : "Nothing written"],
    ["Tutorial", week.attempt || week.tutorialItems > 0 ? tutorialText(week) : "None on Canvas"],
    ["Flashcards", `${week.cards}, ${week.cardsDue} due`],
    ["On Canvas", week.items.length ? `${week.items.length} ${week.items.length === 1 ? "item" : "items"}` : "None"],
    ["AI files beside your notes", String(week.aiFiles)],
  ];
  return (
    <>
      <Scrim open onClose={onClose} />
      <aside className="revise-drawer coverage-drawer" role="dialog" aria-label="Week details">
        <header className="revise-drawer-head">
          <div>
            <p className="type-small">{`Week details · ${unit}`}</p>
            <h2 className="type-title">{week.label}</h2>
          </div>
          <Button size="sm" variant="ghost" onClick={onClose}>
            Close
          </Button>
        </header>
        <dl className="coverage-facts">
          {rows.map(([term, value]) => (
            <div key={term}>
              <dt className="type-small">{term}</dt>
              <dd className="type-body">{value}</dd>
            </div>
          ))}
        </dl>
        {week.missing.length > 0 && (
          <section aria-label="To do">
            <p className="type-label">To do</p>
            <ul className="coverage-gaps">
              {week.missing.map((m) => (
                <li key={m} className="type-small">
                  {m}
                </li>
              ))}
            </ul>
          </section>
        )}
        {week.items.length > 0 && (
          <section aria-label="On Canvas">
            <p className="type-label">On Canvas</p>
            <ul className="coverage-gaps coverage-items">
              {week.items.slice(0, SHOWN_ITEMS).map((item, i) => (
                <li key={i} className="type-small">
                  {item}
                </li>
              ))}
            </ul>
          </section>
        )}
        <footer className="revise-drawer-actions">
          <Button size="sm" variant="outline" onClick={() => navigate(routePaths.unitNotes(unit, undefined, week.week))}>
            Open notes
          </Button>
          {files.length > 0 && isDesktopShell() && (
            <Button size="sm" disabled={saving} onClick={() => void save()}>
              {saving ? "Saving" : "Save Canvas files"}
            </Button>
          )}
        </footer>
      </aside>
    </>
  );
}

export function CoverageTab({ unit }: { unit: string | null }) {
  const { units, live } = useApp();
  const [reload, setReload] = useState(0);
  const [facts, setFacts] = useState<Map<string, UnitFacts> | null>(null);
  // Practice misses change the weeks without a new read of the notes or the deck.
  const [missesSeen, setMissesSeen] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [opened, setOpened] = useState<number | null>(null);
  const codes = unit ? [unit.toUpperCase()] : units.map((u) => u.code.toUpperCase());
  const key = codes.join(",");
  // Read again on a new day, since the cards due change with it.
  const day = todayDay();
  useEffect(() => onMissesChange(() => setMissesSeen((n) => n + 1)), []);
  useEffect(() => {
    let alive = true;
    setError(null);
    loadFacts(key ? key.split(",") : [], day)
      .then((d) => alive && setFacts(d))
      .catch((e) => alive && setError(e instanceof Error && e.message ? e.message : "Could not read your notes"));
    return () => {
      alive = false;
    };
  }, [key, day, reload]);
  useEffect(() => setOpened(null), [key]);
  const data = useMemo(
    () =>
      facts
        ? new Map(
            [...facts].map(([code, f]) => [
              code,
              unitWeeks({ notes: f.notes, cards: f.cards, misses: practiceMisses(code), items: new Map([...f.canvas].map(([week, c]) => [week, c.items])) }),
            ]),
          )
        : null,
    // `missesSeen` stands for the misses `practiceMisses` reads.
    [facts, missesSeen],
  );

  if (error)
    return (
      <EmptyState
        title="Your notes could not be read"
        body={error}
        action={
          <Button size="sm" variant="outline" onClick={() => setReload((r) => r + 1)}>
            Retry
          </Button>
        }
      />
    );
  if (!data) return null;

  if (!unit) {
    const all = [...data.values()].flat();
    if (all.length === 0)
      return (
        <EmptyState
          title="Coverage appears here once your units and notes are connected"
          body={
            !live.canvasConfigured
              ? "Connect Canvas in Settings to pull your units, then take a set of notes."
              : !live.vault
                ? "Choose your notes folder in Settings and your notes are crossed against Canvas here."
                : "Take a set of notes in a unit's Weeks and the map fills in a week at a time."
          }
          action={
            <Link className="btn" data-variant="outline" data-size="sm" to={routePaths.settings()}>
              Open settings
            </Link>
          }
        />
      );
    return (
      <Card title="Coverage by unit" meta="Canvas modules against your notes" className="coverage">
        <StatRow>
          <Stat label="Units mapped" value={codes.filter((c) => (data.get(c) ?? []).length > 0).length} sub="Canvas weeks crossed with your notes" />
          <Stat label="Weeks missing" value={all.filter((w) => w.status === "missing").length} sub="Nothing written, no attempt, no card" />
          <Stat label="Cards due" value={all.reduce((t, w) => t + w.cardsDue, 0)} sub="Across every unit" />
        </StatRow>
        {codes.map((code) => (
          <div key={code} className="coverage-unit">
            <p className="type-body-strong">{`${code} ${units.find((u) => u.code.toUpperCase() === code)?.name ?? ""}`.trim()}</p>
            <WeekBars weeks={data.get(code) ?? []} />
          </div>
        ))}
        <p className="type-small">Pick a unit for its week by week table and its gaps.</p>
      </Card>
    );
  }

  const code = unit.toUpperCase();
  const weeks = data.get(code) ?? [];
  if (weeks.length === 0) return <EmptyState title="Coverage appears here once this unit has weeks and notes" />;
  const canvas = facts?.get(code)?.canvas ?? new Map<number, CanvasWeek>();
  const summary = unitSummary(weeks);
  const gaps = coverageGaps(weeks);
  const step = nextStep(summary, gaps);
  const ownWords = weeks.reduce((t, w) => t + w.ownWords, 0);
  const cards = weeks.reduce((t, w) => t + w.cards, 0);
  const tutorialWeeks = weeks.filter((w) => w.tutorialItems > 0);
  const drawerWeek = weeks.find((w) => w.week === opened) ?? null;
  return (
    <Card title="Coverage by week" meta={`${summary.covered} covered, ${summary.thin} thin, ${summary.missing} missing`} className="coverage">
      <ExamHeader unit={code} percent={summary.percent} />
      <WeekBars weeks={weeks} />
      {step === null ? (
        <p className="type-small">Every week has notes, an attempt and a card. Sit a practice paper under time.</p>
      ) : (
        <div className="revise-drawer-actions">
          <Link className="btn" data-variant="primary" data-size="sm" to={step.kind === "review" ? routePaths.revise(code) : routePaths.unitWeeks(code, step.week)}>
            {step.text}
          </Link>
        </div>
      )}
      <StatRow>
        <Stat label="Your notes" value={ownWords} sub={`words of your own across ${weeks.filter((w) => w.ownWords > 0).length} weeks`} />
        <Stat
          label="Tutorials done"
          value={`${tutorialWeeks.filter((w) => w.attempt).length} of ${tutorialWeeks.length}`}
          sub={tutorialWeeks.length ? "Exams reuse tutorial questions" : "No tutorial material on Canvas yet"}
        />
        <Stat label="Cards due" value={summary.cardsDue} sub={`of ${cards} in this unit`} />
        <Stat label="Answered wrong" value={weeks.reduce((t, w) => t + w.wrong, 0)} sub="Lapsed cards and self marked misses" />
      </StatRow>
      <table className="coverage-table">
        <caption className="type-label">Week by week</caption>
        <thead>
          <tr>
            <th>Week</th>
            <th>Coverage</th>
            <th>Your notes</th>
            <th>Tutorial</th>
            <th>Cards</th>
            <th>Canvas</th>
          </tr>
        </thead>
        <tbody>
          {weeks.map((w) => (
            <tr key={w.week} data-status={w.status}>
              <td>
                <button type="button" className="coverage-week" onClick={() => setOpened(w.week)}>
                  {w.label}
                </button>
              </td>
              <td>{`${w.status}, ${w.score} of 4`}</td>
              <td>{w.ownWords ? `${w.ownWords} words` : "Nothing written"}</td>
              <td>{tutorialText(w)}</td>
              <td>{w.cards ? String(w.cards) : "None"}</td>
              <td>{w.items.length ? `${w.items.length} ${w.items.length === 1 ? "item" : "items"}` : "None"}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {gaps.length === 0 ? (
        <EmptyState title="Nothing is missing" body="Every week has your own notes, a tutorial attempt and a flashcard." />
      ) : (
        <ul className="coverage-gaps">
          {gaps.slice(0, SHOWN_GAPS).map((g) => (
            <li key={`${g.kind}-${g.week}`}>
              <span className="type-body-strong">{g.label}</span> <span className="type-small">{`Week ${two(g.week)} · ${g.detail}`}</span>
            </li>
          ))}
          {gaps.length > SHOWN_GAPS && <li className="type-small">{`${gaps.length - SHOWN_GAPS} more`}</li>}
        </ul>
      )}
      {drawerWeek && <WeekDrawer unit={code} week={drawerWeek} files={canvas.get(drawerWeek.week)?.files ?? []} onClose={() => setOpened(null)} />}
    </Card>
  );
}
