import type { KeyLike } from "../layout";
import { readLocal, readLocalJson, writeLocalJson } from "../storage";
import { TOUR_STEPS, TOUR_VERSION, type TourStep } from "./steps";

// The tour's rules, apart from any screen: which steps a run shows, when it starts by itself, the
// record of how it ended, the page-wide tour state, the keys it takes and where its card goes.

export const TOUR_KEY = "tuvora-tour";
export const STUDY_LAST_KEY = "tuvora-study-last";

export type TourOrigin = "setup" | "update" | "news" | "settings" | "find";
export type TourEnd = "finished" | "skipped";

export interface TourRecord {
  version: number;
  how: TourEnd;
  at: string;
}

// The stored record; anything of another shape reads as none.
export function readTourRecord(): TourRecord | null {
  const value = readLocalJson(TOUR_KEY);
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const { version, how, at } = value as Record<string, unknown>;
  if (typeof version !== "number" || !Number.isFinite(version)) return null;
  if (how !== "finished" && how !== "skipped") return null;
  if (typeof at !== "string") return null;
  return { version, how, at };
}

// A step as one run shows it: its title and body chosen for the run.
export interface ShownStep extends TourStep {
  shownTitle: string;
  shownBody: string;
}

export interface Selection {
  noAi: boolean;
  from: TourOrigin | null;
  // Optional steps dropped in this run because their targets were missing.
  dropped?: readonly string[];
}

export function selectSteps({ noAi, from, dropped = [] }: Selection): ShownStep[] {
  const news = from === "news";
  return TOUR_STEPS.filter((s) => !(noAi && s.ai) && !dropped.includes(s.id) && (!news || s.since === TOUR_VERSION)).map((s) => ({
    ...s,
    shownTitle: news && s.newsTitle ? s.newsTitle : s.title,
    shownBody: noAi && s.bodyNoAi ? s.bodyNoAi : s.body,
  }));
}

// How the tour starts by itself when Today opens, given the stored record: never seen, from the
// top; ended before the news steps existed, with just those; otherwise not at all.
export function autoStartOrigin(record: TourRecord | null, noAi: boolean): TourOrigin | null {
  if (!record) return "update";
  if (record.version < TOUR_VERSION && selectSteps({ noAi, from: "news" }).length > 0) return "news";
  return null;
}

// The study page of a unit: the unit last studied while it is still one of the student's, else
// the first; at the given teaching week (1 when unknown), in lecture mode. Null without units.
export function studyUnitOf(units: ReadonlyArray<{ code: string }>): string | null {
  if (units.length === 0) return null;
  const last = readLocal(STUDY_LAST_KEY)?.trim().toUpperCase();
  const mine = units.find((u) => u.code.trim().toUpperCase() === last);
  return (mine ?? units[0]!).code;
}

// --- The page-wide tour state ---

export interface TourState {
  open: boolean;
  index: number;
  from: TourOrigin | null;
  // The optional steps dropped in this run.
  dropped: readonly string[];
}

const CLOSED: TourState = { open: false, index: 0, from: null, dropped: [] };

export interface TourStore {
  get(): TourState;
  subscribe(listener: () => void): () => void;
  start(from: TourOrigin): void;
  go(index: number): void;
  // Leaves an optional step out of this run. Going back, the tour steps back once more.
  drop(id: string, back: boolean): void;
  end(how: TourEnd): void;
  reset(): void;
}

export function createTourStore(now: () => Date = () => new Date()): TourStore {
  let state = CLOSED;
  const listeners = new Set<() => void>();
  const set = (next: TourState) => {
    state = next;
    for (const l of [...listeners]) l();
  };
  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start(from) {
      set({ open: true, index: 0, from, dropped: [] });
    },
    go(index) {
      if (!state.open) return;
      set({ ...state, index: Math.max(0, Math.floor(index)) });
    },
    drop(id, back) {
      if (!state.open || state.dropped.includes(id)) return;
      set({ ...state, dropped: [...state.dropped, id], index: back ? Math.max(0, state.index - 1) : state.index });
    },
    end(how) {
      if (!state.open) return;
      writeLocalJson(TOUR_KEY, { version: TOUR_VERSION, how, at: now().toISOString() } satisfies TourRecord);
      set({ ...CLOSED, from: state.from });
    },
    reset() {
      set(CLOSED);
    },
  };
}

export const tourStore = createTourStore();

// --- Keys ---

export type TourKeyAction = "skip" | "next" | "back" | "focus-next" | "focus-previous" | "swallow";

// What a key press does while the tour is open, or null to let the page have it. `inCard` says
// whether the focus is inside the tour's card (there Return presses the focused button).
export function tourKey(e: KeyLike, inCard: boolean): TourKeyAction | null {
  const command = e.metaKey || e.ctrlKey;
  if (e.key === "Escape") return "skip";
  if (e.key === "ArrowRight" && !command && !e.altKey) return "next";
  if (e.key === "ArrowLeft") return "back";
  if (e.key === "Enter" && !inCard) return "next";
  if (e.key === "Tab") return e.shiftKey ? "focus-previous" : "focus-next";
  if (command && !e.altKey) return "swallow";
  return null;
}

// --- Geometry ---

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

const SPOT_GROW = 6;
const SPOT_INSET = 4;
const CARD_GAP = 14;
const EDGE = 16;

// The spotlight around a target: its box grown by 6 pixels, kept 4 pixels inside the window.
export function spotlightBox(target: Box, win: Size): Box {
  const left = Math.max(SPOT_INSET, target.left - SPOT_GROW);
  const top = Math.max(SPOT_INSET, target.top - SPOT_GROW);
  const right = Math.min(win.width - SPOT_INSET, target.left + target.width + SPOT_GROW);
  const bottom = Math.min(win.height - SPOT_INSET, target.top + target.height + SPOT_GROW);
  return { left, top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

// Without a target the spotlight shrinks to the middle of the window.
export const centreBox = (win: Size): Box => ({ left: win.width / 2, top: win.height / 2, width: 0, height: 0 });

export function cardWidth(hasDemo: boolean, windowWidth: number): number {
  return Math.max(0, Math.min(hasDemo ? 392 : 360, windowWidth - 32));
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, Math.max(lo, hi)));

// Where the card goes: right of the spotlight when there is room, else left, else below, else
// above, else centred; always at least 16 pixels from each edge of the window.
export function placeCard(spot: Box | null, card: Size, win: Size): { left: number; top: number } {
  const maxLeft = win.width - card.width - EDGE;
  const maxTop = win.height - card.height - EDGE;
  const centred = { left: clamp((win.width - card.width) / 2, EDGE, maxLeft), top: clamp((win.height - card.height) / 2, EDGE, maxTop) };
  if (!spot || (spot.width === 0 && spot.height === 0)) return centred;
  const right = spot.left + spot.width;
  const bottom = spot.top + spot.height;
  const alongside = clamp(spot.top, EDGE, maxTop);
  const across = clamp(spot.left, EDGE, maxLeft);
  if (right + CARD_GAP + card.width + EDGE <= win.width) return { left: right + CARD_GAP, top: alongside };
  if (spot.left - CARD_GAP - card.width >= EDGE) return { left: spot.left - CARD_GAP - card.width, top: alongside };
  if (bottom + CARD_GAP + card.height + EDGE <= win.height) return { left: across, top: bottom + CARD_GAP };
  if (spot.top - CARD_GAP - card.height >= EDGE) return { left: across, top: spot.top - CARD_GAP - card.height };
  return centred;
}
