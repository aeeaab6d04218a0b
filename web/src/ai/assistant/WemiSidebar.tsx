// The chats and projects beside Wemi's page: the sidebar with its groups and each chat's pin,
// rename and delete, the collapsed rail, and the chat search above the chat.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { Button, InlineConfirm, OnOff, TONES, UnitCodeChip, calendarDaysBetween, courseServices, platformWording, useApp } from "../../frame";
import { searchChats, type ChatSummary } from "../chats";
import type { Project } from "../projects";
import { RAIL_WIDTH, SIDEBAR_WIDTH, groupChats, matchesWording, pageSearch, updatedWording } from "./pageLayout";
import { useAssistant } from "./state";

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const RENAME_CHARS = 80;

function ChatItem({ chat }: { chat: ChatSummary }) {
  const a = useAssistant();
  const app = useApp();
  const [mode, setMode] = useState<"show" | "rename" | "delete">("show");
  const [name, setName] = useState(chat.title);
  const current = chat.id === a.conversationId;

  const saveName = () => {
    const clean = name.trim();
    setMode("show");
    if (clean === "" || clean === chat.title) return;
    void a.renameChat(chat.id, clean).catch((e: unknown) => app.toast(messageOf(e)));
  };
  const onNameKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      saveName();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      setMode("show");
    }
  };

  if (mode === "rename")
    return (
      <li className="wemi-chat-row">
        <input
          className="input wemi-chat-rename"
          aria-label={`New name for ${chat.title}`}
          maxLength={RENAME_CHARS}
          value={name}
          autoFocus
          onChange={(e) => setName(e.target.value)}
          onKeyDown={onNameKey}
          onBlur={() => setMode("show")}
        />
      </li>
    );
  return (
    <li className="wemi-chat-row">
      <div className="wemi-chat-line">
        <button
          type="button"
          className="wemi-chat-item"
          aria-current={current || undefined}
          disabled={a.busy}
          onClick={() => void a.resume(chat.id).catch((error: unknown) => app.toast(messageOf(error)))}
        >
          {chat.title}
        </button>
        <span className="wemi-chat-actions">
          <button type="button" className="wemi-chat-action" aria-label={`${chat.pinned ? "Unpin" : "Pin"} ${chat.title}`} title={chat.pinned ? "Unpin" : "Pin"} onClick={() => void a.pinChat(chat.id, !chat.pinned)}>
            {chat.pinned ? "◆" : "◇"}
          </button>
          <button
            type="button"
            className="wemi-chat-action"
            aria-label={`Rename ${chat.title}`}
            title="Rename"
            onClick={() => {
              setName(chat.title);
              setMode("rename");
            }}
          >
            ✎
          </button>
          <button type="button" className="wemi-chat-action" aria-label={`Delete ${chat.title}`} title="Delete" onClick={() => setMode("delete")}>
            ×
          </button>
        </span>
      </div>
      {mode === "delete" && (
        <DeleteConfirm
          title={chat.title}
          blocked={a.incognito}
          onKeep={() => setMode("show")}
          onDelete={() => {
            setMode("show");
            void a.removeChat(chat.id).catch((e: unknown) => app.toast(messageOf(e)));
          }}
        />
      )}
    </li>
  );
}

function DeleteConfirm({ title, blocked, onDelete, onKeep }: { title: string; blocked: boolean; onDelete: () => void; onKeep: () => void }) {
  if (!blocked) return <InlineConfirm question={`Delete "${title}"? Its artifacts go with it.`} confirmLabel="Delete" onConfirm={onDelete} onKeep={onKeep} />;
  return (
    <div role="group" className="inline-confirm">
      <p className="type-body-strong">{`Delete "${title}"? Its artifacts go with it.`}</p>
      <div className="inline-confirm-actions">
        <Button variant="ghost" size="sm" onClick={onKeep}>
          Keep
        </Button>
        <Button variant="destructive-solid" size="sm" disabled title="Deleting waits until incognito is off">
          Delete
        </Button>
      </div>
    </div>
  );
}

export function WemiSidebar({ onHide, onNewProject, onEditProject }: { onHide: () => void; onNewProject: () => void; onEditProject: (p: Project) => void }) {
  const a = useAssistant();
  const app = useApp();
  const groups = groupChats(a.history, a.projects);
  return (
    <nav className="wemi-sidebar" aria-label="Chats and projects" style={{ width: SIDEBAR_WIDTH }}>
      <div className="wemi-sidebar-top">
        <Button size="sm" disabled={a.busy} onClick={() => void a.enterProject(null)}>
          New chat
        </Button>
        <Button size="sm" variant="ghost" onClick={onHide}>
          Hide chats and projects
        </Button>
      </div>
      <div className="wemi-sidebar-head">
        <h3 className="type-small-strong">Projects</h3>
        <Button size="sm" variant="ghost" onClick={onNewProject}>
          New project
        </Button>
      </div>
      {a.projectsError && <p className="type-small wemi-warning">{a.projectsError}</p>}
      {a.projects.length === 0 ? (
        <p className="type-small">A project keeps chats, files and instructions together in one folder.</p>
      ) : (
        <ul className="wemi-project-list">
          {a.projects.map((p) => (
            <li key={p.id} className="wemi-chat-line">
              <button type="button" className="wemi-chat-item" aria-current={a.project?.id === p.id || undefined} disabled={a.busy} onClick={() => void a.enterProject(p)}>
                {p.name}
                {p.unit && !p.name.startsWith(p.unit) && (
                  <>
                    {" "}
                    <UnitCodeChip tone={app.unitTone(p.unit) ?? TONES[0]} code={p.unit} display={courseServices().displayCode} />
                  </>
                )}
              </button>
              <span className="wemi-chat-actions">
                <button type="button" className="wemi-chat-action" aria-label={`Edit ${p.name}`} title="Edit" onClick={() => onEditProject(p)}>
                  ✎
                </button>
              </span>
            </li>
          ))}
        </ul>
      )}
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
          <section key={g.key} className="wemi-chat-group" aria-label={g.label}>
            <h4 className="type-small">{g.label}</h4>
            <ul>
              {g.chats.map((c) => (
                <ChatItem key={c.id} chat={c} />
              ))}
            </ul>
          </section>
        ))
      )}
      <div className="wemi-sidebar-foot">
        <div className="wemi-incognito">
          <span className="type-small-strong">Incognito</span>
          <OnOff label="Incognito" size="sm" on={a.incognito} onChange={a.setIncognito} />
        </div>
        <p className="type-small">
          {a.incognito ? "Nothing from this chat is saved or remembered." : a.offRecord ? "This chat stays off the record. New chats are kept in your notes and remembered." : "Chats are kept in your notes and remembered."}
        </p>
      </div>
    </nav>
  );
}

