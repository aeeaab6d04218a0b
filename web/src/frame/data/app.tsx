import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { courseServices } from "./courses";
import type { AppData, AppOperations, AppValue } from "./types";

// The application context of the main window. The courses feature provides it with the student's
// live data; `AppDataProvider` below provides it from a fixed record (the empty record in a build
// without course data, a sample record in tests and test builds).
export const AppContext = createContext<AppValue | null>(null);

export function useApp(): AppValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useApp must be used inside AppProvider");
  return value;
}

const TOAST_MS = 2600;
const TOAST_UNDO_MS = 6000;

interface Toast {
  message: string;
  undo: (() => void) | null;
}

// The toast line: a newer toast replaces the older one; each clears itself after its time.
export function useToastLine() {
  const [line, setLine] = useState<Toast | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const clearToast = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setLine(null);
  }, []);
  const toast = useCallback((message: string, undo?: () => void) => {
    if (timer.current) clearTimeout(timer.current);
    setLine({ message, undo: undo ?? null });
    timer.current = setTimeout(() => {
      timer.current = null;
      setLine(null);
    }, undo ? TOAST_UNDO_MS : TOAST_MS);
  }, []);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  return useMemo(
    () => ({ toastMessage: line?.message ?? null, toastUndo: line?.undo ?? null, toast, clearToast }),
    [line, toast, clearToast],
  );
}

const noRead = async () => {};

// The operations of a fixed record: nothing is stored, so nothing changes.
export const FIXED_OPERATIONS: AppOperations = {
  setStatus: () => {},
  setMark: () => {},
  overrideAssessment: () => {},
  overrideAssessments: () => {},
  resetOverrides: () => {},
  addAssessment: () => "",
  editAssessment: () => {},
  removeAssessment: () => {},
  addUnits: (list) => list.map(() => ({ ok: false as const, field: "name" as const, message: "Units cannot be added here." })),
  editUnit: () => ({ ok: false, field: "name", message: "Units cannot be changed here." }),
  removeUnit: () => 0,
  addPast: () => {},
  editPast: () => {},
  removePast: () => {},
  setNotForMe: () => {},
  setStreams: () => {},
  statusLock: () => null,
  decideSuggestion: () => {},
  addCapture: () => {},
  setCleaned: () => {},
  setTimetable: () => {},
  subscribeTimetable: () => Promise.reject(new Error("Timetables cannot be subscribed here.")),
};

const NO_EXTRAS = { notForMe: [], notMine: { ids: [], streams: {}, answered: [] }, outlineRules: [], suggestions: {}, captures: [], cleaned: false };

export function AppDataProvider({
  data,
  refresh = noRead,
  recheckAi = noRead,
  extra,
  children,
}: {
  data: AppData;
  refresh?: () => Promise<void>;
  recheckAi?: () => Promise<void>;
  // What a live provider adds: its operations, its toast line and the records only it keeps.
  extra?: Partial<AppValue>;
  children?: ReactNode;
}) {
  const ownToast = useToastLine();
  const tones = useMemo(
    () => courseServices().tones(data.units.map((u) => u.code), data.past.map((p) => p.code)),
    [data.units, data.past],
  );
  const value = useMemo<AppValue>(
    () => ({
      ...NO_EXTRAS,
      ...FIXED_OPERATIONS,
      ...data,
      ...ownToast,
      refresh,
      recheckAi,
      ...extra,
      unitTone: (code: string) => tones.get(code.trim().toUpperCase()) ?? null,
    }),
    [data, ownToast, tones, refresh, recheckAi, extra],
  );
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
