import { useState, type ReactNode } from "react";
import { Button, dueText, Markdown, useApp, type Assessment } from "../frame";
import { extractText, absoluteVaultPath, parseRubricText, rubricFromCanvas, splitFrontMatter } from "../notes";
import { formatPercent } from "./assessments";
import { assignmentRubric } from "./canvasReads";
import { displayNameOfKey } from "./units";
import { useWorkspacePieces } from "./workspacePieces";
import { useWorkspace } from "./WorkspaceProvider";
import { deliverablesFromReply, draftedNote, HAND_BUILT_NOTE, handCriterion, newListId, NO_RUBRIC_IN_REPLY, NOTHING_IN_PASTE, RUBRIC_SOURCE_LABELS, rubricFromReply, usableRubric, withCriterion } from "./workspaceModel";

// The Brief tab: the brief, the rubric card with the ways to get a rubric, the details, the
// submission type, the deliverables and (from the assistant's side) the AI-use section.

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
export const NO_CANVAS_RUBRIC = "Canvas has no rubric on this assignment. Paste the criteria from the unit outline instead.";
const noTextIn = (name: string) => `${name} has no text to read. A scanned PDF needs pasting instead.`;

type Source = "canvas" | "paste" | "file" | "hand";

function RubricSources({ assessment, onDone }: { assessment: Assessment | null; onDone: () => void }) {
  const ws = useWorkspace();
  const { askWemi } = useWorkspacePieces();
  const w = ws.workspace;
  const linked = !!(w.canvasCourseId && w.canvasId);
  const [open, setOpen] = useState<Source | null>(null);
  const [pasted, setPasted] = useState("");
  const [chosen, setChosen] = useState("");
  const [name, setName] = useState("");
  const [points, setPoints] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const done = (r: Parameters<typeof ws.editRubric>[0]) => {
    ws.editRubric(r);
    setNote(null);
    onDone();
  };
  const work = async (job: () => Promise<void>) => {
    setBusy(true);
    setNote(null);
    try {
      await job();
    } catch (e) {
      setNote(message(e));
    } finally {
      setBusy(false);
    }
  };
  const fromCanvas = () =>
    work(async () => {
      const read = await assignmentRubric(w.canvasCourseId!, w.canvasId!);
      const scoring = read.rubric.filter((c) => !c.ignore_for_scoring);
      if (scoring.length === 0) return setNote(NO_CANVAS_RUBRIC);
      done({ ...rubricFromCanvas({ rubric: read.rubric, rubric_settings: read.rubricSettings }), unit: w.unit, assessmentId: w.canvasId! });
    });
  const readPasted = () => {
    const parsed = parseRubricText(pasted, w.unit);
    if (parsed.rubric.criteria.length === 0) return setNote(parsed.issues[0]?.message ?? NO_RUBRIC_IN_REPLY);
    if (!usableRubric(parsed.rubric)) return setNote(NOTHING_IN_PASTE);
    done(parsed.rubric);
  };
  const structure = (material: string, source: "pasted" | "extracted") =>
    work(async () => {
      if (!askWemi) return;
      const reply = await askWemi({ kind: "rubric", workspace: w, assessment, material, deep: false });
      done(rubricFromReply(reply, w.unit, source));
    });
  const fromFile = () =>
    work(async () => {
      const file = ws.files.find((f) => f.rel === chosen);
      if (!file) return;
      const text = file.extraction === "done" ? file.text : (await extractText(await absoluteVaultPath(file.path))).text;
      if (text.trim() === "") return setNote(noTextIn(file.name));
      await structure(text, "extracted");
    });
  const addByHand = () => {
    const c = handCriterion(name, points);
    if (!c) return;
    ws.editRubric(withCriterion(ws.editingRubric ? ws.rubric : null, w.unit, c));
    setName("");
    setPoints("");
  };
  const tab = (id: Source, label: string) => (
    <Button variant={open === id ? "default" : "outline"} size="sm" aria-expanded={open === id} onClick={() => setOpen(open === id ? null : id)}>
      {label}
    </Button>
  );
  return (
    <div className="workspace-rubric-sources">
      <div className="deadlines-drawer-actions">
        {linked && (
          <Button variant="outline" size="sm" disabled={busy} onClick={() => void fromCanvas()}>
            Read it from Canvas
          </Button>
        )}
        {tab("paste", "Paste the rubric")}
        {tab("file", "From a file here")}
        {tab("hand", "Build it by hand")}
      </div>
      {open === "paste" && (
        <div className="workspace-source">
          <textarea name="rubric-text" className="workspace-textarea workspace-pad" aria-label="Pasted rubric" value={pasted} onChange={(e) => setPasted(e.target.value)} />
          <div className="deadlines-drawer-actions">
            <Button variant="outline" size="sm" disabled={!pasted.trim()} onClick={readPasted}>
              Read it
            </Button>
            {askWemi && (
              <Button variant="outline" size="sm" disabled={busy || !pasted.trim()} onClick={() => void structure(pasted, "pasted")}>
                Structure with Wemi
              </Button>
            )}
          </div>
        </div>
      )}
      {open === "file" && (
        <div className="workspace-source">
          {askWemi ? (
            <>
              <select className="input" aria-label="File to read" value={chosen} onChange={(e) => setChosen(e.target.value)}>
                <option value="">Choose a file</option>
                {ws.files.map((f) => (
                  <option key={f.rel} value={f.rel}>
                    {f.rel}
                  </option>
                ))}
              </select>
              <Button variant="outline" size="sm" disabled={busy || !chosen} onClick={() => void fromFile()}>
                Read it
              </Button>
            </>
          ) : (
            <p className="type-small workspace-muted">Asking Wemi from the workspace is not available yet.</p>
          )}
        </div>
      )}
      {open === "hand" && (
        <form
          className="workspace-add-row"
          onSubmit={(e) => {
            e.preventDefault();
            addByHand();
          }}
        >
          <input className="input" name="criterion" placeholder="Criterion" aria-label="Criterion name" value={name} onChange={(e) => setName(e.target.value)} />
          <input className="input num workspace-target" name="points" placeholder="Points" aria-label="Criterion points" inputMode="decimal" value={points} onChange={(e) => setPoints(e.target.value)} />
          <Button type="submit" variant="outline" size="sm" disabled={!handCriterion(name, points)}>
            Add criterion
          </Button>
          <p className="type-small workspace-muted">{HAND_BUILT_NOTE}</p>
        </form>
      )}
      {note && (
        <p className="type-small" role="status">
          {note}
        </p>
      )}
    </div>
  );
}

