// The workspace's Mark tab: what to mark, the run with its progress and Stop, the estimate through
// the result view, saving a run, the student's own marks beside the estimate, the history of saved
// runs and the estimate set against the mark Canvas released.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { AlertNotice, Button, copyText, NoteNotice, readLocal, useApp, writeLocal } from "../../frame";
import { ownSubmission, type MarkTabProps } from "../../courses";
import { compareRubric, countWords, readWorkspace, writeWorkspaceState, type ListedFile, type MarkingRunEntry, type RubricComparison, type WorkspaceDetails, type WorkspaceState } from "../../notes";
import { ArtifactChartView } from "../artifacts";
import { confirmSend } from "../confirmSend";
import { blockMessages, useNoAi } from "../policy";
import { MarkingResultView, MarkingTotal, numberText } from "./MarkingResultView";
import { NO_ROUTE, NO_RUBRIC, type MarkingDeps, type MarkingResult } from "./markWork";
import { AI_RULES_NOTICE, clearMarking, compareRuns, markingFile, markingState, markSaved, onMarkingChange, savedRunForFile, stopMarking, type RunForComparison } from "./runs";
import { deepSentence, markingDeps, markingDestination, markingRefusal, markingScope, markingWorkspaceOf, QUICK_SAMPLES, saveMarking, startWorkspaceMarking, STRICT_MARKER } from "./workspace";
import "./marking.css";

export const TOLD_KEY = "tuvora-marker-told";
export const OWN_MARKS_NOTE = "Your own marks are never sent to the marker, so they cannot pull its estimate towards them.";
export const GENEROUS_NOTE = "A positive number means the estimate was generous. Carry that into the next assignment in this unit.";

const message = (e: unknown) => (e instanceof Error && e.message ? e.message : String(e));
const signed = (n: number) => (n > 0 ? `+${numberText(n)}` : numberText(n));
const MARKABLE = new Set(["pdf", "docx", "markdown", "text"]);
const OWN_FILES = new Set(["_assignment.md", "brief.md", "rubric.md", "plan.md", "draft.md"]);
const SOURCE_WORDS: Record<string, string> = { pasted: "pasted", extracted: "extracted", manual: "hand-built" };

