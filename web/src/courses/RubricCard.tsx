import { useState } from "react";
import { Button, Input, useApp } from "../frame";
import { parseRubricText, rubricFromCanvas, writeWorkspaceRubric, type Rubric, type RubricBand, type WorkspaceDetails } from "../notes";
import { assignmentRubric } from "./canvasReads";
import { currentProfile, type Scheme } from "./universities";

// The assessment workspace's rubric card: the rubric with its criteria and bands, or the ways to get
// one: from Canvas (a linked workspace), pasted and read here without the assistant, or built by hand.

export const NO_CANVAS_RUBRIC = "Canvas has no rubric on this assignment. Paste the criteria from the unit outline instead.";
export const NOTHING_READ = "No criteria with points or bands in that text. Paste the rubric's table, or build it by hand.";
export const HAND_BUILT_NOTE = "Hand built criteria get the standard HD to F cut-offs. Paste the real rubric to keep its own band wording.";

const round1 = (n: number) => Math.round(n * 10) / 10;

// A hand-built criterion's bands: the grading scheme's letter table, each band worth the criterion's
// points times its floor, highest first, then the fail band at 0.
export function letterBands(points: number, scheme: Scheme): RubricBand[] {
  const bands = [...scheme.bands].sort((a, b) => b.floor - a.floor).map((b) => ({ label: b.code, points: round1((points * b.floor) / 100), description: b.name }));
  return [...bands, { label: scheme.fail.code, points: 0, description: scheme.fail.name }];
}

