// The assistant page's layout rules: the stored sidebar and pane width, the pane's limits and the
// sidebar's groups of chats.

import type { ChatSummary } from "../chats";

export const RAIL_KEY = "tuvora-wemi-rail";
export const PANEL_WIDTH_KEY = "tuvora-wemi-panel-width";
export const PANEL_DEFAULT = 460;
export const PANEL_MIN = 340;
export const SIDEBAR_WIDTH = 260;
export const RAIL_WIDTH = 56;
export const WIDE_PAGE = 1180;
export const RESIZE_STEP = 24;

// The stored width, or the default when it is missing, not a number or below the minimum.
export function storedPanelWidth(stored: string | null): number {
  const n = stored === null || stored.trim() === "" ? NaN : Number(stored);
  return Number.isFinite(n) && n >= PANEL_MIN ? Math.round(n) : PANEL_DEFAULT;
}

export function panelMax(pageWidth: number | null, sidebarWidth: number): number {
  return Math.max(PANEL_MIN, (pageWidth ?? 1220) - sidebarWidth - 380);
}

// The width the pane is drawn at: the stored width within its limits (the stored value is kept).
export const drawnPanelWidth = (stored: number, max: number): number => Math.min(Math.max(stored, PANEL_MIN), max);

export const isWide = (pageWidth: number | null): boolean => pageWidth === null || pageWidth >= WIDE_PAGE;

// Whether the full sidebar shows (else the rail): stored open, and a wide page or no pane.
export const sidebarShows = (storedOpen: boolean, wide: boolean, paneShown: boolean): boolean => storedOpen && (wide || !paneShown);

export interface ChatGroup {
  key: string;
  label: string;
  chats: ChatSummary[];
}

// "Pinned" first, then one group per known project and "Not in a project", newest first.
export function groupChats(history: readonly ChatSummary[], projects: readonly { id: string; name: string }[]): ChatGroup[] {
  const pinned = history.filter((c) => c.pinned);
  const rest = history.filter((c) => !c.pinned);
  const groups = new Map<string, ChatGroup>();
  for (const c of rest) {
    const project = c.project ? projects.find((p) => p.id === c.project) : undefined;
    const key = project ? `project:${project.id}` : "none";
    const group = groups.get(key) ?? { key, label: project ? project.name : "Not in a project", chats: [] };
    group.chats.push(c);
    groups.set(key, group);
  }
  const newest = (g: ChatGroup): string => g.chats.reduce((m, c) => (c.updated > m ? c.updated : m), "");
  const ordered = [...groups.values()].sort((a, b) => (newest(a) < newest(b) ? 1 : newest(a) > newest(b) ? -1 : 0));
  return [...(pinned.length > 0 ? [{ key: "pinned", label: "Pinned", chats: pinned }] : []), ...ordered];
}

// The side pane's views: an artifact of the chat, the document opened from an attachment, a notes
// file of the project, or the project itself.
export type PaneView = { kind: "artifact"; id: string } | { kind: "doc" } | { kind: "file"; name: string; path: string } | { kind: "project" } | null;

export type PaneChange = "conversation" | "project" | "doc" | "artifact";

// The view after a change: a new chat or project puts the project in the pane on a wide page (or
// empties it), a newly opened document or artifact shows itself.
export function nextPaneView(view: PaneView, change: PaneChange, at: { project: boolean; wide: boolean; artifact: string | null }): PaneView {
  const projectOrNone: PaneView = at.project && at.wide ? { kind: "project" } : null;
  switch (change) {
    case "conversation":
      return view && (view.kind === "artifact" || view.kind === "doc") ? projectOrNone : view;
    case "project":
      if (at.project) return view && (view.kind === "artifact" || view.kind === "doc") ? view : projectOrNone;
      return view && (view.kind === "project" || view.kind === "file") ? null : view;
    case "doc":
      return { kind: "doc" };
    case "artifact":
      return at.artifact ? { kind: "artifact", id: at.artifact } : view;
  }
}

// The first view when the page opens.
export function firstPaneView(at: { artifact: string | null; doc: boolean; project: boolean; wide: boolean }): PaneView {
  if (at.artifact) return { kind: "artifact", id: at.artifact };
  if (at.doc) return { kind: "doc" };
  return at.project && at.wide ? { kind: "project" } : null;
}

// A view is shown only while what it shows is there.
export function validPaneView(view: PaneView, at: { artifacts: readonly { id: string }[]; doc: boolean; project: boolean }): PaneView {
  if (!view) return null;
  if (view.kind === "artifact") return at.artifacts.some((x) => x.id === view.id) ? view : null;
  if (view.kind === "doc") return at.doc ? view : null;
  return at.project ? view : null;
}

export interface SearchHit {
  kind: "chat" | "project";
  id: string;
  title: string;
  below: string;
  updated: string;
}

const collapse = (s: string) => s.replace(/\s+/g, " ").trim().toLowerCase();

// The search box's results: with 2 or more characters, up to 8 chats the chat search finds, then up
// to 3 projects whose name, description and unit hold every word.
export function pageSearch(
  query: string,
  chats: readonly ChatSummary[],
  projects: readonly { id: string; name: string; description: string; unit: string | null; updated: string }[],
  find: (list: readonly ChatSummary[], query: string) => ChatSummary[],
): SearchHit[] | null {
  const q = collapse(query);
  if (q.length < 2) return null;
  const words = q.split(" ");
  const chatHits = find(chats, q)
    .slice(0, 8)
    .map((c): SearchHit => ({ kind: "chat", id: c.id, title: c.title, below: (c.project && projects.find((p) => p.id === c.project)?.name) || "Not in a project", updated: c.updated }));
  const projectHits = projects
    .filter((p) => {
      const hay = `${p.name} ${p.description} ${p.unit ?? ""}`.toLowerCase();
      return words.every((w) => hay.includes(w));
    })
    .slice(0, 3)
    .map((p): SearchHit => ({ kind: "project", id: p.id, title: p.name, below: "Project", updated: p.updated }));
  return [...chatHits, ...projectHits];
}

const WEEKDAY = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const MONTH = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

// When a result was last updated, counted in calendar days: "Today", "Yesterday", the weekday
// within a week, else day and month, with the year when it is not this year.
export function updatedWording(iso: string, now: Date, daysBetween: (from: Date, to: Date) => number): string {
  const at = new Date(iso);
  if (iso === "" || Number.isNaN(at.getTime())) return "";
  const days = daysBetween(at, now);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days < 7) return WEEKDAY[at.getDay()]!;
  const dm = `${at.getDate()} ${MONTH[at.getMonth()]}`;
  return at.getFullYear() === now.getFullYear() ? dm : `${dm} ${at.getFullYear()}`;
}

export const matchesWording = (n: number) => (n === 0 ? "No chat or project matches that search." : n === 1 ? "1 match" : `${n} matches`);
