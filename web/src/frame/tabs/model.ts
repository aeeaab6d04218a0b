import { courseServices } from "../data";
import { splitPath } from "../routes";

// The page tabs as data: the list, which one is active, the operations on them, what is kept in
// local storage and the title a tab shows for its path.

export interface Tab {
  id: string;
  path: string;
}

export interface TabsState {
  tabs: Tab[];
  activeId: string | null;
}

export type TabsAction =
  | { type: "open"; id: string; path: string; background: boolean }
  | { type: "close"; id: string }
  | { type: "select"; id: string }
  | { type: "move"; id: string; index: number }
  // The router went somewhere: the active tab follows.
  | { type: "visit"; path: string };

export const TABS_KEY = "tuvora-tabs";

// Stored lists are read with a cap, like every list the interface keeps in local storage.
export const MAX_STORED_TABS = 200;

const BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";

// "tab:", the time in milliseconds in base 36, and five base-36 characters drawn at random.
export function newTabId(now: number = Date.now(), random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 5; i++) tail += BASE36[Math.min(35, Math.floor(random() * 36))];
  return `tab:${now.toString(36)}${tail}`;
}

export function activeTab(state: TabsState): Tab | null {
  return state.tabs.find((t) => t.id === state.activeId) ?? null;
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

// Every operation answers the same state object when it changes nothing, so that a provider can
// skip storing and re-rendering.
export function tabsReducer(state: TabsState, action: TabsAction): TabsState {
  switch (action.type) {
    case "open": {
      if (state.tabs.some((t) => t.id === action.id)) return state;
      const at = state.tabs.findIndex((t) => t.id === state.activeId);
      const index = at < 0 ? state.tabs.length : at + 1;
      const tabs = [...state.tabs.slice(0, index), { id: action.id, path: action.path }, ...state.tabs.slice(index)];
      return { tabs, activeId: action.background ? state.activeId : action.id };
    }
    case "close": {
      const index = state.tabs.findIndex((t) => t.id === action.id);
      if (index < 0 || state.tabs.length <= 1) return state;
      const tabs = state.tabs.filter((t) => t.id !== action.id);
      if (state.activeId !== action.id) return { tabs, activeId: state.activeId };
      // The tab that moved into the closed one's place, or else the new last one.
      const next = tabs[index] ?? tabs[tabs.length - 1]!;
      return { tabs, activeId: next.id };
    }
    case "select": {
      if (state.activeId === action.id || !state.tabs.some((t) => t.id === action.id)) return state;
      return { tabs: state.tabs, activeId: action.id };
    }
    case "move": {
      const from = state.tabs.findIndex((t) => t.id === action.id);
      if (from < 0) return state;
      const to = clamp(Math.trunc(Number.isFinite(action.index) ? action.index : from), 0, state.tabs.length - 1);
      if (to === from) return state;
      const tabs = [...state.tabs];
      const [tab] = tabs.splice(from, 1);
      tabs.splice(to, 0, tab!);
      return { tabs, activeId: state.activeId };
    }
    case "visit": {
      const active = activeTab(state);
      if (!active || active.path === action.path) return state;
      return { tabs: state.tabs.map((t) => (t.id === active.id ? { id: t.id, path: action.path } : t)), activeId: state.activeId };
    }
  }
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

// The stored tabs, or null when nothing usable is stored. Entries without a text id and path are
// dropped (as is a second entry with an id already seen), each path goes through `redirect`, and
// an active id that names no tab falls back to the first tab.
export function readStoredTabs(stored: unknown, redirect: (path: string) => string): TabsState | null {
  if (!isRecord(stored) || !Array.isArray(stored.tabs)) return null;
  const tabs: Tab[] = [];
  const seen = new Set<string>();
  for (const entry of stored.tabs.slice(0, MAX_STORED_TABS)) {
    if (!isRecord(entry) || typeof entry.id !== "string" || typeof entry.path !== "string") continue;
    if (entry.id === "" || seen.has(entry.id)) continue;
    seen.add(entry.id);
    tabs.push({ id: entry.id, path: redirect(entry.path) });
  }
  if (tabs.length === 0) return null;
  const activeId = typeof stored.activeId === "string" && seen.has(stored.activeId) ? stored.activeId : tabs[0]!.id;
  return { tabs, activeId };
}

export function storedForm(state: TabsState): { tabs: Tab[]; activeId: string | null } {
  return { tabs: state.tabs.map((t) => ({ id: t.id, path: t.path })), activeId: state.activeId };
}

// What the title rules need of a registered screen.
export interface TitledFeature {
  label: string;
  path: string;
  activeFor?: readonly string[];
}

const UNIT_SECTIONS: Record<string, string> = { weeks: "Weeks", notes: "Notes", assessments: "Assessments", files: "Files" };

function decoded(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

// The code of a unit path segment in its display form, or null when it is no valid unit code.
function unitCode(segment: string | undefined): string | null {
  if (segment === undefined) return null;
  const code = decoded(segment).trim().toUpperCase();
  const rules = courseServices();
  return code !== "" && rules.isUnitCode(code) ? rules.displayCode(code) : null;
}

function unitTitle(segments: readonly string[]): string | null {
  if (segments[0] === "study" && segments.length === 2) {
    const code = unitCode(segments[1]);
    return code ? `Study ${code}` : null;
  }
  if (segments[0] !== "units" || segments.length < 2) return null;
  const code = unitCode(segments[1]);
  if (!code) return null;
  if (segments.length === 2) return code;
  const section = segments[2]!;
  if (section === "weeks") {
    if (segments.length === 3) return `${code} Weeks`;
    if (segments.length === 4) return `${code} Week ${decoded(segments[3]!)}`;
    return null;
  }
  if (section === "notes" && segments.length === 3) return `${code} Notes`;
  if (section === "assessments" || section === "files") return `${code} ${UNIT_SECTIONS[section]}`;
  return null;
}

// Whether `prefix` covers `path` in whole segments; "/" covers nothing.
function covers(prefix: string, path: string): boolean {
  const p = prefix.replace(/\/+$/, "");
  if (p === "") return false;
  return path === p || path.startsWith(p + "/");
}

// The title of a tab showing `address`; the query and fragment are ignored.
export function tabTitle(address: string, features: readonly TitledFeature[]): string {
  const { path } = splitPath(address);
  if (path === "/") return "Tuvora";
  const segments = path.split("/").slice(1);
  const unit = unitTitle(segments);
  if (unit) return unit;
  const exact = features.find((f) => f.path === path);
  if (exact) return exact.label;
  let best: { label: string; length: number } | null = null;
  for (const f of features) {
    for (const prefix of [f.path, ...(f.activeFor ?? [])]) {
      const length = prefix.replace(/\/+$/, "").length;
      if (covers(prefix, path) && (!best || length > best.length)) best = { label: f.label, length };
    }
  }
  if (best) return best.label;
  const first = decoded(segments[0] ?? "");
  return first.charAt(0).toUpperCase() + first.slice(1).toLowerCase();
}

// Where a dragged tab belongs: past the centre of a neighbour it takes that neighbour's index.
// `centres` are the resting centres of all tabs in order; `centre` is the dragged tab's centre now.
export function dragIndex(index: number, centre: number, centres: readonly number[]): number {
  let at = index;
  while (at + 1 < centres.length && centre > centres[at + 1]!) at++;
  while (at - 1 >= 0 && centre < centres[at - 1]!) at--;
  return at;
}
