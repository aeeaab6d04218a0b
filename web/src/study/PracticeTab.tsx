// Revise's Practice tab: a paper of exam-style questions on a range of weeks, self marked, with the
// misses reported by week for the coverage.
import { useEffect, useMemo, useState } from "react";
import { Link } from "react-router";
import { blockMessages, useAiBlockReason } from "../ai";
import { Button, Card, copyText, isDesktopShell, routePaths, useApp } from "../frame";
import { parseRubricText, type Rubric } from "../notes";
import { rangeLabel, weekRange, type WeekRange } from "./maker";
import {
  findExamRubric,
  makePaper,
  markingCriteria,
  marksSummary,
  missesByWeek,
  NO_MARKS,
  PAPER_NOT_COPIED,
  paperCopied,
  paperText,
  reportMisses,
  selfEstimate,
  type PaperMarks,
  type PracticePaper,
} from "./practice";
import { UnitField } from "./UnitField";
import { rangeNotesLine, useUnitNotes, WeekPicker } from "./WeekPicker";

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

// Rubrics pasted while the app is open, by unit: kept in memory only, never written anywhere.
const pastedRubrics = new Map<string, Rubric>();
// The exam rubrics read from Canvas, by unit and the unit's assessments, so that coming back to the
// tab does not read them again.
const canvasRubrics = new Map<string, Promise<Rubric | null>>();

export function forgetPastedRubrics(): void {
  pastedRubrics.clear();
  canvasRubrics.clear();
}

