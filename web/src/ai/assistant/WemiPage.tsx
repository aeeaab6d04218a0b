// Wemi's full page: chats on the left, the chat in the middle, and a resizable side pane on the
// right that shows the chat's artifacts. Projects are not part of this page yet.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { Navigate } from "react-router";
import { Button, readLocal, useApp, writeLocal } from "../../frame";
import { ArtifactView, saveTarget } from "../artifacts";
import { useNoAi } from "../policy";
import { ChatView } from "./ChatView";
import {
  PANEL_MIN,
  PANEL_WIDTH_KEY,
  RAIL_KEY,
  RESIZE_STEP,
  SIDEBAR_WIDTH,
  RAIL_WIDTH,
  drawnPanelWidth,
  groupChats,
  isWide,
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
  const app = useApp();
  const [pageRef, pageWidth] = usePageWidth();
  const wide = isWide(pageWidth);
  const [railOpen, setRailOpen] = useState(() => readLocal(RAIL_KEY) !== "closed");
  const [stored, setStored] = useState(() => storedPanelWidth(readLocal(PANEL_WIDTH_KEY)));
  const artifact = a.openArtifact ? (a.artifacts.find((x) => x.id === a.openArtifact) ?? null) : null;
  const paneShown = a.openArtifact !== null;
  const sidebar = sidebarShows(railOpen, wide, paneShown);
  const max = panelMax(pageWidth, sidebar ? SIDEBAR_WIDTH : RAIL_WIDTH);
  const width = drawnPanelWidth(stored, max);
  const opener = useRef<HTMLElement | null>(null);

  useEffect(() => {
    if (paneShown && !opener.current) opener.current = document.activeElement as HTMLElement | null;
  }, [paneShown]);

  const closePane = (): void => {
    a.setOpenArtifact(null);
    const back = opener.current;
    opener.current = null;
    requestAnimationFrame(() => {
      if (document.activeElement && document.activeElement !== document.body) return;
      if (back?.isConnected) back.focus();
      else (document.querySelector('[data-panel-opener="artifacts"] button') as HTMLElement | null)?.focus() ?? (document.querySelector(".wemi-dock textarea") as HTMLElement | null)?.focus();
    });
  };

  const showSidebar = (): void => {
    writeLocal(RAIL_KEY, "open");
    setRailOpen(true);
    if (!wide) a.setOpenArtifact(null);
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

  const scopeCode = a.scope.kind === "unit" ? a.scope.unit : null;
  const scopeUnit = scopeCode ? app.units.find((u) => u.code === scopeCode) : undefined;
  const target = saveTarget(null, scopeUnit ? { code: scopeUnit.code, name: scopeUnit.name } : null);
  const groups = groupChats(a.history, []);
  const count = a.artifacts.length;

  return (
    <div ref={pageRef} className="wemi-page">
      {sidebar ? (
        <nav className="wemi-sidebar" aria-label="Chats and projects" style={{ width: SIDEBAR_WIDTH }}>
          <div className="wemi-sidebar-top">
            <Button size="sm" disabled={a.busy} onClick={() => void a.newChat()}>
              New chat
            </Button>
            <Button size="sm" variant="ghost" onClick={hideSidebar}>
              Hide chats and projects
            </Button>
          </div>
          <h3 className="type-small-strong">Recent chats</h3>
          {a.historyError ? (
            <p className="type-small">
              Your chats could not be read.{" "}
              <Button size="sm" variant="ghost" onClick={() => void a.refreshHistory()}>
                Retry
              </Button>
            </p>
          ) : groups.length === 0 ? (
            <p className="type-small">Your chats appear here once you ask Wemi something.</p>
          ) : (
            groups.map((g) => (
              <section key={g.key} className="wemi-chat-group">
                <h4 className="type-small">{g.label}</h4>
                <ul>
                  {g.chats.map((c) => (
                    <li key={c.id}>
                      <button
                        type="button"
                        className="wemi-chat-item"
                        aria-current={c.id === a.conversationId || undefined}
                        disabled={a.busy}
                        onClick={() => void a.resume(c.id).catch((error: unknown) => app.toast(error instanceof Error ? error.message : String(error)))}
                      >
                        {c.title}
                      </button>
                    </li>
                  ))}
                </ul>
              </section>
            ))
          )}
          <p className="type-small wemi-sidebar-foot">
            {a.incognito ? "Nothing from this chat is saved or remembered." : a.offRecord ? "This chat stays off the record. New chats are kept in your notes and remembered." : "Chats are kept in your notes and remembered."}
          </p>
        </nav>
      ) : (
        <nav className="wemi-rail" aria-label="Chats and projects" style={{ width: RAIL_WIDTH }}>
          <Button size="sm" variant="ghost" onClick={showSidebar} aria-label="Show chats and projects">
            ☰
          </Button>
          <Button size="sm" variant="ghost" disabled={a.busy} onClick={() => void a.newChat()} aria-label="New chat">
            +
          </Button>
        </nav>
      )}
      <main className="wemi-page-chat">
        <ChatView
          open
          variant="page"
          header={
            a.chat.length > 0 ? (
              <header className="wemi-page-head">
                <h2 className="type-heading">{a.title}</h2>
                {count > 0 && !paneShown && (
                  <Button size="sm" variant="ghost" data-panel-opener="artifacts" onClick={() => a.setOpenArtifact(a.artifacts[count - 1].id)}>
                    {count === 1 ? "1 artifact" : `${count} artifacts`}
                  </Button>
                )}
              </header>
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
          {count >= 2 && <PaneTabs />}
          <div className="wemi-pane-body">
            {artifact ? (
              <ArtifactView artifact={artifact} version={a.openVersion.n} target={target} onClose={closePane} />
            ) : (
              <p className="type-small">That artifact is not in this chat.</p>
            )}
          </div>
        </aside>
      )}
    </div>
  );
}

function PaneTabs() {
  const a = useAssistant();
  const list = useRef<HTMLDivElement>(null);
  const onKey = (e: KeyboardEvent): void => {
    const i = a.artifacts.findIndex((x) => x.id === a.openArtifact);
    const n = a.artifacts.length;
    let next: number;
    if (e.key === "ArrowRight") next = (i + 1) % n;
    else if (e.key === "ArrowLeft") next = (i - 1 + n) % n;
    else if (e.key === "Home") next = 0;
    else if (e.key === "End") next = n - 1;
    else return;
    e.preventDefault();
    a.setOpenArtifact(a.artifacts[next].id);
    requestAnimationFrame(() => (list.current?.querySelectorAll<HTMLElement>('[role="tab"]')[next])?.focus());
  };
  useEffect(() => {
    list.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [a.openArtifact]);
  return (
    <div ref={list} role="tablist" aria-label="Open in the panel" className="wemi-pane-tabs" onKeyDown={onKey}>
      {a.artifacts.map((x) => (
        <button
          key={x.id}
          type="button"
          role="tab"
          aria-selected={x.id === a.openArtifact}
          tabIndex={x.id === a.openArtifact ? 0 : -1}
          className="wemi-pane-tab"
          onClick={() => a.setOpenArtifact(x.id)}
        >
          {x.title}
        </button>
      ))}
    </div>
  );
}
