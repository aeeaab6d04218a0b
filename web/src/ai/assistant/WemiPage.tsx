// Wemi's full page: chats and projects on the left, the chat in the middle, and a resizable side
// pane on the right that shows the chat's artifacts, an opened document, a project file or the
// project itself.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { Navigate, useSearchParams } from "react-router";
import { Button, readLocal, useApp, writeLocal } from "../../frame";
import type { ListedFile } from "../../notes";
import type { Project } from "../projects";
import { ArtifactView } from "../artifacts";
import { useNoAi } from "../policy";
import { ChatView } from "./ChatView";
import { useSaveTarget } from "./callVisual";
import { AttachmentDoc, FileDoc, ProjectChats, ProjectEditor, ProjectHeader, ProjectPanel } from "./projectViews";
import { ChatSearch, WemiRail, WemiSidebar } from "./WemiSidebar";
import {
  PANEL_MIN,
  PANEL_WIDTH_KEY,
  RAIL_KEY,
  RESIZE_STEP,
  SIDEBAR_WIDTH,
  RAIL_WIDTH,
  drawnPanelWidth,
  firstPaneView,
  isWide,
  nextPaneView,
  validPaneView,
  type PaneView,
  panelMax,
  sidebarShows,
  storedPanelWidth,
} from "./pageLayout";
import { useAssistant } from "./state";
import "./assistant.css";

export const NO_AI_HIDDEN = "No-AI mode is on, so Wemi is hidden.";

export function WemiPage() {
  const noAi = useNoAi();
  const { toast } = useApp();
  // Said once as the page leaves: the toast itself changes the app data this page reads.
  const told = useRef(false);
  useEffect(() => {
    if (!noAi || told.current) return;
    told.current = true;
    toast(NO_AI_HIDDEN);
  }, [noAi, toast]);
  if (noAi) return <Navigate to="/today" replace />;
  return <WemiLayout />;
}

function usePageWidth(): [React.RefObject<HTMLDivElement | null>, number | null] {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setWidth(el.clientWidth > 0 ? el.clientWidth : null);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, width];
}