export function PracticeTab({ unit: chosen }: { unit: string | null }) {
  const { units, live, toast, assessments } = useApp();
  const [picked, setPicked] = useState<string | null>(null);
  useEffect(() => {
    if (chosen) setPicked(chosen);
  }, [chosen]);
  const unit = picked ?? chosen ?? units[0]?.code ?? null;
  const { notes, notesError, lastWeek, weeks } = useUnitNotes(unit);
  const [range, setRange] = useState<WeekRange | null>(null);
  const [paper, setPaper] = useState<PracticePaper | null>(null);
  const [marks, setMarks] = useState<PaperMarks>(NO_MARKS);
  const [shown, setShown] = useState<Set<string>>(new Set());
  const [regenerate, setRegenerate] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pasting, setPasting] = useState(false);
  const [rubricText, setRubricText] = useState("");
  const [rubricNote, setRubricNote] = useState<string | null>(null);
  const [rubric, setRubric] = useState<Rubric | null>(null);
  const blocked = useAiBlockReason({ unit });

  // The unit's exam rubric from Canvas, unless one was pasted for the unit.
  const examIds = unit
    ? assessments
        .filter((a) => a.unit.toUpperCase() === unit.toUpperCase())
        .map((a) => `${a.id}=${a.name}=${a.final === true}`)
        .join("|")
    : "";
  useEffect(() => {
    setPaper(null);
    setRubric(unit ? (pastedRubrics.get(unit) ?? null) : null);
  }, [unit]);
  useEffect(() => {
    if (!unit || !isDesktopShell() || !live.canvasConfigured || pastedRubrics.has(unit)) return;
    let alive = true;
    const key = `${unit}#${examIds}`;
    let read = canvasRubrics.get(key);
    if (!read) {
      read = findExamRubric(unit, assessments).catch(() => null);
      canvasRubrics.set(key, read);
    }
    void read.then((found) => {
      if (alive && found && !pastedRubrics.has(unit)) setRubric(found);
    });
    return () => {
      alive = false;
    };
    // `examIds` stands for the unit's assessments that `findExamRubric` reads.
  }, [unit, examIds, live.canvasConfigured]);

  const shownRange = range ?? weekRange(lastWeek - 3, lastWeek);
  const criteria = useMemo(() => markingCriteria(rubric), [rubric]);
  const useAi = isDesktopShell() && live.ai && blocked === null;

  const setAndReport = (next: PaperMarks, of: PracticePaper | null = paper) => {
    setMarks(next);
    if (of) reportMisses(of.unit, missesByWeek(of, next));
  };

  const make = async (again: number) => {
    if (!unit || !notes) return;
    setBusy(true);
    setError(null);
    try {
      const made = await makePaper({ unit, range: shownRange, notes, rubric, regenerate: again, useAi, provider: "Wemi" });
      if (made) {
        setPaper(made);
        setShown(new Set());
        setAndReport(NO_MARKS, made);
      }
    } catch (e) {
      setError(message(e));
    } finally {
      setBusy(false);
    }
  };

  const useRubric = () => {
    if (!unit) return;
    const read = parseRubricText(rubricText, unit).rubric;
    pastedRubrics.set(unit, read);
    setRubric(read);
    setPasting(false);
    setRubricNote(markingCriteria(read).length > 0 ? "Rubric read. Self marking is on for the next paper." : "Rubric read, but it has no criterion for each question.");
  };

  const copy = async () => {
    if (!paper) return;
    toast((await copyText(paperText(paper))) ? paperCopied(paper.unit) : PAPER_NOT_COPIED);
  };

  const line = useMemo(() => rangeNotesLine(notes, shownRange), [notes, shownRange.from, shownRange.to]);
  const withoutAi = useAi
    ? ""
    : blocked
      ? `. ${blockMessages[blocked]} Questions come from your note headings.`
      : ". Questions come from your note headings until Claude is connected in Settings.";
  const meta = paper ? `${rangeLabel(paper.range)} · ${paper.unit}` : unit ? `Mixed weeks, from your ${unit} notes` : "Mixed weeks, from your notes";

  return (
    <Card title="Practice questions" meta={meta} className="revise-maker practice">
      {units.length > 1 && (
        <UnitField
          label="Unit to practise"
          value={unit}
          onChange={(u) => {
            setPicked(u);
            setRange(null);
          }}
        />
      )}
      <div className="revise-field">
        <span className="type-small">Weeks</span>
        <WeekPicker weeks={weeks} range={shownRange} notes={notes} lastWeek={lastWeek} onRange={setRange} />
      </div>
      <p className="type-small">{notesError ? `Your notes could not be read. ${notesError}` : `${line}${withoutAi}`}</p>
      {criteria.length > 0 && rubric ? (
        <p className="type-small">{`Self marking is on: ${criteria.length} criteria, ${criteria.reduce((t, c) => t + c.points, 0)} marks, ${rubric.source === "canvas" ? "from Canvas." : "from the rubric you pasted."}`}</p>
      ) : null}
      {rubricNote && <p className="type-small">{rubricNote}</p>}
      {pasting ? (
        <div className="revise-field">
          <label className="revise-field">
            <span className="type-small">Rubric text</span>
            <textarea className="input revise-answer" placeholder="Paste the criteria and bands from your unit outline" value={rubricText} onChange={(e) => setRubricText(e.target.value)} />
          </label>
          <div className="revise-drawer-actions">
            <Button size="sm" onClick={useRubric} disabled={rubricText.trim() === ""}>
              Use this rubric
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setPasting(false)}>
              Cancel
            </Button>
          </div>
        </div>
      ) : null}
      <div className="revise-drawer-actions">
        <Button variant="primary" disabled={busy || !unit || !notes} onClick={() => (setRegenerate(0), void make(0))}>
          {busy ? (useAi ? "Writing" : "Making") : useAi ? "Write questions" : "Make questions"}
        </Button>
        {!pasting && (
          <Button size="sm" variant="ghost" onClick={() => setPasting(true)}>
            Paste a rubric
          </Button>
        )}
      </div>
      {error && <p className="type-small revise-error">{error}</p>}
      {unit && (
        <p className="type-small">
          {"Want it timed, with every kind of question, marked and kept? "}
          <Link to={routePaths.studyUnit(unit, undefined, "exam")}>Take a full practice exam</Link>
        </p>
      )}
      {paper && (
        <PaperView
          paper={paper}
          marks={marks}
          shown={shown}
          onShow={(id) => setShown(new Set([...shown, id]))}
          onMarks={(next) => setAndReport(next)}
          onRegenerate={() => {
            const next = regenerate + 1;
            setRegenerate(next);
            void make(next);
          }}
          onCopy={() => void copy()}
          onClear={() => {
            setPaper(null);
            setAndReport(NO_MARKS, paper);
          }}
        />
      )}
    </Card>
  );
}

