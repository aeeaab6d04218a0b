import { useEffect, useMemo, useRef, useState } from "react";
import { useLocation } from "react-router";
import { isDesktopShell, readSettings, subscribers, useApp, type ClassEvent } from "../frame";
import { aiBlockReason, blockMessages } from "../ai";
import { allBlocks, BLOCKS_EVENT, clockMinutes, displayNameOfKey, instantOf, isUnitCode } from "../courses";
import { NO_NOTES_FOLDER_MESSAGE, NotesError, writeNote } from "../notes";
import { invoke, listen, shellWindow } from "../shell";
import {
  CAPTIONS,
  contextLabel,
  fillPrompt,
  gaps,
  makeReference,
  mergeAnswer,
  moveReference,
  noteReference,
  readReferences,
  referenceCaption,
  sheet,
  sheetPath,
  styleOf,
  STYLE_LABELS,
  unitContext,
  unitOfRoute,
  writeReferences,
  type Chosen,
  type CitationStyle,
  type Fence,
  type KeptReference,
  type RefPage,
  type TimedItem,
  type UnitContext,
} from "./model";

// The unit Wemi works on, as the desk last worked it out; the hub hands it to the notch card.
const contextWatch = subscribers();
const NO_CONTEXT: UnitContext = { unit: null, session: null, source: "none" };
let lastContext = NO_CONTEXT;
export const deskContext = {
  get: (): UnitContext => lastContext,
  subscribe: contextWatch.subscribe,
};

// The main window owns the kept references. The assistant's desk in the popover shows them and
// asks for changes through "wemi://intent"; every outcome goes back as a said line, and the desk
// is told the list, the unit context, the units, the style and whether it is busy whenever any of
// them changes.

export const PASTE_NEEDS_DESKTOP = "Paste link needs the Tuvora desktop app";

export async function pasteLink(): Promise<RefPage> {
  if (!isDesktopShell()) throw new Error(PASTE_NEEDS_DESKTOP);
  return invoke<RefPage>("refs_fetch");
}

export async function copyReferenceText(text: string): Promise<boolean> {
  if (!isDesktopShell()) return false;
  try {
    await invoke("refs_copy", { text });
    return true;
  } catch {
    return false;
  }
}

// The assistant request the fill uses: one user message in quick mode, with each reference fenced.
// The AI layer installs it; until then the fill says it is not available.
export interface ReferenceAssistant {
  ask: (prompt: string) => Promise<string>;
  fence: Fence;
}
let assistant: ReferenceAssistant | null = null;
export function installReferenceAssistant(a: ReferenceAssistant | null): () => void {
  const previous = assistant;
  assistant = a;
  return () => {
    assistant = previous;
  };
}
export const FILL_NOT_AVAILABLE = "Wemi can't fill references in this version of Tuvora yet.";

export type DeskIntent =
  | { kind: "ref-add"; page: RefPage }
  | { kind: "ref-delete"; id: string }
  | { kind: "ref-move"; id: string; by: number }
  | { kind: "ref-note"; id: string; note: string }
  | { kind: "ref-sheet" }
  | { kind: "ref-fill" }
  | { kind: "context"; unit: string | null };

// Any companion window can send an intent, so each field is checked before the desk acts on it; a
// malformed request is dropped. A page's text fields that are missing or not text count as empty.
export function readDeskIntent(raw: unknown): DeskIntent | null {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const i = raw as Record<string, unknown>;
  const id = typeof i.id === "string" && i.id !== "" ? i.id : null;
  switch (i.kind) {
    case "ref-add": {
      const page = i.page;
      if (!page || typeof page !== "object" || Array.isArray(page)) return null;
      const p = page as Record<string, unknown>;
      if (typeof p.url !== "string" || p.url.trim() === "") return null;
      const text = (v: unknown) => (typeof v === "string" ? v : "");
      return { kind: "ref-add", page: { url: p.url, title: text(p.title), site: text(p.site), author: text(p.author), published: text(p.published) } };
    }
    case "ref-delete":
      return id ? { kind: "ref-delete", id } : null;
    case "ref-move":
      return id && typeof i.by === "number" && Number.isInteger(i.by) ? { kind: "ref-move", id, by: i.by } : null;
    case "ref-note":
      return id && typeof i.note === "string" ? { kind: "ref-note", id, note: i.note } : null;
    case "context":
      return i.unit === null || i.unit === undefined ? { kind: "context", unit: null } : typeof i.unit === "string" && i.unit.trim() !== "" ? { kind: "context", unit: i.unit } : null;
    case "ref-sheet":
    case "ref-fill":
      return { kind: i.kind };
    default:
      return null;
  }
}