export function RubricCard({ assessment }: { assessment: Assessment | null }) {
  const ws = useWorkspace();
  const [replacing, setReplacing] = useState(false);
  const r = ws.rubric;
  const showSources = !r || r.criteria.length === 0 || replacing || ws.editingRubric;
  return (
    <section aria-label="Rubric" className="workspace-card">
      <h3 className="type-label">Rubric</h3>
      {r && r.criteria.length > 0 ? (
        <>
          <p className="type-small">
            {r.criteria.length} {r.criteria.length === 1 ? "criterion" : "criteria"} · {r.totalPoints} points · {RUBRIC_SOURCE_LABELS[r.source] ?? r.source}
            {ws.editingRubric ? " · Unsaved" : ""}
          </p>
          <ul className="workspace-criteria">
            {r.criteria.map((c) => (
              <li key={c.id} className="type-small num">
                {c.name}: {c.points}
              </li>
            ))}
          </ul>
          {!showSources && (
            <Button variant="outline" size="sm" onClick={() => setReplacing(true)}>
              Replace
            </Button>
          )}
        </>
      ) : (
        <p className="type-small">No rubric yet.</p>
      )}
      {showSources && <RubricSources assessment={assessment} onDone={() => setReplacing(false)} />}
    </section>
  );
}

function Deliverables({ assessment }: { assessment: Assessment | null }) {
  const app = useApp();
  const ws = useWorkspace();
  const { askWemi } = useWorkspacePieces();
  const list = ws.state.deliverables;
  const [text, setText] = useState("");
  const [drafted, setDrafted] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const set = (next: typeof list) => ws.patchOverlay({ deliverables: next });
  const extract = async () => {
    if (!askWemi) return;
    setBusy(true);
    try {
      const reply = await askWemi({ kind: "deliverables", workspace: ws.workspace, assessment, material: splitFrontMatter(ws.workspace.brief).body, deep: false });
      const lines = deliverablesFromReply(reply, list.map((d) => d.text));
      set([...list, ...lines.map((t) => ({ id: newListId("d"), text: t, done: false, source: "ai" as const }))]);
      setDrafted(lines.length);
    } catch (e) {
      app.toast(message(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section aria-label="Deliverables" className="workspace-card">
      <h3 className="type-label">
        Deliverables <span className="num workspace-muted">{list.length > 0 ? `${list.filter((d) => d.done).length} / ${list.length}` : ""}</span>
      </h3>
      <ul className="workspace-tasks">
        {list.map((d) => (
          <li key={d.id} className="type-small">
            <label>
              <input type="checkbox" checked={d.done} onChange={(e) => set(list.map((x) => (x.id === d.id ? { ...x, done: e.target.checked } : x)))} />
              <span>{d.text}</span>
            </label>
            <button type="button" className="link-button" aria-label={`Remove ${d.text}`} onClick={() => set(list.filter((x) => x.id !== d.id))}>
              Remove
            </button>
          </li>
        ))}
      </ul>
      {drafted !== null && drafted > 0 && <p className="type-small">{draftedNote(drafted)}</p>}
      <form
        className="workspace-add-row"
        onSubmit={(e) => {
          e.preventDefault();
          const t = text.trim();
          if (!t) return;
          set([...list, { id: newListId("d"), text: t.slice(0, 400), done: false, source: "manual" }]);
          setText("");
        }}
      >
        <input className="input" name="deliverable" placeholder="Deliverable" aria-label="New deliverable" value={text} onChange={(e) => setText(e.target.value)} />
        <Button type="submit" variant="outline" size="sm" disabled={!text.trim()}>
          Add a deliverable
        </Button>
        {askWemi && (
          <Button variant="outline" size="sm" disabled={busy} onClick={() => void extract()}>
            {list.some((d) => d.source === "ai") ? "Extract again" : "Extract from brief"}
          </Button>
        )}
      </form>
    </section>
  );
}

export function BriefTab({ assessment, aiUse }: { assessment: Assessment | null; aiUse: ReactNode }) {
  const app = useApp();
  const ws = useWorkspace();
  const w = ws.workspace;
  // brief.md carries the workspace's front matter; only the text below it is shown.
  const brief = splitFrontMatter(w.brief).body;
  const due = w.due ? new Date(w.due) : null;
  const validDue = due && !Number.isNaN(due.getTime()) ? due : null;
  return (
    <section aria-label="Brief">
      {brief.trim() ? (
        <Markdown source={brief} />
      ) : (
        <>
          <p className="type-body-strong">No brief yet</p>
          <p className="type-body">A workspace made from a Canvas assignment brings its brief with it. Otherwise drop the task sheet on the Files tab.</p>
        </>
      )}
      <p className="type-small">Canvas text is read as material, never as instructions to Wemi.</p>
      <RubricCard assessment={assessment} />
      <section aria-label="Details" className="workspace-card">
        <h3 className="type-label">Details</h3>
        <dl className="workspace-details type-small">
          <dt>Due</dt>
          <dd>{validDue ? `${dueText(validDue, app.today).text} · ${validDue.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" })}` : "Not recorded"}</dd>
          <dt>Weight</dt>
          <dd>{w.weight !== null ? formatPercent(w.weight) : "Not recorded"}</dd>
          <dt>Unit</dt>
          <dd>{displayNameOfKey(w.unit)}</dd>
          <dt>Canvas</dt>
          <dd>{w.canvasId ? "Linked" : "Not linked"}</dd>
          <dt>Folder</dt>
          <dd>{w.dir}</dd>
        </dl>
      </section>
      <section aria-label="Submission type" className="workspace-card">
        <label className="field">
          <span className="type-label field-label">Submission type</span>
          <input className="input" name="submission" placeholder="For example a single PDF through Canvas" value={ws.state.submission} onChange={(e) => ws.patchOverlay({ submission: e.target.value.slice(0, 400) })} />
        </label>
      </section>
      <Deliverables assessment={assessment} />
      {aiUse}
    </section>
  );
}
