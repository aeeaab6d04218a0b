import { useState } from "react";
import { Button, useApp, type Assessment } from "../frame";
import { countWords } from "../notes";
import { useWorkspacePieces, type WorkspaceQuestionKind } from "./workspacePieces";
import { useWorkspace } from "./WorkspaceProvider";
import { doneText, moveSection, newListId, sortTasks, targetOf, targetTotal } from "./workspaceModel";
import { lineDiff, unchangedText, wordsByHeading } from "./workspaceText";

// The Plan tab: the outline with word targets, the brainstorm pad, tasks, the targets, and the
// draft with its words by heading, snapshots and diff.

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
const wordsText = (n: number) => `${n} ${n === 1 ? "word" : "words"} targeted`;

function Outline() {
  const ws = useWorkspace();
  const outline = ws.state.outline;
  const [title, setTitle] = useState("");
  const [target, setTarget] = useState("");
  const set = (next: typeof outline) => ws.patchOverlay({ outline: next });
  const add = () => {
    const t = title.trim();
    if (!t) return;
    set([...outline, { id: newListId("s"), title: t.slice(0, 200), target: targetOf(target) }]);
    setTitle("");
    setTarget("");
  };
  return (
    <section aria-label="Outline" className="workspace-card">
      <h3 className="type-label">Outline</h3>
      <ol className="workspace-outline">
        {outline.map((s, i) => (
          <li key={s.id} className="type-small">
            <input className="input" aria-label="Section title" value={s.title} onChange={(e) => set(outline.map((x) => (x.id === s.id ? { ...x, title: e.target.value.slice(0, 200) } : x)))} />
            <input
              className="input num workspace-target"
              aria-label={`Word target for ${s.title}`}
              inputMode="numeric"
              value={s.target === 0 ? "" : String(s.target)}
              placeholder="0"
              onChange={(e) => set(outline.map((x) => (x.id === s.id ? { ...x, target: targetOf(e.target.value) } : x)))}
            />
            <button type="button" className="link-button" aria-label={`Move ${s.title} up`} disabled={i === 0} onClick={() => set(moveSection(outline, i, -1))}>
              Up
            </button>
            <button type="button" className="link-button" aria-label={`Move ${s.title} down`} disabled={i === outline.length - 1} onClick={() => set(moveSection(outline, i, 1))}>
              Down
            </button>
            <button type="button" className="link-button" aria-label={`Remove ${s.title}`} onClick={() => set(outline.filter((x) => x.id !== s.id))}>
              Remove
            </button>
          </li>
        ))}
      </ol>
      <form
        className="workspace-add-row"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input className="input" name="section" placeholder="Section" aria-label="New section" value={title} onChange={(e) => setTitle(e.target.value)} />
        <input className="input num workspace-target" name="target" placeholder="Words" aria-label="New section's word target" inputMode="numeric" value={target} onChange={(e) => setTarget(e.target.value)} />
        <Button type="submit" variant="outline" size="sm" disabled={!title.trim()}>
          Add a section
        </Button>
      </form>
      <p className="type-small num">{wordsText(targetTotal(outline))}</p>
    </section>
  );
}

const PROMPTS: { kind: WorkspaceQuestionKind; label: string }[] = [
  { kind: "angles", label: "Angles" },
  { kind: "counterarguments", label: "Counterarguments" },
  { kind: "marker", label: "What a marker would ask" },
];

function Brainstorm({ assessment }: { assessment: Assessment | null }) {
  const app = useApp();
  const ws = useWorkspace();
  const { askWemi } = useWorkspacePieces();
  const [asking, setAsking] = useState<string | null>(null);
  const ask = async (kind: WorkspaceQuestionKind, label: string) => {
    if (!askWemi) return;
    setAsking(kind);
    try {
      const answer = await askWemi({ kind, workspace: ws.workspace, assessment, material: ws.state.brainstorm, deep: kind === "marker" });
      const pad = ws.state.brainstorm.replace(/\s+$/, "");
      ws.patchOverlay({ brainstorm: `${pad}${pad ? "\n\n" : ""}## ${label}, from Wemi\n\n${answer.trim()}\n` });
    } catch (e) {
      app.toast(message(e));
    } finally {
      setAsking(null);
    }
  };
  return (
    <section aria-label="Brainstorm" className="workspace-card">
      <h3 className="type-label">Brainstorm</h3>
      <textarea name="brainstorm" className="workspace-textarea workspace-pad" aria-label="Brainstorm" value={ws.state.brainstorm} onChange={(e) => ws.patchOverlay({ brainstorm: e.target.value.slice(0, 60_000) })} />
      {askWemi ? (
        <div className="deadlines-drawer-actions">
          {PROMPTS.map((p) => (
            <Button key={p.kind} variant="outline" size="sm" disabled={asking !== null} onClick={() => void ask(p.kind, p.label)}>
              {p.label}
            </Button>
          ))}
        </div>
      ) : (
        <p className="type-small workspace-muted">Asking Wemi from the workspace is not available yet.</p>
      )}
    </section>
  );
}

