import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { Button, dueText, Markdown, PageHeader, platformWording, routes, useApp, useTodayPieces, type Assessment } from "../frame";
import { dialog, fs } from "../shell";
import { addFileToWorkspace, countWords, createAssignmentWorkspace, listWorkspaces, listWorkspaceFiles, readWorkspace, snapshotDraft, splitFrontMatter, writeDraft, type SnapshotEntry, vaultReveal, type WorkspaceDetails, type WorkspaceSummary } from "../notes";
import { formatPercent } from "./assessments";
import "./courses.css";
import { RubricCard } from "./RubricCard";
import { displayNameOfKey } from "./units";
import { lineDiff, unchangedText, wordsByHeading } from "./workspaceText";
import { useWorkspacePieces } from "./workspacePieces";

// An assessment's workspace: its folder in the notes folder with the brief, the draft and its
// snapshots. The draft is saved with Ctrl+S or "Save"; each save keeps a snapshot of what it
// replaces, and nothing in the folder is deleted or overwritten otherwise.

type Tab = "files" | "brief" | "plan" | "mark";
const TABS: { id: Tab; label: string }[] = [
  { id: "files", label: "Your files" },
  { id: "brief", label: "Brief" },
  { id: "plan", label: "Plan" },
  { id: "mark", label: "Mark" },
];

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

// Workspace folders are looked up per unit and kept for 30 s.
const KEEP_MS = 30_000;
const lookups = new Map<string, { at: number; list: Promise<WorkspaceSummary[]> }>();

function workspacesOf(unit: string): Promise<WorkspaceSummary[]> {
  const kept = lookups.get(unit);
  if (kept && Date.now() - kept.at < KEEP_MS) return kept.list;
  const list = listWorkspaces(unit).catch(() => [] as WorkspaceSummary[]);
  lookups.set(unit, { at: Date.now(), list });
  return list;
}

const assignmentOf = (a: Assessment) => (/^\d+:(\d+)$/.exec(a.id)?.[1] ?? null);

export function useWorkspaceOf(a: Assessment): WorkspaceSummary | null | undefined {
  const [found, setFound] = useState<WorkspaceSummary | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void workspacesOf(a.unit).then((list) => {
      const id = assignmentOf(a);
      if (live) setFound(list.find((w) => (id !== null && w.canvasId === id) || sameName(w.title, a.name) || sameName(w.name, a.name)) ?? null);
    });
    return () => {
      live = false;
    };
  }, [a.id, a.unit, a.name]);
  return found;
}

// "Open workspace" or "Start workspace" for an assessment.
export function WorkspaceButton({ assessment }: { assessment: Assessment }) {
  const app = useApp();
  const navigate = useNavigate();
  const found = useWorkspaceOf(assessment);
  const [busy, setBusy] = useState(false);
  if (found === undefined) return null;
  const open = (w: WorkspaceSummary) => navigate(routes.unitAssessments(w.unit, w.name));
  const start = async () => {
    setBusy(true);
    try {
      const w = await createAssignmentWorkspace(assessment.unit, assessment.name, { id: assessment.id, due: assessment.due, weight: assessment.weight, url: assessment.url ?? null });
      lookups.delete(assessment.unit);
      open(w);
    } catch (e) {
      app.toast(message(e));
    } finally {
      setBusy(false);
    }
  };
  return found ? (
    <Button variant="outline" size="sm" onClick={() => open(found)}>
      Open workspace
    </Button>
  ) : (
    <Button variant="outline" size="sm" disabled={busy} onClick={() => void start()}>
      Start workspace
    </Button>
  );
}