function PaperView({
  paper,
  marks,
  shown,
  onShow,
  onMarks,
  onRegenerate,
  onCopy,
  onClear,
}: {
  paper: PracticePaper;
  marks: PaperMarks;
  shown: Set<string>;
  onShow: (id: string) => void;
  onMarks: (marks: PaperMarks) => void;
  onRegenerate: () => void;
  onCopy: () => void;
  onClear: () => void;
}) {
  const estimate = paper.selfMarkable ? selfEstimate(paper, marks) : null;
  return (
    <div className="practice-paper">
      <div className="revise-drawer-actions">
        <Button size="sm" onClick={onRegenerate}>
          Regenerate
        </Button>
        <Button size="sm" variant="outline" onClick={onCopy}>
          Copy paper
        </Button>
        <Button size="sm" variant="ghost" onClick={onClear}>
          Clear
        </Button>
      </div>
      {paper.by === "ai" && <p className="type-small">{`Written by ${paper.provider ?? "Wemi"} from your notes. Check each answer against them.`}</p>}
      <p className="type-small practice-summary">{marksSummary(paper, marks)}</p>
      {estimate && (
        <div className="practice-estimate">
          <p className="type-body-strong">{`Estimated total ${estimate.points} of ${paper.totalMarks} (${estimate.percent}%${estimate.band ? `, ${estimate.band}` : ""})`}</p>
          <p className="type-small">{estimate.note}</p>
        </div>
      )}
      <ol className="practice-questions">
        {paper.questions.map((q, i) => {
          const said = marks.said[q.id];
          const criterion = paper.criteria?.find((c) => c.id === q.criterionId);
          return (
            <li key={q.id} className="practice-question">
              <p className="type-body">{q.prompt}</p>
              <p className="type-small">{`${q.week !== null ? `Week ${String(q.week).padStart(2, "0")} · ` : ""}${q.marks !== undefined ? `${q.marks} marks · ` : ""}${q.source}`}</p>
              {shown.has(q.id) ? (
                <p className="type-small revise-back">{q.answer || "Check your answer against your notes"}</p>
              ) : (
                <Button size="sm" variant="ghost" onClick={() => onShow(q.id)}>
                  Show answer
                </Button>
              )}
              {paper.selfMarkable && criterion ? (
                <label className="revise-field">
                  <span className="type-small">Your band</span>
                  <select
                    className="input"
                    aria-label={`Band for question ${i + 1}`}
                    value={q.id in marks.bands ? String(criterion.bands.findIndex((b) => b.points === marks.bands[q.id])) : ""}
                    onChange={(e) => {
                      const bands = { ...marks.bands };
                      if (e.target.value === "") delete bands[q.id];
                      else bands[q.id] = criterion.bands[Number(e.target.value)].points;
                      onMarks({ ...marks, bands });
                    }}
                  >
                    <option value="">Not marked</option>
                    {criterion.bands.map((b, k) => (
                      <option key={k} value={k}>{`${b.label} (${b.points})`}</option>
                    ))}
                  </select>
                </label>
              ) : (
                <div className="revise-drawer-actions">
                  <Button size="sm" variant={said === "got" ? "primary" : "outline"} aria-pressed={said === "got"} onClick={() => onMarks({ ...marks, said: { ...marks.said, [q.id]: "got" } })}>
                    Got it
                  </Button>
                  <Button size="sm" variant={said === "missed" ? "primary" : "outline"} aria-pressed={said === "missed"} onClick={() => onMarks({ ...marks, said: { ...marks.said, [q.id]: "missed" } })}>
                    {said === "missed" ? "Missed" : "Missed it"}
                  </Button>
                </div>
              )}
            </li>
          );
        })}
      </ol>
    </div>
  );
}
