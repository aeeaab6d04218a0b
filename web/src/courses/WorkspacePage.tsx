import { useEffect, useState } from "react";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { Button, dueText, PageHeader, platformWording, routes, useApp, useTodayPieces, type Assessment } from "../frame";
import { createAssignmentWorkspace, listWorkspaces, vaultReveal, type WorkspaceSummary } from "../notes";
import { formatPercent } from "./assessments";
import "./courses.css";
import { displayNameOfKey } from "./units";
import { BriefTab, RubricCard } from "./WorkspaceBrief";
import { FilesTab, usePasteIntoWorkspace } from "./WorkspaceFiles";
import { amountText } from "./workspaceModel";
import { useWorkspacePieces } from "./workspacePieces";
import { PlanTab } from "./WorkspacePlan";
import { useWorkspace, WorkspaceProvider } from "./WorkspaceProvider";

// An assessment's workspace: its folder in the notes folder with the brief, the rubric, the draft
// and its snapshots, the student's files and plan. Changes are saved with Ctrl+S or "Save"; each
// save keeps a snapshot of what it replaces, and nothing in the folder is deleted or overwritten
// otherwise.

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
      {busy ? "Starting" : "Start workspace"}
    </Button>
  );
}

export function WorkspacePage() {
  const { code = "", id = "" } = useParams();
  const navigate = useNavigate();
  const failed = (error: string) => (
    <div className="courses-page">
      <PageHeader title="That workspace could not be opened" />
      <p className="type-body">{error}</p>
      <p className="type-body">The folder may have been moved or renamed. Open it from the list, or make it again.</p>
      <Button variant="outline" size="sm" onClick={() => navigate(routes.deadlines())}>
        All assessments
      </Button>
    </div>
  );
  return (
    <WorkspaceProvider unit={code.toUpperCase()} name={id} failed={failed} fallback={<div className="courses-page" aria-busy="true" />}>
      <WorkspaceScreen />
    </WorkspaceProvider>
  );
}

function WorkspaceScreen() {
  const [params, setParams] = useSearchParams();
  const navigate = useNavigate();
  const app = useApp();
  const pieces = useTodayPieces();
  const { MarkTab, AiUseSection } = useWorkspacePieces();
  const ws = useWorkspace();
  const doc = ws.workspace;
  const tab = (TABS.find((t) => t.id === params.get("tab"))?.id ?? "files") as Tab;
  usePasteIntoWorkspace(true);

  const reveal = () => {
    vaultReveal(doc.dir, "reveal").catch((e: unknown) => app.toast(message(e).trim() || platformWording("Couldn't show this workspace in Finder")));
  };

  const assessment = app.assessments.find((a) => a.unit === doc.unit && sameName(a.name, doc.title)) ?? null;
  const due = doc.due ? new Date(doc.due) : null;
  const criteria = ws.rubric?.criteria ?? [];
  const counts: Record<Tab, string> = {
    files: String(ws.files.length),
    brief: ws.state.deliverables.length > 0 ? `${ws.state.deliverables.filter((d) => d.done).length}/${ws.state.deliverables.length}` : "",
    plan: ws.state.outline.length > 0 ? String(ws.state.outline.length) : "",
    mark: criteria.length > 0 ? `${criteria.filter((c) => typeof ws.state.self[c.id] === "number").length}/${criteria.length}` : "",
  };
  const lastRun = ws.runs.length > 0 ? ws.runs[ws.runs.length - 1]! : null;
  const aiUse = (
    <section aria-label="AI use" className="workspace-ai-use">
      <h3 className="type-label">AI use</h3>
      {!assessment && <p className="type-small">This folder matches none of the unit's assessments, so it follows the unit's AI switch. Its uses are still logged here.</p>}
      {AiUseSection ? <AiUseSection workspace={doc} assessment={assessment} /> : <p className="type-small">The AI-use log is not available yet.</p>}
    </section>
  );
  return (
    <div className="courses-page workspace-page">
      <PageHeader
        crumb={
          <button type="button" className="link-button" onClick={() => navigate(routes.deadlines())}>
            All assessments
          </button>
        }
        title={doc.title}
        meta={[
          displayNameOfKey(doc.unit),
          due && !Number.isNaN(due.getTime()) ? dueText(due, app.today).text : null,
          doc.weight !== null ? formatPercent(doc.weight) : null,
          ws.meter.level === "over" ? "Over the context window" : null,
          ws.dirty ? "Unsaved" : null,
        ]
          .filter(Boolean)
          .join(" · ")}
        actions={
          <>
            <Button variant="ghost" size="sm" onClick={reveal}>
              {platformWording("Show this workspace in Finder")}
            </Button>
            <Button size="sm" disabled={ws.saving} onClick={() => void ws.save()}>
              {ws.saving ? "Saving" : "Save"}
            </Button>
          </>
        }
      />
      {assessment && pieces.AiUseBadge && <pieces.AiUseBadge assessment={assessment} />}
      <div className="workspace-tabs" role="tablist">
        {TABS.map((t) => (
          <button
            key={t.id}
            role="tab"
            type="button"
            aria-selected={t.id === tab}
            className="workspace-tab"
            data-count={counts[t.id] || undefined}
            onClick={() => setParams(t.id === "files" ? {} : { tab: t.id }, { replace: true })}
          >
            {t.label}
          </button>
        ))}
        <span className="workspace-tabs-end type-small num">
          {lastRun && lastRun.total !== null ? `Estimated ${lastRun.total} of ${lastRun.outOf ?? ws.rubric?.totalPoints ?? "?"} · ` : ""}
          Sent with each question: {amountText(ws.meter.tokens)}
        </span>
      </div>
      {tab === "files" && <FilesTab />}
      {tab === "brief" && <BriefTab assessment={assessment} aiUse={aiUse} />}
      {tab === "plan" && <PlanTab assessment={assessment} />}
      {tab === "mark" && (
        <section aria-label="Mark">
          {criteria.length === 0 && <RubricCard assessment={assessment} />}
          {MarkTab ? <MarkTab workspace={doc} draft={ws.draft} assessment={assessment} /> : <p className="type-body">Marking against the rubric is not available yet.</p>}
        </section>
      )}
    </div>
  );
}
