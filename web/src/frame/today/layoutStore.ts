import { useSyncExternalStore } from "react";
import { isDesktop, Store } from "../../shell";
import { subscribers } from "../subscribers";
import { readLocalJson, writeLocalJson } from "../storage";
import {
  EMPTY_LAYOUT,
  isEmptyLayout,
  moveEntry,
  moveEntryBy,
  readLayout,
  setEntryHidden,
  type KnownEntry,
  type LayoutChange,
  type LayoutKind,
  type TodayLayout,
} from "./layout";

// Today's layout for the whole page: one record shared by every view of Today, read once per page
// load and written whole on every change. The store file dashboard.json is the durable copy; local
// storage holds a mirror that is written first, so a failed save still keeps the change.

export const LAYOUT_FILE = "dashboard.json";
export const LAYOUT_KEY = "today-layout";
export const LAYOUT_MIRROR = "tuvora-today-layout";

export interface LayoutState {
  layout: TodayLayout;
  loaded: boolean;
  // The last change in words, for the polite live region.
  message: string | null;
  // The hide that "Undo" would take back.
  undo: { kind: LayoutKind; id: string; name: string } | null;
}

const INITIAL: LayoutState = { layout: EMPTY_LAYOUT, loaded: false, message: null, undo: null };

let state: LayoutState = INITIAL;
let loading: Promise<void> | null = null;
const watchers = subscribers();

function setState(next: Partial<LayoutState>): void {
  state = { ...state, ...next };
  watchers.notify();
}

const subscribe = watchers.subscribe;

export function layoutState(): LayoutState {
  return state;
}

let storeOpen: Promise<Store> | null = null;

function openStore(): Promise<Store> {
  if (!storeOpen) {
    const attempt = Store.load(LAYOUT_FILE, { autoSave: false });
    storeOpen = attempt;
    attempt.catch(() => {
      if (storeOpen === attempt) storeOpen = null;
    });
  }
  return storeOpen;
}

async function readStored(): Promise<TodayLayout> {
  const mirror = readLayout(readLocalJson(LAYOUT_MIRROR));
  try {
    const store = await openStore();
    const stored = readLayout(await store.get<unknown>(LAYOUT_KEY));
    if (stored) return stored;
  } catch {
    // The mirror stands in for a file that cannot be read.
  }
  return mirror ?? EMPTY_LAYOUT;
}

// Reads the layout once per page load. Outside the desktop shell the mirror is all there is.
export function loadLayout(): Promise<void> {
  if (loading) return loading;
  if (!isDesktop()) {
    setState({ layout: readLayout(readLocalJson(LAYOUT_MIRROR)) ?? EMPTY_LAYOUT, loaded: true });
    loading = Promise.resolve();
    return loading;
  }
  loading = readStored().then((layout) => {
    // A change made while the file was being read wins over what the file held.
    if (!state.loaded) setState({ layout, loaded: true });
  });
  return loading;
}

async function save(layout: TodayLayout): Promise<void> {
  writeLocalJson(LAYOUT_MIRROR, layout);
  if (!isDesktop()) return;
  try {
    const store = await openStore();
    await store.set(LAYOUT_KEY, layout);
    await store.save();
  } catch {
    // The mirror holds the change; the file catches up with the next one.
  }
}

function commit(kind: LayoutKind, change: LayoutChange | null, extra: Partial<LayoutState> = {}): string | null {
  if (!change) return null;
  const layout: TodayLayout = { ...state.layout, [kind]: change.list };
  setState({ layout, loaded: true, message: change.message, ...extra });
  void save(layout);
  return change.message;
}

// Each operation answers the message it announced, or null when nothing changed.
export const layoutActions = {
  move(kind: LayoutKind, known: readonly KnownEntry[], id: string, to: number, among: "all" | "visible" = "all"): string | null {
    return commit(kind, moveEntry(state.layout[kind], known, id, to, among));
  },
  moveBy(kind: LayoutKind, known: readonly KnownEntry[], id: string, by: 1 | -1): string | null {
    return commit(kind, moveEntryBy(state.layout[kind], known, id, by));
  },
  setHidden(kind: LayoutKind, known: readonly KnownEntry[], id: string, hidden: boolean): string | null {
    const change = setEntryHidden(state.layout[kind], known, id, hidden);
    const name = known.find((k) => k.id === id)?.name ?? id;
    return commit(kind, change, hidden ? { undo: { kind, id, name } } : {});
  },
  undoHide(known: readonly KnownEntry[]): string | null {
    const undo = state.undo;
    if (!undo) return null;
    const change = setEntryHidden(state.layout[undo.kind], known, undo.id, false);
    setState({ undo: null });
    return commit(undo.kind, change && { ...change, message: `${undo.name} shown again` });
  },
  dismissUndo(): void {
    if (state.undo) setState({ undo: null });
  },
  reset(): string | null {
    const message = "Layout reset to the default";
    if (isEmptyLayout(state.layout)) {
      setState({ message, undo: null, loaded: true });
      return message;
    }
    setState({ layout: EMPTY_LAYOUT, loaded: true, message, undo: null });
    void save(EMPTY_LAYOUT);
    return message;
  },
};

export function useLayoutState(): LayoutState {
  return useSyncExternalStore(subscribe, layoutState, layoutState);
}

// Forgets the page's record and the open store (tests, which each start as a new page).
export function forgetLayout(): void {
  state = INITIAL;
  loading = null;
  storeOpen = null;
  watchers.notify();
}
