import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useLocation, useNavigate } from "react-router";
import { redirectStoredPath } from "../routes";
import { readLocalJson, writeLocalJson } from "../storage";
import { TABS_KEY, activeTab, newTabId, readStoredTabs, storedForm, tabsReducer, type Tab, type TabsAction, type TabsState } from "./model";

// The page tabs of the main window. Each tab remembers a path; the active tab follows the router,
// and choosing another tab navigates to its path. The list is stored after every change and comes
// back at the next launch.

export interface TabsValue {
  tabs: readonly Tab[];
  activeId: string | null;
  open: (path: string, options?: { background?: boolean }) => void;
  close: (id: string) => void;
  select: (id: string) => void;
  move: (id: string, index: number) => void;
}

const TabsContext = createContext<TabsValue | null>(null);

export function useTabs(): TabsValue {
  const value = useContext(TabsContext);
  if (!value) throw new Error("useTabs must be used inside TabsProvider");
  return value;
}

// For pieces that work with or without tabs (the sidebar's background links).
export function useOptionalTabs(): TabsValue | null {
  return useContext(TabsContext);
}

function startingTabs(current: string): TabsState {
  const stored = readStoredTabs(readLocalJson(TABS_KEY), redirectStoredPath);
  if (stored) return stored;
  const id = newTabId();
  return { tabs: [{ id, path: current }], activeId: id };
}

export function TabsProvider({ children }: { children?: ReactNode }) {
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  const current = pathname + search;
  const currentRef = useRef(current);
  currentRef.current = current;

  const [state, setState] = useState(() => startingTabs(current));
  const stateRef = useRef(state);

  const apply = useCallback((action: TabsAction): { before: TabsState; after: TabsState } => {
    const before = stateRef.current;
    const after = tabsReducer(before, action);
    if (after !== before) {
      stateRef.current = after;
      setState(after);
    }
    return { before, after };
  }, []);

  const goTo = useCallback(
    (path: string | undefined) => {
      if (path !== undefined && path !== currentRef.current) navigate(path);
    },
    [navigate],
  );

  // Once, right after start, the window goes to the restored active tab. The router's first
  // address must not overwrite that tab's path before it gets there.
  const startNavigation = useRef(false);
  const started = useRef(false);
  useEffect(() => {
    // The router's navigate function changes with every address; this runs for the first only.
    if (started.current) return;
    started.current = true;
    const active = activeTab(stateRef.current);
    if (active && active.path !== currentRef.current) {
      startNavigation.current = true;
      navigate(active.path, { replace: true });
    }
  }, [navigate]);

  useEffect(() => {
    if (startNavigation.current) {
      startNavigation.current = false;
      return;
    }
    apply({ type: "visit", path: current });
  }, [current, apply]);

  useEffect(() => {
    // A storage that refuses the write leaves the tabs working for this launch only.
    writeLocalJson(TABS_KEY, storedForm(state));
  }, [state]);

  const open = useCallback(
    (path: string, options?: { background?: boolean }) => {
      const background = options?.background ?? false;
      const { after } = apply({ type: "open", id: newTabId(), path, background });
      if (!background) goTo(activeTab(after)?.path);
    },
    [apply, goTo],
  );

  const close = useCallback(
    (id: string) => {
      const { before, after } = apply({ type: "close", id });
      if (after.activeId !== before.activeId) goTo(activeTab(after)?.path);
    },
    [apply, goTo],
  );

  const select = useCallback(
    (id: string) => {
      const { after } = apply({ type: "select", id });
      if (after.activeId === id) goTo(activeTab(after)?.path);
    },
    [apply, goTo],
  );

  const move = useCallback((id: string, index: number) => void apply({ type: "move", id, index }), [apply]);

  const value = useMemo<TabsValue>(
    () => ({ tabs: state.tabs, activeId: state.activeId, open, close, select, move }),
    [state, open, close, select, move],
  );
  return <TabsContext.Provider value={value}>{children}</TabsContext.Provider>;
}
