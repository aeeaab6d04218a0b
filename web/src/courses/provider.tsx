import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import {
  AppDataProvider,
  CANVAS_BASE_EVENT,
  emptyLiveState,
  isDesktopShell,
  readSettings,
  sampleMode,
  streamOfTitle,
  useAiLive,
  useToastLine,
  type AppData,
  type AppValue,
  type Assessment,
  type AssessmentFields,
  type AssessmentPatch,
  type ClassEvent,
  type LiveState,
  type PastUnit,
  type StoredTimetable,
  type Timetable as ShownTimetable,
  type Unit,
  type UnitResult,
} from "../frame";
import { secretExists } from "../shell";
import {
  buildAssessments,
  localStore,
  MANUAL_KEY,
  newManualId,
  readManual,
  readOverrides,
  readStatuses,
  routePatch,
  resetToCanvas,
  STATUS_KEY,
  statusLock,
  unitsWithEditScores,
  writeOverrides,
  type ManualEntry,
  type Overrides,
} from "./assessments";
import { canvasError, canvasSnapshot, type CanvasSnapshot } from "./canvas";
import { feedAssessments, feedSnapshot, subscribeFeed } from "./canvasCalendarFeed";
import { installCanvasRefresh } from "./canvasConnection";
import { addPast as storePast, readPast, removePast as dropPast, savePast, subscribePast, unitProgress } from "./marks";
import { publishCourses, unpublishCourses } from "./readOuts";
import { feedTimetable, subscribeTerms } from "./term";
import { currentTimetable, refreshTimetable, setTimetable, subscribeTimetable, timetableError, watchTimetable, withUnits } from "./timetable";
import { forgetUnit, readNotMine, registerUnits, readTypedUnits, validateUnit, writeNotMine, writeTypedUnits, type NotMine, type TypedUnit } from "./units";
import { setCanvasBaseUrl, subscribeUniversity } from "./universities";

// The student's course data for every screen: Canvas's units and assessments from the last sync,
// what the student typed in, the corrections laid over Canvas, the timetable and the finished
// units. Screens read it through `useApp` and change it only through the operations here, each of
// which writes its store from a fresh read so that another window's entries survive.

interface CanvasPart {
  units: Unit[];
  assessments: Assessment[];
  // The Canvas term the units are in, for the assistant's read-outs.
  term?: string | null;
}

const NO_CANVAS: CanvasPart = { units: [], assessments: [] };

export function canvasPart(snapshot: Pick<CanvasSnapshot, "units" | "assessments">): CanvasPart {
  return {
    units: snapshot.units.map((u) => ({
      code: u.code,
      ...(u.label && u.label !== u.code ? { label: u.label } : {}),
      name: u.name,
      score: u.score,
      courseId: u.id,
      campus: "",
    })),
    assessments: snapshot.assessments.map((a) => ({ ...a, ai: "na" })),
    term: snapshot.units.find((u) => u.term)?.term ?? null,
  };
}

// The units as listed: Canvas's, then the typed ones Canvas does not have, then (sorted) every unit
// a manual assessment names that is still missing, named by its code.
export function unitList(canvas: readonly Unit[], typed: readonly TypedUnit[], manual: readonly Pick<ManualEntry, "unit">[]): Unit[] {
  const out: Unit[] = [...canvas];
  const has = (code: string) => out.some((u) => u.code === code);
  for (const t of typed) {
    if (has(t.code)) continue;
    out.push({ code: t.code, ...(t.label && t.label !== t.code ? { label: t.label } : {}), name: t.name, manual: true, campus: "" });
  }
  const missing = [...new Set(manual.map((m) => m.unit).filter((code) => code !== "" && !has(code)))].sort();
  for (const code of missing) out.push({ code, name: code, manual: true, campus: "" });
  return out;
}