const NO_EVENTS: readonly ClassEvent[] = [];

const said = (text: string, bad = false) => void shellWindow.emit("wemi://said", { text, bad }).catch(() => {});

// What the unit context reads its classes and study blocks from: the classes as the rest of the
// window reads them (matched to units by their titles, since a feed seldom names the unit itself; the
// sample semester's in a test build that shows it) and the Planner's blocks, each on its local day.
function timedItems(events: readonly ClassEvent[], blocks: readonly TimedItem[]): TimedItem[] {
  const classes = events.flatMap((e) => (e.allDay ? [] : [{ unit: e.unit ?? null, title: e.title, start: Date.parse(e.start), end: Date.parse(e.end) }]));
  return [...classes, ...blocks];
}

function blockItems(): TimedItem[] {
  return allBlocks().flatMap(({ unit, block: b }) => {
    const from = clockMinutes(b.start);
    const to = clockMinutes(b.end);
    if (from === null || to === null) return [];
    const start = instantOf(b.date, from).getTime();
    const end = instantOf(b.date, to).getTime();
    return Number.isFinite(start) && Number.isFinite(end) ? [{ unit, title: b.title, start, end: Math.max(start, end), block: true }] : [];
  });
}

export function ReferencesDesk() {
  const { units, timetable } = useApp();
  const events = timetable?.events ?? NO_EVENTS;
  const [blocks, setBlocks] = useState(blockItems);
  useEffect(() => {
    const reread = () => setBlocks(blockItems());
    window.addEventListener(BLOCKS_EVENT, reread);
    return () => window.removeEventListener(BLOCKS_EVENT, reread);
  }, []);
  const { pathname } = useLocation();
  const [list, setList] = useState<KeptReference[]>(() => readReferences());
  const [chosen, setChosen] = useState<Chosen | null>(null);
  const [style, setStyle] = useState<CitationStyle>("apa");
  const [busy, setBusy] = useState(false);
  // The context follows the clock too: a class that starts while the window sits open becomes the
  // unit worked on, and a choice lapses after its hours.
  const [, setMinute] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setMinute((m) => m + 1), 60_000);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    void readSettings()
      .then((s) => setStyle(styleOf((s as Record<string, unknown>).wemiCitation)))
      .catch(() => {});
  }, []);

  const context = unitContext({ chosen, path: pathname, items: timedItems(events, blocks), now: Date.now(), isUnitCode: (t) => isUnitCode(t) });
  const codes = useMemo(() => units.map((u) => u.code), [units]);

  // What the intent handler reads: kept current as each change is made, since requests from the
  // desk can arrive faster than the window renders.
  const state = useRef({ list, chosen, style, pathname, events, blocks });
  state.current.style = style;
  state.current.pathname = pathname;
  state.current.events = events;
  state.current.blocks = blocks;
  const contextNow = () => unitContext({ chosen: state.current.chosen, path: state.current.pathname, items: timedItems(state.current.events, state.current.blocks), now: Date.now(), isUnitCode: (t) => isUnitCode(t) });

  // A companion window that opens after the desk was last sent asks for it again with the next-up snapshot.
  const lastDesk = useRef<object | null>(null);
  useEffect(() => {
    if (!isDesktopShell()) return;
    return listen("wemi://ask-next-up", () => {
      if (lastDesk.current) void shellWindow.emit("wemi://desk", lastDesk.current).catch(() => {});
    });
  }, []);

  const save = (next: KeptReference[]) => {
    state.current.list = next;
    setList(next);
    writeReferences(next);
  };

  useEffect(() => {
    lastContext = { unit: context.unit, session: context.session, source: context.source };
    contextWatch.notify();
  }, [context.unit, context.session, context.source]);
  useEffect(
    () => () => {
      lastContext = NO_CONTEXT;
      contextWatch.notify();
    },
    [],
  );

  useEffect(() => {
    if (!isDesktopShell()) return;
    const desk = {
      refs: list.map((r) => ({ ...r, caption: referenceCaption(r) })),
      unit: context.unit,
      session: context.session,
      source: context.source,
      caption: CAPTIONS[context.source],
      label: contextLabel(context, displayNameOfKey),
      unitLabel: context.unit ? displayNameOfKey(context.unit) : null,
      units: codes,
      style,
      busy,
    };
    lastDesk.current = desk;
    void shellWindow.emit("wemi://desk", desk).catch(() => {});
  }, [list, context.unit, context.session, context.source, codes, style, busy]);

  useEffect(() => {
    if (!isDesktopShell()) return;
    return listen<unknown>("wemi://intent", (raw) => {
      const intent = readDeskIntent(raw);
      if (intent) void handle(intent);
    });
    async function handle(intent: DeskIntent) {
      const { list, style, pathname } = state.current;
      const context = contextNow();
      const mine = list.filter((r) => r.unit === context.unit);
      switch (intent.kind) {
        case "ref-add": {
          const kept = makeReference(intent.page, context);
          save([...list, kept]);
          said(kept.title ? `Kept: ${kept.title}` : "Kept. That page gave no title, so the sheet will mark it.");
          return;
        }
        case "ref-delete":
          if (!list.some((r) => r.id === intent.id)) return;
          save(list.filter((r) => r.id !== intent.id));
          said("Deleted.");
          return;
        case "ref-move":
          save(moveReference(list, intent.id, intent.by, context.unit));
          return;
        case "ref-note":
          save(noteReference(list, intent.id, intent.note));
          return;
        case "context":
          state.current.chosen = { unit: intent.unit, at: Date.now(), routeUnit: unitOfRoute(pathname, (t) => isUnitCode(t)) };
          setChosen(state.current.chosen);
          return;
        case "ref-sheet":
          await writeSheet(context.unit, list, style, mine.length);
          return;
        case "ref-fill":
          await fill(context.unit, mine);
          return;
      }
    }
    async function writeSheet(unit: string | null, all: KeptReference[], style: CitationStyle, count: number) {
      if (count === 0) return said("Nothing to put on a sheet yet.");
      const text = sheet(unit, all, style);
      let path: string | null = null;
      let failure: string | null = null;
      let copied = false;
      setBusy(true);
      try {
        try {
          path = (await writeNote(sheetPath(unit), text)).path;
        } catch (e) {
          failure = e instanceof NotesError && e.message ? e.message : "That sheet could not be written to your notes folder";
          if (failure === NO_NOTES_FOLDER_MESSAGE) failure = "No notes folder, so nothing was written.";
        }
        copied = await copyReferenceText(text);
      } finally {
        setBusy(false);
      }
      const label = STYLE_LABELS[style];
      if (path && copied) said(`${label} sheet written to ${path} and copied.`);
      else if (path) said(`${label} sheet written to ${path}.`);
      else if (copied) said(`Copied. ${failure}`);
      else said(failure ?? "That sheet could not be written or copied", true);
    }
    async function fill(unit: string | null, mine: KeptReference[]) {
      const blocked = aiBlockReason({ unit });
      if (blocked) return said(blockMessages[blocked], true);
      const missing = mine.filter((r) => gaps(r).length > 0);
      if (missing.length === 0) return said("Nothing is missing.");
      if (!assistant) return said(FILL_NOT_AVAILABLE, true);
      setBusy(true);
      try {
        const answer = await assistant.ask(fillPrompt(missing, assistant.fence));
        const { refs, changed } = mergeAnswer(mine, answer);
        const merged = new Map(refs.map((r) => [r.id, r]));
        save(state.current.list.map((r) => merged.get(r.id) ?? r));
        said(changed === 0 ? "Wemi could not find those without guessing, so nothing changed." : `Wemi filled ${changed} of them. Every field it wrote is marked.`);
      } catch (e) {
        said(e instanceof Error && e.message ? e.message : "Wemi could not answer", true);
      } finally {
        setBusy(false);
      }
    }
  }, []);

  return null;
}
