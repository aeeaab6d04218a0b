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