// A rubric of hand-built criteria; ids c1, c2, … and the total their sum.
export function handBuiltRubric(rows: ReadonlyArray<{ name: string; points: number }>, unit: string, scheme: Scheme): Rubric {
  const criteria = rows.map((r, i) => ({ id: `c${i + 1}`, name: r.name.trim(), points: round1(r.points), bands: letterBands(r.points, scheme) }));
  return { source: "manual", unit, totalPoints: round1(criteria.reduce((s, c) => s + c.points, 0)), criteria };
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

type Source = null | "paste" | "hand";

export function RubricCard({ workspace, onSaved }: { workspace: WorkspaceDetails; onSaved: () => void }) {
  const app = useApp();
  const [replacing, setReplacing] = useState(false);
  const [source, setSource] = useState<Source>(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [pasted, setPasted] = useState("");
  const [rows, setRows] = useState<Array<{ name: string; points: number }>>([]);
  const [name, setName] = useState("");
  const [points, setPoints] = useState("");
  const rubric = workspace.rubricData;
  const linked = workspace.canvasId !== null && workspace.canvasCourseId !== null;
  const ref = { unit: workspace.unit, name: workspace.name };

  const save = async (r: Rubric) => {
    await writeWorkspaceRubric(ref, r);
    app.toast(`Rubric saved: ${r.criteria.length} ${r.criteria.length === 1 ? "criterion" : "criteria"}`);
    setReplacing(false);
    setSource(null);
    setPasted("");
    setRows([]);
    onSaved();
  };
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setProblem(null);
    try {
      await work();
    } catch (e) {
      setProblem(message(e));
    } finally {
      setBusy(false);
    }
  };
  const fromCanvas = () =>
    run(async () => {
      const read = await assignmentRubric(workspace.canvasCourseId!, workspace.canvasId!);
      if (read.rubric.length === 0) throw new Error(NO_CANVAS_RUBRIC);
      await save(rubricFromCanvas({ rubric: read.rubric, rubric_settings: read.rubricSettings, points_possible: read.pointsPossible, course_id: workspace.canvasCourseId, id: workspace.canvasId, name: read.assignmentName }));
    });
  const readPasted = () =>
    run(async () => {
      const parsed = parseRubricText(pasted, workspace.unit);
      // The reader takes any line for a criterion; one with neither points nor bands is no rubric.
      const usable = parsed.rubric.criteria.some((c) => c.points > 0 || c.bands.length > 0);
      if (!usable) throw new Error(NOTHING_READ);
      await save({ ...parsed.rubric, source: "pasted" });
    });
  const addRow = () => {
    const p = Number(points);
    if (!name.trim()) return setProblem("Give the criterion a name.");
    if (!Number.isFinite(p) || p <= 0) return setProblem("Points must be above 0.");
    setProblem(null);
    setRows((r) => [...r, { name: name.trim(), points: p }]);
    setName("");
    setPoints("");
  };

  if (rubric && !replacing)
    return (
      <section className="card workspace-rubric" aria-label="Rubric">
        <div className="card-header">
          <h3 className="type-section card-title">Rubric</h3>
          <span className="card-meta type-small num">{`${rubric.criteria.length} ${rubric.criteria.length === 1 ? "criterion" : "criteria"} · ${rubric.totalPoints} points · from ${rubric.source === "canvas" ? "Canvas" : rubric.source}`}</span>
          <div className="card-action">
            <Button size="sm" variant="ghost" onClick={() => setReplacing(true)}>
              Replace
            </Button>
          </div>
        </div>
        <ul className="card-body workspace-rubric-criteria">
          {rubric.criteria.map((c) => (
            <li key={c.id}>
              <p className="type-body-strong">
                {c.name} <span className="type-small num">{`${c.points} points`}</span>
              </p>
              {c.bands.length > 0 && <p className="type-small">{c.bands.map((b) => `${b.label} ${b.points}`).join(" · ")}</p>}
            </li>
          ))}
        </ul>
      </section>
    );

  return (
    <section className="card workspace-rubric" aria-label="Rubric">
      <div className="card-header">
        <h3 className="type-section card-title">Rubric</h3>
        {replacing && (
          <div className="card-action">
            <Button size="sm" variant="ghost" onClick={() => setReplacing(false)}>
              Keep this one
            </Button>
          </div>
        )}
      </div>
      <div className="card-body">
        <p className="type-small">No rubric yet. With one, Wemi can mark your draft against it.</p>
        <div className="workspace-rubric-sources">
          {linked && (
            <Button size="sm" variant="outline" disabled={busy} onClick={() => void fromCanvas()}>
              Read it from Canvas
            </Button>
          )}
          <Button size="sm" variant={source === "paste" ? "default" : "outline"} onClick={() => setSource("paste")}>
            Paste the rubric
          </Button>
          <Button size="sm" variant={source === "hand" ? "default" : "outline"} onClick={() => setSource("hand")}>
            Build it by hand
          </Button>
        </div>
        {source === "paste" && (
          <div className="workspace-rubric-form">
            <textarea aria-label="Rubric text" rows={8} value={pasted} onChange={(e) => setPasted(e.target.value)} placeholder="Paste the rubric table or criteria from the unit outline" />
            <Button size="sm" disabled={busy || !pasted.trim()} onClick={() => void readPasted()}>
              Read it
            </Button>
          </div>
        )}
        {source === "hand" && (
          <div className="workspace-rubric-form">
            <p className="type-small">{HAND_BUILT_NOTE}</p>
            {rows.length > 0 && (
              <ul>
                {rows.map((r, i) => (
                  <li key={i} className="type-small">{`${r.name} · ${r.points} points`}</li>
                ))}
              </ul>
            )}
            <div className="workspace-rubric-row">
              <Input aria-label="Criterion" placeholder="Criterion" value={name} onChange={(e) => setName(e.target.value)} />
              <Input aria-label="Points" placeholder="Points" inputMode="decimal" value={points} onChange={(e) => setPoints(e.target.value)} />
              <Button size="sm" variant="outline" onClick={addRow}>
                Add criterion
              </Button>
            </div>
            <Button size="sm" disabled={busy || rows.length === 0} onClick={() => void run(() => save(handBuiltRubric(rows, workspace.unit, currentProfile().scheme)))}>
              Save rubric
            </Button>
          </div>
        )}
        {problem && (
          <p className="type-small" role="alert">
            {problem}
          </p>
        )}
      </div>
    </section>
  );
}