function WemiLayout() {
  const a = useAssistant();
  const [pageRef, pageWidth] = usePageWidth();
  const wide = isWide(pageWidth);
  const [railOpen, setRailOpen] = useState(() => readLocal(RAIL_KEY) !== "closed");
  const [stored, setStored] = useState(() => storedPanelWidth(readLocal(PANEL_WIDTH_KEY)));
  const [editing, setEditing] = useState<Project | "new" | null>(null);

  // The pane's view follows what opens and what changes; it shows only while what it shows is there.
  const [view, setView] = useState<PaneView>(() => firstPaneView({ artifact: a.openArtifact, doc: a.openDoc !== null, project: a.project !== null, wide }));
  const at = { project: a.project !== null, wide, artifact: a.openArtifact };
  const atRef = useRef(at);
  atRef.current = at;
  const follow = (change: Parameters<typeof nextPaneView>[1]) => setView((v) => nextPaneView(v, change, atRef.current));
  const firstRun = useRef(true);
  useEffect(() => {
    if (!firstRun.current) follow("conversation");
  }, [a.conversationId]);
  useEffect(() => {
    if (!firstRun.current) follow("project");
  }, [a.project?.id]);
  useEffect(() => {
    if (!firstRun.current && a.openDoc) follow("doc");
  }, [a.openDoc]);
  useEffect(() => {
    if (!firstRun.current && a.openArtifact) follow("artifact");
  }, [a.openArtifact, a.openVersion.ask]);
  useEffect(() => {
    firstRun.current = false;
  }, []);

  // "/wemi?project=<id>" enters that project once the list has it.
  const [params, setParams] = useSearchParams();
  const asked = params.get("project");
  useEffect(() => {
    if (!asked) return;
    const p = a.projects.find((x) => x.id === asked);
    if (!p) return;
    if (a.project?.id !== p.id) void a.enterProject(p);
    setParams(
      (now) => {
        const next = new URLSearchParams(now);
        next.delete("project");
        return next;
      },
      { replace: true },
    );
  }, [asked, a.projects, a.project?.id, a.enterProject, setParams]);

  const shown = validPaneView(view, { artifacts: a.artifacts, doc: a.openDoc !== null, project: a.project !== null });
  const paneShown = shown !== null;
  const sidebar = sidebarShows(railOpen, wide, paneShown);
  const max = panelMax(pageWidth, sidebar ? SIDEBAR_WIDTH : RAIL_WIDTH);
  const width = drawnPanelWidth(stored, max);
  const opener = useRef<{ element: HTMLElement | null; key: string | null } | null>(null);

  useEffect(() => {
    if (!paneShown || opener.current) return;
    const element = document.activeElement as HTMLElement | null;
    const key = element?.closest?.("[data-panel-opener]")?.getAttribute("data-panel-opener") ?? null;
    opener.current = { element, key };
  }, [paneShown]);

  const closePane = (): void => {
    setView(null);
    a.setOpenArtifact(null);
    a.showDoc(null);
    const back = opener.current;
    opener.current = null;
    requestAnimationFrame(() => {
      if (document.activeElement && document.activeElement !== document.body) return;
      if (back?.element?.isConnected) back.element.focus();
      else
        ((back?.key ? document.querySelector<HTMLElement>(`[data-panel-opener="${back.key}"]`) : null) ?? document.querySelector<HTMLElement>(".wemi-dock textarea"))?.focus();
    });
  };

  const showSidebar = (): void => {
    writeLocal(RAIL_KEY, "open");
    setRailOpen(true);
    if (!wide) closePane();
  };
  const hideSidebar = (): void => {
    writeLocal(RAIL_KEY, "closed");
    setRailOpen(false);
  };

  const keepWidth = (w: number): void => {
    const next = Math.round(Math.min(Math.max(w, PANEL_MIN), max));
    setStored(next);
    writeLocal(PANEL_WIDTH_KEY, String(next));
  };
  const drag = useRef<{ x: number; width: number } | null>(null);
  const onDown = (e: PointerEvent<HTMLDivElement>): void => {
    drag.current = { x: e.clientX, width };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onMove = (e: PointerEvent<HTMLDivElement>): void => {
    if (!drag.current) return;
    setStored(Math.round(Math.min(Math.max(drag.current.width + drag.current.x - e.clientX, PANEL_MIN), max)));
  };
  const onUp = (): void => {
    if (!drag.current) return;
    drag.current = null;
    keepWidth(stored);
  };
  const onSeparatorKey = (e: KeyboardEvent): void => {
    if (e.key === "ArrowLeft") keepWidth(width + RESIZE_STEP);
    else if (e.key === "ArrowRight") keepWidth(width - RESIZE_STEP);
    else return;
    e.preventDefault();
  };

  const onPaneKey = (e: KeyboardEvent): void => {
    if (e.key !== "Escape" || e.defaultPrevented) return;
    if (document.querySelector('[role="dialog"][data-state="open"], [role="alertdialog"], [role="listbox"]')) return;
    e.preventDefault();
    closePane();
  };

  // In a project a version is saved into the project's folder, its cards and blocks preset to the
  // project's unit; else to the unit the chat is about.
  const target = useSaveTarget();
  const count = a.artifacts.length;
  const openFile = (f: ListedFile) => setView({ kind: "file", name: f.name, path: f.path });
  const showProject = () => setView({ kind: "project" });

  // The pane's tabs: each artifact, the open document, the open file and the project.
  const tabs: { key: string; label: string; view: PaneView }[] = [
    ...a.artifacts.map((x) => ({ key: `artifact:${x.id}`, label: x.title, view: { kind: "artifact" as const, id: x.id } })),
    ...(a.openDoc ? [{ key: "doc", label: a.openDoc.name, view: { kind: "doc" as const } }] : []),
    ...(view?.kind === "file" && a.project ? [{ key: "file", label: view.name, view }] : []),
    ...(a.project ? [{ key: "project", label: "Project", view: { kind: "project" as const } }] : []),
  ];
  const tabKey = (v: PaneView) => (!v ? "" : v.kind === "artifact" ? `artifact:${v.id}` : v.kind);
  const pickTab = (v: PaneView) => {
    if (v?.kind === "artifact") a.setOpenArtifact(v.id);
    setView(v);
  };

  const artifact = shown?.kind === "artifact" ? (a.artifacts.find((x) => x.id === shown.id) ?? null) : null;
  let body: ReactNode = null;
  if (shown?.kind === "artifact")
    body = artifact ? <ArtifactView artifact={artifact} version={a.openVersion.n} target={target} onClose={closePane} chat={a.conversationId} /> : <p className="type-small">That artifact is not in this chat.</p>;
  else if (shown?.kind === "doc" && a.openDoc) body = <AttachmentDoc doc={a.openDoc} onClose={closePane} />;
  else if (shown?.kind === "file") body = <FileDoc name={shown.name} path={shown.path} onClose={closePane} />;
  else if (shown?.kind === "project" && a.project) {
    const p = a.project;
    body = <ProjectPanel project={p} onClose={closePane} onOpenFile={openFile} onEdit={() => setEditing(p)} />;
  }

  const projectHome = a.project && a.chat.length === 0;
  return (
    <div ref={pageRef} className="wemi-page">
      {sidebar ? (
        <WemiSidebar onHide={hideSidebar} onNewProject={() => setEditing("new")} onEditProject={setEditing} />
      ) : (
        <WemiRail onShow={showSidebar} onNewProject={() => setEditing("new")} />
      )}
      <main className="wemi-page-chat">
        <ChatSearch />
        <ChatView
          open
          variant="page"
          paneArtifact={shown?.kind === "artifact" ? shown.id : null}
          homeBelow={projectHome ? <ProjectChats project={a.project!} /> : undefined}
          header={
            a.chat.length > 0 ? (
              <header className="wemi-page-head">
                {a.project && (
                  <Button size="sm" variant="ghost" title={`Back to ${a.project.name}`} onClick={() => void a.enterProject(a.project)}>
                    {a.project.name}
                  </Button>
                )}
                <h2 className="type-heading">{a.title}</h2>
                {a.project && shown?.kind !== "project" && (
                  <Button size="sm" variant="ghost" data-panel-opener="files" onClick={showProject}>
                    Files
                  </Button>
                )}
                {count > 0 && !paneShown && (
                  <Button size="sm" variant="ghost" data-panel-opener="artifacts" onClick={() => a.setOpenArtifact(a.artifacts[count - 1]!.id)}>
                    {count === 1 ? "1 artifact" : `${count} artifacts`}
                  </Button>
                )}
              </header>
            ) : a.project ? (
              <ProjectHeader project={a.project} onFiles={showProject} onEdit={() => setEditing(a.project)} />
            ) : undefined
          }
        />
      </main>
      {paneShown && (
        <aside className="wemi-pane" aria-label="Wemi's panel" style={{ width }} onKeyDown={onPaneKey}>
          <div
            role="separator"
            aria-orientation="vertical"
            aria-label="Resize the panel"
            aria-valuemin={PANEL_MIN}
            aria-valuemax={max}
            aria-valuenow={width}
            tabIndex={0}
            className="wemi-pane-resize"
            onPointerDown={onDown}
            onPointerMove={onMove}
            onPointerUp={onUp}
            onKeyDown={onSeparatorKey}
          />
          {tabs.length >= 2 && <PaneTabs tabs={tabs} active={tabKey(shown)} onPick={pickTab} />}
          <div className="wemi-pane-body">{body}</div>
        </aside>
      )}
      {editing && <ProjectEditor project={editing === "new" ? null : editing} onClose={() => setEditing(null)} />}
    </div>
  );
}

function PaneTabs({ tabs, active, onPick }: { tabs: { key: string; label: string; view: PaneView }[]; active: string; onPick: (v: PaneView) => void }) {
  const list = useRef<HTMLDivElement>(null);
  const onKey = (e: KeyboardEvent): void => {
    const i = Math.max(0, tabs.findIndex((t) => t.key === active));
    const n = tabs.length;
    let next: number;
    if (e.key === "ArrowRight") next = (i + 1) % n;
    else if (e.key === "ArrowLeft") next = (i - 1 + n) % n;
    else if (e.key === "Home") next = 0;
    else if (e.key === "End") next = n - 1;
    else return;
    e.preventDefault();
    onPick(tabs[next]!.view);
    requestAnimationFrame(() => list.current?.querySelectorAll<HTMLElement>('[role="tab"]')[next]?.focus());
  };
  useEffect(() => {
    list.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [active]);
  return (
    <div ref={list} role="tablist" aria-label="Open in the panel" className="wemi-pane-tabs" onKeyDown={onKey}>
      {tabs.map((t) => (
        <button key={t.key} type="button" role="tab" aria-selected={t.key === active} tabIndex={t.key === active ? 0 : -1} className="wemi-pane-tab" onClick={() => onPick(t.view)}>
          {t.label}
        </button>
      ))}
    </div>
  );
}