function Tasks() {
  const ws = useWorkspace();
  const tasks = ws.state.tasks;
  const [text, setText] = useState("");
  const [due, setDue] = useState("");
  const set = (next: typeof tasks) => ws.patchOverlay({ tasks: next });
  const add = () => {
    const t = text.trim();
    if (!t) return;
    set([...tasks, { id: newListId("t"), text: t.slice(0, 400), due: /^\d{4}-\d{2}-\d{2}$/.test(due) ? due : "", done: false }]);
    setText("");
    setDue("");
  };
  return (
    <section aria-label="Tasks" className="workspace-card">
      <h3 className="type-label">Tasks</h3>
      <ul className="workspace-tasks">
        {sortTasks(tasks).map((t) => (
          <li key={t.id} className="type-small" data-done={t.done || undefined}>
            <label>
              <input type="checkbox" checked={t.done} onChange={(e) => set(tasks.map((x) => (x.id === t.id ? { ...x, done: e.target.checked } : x)))} />
              <span>{t.text}</span>
            </label>
            {t.due && <span className="num workspace-muted">{t.due}</span>}
            <button type="button" className="link-button" aria-label={`Remove ${t.text}`} onClick={() => set(tasks.filter((x) => x.id !== t.id))}>
              Remove
            </button>
          </li>
        ))}
      </ul>
      <form
        className="workspace-add-row"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input className="input" name="task" placeholder="Task" aria-label="New task" value={text} onChange={(e) => setText(e.target.value)} />
        <input className="input" type="date" name="task-due" aria-label="New task's date" value={due} onChange={(e) => setDue(e.target.value)} />
        <Button type="submit" variant="outline" size="sm" disabled={!text.trim()}>
          Add a task
        </Button>
      </form>
      <p className="type-small num">{doneText(tasks)}</p>
    </section>
  );
}

function Targets() {
  const { state } = useWorkspace();
  return (
    <section aria-label="Targets" className="workspace-card">
      <h3 className="type-label">Targets</h3>
      <ul className="workspace-targets">
        {state.outline.map((s) => (
          <li key={s.id} className="type-small num">
            {s.title}: {s.target > 0 ? s.target : "none"}
          </li>
        ))}
      </ul>
      <p className="type-small num">Total: {targetTotal(state.outline)}</p>
    </section>
  );
}

function Draft() {
  const ws = useWorkspace();
  const [diffOf, setDiffOf] = useState<string | null>(null);
  const rows = wordsByHeading(ws.draft, ws.state.outline);
  const before = diffOf ? ws.freshSnapshots.get(diffOf) : undefined;
  const shownDiff = before !== undefined ? lineDiff(before, ws.draft) : null;
  return (
    <section aria-label="Draft" className="workspace-draft">
      <div className="workspace-editor">
        <label className="field">
          <span className="type-label field-label">Draft</span>
          <textarea name="draft" className="workspace-textarea" value={ws.draft} onChange={(e) => ws.setDraft(e.target.value)} spellCheck />
          <span className="field-hint type-small">Write in markdown. Headings split the word count on the right.</span>
        </label>
        <div className="deadlines-drawer-actions">
          <Button variant="outline" size="sm" onClick={() => void ws.takeSnapshot()}>
            Snapshot
          </Button>
          <span className="type-small num">{countWords(ws.draft)} words</span>
        </div>
      </div>
      <aside className="workspace-side">
        <h3 className="type-label">Words by heading</h3>
        <ul className="workspace-words">
          {rows.map((r, i) => (
            <li key={`${r.title}-${i}`} className="type-small num">
              {r.title}: {r.notStarted ? "Not started" : r.words}
              {r.target !== null ? ` / ${r.target}` : ""}
            </li>
          ))}
        </ul>
        <h3 className="type-label">Snapshots</h3>
        <ul className="workspace-snapshots">
          {ws.snapshots.map((s) => (
            <li key={s.path} className="type-small">
              {s.name} {s.taken ? new Date(s.taken).toLocaleTimeString() : ""} {s.words !== null ? `· ${s.words} words` : ""}{" "}
              {ws.freshSnapshots.has(s.path) && (
                <button type="button" className="link-button" onClick={() => setDiffOf(diffOf === s.path ? null : s.path)}>
                  Diff
                </button>
              )}
            </li>
          ))}
        </ul>
        {shownDiff && (
          <div className="workspace-diff" aria-label="Diff">
            <p className="type-small num">
              {shownDiff.added} added · {shownDiff.removed} removed
            </p>
            <pre>
              {shownDiff.lines.map((l, i) =>
                l.kind === "gap" ? (
                  <span key={i} className="diff-gap">
                    {unchangedText(l.count)}
                    {"\n"}
                  </span>
                ) : (
                  <span key={i} data-kind={l.kind}>
                    {l.kind === "added" ? "+ " : l.kind === "removed" ? "- " : "  "}
                    {l.text}
                    {"\n"}
                  </span>
                ),
              )}
            </pre>
          </div>
        )}
      </aside>
    </section>
  );
}

export function PlanTab({ assessment }: { assessment: Assessment | null }) {
  return (
    <div className="workspace-plan">
      <div className="workspace-plan-grid">
        <Outline />
        <Targets />
        <Tasks />
        <Brainstorm assessment={assessment} />
      </div>
      <Draft />
    </div>
  );
}