export function WorkspacePage() {
  const { code = "", id = "" } = useParams();
  const [params, setParams] = useSearchParams();
  const navigate = useNavigate();
  const app = useApp();
  const pieces = useTodayPieces();
  const { MarkTab, AiUseSection } = useWorkspacePieces();
  const tab = (TABS.find((t) => t.id === params.get("tab"))?.id ?? "files") as Tab;
  const ref = useMemo(() => ({ unit: code.toUpperCase(), name: id }), [code, id]);
  const [doc, setDoc] = useState<WorkspaceDetails | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [draft, setDraft] = useState("");
  const [saved, setSaved] = useState("");
  const [saving, setSaving] = useState(false);
  const [snapshots, setSnapshots] = useState<SnapshotEntry[]>([]);
  const [fresh, setFresh] = useState<Map<string, string>>(new Map());
  const [diffOf, setDiffOf] = useState<string | null>(null);

  const load = useCallback(async () => {
    try {
      const d = await readWorkspace(ref);
      setDoc(d);
      setDraft(d.draft);
      setSaved(d.draft);
      setSnapshots(d.snapshots);
      setError(null);
    } catch (e) {
      setError(message(e));
    }
  }, [ref]);
  useEffect(() => void load(), [load]);

  const dirty = draft !== saved;
  const save = useCallback(async () => {
    if (!doc) return;
    if (!dirty) return app.toast("Nothing to save");
    setSaving(true);
    try {
      const before = saved;
      const r = await writeDraft(ref, draft);
      setSaved(draft);
      if (r.snapshot) {
        const d = await readWorkspace(ref);
        setSnapshots(d.snapshots);
        setFresh((m) => new Map(m).set(r.snapshot!, before));
      }
      app.toast(`Saved to ${r.path}`);
    } catch (e) {
      app.toast(`Could not save: ${message(e)}`);
    } finally {
      setSaving(false);
    }
  }, [doc, dirty, saved, draft, ref, app]);
  const saveRef = useRef(save);
  saveRef.current = save;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "s") {
        e.preventDefault();
        void saveRef.current();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const snapshot = async () => {
    try {
      if (dirty) await saveRef.current();
      const r = await snapshotDraft(ref);
      const d = await readWorkspace(ref);
      setSnapshots(d.snapshots);
      setFresh((m) => new Map(m).set(r.path, draft));
      app.toast(r.created ? "Snapshot taken" : "The draft has not changed since the last snapshot");
    } catch (e) {
      app.toast(message(e));
    }
  };

  // Files chosen on disk are copied into files/ under a free name; nothing there is replaced.
  const [adding, setAdding] = useState(false);
  const addFromDisk = async () => {
    if (!doc || adding) return;
    const picked = await dialog.open({ multiple: true, title: "Choose files to add" }).catch((e: unknown) => {
      app.toast(message(e));
      return null;
    });
    if (!picked || picked.length === 0) return;
    setAdding(true);
    const added: string[] = [];
    const failed: string[] = [];
    for (const full of picked) {
      const name = full.split("/").pop() || full;
      try {
        added.push((await addFileToWorkspace(ref, name, await fs.readFile(full))).path);
      } catch (e) {
        failed.push(`Could not add ${name}: ${message(e)}`);
      }
    }
    try {
      const files = await listWorkspaceFiles(ref);
      setDoc((d) => (d ? { ...d, files } : d));
    } catch {
      // The list catches up on the next open.
    }
    setAdding(false);
    if (failed.length > 0) app.toast(failed.join(". "));
    else if (added.length === 1) app.toast(`Added ${added[0]}`);
    else if (added.length > 1) app.toast(`Added ${added.length} files to files/`);
  };

  const reveal = () => {
    if (!doc) return;
    vaultReveal(doc.dir, "reveal").catch((e: unknown) => app.toast(message(e).trim() || platformWording("Couldn't show this workspace in Finder")));
  };

  if (error)
    return (
      <div className="courses-page">
        <PageHeader title="That workspace could not be opened" />
        <p className="type-body">{error}</p>
        <p className="type-body">The folder may have been moved or renamed. Open it from the list, or make it again.</p>
        <Button variant="outline" size="sm" onClick={() => navigate(routes.deadlines())}>
          All assessments
        </Button>
      </div>
    );
  if (!doc) return <div className="courses-page" aria-busy="true" />;

  const assessment = app.assessments.find((a) => a.unit === doc.unit && sameName(a.name, doc.title));
  const due = doc.due ? new Date(doc.due) : null;
  const rows = wordsByHeading(draft, doc.state.outline);
  // brief.md carries the workspace's front matter; only the text below it is shown.
  const brief = splitFrontMatter(doc.brief).body;
  const shownDiff = diffOf && fresh.has(diffOf) ? lineDiff(fresh.get(diffOf)!, draft) : null;
  return (
    <div className="courses-page workspace-page">
      <PageHeader
        crumb={
          <button type="button" className="link-button" onClick={() => navigate(routes.deadlines())}>
            All assessments
          </button>
        }
        title={doc.title}
        meta={[displayNameOfKey(doc.unit), due ? dueText(due, app.today).text : null, doc.weight !== null ? formatPercent(doc.weight) : null, dirty ? "Unsaved" : null].filter(Boolean).join(" · ")}
        actions={
          <>
            <Button variant="ghost" size="sm" onClick={reveal}>
              {platformWording("Show this workspace in Finder")}
            </Button>
            <Button size="sm" disabled={saving} onClick={() => void save()}>
              {saving ? "Saving" : "Save"}
            </Button>
          </>
        }
      />
      {assessment && pieces.AiUseBadge && <pieces.AiUseBadge assessment={assessment} />}
      <div className="workspace-tabs" role="tablist">
        {TABS.map((t) => (
          <button key={t.id} role="tab" type="button" aria-selected={t.id === tab} className="workspace-tab" onClick={() => setParams(t.id === "files" ? {} : { tab: t.id }, { replace: true })}>
            {t.label}
          </button>
        ))}
      </div>
      {tab === "files" && (
        <section aria-label="Your files">
          {doc.files.length === 0 ? (
            <p className="type-body">No files here yet.</p>
          ) : (
            <ul className="workspace-files">
              {doc.files.map((f) => (
                <li key={f.path} className="type-small">
                  {f.path.slice(doc.dir.length + 1)}
                </li>
              ))}
            </ul>
          )}
          <div className="deadlines-drawer-actions">
            <Button variant="outline" size="sm" disabled={adding} onClick={() => void addFromDisk()}>
              Add files
            </Button>
          </div>
          <p className="type-small">Pasting text and pulling files from Canvas here are not available yet.</p>
        </section>
      )}
      {tab === "brief" && (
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
          <RubricCard workspace={doc} onSaved={() => void load()} />
          <section aria-label="AI use" className="workspace-ai-use">
            <h3 className="type-label">AI use</h3>
            {!assessment && (
              <p className="type-small">This folder matches none of the unit's assessments, so it follows the unit's AI switch. Its uses are still logged here.</p>
            )}
            {AiUseSection ? <AiUseSection workspace={doc} assessment={assessment ?? null} /> : <p className="type-small">The AI-use log is not available yet.</p>}
          </section>
        </section>
      )}
      {tab === "plan" && (
        <section aria-label="Draft" className="workspace-draft">
          <div className="workspace-editor">
            <label className="field">
              <span className="type-label field-label">Draft</span>
              <textarea name="draft" className="workspace-textarea" value={draft} onChange={(e) => setDraft(e.target.value)} spellCheck />
              <span className="field-hint type-small">Write in markdown. Headings split the word count on the right.</span>
            </label>
            <div className="deadlines-drawer-actions">
              <Button variant="outline" size="sm" onClick={() => void snapshot()}>
                Snapshot
              </Button>
              <span className="type-small num">{countWords(draft)} words</span>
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
              {snapshots.map((s) => (
                <li key={s.path} className="type-small">
                  {s.name} {s.taken ? new Date(s.taken).toLocaleTimeString() : ""} {s.words !== null ? `· ${s.words} words` : ""}{" "}
                  {fresh.has(s.path) && (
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
      )}
      {tab === "mark" && (
        <section aria-label="Mark">
          {MarkTab ? <MarkTab workspace={doc} draft={draft} assessment={assessment ?? null} /> : <p className="type-body">Marking against the rubric is not available yet.</p>}
        </section>
      )}
    </div>
  );
}