// The workspace's files that can be marked: documents with text of the student's own, not the
// workspace's working files and not what marking, snapshots or extraction wrote.
export function markableFiles(files: readonly ListedFile[]): ListedFile[] {
  return files.filter((f) => MARKABLE.has(f.kind) && !OWN_FILES.has(f.rel) && !/^(marking|versions|_extracted)\//.test(f.rel) && !f.rel.split("/").includes("_extracted"));
}

type Target = { kind: "draft" } | { kind: "file"; rel: string };

function firstTarget(workspace: WorkspaceDetails, draftHasText: boolean, files: readonly ListedFile[]): Target | null {
  const kept = workspace.state.markTarget;
  if (kept?.kind === "file" && files.some((f) => f.rel === kept.rel)) return kept;
  if (draftHasText) return { kind: "draft" };
  return files[0] ? { kind: "file", rel: files[0].rel } : null;
}

const timeOf = (entry: MarkingRunEntry) => {
  if (typeof entry.savedAt !== "number") return entry.date;
  const d = new Date(entry.savedAt);
  return `${entry.date} ${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};

const forComparison = (entry: MarkingRunEntry): RunForComparison => ({
  total: entry.total ?? entry.criteria.reduce((a, c) => a + (c.points ?? 0), 0),
  criteria: entry.criteria.map((c) => ({ id: c.criterionId ?? c.criterion, points: c.points ?? 0, band: c.band ?? "" })),
});

// The bar chart of saved totals, oldest first, as the chart view reads it.
export function totalsChart(runs: readonly MarkingRunEntry[]): string {
  const seen = new Set<string>();
  const points = runs.slice(-60).map((r, i) => {
    let x = `Run ${r.run}`;
    if (seen.has(x)) x = `Run ${r.run} (${i + 1})`;
    seen.add(x);
    return { x, y: forComparison(r).total };
  });
  return JSON.stringify({ type: "bar", title: "Estimated totals", x: { label: "Run" }, y: { label: "Estimated total", unit: null }, series: [{ name: "Estimated", points }] });
}

export function MarkTab({ workspace, draft, assessment, deps }: MarkTabProps & { deps?: MarkingDeps }) {
  const app = useApp();
  const noAi = useNoAi();
  const key = workspace.dir;
  const run = useSyncExternalStore(onMarkingChange, () => markingState(key));
  const rubric = workspace.rubricData && workspace.rubricData.criteria.length > 0 ? workspace.rubricData : null;
  const files = useMemo(() => markableFiles(workspace.files), [workspace.files]);
  const draftHasText = countWords(draft) > 0;
  const [target, setTarget] = useState<Target | null>(() => firstTarget(workspace, draftHasText, files));
  const [deep, setDeep] = useState(false);
  const [told, setTold] = useState(() => readLocal(TOLD_KEY) === "1");
  const [runs, setRuns] = useState<MarkingRunEntry[]>(workspace.markingRuns);
  const [self, setSelf] = useState<Record<string, number | null>>(workspace.state.self);
  const [actual, setActual] = useState<RubricComparison | null>(null);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const state = useRef<WorkspaceState>(workspace.state);

  useEffect(() => {
    if (target === null) setTarget(firstTarget(workspace, draftHasText, files));
  }, [target, workspace, draftHasText, files]);

  const route = app.live.aiRoute ?? null;
  const models = app.live.models ?? null;
  const ownKey = route?.kind === "own_key";
  const scope = markingScope({ unit: workspace.unit, name: workspace.title || workspace.name, dir: workspace.dir }, assessment);
  const refusal = noAi ? null : markingRefusal(scope);
  // Where the work goes is said once the route is known; without one nothing can go.
  const destination = route && route.kind !== "none" ? markingDestination(route) : null;
  const result = run.result;

  const keepState = (patch: Partial<WorkspaceState>) => {
    state.current = { ...state.current, ...patch };
    void writeWorkspaceState(workspace.dir, state.current).catch((e) => app.toast(`Could not save: ${message(e)}`));
  };

  const choose = (t: Target) => {
    setTarget(t);
    keepState({ markTarget: t });
  };

  const start = () => {
    if (!target) return;
    const request = { workspaceDir: workspace.dir, target: target.kind === "draft" ? { kind: "draft" as const } : { kind: "file" as const, path: `${workspace.dir}/${target.rel}` } };
    startWorkspaceMarking(
      key,
      scope,
      request,
      {
        deep: deep && ownKey,
        workspace: markingWorkspaceOf(workspace, draft),
        consent: async (ask) => {
          const send = await confirmSend(ask.items, ask.mode, ask.samples, destination ?? undefined);
          if (send) {
            writeLocal(TOLD_KEY, "1");
            setTold(true);
          }
          return send;
        },
      },
      undefined,
      deps ?? markingDeps(),
    );
  };

  const save = async (r: MarkingResult) => {
    setSaving(true);
    try {
      const out = await saveMarking(workspace.dir, r);
      markSaved(key);
      app.toast(`Run saved to ${out.path}`);
      setRuns((await readWorkspace(workspace.dir)).markingRuns);
    } catch (e) {
      app.toast(`Could not save: ${message(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const setOwn = (id: string, outOf: number, text: string) => {
    const n = text.trim() === "" ? null : Number(text);
    const value = n === null || !Number.isFinite(n) ? null : Math.min(outOf, Math.max(0, Math.round(n * 2) / 2));
    const next = { ...self, [id]: value };
    setSelf(next);
    keepState({ self: next });
  };

  const latest = runs.at(-1) ?? null;
  const predictions = (): Record<string, { points: number; band: string }> => {
    if (result) return Object.fromEntries(result.criteria.map((c) => [c.id, { points: c.median, band: c.level }]));
    if (latest) return Object.fromEntries(latest.criteria.filter((c) => c.points !== null).map((c) => [c.criterionId ?? c.criterion, { points: c.points!, band: c.band ?? "" }]));
    return {};
  };

  const linked = workspace.canvasCourseId !== null && workspace.canvasId !== null;
  const loadActual = async () => {
    if (!rubric) return;
    if (!linked) return app.toast("This workspace is not linked to a Canvas assignment");
    setLoading(true);
    try {
      const s = await ownSubmission(workspace.canvasCourseId!, workspace.canvasId!);
      const marked = s.rubricAssessment.filter((e) => e.points !== null);
      if (marked.length === 0 && s.score === null) {
        app.toast("Canvas has no mark for this yet");
        return;
      }
      const rubricAssessment = Object.fromEntries(s.rubricAssessment.map((e) => [e.criterionId, { points: e.points, rating_id: e.ratingId, comments: e.comments ?? "" }]));
      setActual(compareRubric(rubric, { rubric_assessment: rubricAssessment, workflow_state: s.workflowState, graded_at: s.gradedAt, score: s.score, grade: s.grade }, predictions()));
      app.toast("Canvas mark loaded");
    } catch (e) {
      app.toast(`Could not read the Canvas mark: ${message(e)}`);
    } finally {
      setLoading(false);
    }
  };

  if (!rubric)
    return (
      <div className="mark-tab">
        <NoteNotice title="No rubric yet" body={`${NO_RUBRIC} Adding a rubric from the Brief tab is not available yet.`} />
      </div>
    );

  const progress = run.progress;
  const progressText = !run.running
    ? null
    : progress?.stage === "sampling"
      ? `${progress.done} of ${progress.total} samples back`
      : `Reading ${run.targetName ?? "your work"}`;
  const sourceLine = rubric.source === "canvas" ? "rubric from Canvas" : `${SOURCE_WORDS[rubric.source] ?? rubric.source} rubric`;
  const ownTotal = rubric.criteria.reduce((a, c) => a + (self[c.id] ?? 0), 0);
  const ownCount = rubric.criteria.filter((c) => typeof self[c.id] === "number").length;

  return (
    <div className="mark-tab">
      <section aria-label="Mark my work" className="mark-section">
        <h3 className="type-heading">Mark my work</h3>
        <p className="type-small">
          {rubric.criteria.length} {rubric.criteria.length === 1 ? "criterion" : "criteria"} · {sourceLine}
        </p>
        {noAi ? (
          <p className="type-small">{blockMessages["no-ai-mode"]}</p>
        ) : (
          <>
            <fieldset className="mark-targets" disabled={run.running}>
              <legend className="type-label">What to mark</legend>
              {draftHasText && (
                <label className="type-small">
                  <input type="radio" name="mark-target" checked={target?.kind === "draft"} onChange={() => choose({ kind: "draft" })} /> draft.md
                </label>
              )}
              {files.map((f) => (
                <label key={f.rel} className="type-small">
                  <input type="radio" name="mark-target" checked={target?.kind === "file" && target.rel === f.rel} onChange={() => choose({ kind: "file", rel: f.rel })} /> {f.rel}
                </label>
              ))}
              {!draftHasText && files.length === 0 && <p className="type-small">draft.md is empty. Write in it, or pick a file in the folder to mark.</p>}
            </fieldset>
            {ownKey && (
              <label className="type-small mark-deep">
                <input type="checkbox" checked={deep} disabled={run.running} onChange={(e) => setDeep(e.target.checked)} /> Deep think
              </label>
            )}
            {route?.kind === "none" && <p className="type-small">{NO_ROUTE}</p>}
            {refusal && <p className="type-small">{refusal}</p>}
            <div className="mark-actions">
              {run.running ? (
                <>
                  <span className="type-small" role="status">
                    {progressText}
                  </span>
                  <Button variant="outline" size="sm" onClick={() => stopMarking(key)}>
                    Stop
                  </Button>
                </>
              ) : (
                <Button size="sm" disabled={!target || refusal !== null} onClick={start}>
                  Mark my work
                </Button>
              )}
            </div>
            {!told && destination && <p className="type-small">{destination}</p>}
            <p className="type-small">{AI_RULES_NOTICE}</p>
            <p className="type-small">
              {STRICT_MARKER} {deep && ownKey ? deepSentence(models?.deep) : QUICK_SAMPLES}
            </p>
            {run.error && <AlertNotice title="Marking did not finish" body={run.error.message} />}
          </>
        )}
      </section>

      {result && (
        <section aria-label="Estimate" className="mark-section">
          {result.scale.hidePoints ? <p className="type-title">Estimated levels</p> : <MarkingTotal result={result} compact />}
          {result.unlogged && <p className="type-small">{result.unlogged}</p>}
          <MarkingResultView result={result} />
          <div className="mark-actions">
            <Button size="sm" disabled={run.saved || saving} onClick={() => void save(result)}>
              {run.saved ? "Saved" : "Save this run"}
            </Button>
            <Button variant="ghost" size="sm" onClick={() => clearMarking(key)}>
              Clear
            </Button>
          </div>
        </section>
      )}

      <section aria-label="Mark it yourself" className="mark-section">
        <h3 className="type-heading">Mark it yourself</h3>
        <table className="mark-table">
          <thead>
            <tr>
              <th className="type-label">Criterion</th>
              <th className="type-label">Your mark</th>
              <th className="type-label">Estimate</th>
            </tr>
          </thead>
          <tbody>
            {rubric.criteria.map((c) => {
              const est = result?.criteria.find((r) => r.id === c.id);
              return (
                <tr key={c.id}>
                  <td className="type-small">{c.name}</td>
                  <td className="type-small num">
                    <input
                      type="number"
                      className="mark-own"
                      aria-label={`Your mark for ${c.name}`}
                      min={0}
                      max={c.points}
                      step={0.5}
                      value={self[c.id] ?? ""}
                      onChange={(e) => setOwn(c.id, c.points, e.target.value)}
                    />{" "}
                    of {numberText(c.points)}
                  </td>
                  <td className="type-small num">{est ? `${numberText(est.median)} (${est.level})` : "No estimate yet"}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        {ownCount > 0 && (
          <p className="type-small num">
            Your total {numberText(ownTotal)} of {numberText(rubric.totalPoints || rubric.criteria.reduce((a, c) => a + c.points, 0))}
          </p>
        )}
        <p className="type-small">{OWN_MARKS_NOTE}</p>
      </section>

      <section aria-label="History" className="mark-section">
        <h3 className="type-heading">History</h3>
        {runs.length === 0 ? (
          <p className="type-small">No saved runs yet.</p>
        ) : (
          <>
            <ul className="mark-history">
              {runs
                .map((r, i) => ({ r, before: i > 0 ? runs[i - 1] : null }))
                .reverse()
                .map(({ r, before }) => {
                  const total = forComparison(r).total;
                  return (
                    <li key={r.path} className="mark-run">
                      <p className="type-body-strong num">
                        Estimated {numberText(total)} of {numberText(r.outOf ?? 0)}
                      </p>
                      <p className="type-small num">
                        {timeOf(r)} · {r.criteria.length} {r.criteria.length === 1 ? "criterion" : "criteria"} · {r.path}
                      </p>
                      <p className="type-small num">
                        Band {r.band ?? "n/a"} · {before ? compareRuns(forComparison(r), forComparison(before)).shown : "first"}
                      </p>
                      <Button
                        variant="ghost"
                        size="sm"
                        onClick={() =>
                          void copyText(markingFile({ unit: workspace.unit, id: workspace.name, name: workspace.title || workspace.name }, savedRunForFile(r))).then(
                            () => app.toast("Copied"),
                            (e: unknown) => app.toast(`Could not copy: ${message(e)}`),
                          )
                        }
                      >
                        Copy
                      </Button>
                    </li>
                  );
                })}
            </ul>
            <div className="mark-chart" aria-label="Estimated totals, oldest to newest">
              <ArtifactChartView v={{ version: runs.length, content: totalsChart(runs), at: "" }} />
            </div>
            {latest && latest.priorities.length > 0 && (
              <>
                <h4 className="type-label">Priorities from the last run</h4>
                <ol className="mark-priorities">
                  {latest.priorities.map((p, i) => (
                    <li key={i} className="type-small">
                      {p}
                    </li>
                  ))}
                </ol>
              </>
            )}
          </>
        )}
      </section>

      <section aria-label="Predicted versus actual" className="mark-section">
        <h3 className="type-heading">Predicted versus actual</h3>
        {!linked ? (
          <p className="type-small">Nothing to compare against</p>
        ) : (
          <>
            <Button variant="outline" size="sm" disabled={loading} onClick={() => void loadActual()}>
              {actual ? "Refresh from Canvas" : "Load my Canvas mark"}
            </Button>
            {actual && <ActualTable comparison={actual} />}
          </>
        )}
      </section>
    </div>
  );
}

// Out by: the estimate minus Canvas's points, so a generous estimate reads positive.
export const outBy = (predicted: number | null, actual: number | null) => (predicted !== null && actual !== null ? signed(Math.round((predicted - actual) * 10) / 10) : "");

function ActualTable({ comparison }: { comparison: RubricComparison }) {
  return (
    <>
      <table className="mark-table">
        <thead>
          <tr>
            <th className="type-label">Criterion</th>
            <th className="type-label">Estimate</th>
            <th className="type-label">Canvas</th>
            <th className="type-label">Out by</th>
            <th className="type-label">Marker's comment</th>
          </tr>
        </thead>
        <tbody>
          {comparison.criteria.map((c) => (
            <tr key={c.id}>
              <td className="type-small">{c.name}</td>
              <td className="type-small num">{c.predicted !== null ? numberText(c.predicted) : "None"}</td>
              <td className="type-small num">{c.actual !== null ? numberText(c.actual) : "not marked"}</td>
              <td className="type-small num">{outBy(c.predicted, c.actual)}</td>
              <td className="type-small">{c.comments}</td>
            </tr>
          ))}
          <tr>
            <td className="type-body-strong">Total</td>
            <td className="type-small num">{comparison.predicted !== null ? numberText(comparison.predicted) : "None"}</td>
            <td className="type-small num">{comparison.actual !== null ? numberText(comparison.actual) : "not marked"}</td>
            <td className="type-small num">{outBy(comparison.predicted, comparison.actual)}</td>
            <td />
          </tr>
        </tbody>
      </table>
      <p className="type-small">{GENEROUS_NOTE}</p>
    </>
  );
}