export function WemiRail({ onShow, onNewProject }: { onShow: () => void; onNewProject: () => void }) {
  const a = useAssistant();
  return (
    <nav className="wemi-rail" aria-label="Chats and projects" style={{ width: RAIL_WIDTH }}>
      <Button size="sm" variant="ghost" onClick={onShow} aria-label="Show chats and projects">
        ☰
      </Button>
      <Button size="sm" variant="ghost" disabled={a.busy} onClick={() => void a.enterProject(null)} aria-label="New chat">
        +
      </Button>
      <Button size="sm" variant="ghost" onClick={onNewProject} aria-label="New project">
        ▣
      </Button>
    </nav>
  );
}

// The search box above the chat; Ctrl+F (Cmd+F on a Mac) anywhere on the page focuses it.
export function ChatSearch() {
  const a = useAssistant();
  const app = useApp();
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const box = useRef<HTMLInputElement>(null);
  const listId = useId();
  const hits = pageSearch(query, a.history, a.projects, searchChats);

  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && (e.key === "f" || e.key === "F")) {
        e.preventDefault();
        box.current?.focus();
        box.current?.select();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  useEffect(() => setActive(0), [query]);

  const pick = (i: number) => {
    const hit = hits?.[i];
    if (!hit) return;
    if (hit.kind === "chat") {
      if (a.busy) return;
      void a.resume(hit.id).catch((e: unknown) => app.toast(messageOf(e)));
    } else void a.enterProject(hit.id);
    setQuery("");
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    const n = hits?.length ?? 0;
    if (e.key === "ArrowDown" && n > 0) setActive((i) => (i + 1) % n);
    else if (e.key === "ArrowUp" && n > 0) setActive((i) => (i - 1 + n) % n);
    else if (e.key === "Enter" && n > 0) pick(active);
    else if (e.key === "Escape") {
      if (query !== "") setQuery("");
      else box.current?.blur();
      e.stopPropagation();
    } else return;
    e.preventDefault();
  };

  const now = new Date();
  const chats = hits?.filter((h) => h.kind === "chat") ?? [];
  const projects = hits?.filter((h) => h.kind === "project") ?? [];
  const row = (h: NonNullable<typeof hits>[number], i: number) => (
    <li
      key={`${h.kind}:${h.id}`}
      id={`${listId}-${i}`}
      role="option"
      aria-selected={i === active}
      aria-disabled={(h.kind === "chat" && a.busy) || undefined}
      className="wemi-search-hit"
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => pick(i)}
    >
      <span className="type-body">{h.title}</span>
      <span className="type-small">
        {h.below} · {updatedWording(h.updated, now, calendarDaysBetween)}
      </span>
    </li>
  );
  return (
    <div className="wemi-search">
      <div className="wemi-search-box">
        <input
          ref={box}
          type="text"
          className="input"
          placeholder="Search chats"
          aria-label="Search chats"
          role="combobox"
          aria-expanded={hits !== null}
          aria-controls={listId}
          aria-activedescendant={hits && hits.length > 0 ? `${listId}-${active}` : undefined}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKey}
        />
        <kbd className="wemi-search-hint type-small">{platformWording("⌘F")}</kbd>
        {query !== "" && (
          <button
            type="button"
            className="wemi-chat-action"
            aria-label="Clear search chats"
            onClick={() => {
              setQuery("");
              box.current?.focus();
            }}
          >
            ×
          </button>
        )}
      </div>
      <p className="sr-only" role="status">
        {hits ? matchesWording(hits.length) : ""}
      </p>
      {hits && (
        <div className="wemi-search-results" id={listId}>
          {hits.length === 0 ? (
            <p className="type-small">{matchesWording(0)}</p>
          ) : (
            <>
              {chats.length > 0 && <h4 className="type-small-strong">Chats</h4>}
              {chats.length > 0 && (
                <ul role="listbox" aria-label="Chats">
                  {chats.map((h, i) => row(h, i))}
                </ul>
              )}
              {projects.length > 0 && <h4 className="type-small-strong">Projects</h4>}
              {projects.length > 0 && (
                <ul role="listbox" aria-label="Projects">
                  {projects.map((h, i) => row(h, chats.length + i))}
                </ul>
              )}
            </>
          )}
        </div>
      )}
    </div>
  );
}