// A unit whose weights, marks or exclusions the student edited is scored from its marked work.
export function scoredUnits(units: readonly Unit[], mine: readonly Assessment[]): Unit[] {
  return unitsWithEditScores(units, mine, (code) => unitProgress(mine.filter((a) => a.unit === code)).average);
}

// The timetable as the frame's screens read it: classes matched to units by name.
export function shownTimetable(stored: StoredTimetable | null, units: readonly Unit[]): ShownTimetable | null {
  const matched = withUnits(stored, units);
  if (!matched) return null;
  return {
    events: matched.events.map(
      (e): ClassEvent => ({
        id: e.uid,
        unit: e.unit ?? null,
        title: e.title,
        start: e.start,
        end: e.end,
        ...(e.allDay ? { allDay: true } : {}),
        ...(e.where ? { location: e.where } : {}),
        stream: streamOfTitle(e.title),
      }),
    ),
  };
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

const readStatusStore = () => readStatuses(localStore);

// A fixed Canvas snapshot and finished units for test builds that ask for the sample semester.
interface Seed {
  canvas: CanvasPart;
  past: PastUnit[];
  timetable: ShownTimetable | null;
  live: LiveState;
}

// The sample's own entries ride in the fixed snapshot too, so a sample run leaves the student's
// stores as they were.
function seedOf(sample: AppData): Seed {
  return {
    canvas: { units: sample.units, assessments: sample.assessments.map((a) => ({ ...a, ai: "na" })) },
    past: sample.past,
    timetable: sample.timetable,
    live: sample.live,
  };
}

const AI_OFFLINE_MS = 5000;
const AI_OFFLINE_TRIES = 12;
const AI_FOCUS_GAP_MS = 60_000;
const AI_RECHECK_MS = 300_000;

const TOAST_CANVAS = (text: string) => `Canvas: ${text}`;

export function CourseDataProvider({ children }: { children?: ReactNode }) {
  const desktop = isDesktopShell();
  const [canvas, setCanvas] = useState<CanvasPart>(NO_CANVAS);
  const [manual, setManual] = useState<ManualEntry[]>(() => readManual());
  const [overrides, setOverrides] = useState<Overrides>(() => readOverrides());
  const [statuses, setStatuses] = useState(readStatusStore);
  const [notMine, setNotMineState] = useState<NotMine>(() => readNotMine());
  const [typed, setTyped] = useState<TypedUnit[]>(() => readTypedUnits());
  const [today, setToday] = useState(() => new Date());
  const [suggestions, setSuggestions] = useState<Record<string, unknown>>({});
  const [captures, setCaptures] = useState<unknown[]>([]);
  const [cleaned, setCleaned] = useState(false);
  const [seed, setSeed] = useState<Seed | null>(null);
  const [live, setLive] = useState<LiveState>(() => ({ ...emptyLiveState(desktop), state: desktop ? "syncing" : "empty", error: null, timetableError: null }));
  const past = useSyncExternalStore(subscribePast, readPast);
  const storedTimetable = useSyncExternalStore(watchTimetable, currentTimetable);
  const ttError = useSyncExternalStore(watchTimetable, timetableError);
  const feed = useSyncExternalStore(subscribeFeed, feedSnapshot, feedSnapshot);
  const toastLine = useToastLine();
  const toast = useRef(toastLine.toast);
  toast.current = toastLine.toast;
  const ai = useAiLive(desktop);
  const aiRead = useRef(ai.refresh);
  aiRead.current = ai.refresh;

  // Each refresh takes a generation; one that is no longer the latest drops its results.
  const generation = useRef(0);
  const seeded = useRef<Promise<Seed | null> | null>(null);
  const refresh = useCallback(async () => {
    const mine = ++generation.current;
    const current = () => mine === generation.current;
    if (!desktop) return;
    // The AI's status is read beside the sync rather than before it: its reading can take a while
    // (the hosted allowance asks the network) and the courses must not wait for it.
    void aiRead.current().catch(() => {});
    if (await seeded.current) return;
    let canvasConfigured: boolean;
    try {
      canvasConfigured = (await secretExists("canvas_token")) === true;
    } catch (e) {
      if (current()) setLive((l) => ({ ...l, state: "error", error: message(e) }));
      return;
    }
    if (!current()) return;
    setLive((l) => ({ ...l, desktop: true, canvasConfigured, state: canvasConfigured ? "syncing" : "empty" }));
    void refreshTimetable((m) => toast.current(m));
    if (!canvasConfigured) {
      setCanvas(NO_CANVAS);
      setLive((l) => ({ ...l, me: null, syncedAt: null, error: null }));
      return;
    }
    try {
      const snapshot = await canvasSnapshot(true);
      if (!current()) return;
      setCanvas(canvasPart(snapshot));
      setToday(new Date());
      setLive((l) => ({ ...l, state: "live", me: snapshot.me, syncedAt: snapshot.syncedAt, error: null }));
    } catch (e) {
      if (!current()) return;
      const text = canvasError(e).message;
      setLive((l) => ({ ...l, state: "error", error: text }));
      toast.current(TOAST_CANVAS(text));
    }
  }, [desktop]);

  useEffect(() => {
    seeded.current = sampleMode().then((sample) => (sample ? seedOf(sample) : null));
    void seeded.current.then((s) => {
      if (!s) return;
      setSeed(s);
      setCanvas(s.canvas);
      setLive({ ...s.live, error: null, timetableError: null });
    });
    const freshDay = () => setToday(new Date());
    const onCanvasBase = () => {
      void readSettings()
        .then((s) => setCanvasBaseUrl(s.canvasBaseUrl || null))
        .catch(() => {})
        .finally(freshDay);
    };
    window.addEventListener(CANVAS_BASE_EVENT, onCanvasBase);
    const offUniversity = subscribeUniversity(freshDay);
    const offTerms = subscribeTerms(freshDay);
    const offRefresh = installCanvasRefresh(refresh);
    void refresh();
    return () => {
      // Leaving retires the running refresh.
      generation.current++;
      window.removeEventListener(CANVAS_BASE_EVENT, onCanvasBase);
      offUniversity();
      offTerms();
      offRefresh();
    };
  }, [refresh]);

  // While the AI is off, look again now and then: every 5 s (12 times) while the hosted allowance
  // is blocked as offline, on focus or when the window shows again (once a minute at most), and
  // every 5 minutes.
  const routeKind = ai.aiRoute?.kind;
  const offline = ai.aiRoute?.trial?.blocked === "offline";
  const recheck = useRef(ai.recheckAi);
  recheck.current = ai.recheckAi;
  useEffect(() => {
    if (!desktop || routeKind !== "none") return;
    const again = () => void recheck.current().catch(() => {});
    let lastLook = 0;
    const onShow = () => {
      if (document.visibilityState === "hidden" || Date.now() - lastLook < AI_FOCUS_GAP_MS) return;
      lastLook = Date.now();
      again();
    };
    window.addEventListener("focus", onShow);
    document.addEventListener("visibilitychange", onShow);
    const slow = setInterval(again, AI_RECHECK_MS);
    let quickLeft = offline ? AI_OFFLINE_TRIES : 0;
    const quick = setInterval(() => {
      if (quickLeft <= 0) return clearInterval(quick);
      quickLeft--;
      again();
    }, AI_OFFLINE_MS);
    return () => {
      window.removeEventListener("focus", onShow);
      document.removeEventListener("visibilitychange", onShow);
      clearInterval(slow);
      clearInterval(quick);
    };
  }, [desktop, routeKind, offline]);

  // The calendar feed's deadlines stand beside Canvas's own, each assignment once.
  const fromCanvas = useMemo(() => [...canvas.assessments, ...feedAssessments(feed, canvas.assessments)], [canvas.assessments, feed]);
  const built = useMemo(() => buildAssessments(fromCanvas, manual, overrides, statuses, notMine), [fromCanvas, manual, overrides, statuses, notMine]);
  const units = useMemo(() => scoredUnits(unitList(canvas.units, typed, manual), built.mine), [canvas.units, typed, manual, built.mine]);
  const timetable = useMemo(
    () => (seed && !storedTimetable ? seed.timetable : shownTimetable(storedTimetable, units)),
    [seed, storedTimetable, units],
  );
  // The unit label store, the term guess and the assistant's read-outs follow the lists.
  useEffect(() => registerUnits(units), [units]);
  useEffect(
    () => publishCourses({ canvasUnits: canvas.units, units, manual, assessments: built.mine, events: timetable?.events ?? [], term: canvas.term ?? null }),
    [canvas, units, manual, built.mine, timetable],
  );
  useEffect(() => unpublishCourses, []);
  useEffect(() => feedTimetable(timetable?.events ?? [], today), [timetable, today]);
  const pastShown = useMemo(() => (seed ? [...seed.past.filter((p) => !past.some((k) => k.id === p.id)), ...past] : past), [seed, past]);

  // Writes: each reads its store afresh, changes the one entry and writes it back.
  const overrideAssessments = useCallback((patch: Record<string, AssessmentPatch>) => {
    let m = readManual();
    let o = readOverrides();
    for (const [id, fields] of Object.entries(patch)) ({ manual: m, overrides: o } = routePatch(m, o, id, fields));
    localStore.write(MANUAL_KEY, m);
    writeOverrides(o);
    setManual(m);
    setOverrides(o);
  }, []);
  const writeManual = useCallback((change: (list: ManualEntry[]) => ManualEntry[]) => {
    const next = change(readManual());
    localStore.write(MANUAL_KEY, next);
    setManual(next);
    return next;
  }, []);
  const dropOverrides = useCallback((ids: readonly string[]) => {
    let o = readOverrides();
    for (const id of ids) o = resetToCanvas(o, id);
    writeOverrides(o);
    setOverrides(o);
  }, []);

  const ops = useMemo<Partial<AppValue>>(() => {
    const unitsBut = (code: string | null) => units.filter((u) => u.code !== code);
    const result = (r: ReturnType<typeof validateUnit>): UnitResult =>
      r.ok ? { ok: true, unit: { code: r.unit.code, ...(r.unit.label ? { label: r.unit.label } : {}), name: r.unit.name, manual: true } } : { ok: false, ...r.problem };
    const entryOf = (fields: AssessmentFields): Omit<ManualEntry, "id"> => ({
      unit: fields.unit,
      name: fields.name,
      kind: fields.kind,
      due: fields.due,
      weight: fields.weight,
      ...(fields.note !== undefined ? { note: fields.note } : {}),
    });
    return {
      ...toastLine,
      notForMe: built.notMine,
      notMine,
      outlineRules: [],
      suggestions,
      captures,
      cleaned,
      setStatus: (id, status) => {
        const stored = readStatusStore();
        stored[id] = status;
        localStore.write(STATUS_KEY, stored);
        setStatuses(stored);
      },
      setMark: (id, mark) => overrideAssessments({ [id]: { mark } }),
      overrideAssessment: (id, fields) => overrideAssessments({ [id]: fields }),
      overrideAssessments,
      resetOverrides: (id) => dropOverrides([id]),
      addAssessment: (fields) => {
        const id = newManualId();
        writeManual((list) => [...list, { id, ...entryOf(fields) }]);
        return id;
      },
      editAssessment: (id, fields) => writeManual((list) => list.map((m) => (m.id === id ? { id, ...entryOf(fields) } : m))),
      removeAssessment: (id) => {
        writeManual((list) => list.filter((m) => m.id !== id));
        dropOverrides([id]);
      },
      addUnits: (list) => {
        const grown = [...units];
        const accepted: TypedUnit[] = [];
        const results = list.map((input) => {
          const r = validateUnit(input, grown);
          if (r.ok) {
            accepted.push({ code: r.unit.code, label: r.unit.label, name: r.unit.name });
            grown.push({ code: r.unit.code, label: r.unit.label, name: r.unit.name, manual: true });
          }
          return result(r);
        });
        if (accepted.length > 0) {
          const next = [...readTypedUnits(), ...accepted];
          writeTypedUnits(next);
          setTyped(next);
        }
        return results;
      },
      editUnit: (code, fields) => {
        const editing = units.find((u) => u.code === code);
        const r = validateUnit(fields, unitsBut(code), editing);
        if (!r.ok) return result(r);
        const entry: TypedUnit = { code: r.unit.code, label: r.unit.label, name: r.unit.name };
        const stored = readTypedUnits();
        const next = stored.some((t) => t.code === code) ? stored.map((t) => (t.code === code ? entry : t)) : [...stored, entry];
        writeTypedUnits(next);
        setTyped(next);
        if (entry.code !== code) writeManual((list) => list.map((m) => (m.unit === code ? { ...m, unit: entry.code } : m)));
        return result(r);
      },
      removeUnit: (code) => {
        const next = readTypedUnits().filter((t) => t.code !== code);
        writeTypedUnits(next);
        setTyped(next);
        const gone = readManual().filter((m) => m.unit === code).map((m) => m.id);
        writeManual((list) => list.filter((m) => m.unit !== code));
        dropOverrides(gone);
        forgetUnit(code);
        return gone.length;
      },
      addPast: (list) => storePast(list),
      editPast: (id, fields) => {
        const entry = readPast().find((p) => p.id === id);
        if (entry) savePast({ ...entry, ...fields, id });
      },
      removePast: (id) => dropPast(id),
      setNotForMe: (id, on) => {
        const record = readNotMine();
        const ids = on ? [...new Set([...record.ids, id])] : record.ids.filter((x) => x !== id);
        const next = { ...record, ids };
        writeNotMine(next);
        setNotMineState(next);
      },
      setStreams: (unit, codes) => {
        const record = readNotMine();
        const streams = { ...record.streams };
        if (codes === null) delete streams[unit];
        else streams[unit] = codes;
        const next = { ...record, streams, answered: [...new Set([...record.answered, unit])] };
        writeNotMine(next);
        setNotMineState(next);
      },
      statusLock: (id) => {
        const a = built.mine.find((x) => x.id === id) ?? built.notMine.find((x) => x.id === id);
        return a ? statusLock(a) : null;
      },
      decideSuggestion: (key, value) => setSuggestions((s) => ({ ...s, [key]: value })),
      addCapture: (item) => setCaptures((c) => [...c, item]),
      setCleaned: (flag) => setCleaned(flag),
      setTimetable: (t) => setTimetable(t),
      subscribeTimetable: (url, label) => subscribeTimetable(url, label),
    };
  }, [toastLine, built, notMine, suggestions, captures, cleaned, units, overrideAssessments, dropOverrides, writeManual]);

  // The sample semester keeps its notes folder until the reading finds one.
  const data = useMemo<AppData>(() => {
    const withAi: LiveState =
      ai.aiRoute === null
        ? { ...live, keyRejected: ai.keyRejected }
        : { ...live, ai: ai.ai, aiRoute: ai.aiRoute, models: ai.models, vault: ai.vault ?? (seed ? live.vault : null), keyRejected: ai.keyRejected };
    return { today, units, assessments: built.mine, timetable, past: pastShown, live: { ...withAi, timetableError: ttError } };
  }, [today, units, built.mine, timetable, pastShown, live, ai, ttError, seed]);

  return (
    <AppDataProvider data={data} refresh={refresh} recheckAi={ai.recheckAi} extra={ops}>
      {children}
    </AppDataProvider>
  );
}
