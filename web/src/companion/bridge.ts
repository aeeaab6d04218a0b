// How the companion windows talk. "main" holds the student's data, the chats and the assistant; it
// publishes snapshots that the orb, the popover and the point card render, and they send questions,
// intents and answers back. Native code adds a few events of its own (nudges, the home, docking,
// dropped files). Every sender and listener is a no-op in a plain browser, and every command
// wrapper gives its fallback there, so the pages can be viewed and tested outside the shell.
import { useEffect } from "react";
import { isDesktopShell } from "../frame";
import { invoke, listen, shellWindow } from "../shell";
import type { PublishedRecording } from "../speech";

// --- snapshots and payloads ---------------------------------------------------------------------

export interface NextItem {
  kind: "class" | "assessment";
  title: string;
  unit: string | null;
  where: string | null;
  at: string;
  overdue: boolean;
  to: string;
}

export interface TodayItem {
  kind: "class" | "block";
  title: string;
  unit: string | null;
  where: string | null;
  start: string;
  end: string;
}

export interface DueItem {
  title: string;
  unit: string | null;
  at: string;
  to: string;
}

export interface NextUp {
  name: string | null;
  next: NextItem | null;
  loading: boolean;
  today: TodayItem[];
  due: DueItem[];
}

export type OrbState = "working" | "searching";

export type ChatMessage =
  | { role: "user"; text: string; withImage: boolean; pointId?: string }
  | { role: "ai"; text: string; streaming: boolean; made?: unknown; raw?: string }
  | { role: "error"; text: string; setup: boolean; cutOff?: boolean }
  | { role: "proposal"; text: string; id: string; why: string; state: string; result: string | null; error: string | null; accept?: string };

export interface ChatSnapshot {
  messages: ChatMessage[];
  pending: { orb: OrbState; label: string } | null;
  live: boolean;
  incognito: boolean;
  earlier: boolean;
}

export interface HeldFile {
  token: string;
  name: string;
}

export interface Question {
  text: string;
  deep?: boolean;
  files?: HeldFile[];
  voice?: boolean;
  images?: string[];
  point?: unknown;
}

export interface ProposalAnswer {
  id: string;
  answer: "accept" | "dismiss";
}


export interface Appearance {
  look: string;
  accent: string;
}

export interface Desk {
  refs: unknown[];
  unit: string | null;
  session: string | null;
  source: string;
  units: string[];
  style: string;
  busy: boolean;
  caption?: string;
  label?: string;
  // The unit's own name (its display name or code), without the session.
  unitLabel?: string | null;
}

export interface Said {
  text: string;
  bad: boolean;
}

export type { PublishedRecording };

export interface NotchStatus {
  home: string;
  placement: string;
  notch: boolean;
  offer: boolean;
  docked: boolean;
}

export type DragKind = "file" | "ask" | null;

// An intent as a companion window sends it; "main" checks every field before acting on it.
export type Intent = { kind: string } & Record<string, unknown>;

// What a page shows before "main" has published anything.
export const INITIAL_NEXT_UP: NextUp = { name: null, next: null, loading: true, today: [], due: [] };
export const INITIAL_CHAT: ChatSnapshot = { messages: [], pending: null, live: false, incognito: false, earlier: false };
export const INITIAL_DESK: Desk = { refs: [], unit: null, session: null, source: "none", units: [], style: "apa", busy: false };
export const INITIAL_APPEARANCE: Appearance = { look: "ring", accent: "navy" };

// --- events -------------------------------------------------------------------------------------

export const EVENTS = {
  nextUp: "wemi://next-up",
  askNextUp: "wemi://ask-next-up",
  chat: "wemi://chat",
  question: "wemi://question",
  proposalAnswer: "wemi://proposal-answer",
  appearance: "wemi://appearance",
  desk: "wemi://desk",
  intent: "wemi://intent",
  said: "wemi://said",
  recording: "wemi://recording",
  nudge: "wemi://nudge",
  home: "wemi://home",
  dock: "wemi://dock",
  dropped: "wemi://dropped",
  drag: "wemi://drag",
} as const;

function send(event: string, payload?: unknown): void {
  if (!isDesktopShell()) return;
  void shellWindow.emit(event, payload).catch((e: unknown) => console.warn(`${event} failed`, e));
}

function on<T>(event: string, handler: (payload: T) => void, read: (raw: unknown) => T = (raw) => raw as T): () => void {
  if (!isDesktopShell()) return () => {};
  return listen<unknown>(event, (raw) => handler(read(raw)));
}

export const sendNextUp = (snapshot: NextUp) => send(EVENTS.nextUp, snapshot);
export const onNextUp = (h: (s: NextUp) => void) => on(EVENTS.nextUp, h);
export const askNextUp = () => send(EVENTS.askNextUp);
export const onAskNextUp = (h: () => void) => on(EVENTS.askNextUp, () => h());
export const sendChat = (snapshot: ChatSnapshot) => send(EVENTS.chat, snapshot);
export const onChat = (h: (s: ChatSnapshot) => void) => on(EVENTS.chat, h);
export const sendQuestion = (q: Question) => send(EVENTS.question, q);
export const onQuestion = (h: (q: Question) => void) => on(EVENTS.question, h);
export const sendProposalAnswer = (a: ProposalAnswer) => send(EVENTS.proposalAnswer, a);
export const onProposalAnswer = (h: (a: ProposalAnswer) => void) => on(EVENTS.proposalAnswer, h);
export const sendAppearance = (a: Appearance) => send(EVENTS.appearance, a);
export const onAppearance = (h: (a: Appearance) => void) => on(EVENTS.appearance, h);
export const sendDesk = (d: Desk) => send(EVENTS.desk, d);
export const onDesk = (h: (d: Desk) => void) => on(EVENTS.desk, h);
export const sendIntent = (i: Intent) => send(EVENTS.intent, i);
export const onIntent = (h: (i: unknown) => void) => on(EVENTS.intent, h);
export const sendSaid = (s: Said) => send(EVENTS.said, s);
export const onSaid = (h: (s: Said) => void) => on(EVENTS.said, h);
export const sendRecording = (r: PublishedRecording | null) => send(EVENTS.recording, r);
export const onRecording = (h: (r: PublishedRecording | null) => void) => on(EVENTS.recording, h, readRecording);

const RECORDING_STATUSES: readonly string[] = ["starting", "recording", "stopping"];

// A recording as published, or null for none (and for anything malformed).
export function readRecording(raw: unknown): PublishedRecording | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.status !== "string" || !RECORDING_STATUSES.includes(r.status) || typeof r.startedAt !== "number") return null;
  return {
    status: r.status as PublishedRecording["status"],
    title: typeof r.title === "string" ? r.title : "Recording",
    unit: typeof r.unit === "string" ? r.unit : null,
    startedAt: r.startedAt,
  };
}
export const onNudge = (h: () => void) => on(EVENTS.nudge, () => h());
export const onHome = (h: (s: NotchStatus) => void) => on(EVENTS.home, h);
// Only the boolean true docks; anything else reads as undocked.
export const onDock = (h: (docked: boolean) => void) => on(EVENTS.dock, h, (raw) => raw === true);
export const onDropped = (h: (f: HeldFile) => void) => on(EVENTS.dropped, h);
// Only the two known drag kinds pass; anything else reads as no drag.
export const onDrag = (h: (kind: DragKind) => void) => on(EVENTS.drag, h, (raw) => (raw === "file" || raw === "ask" ? raw : null));

// The names other features use for the same events.
export const questionBridge = sendQuestion;
export const chatBridge = onChat;
export const saidBridge = onSaid;

// --- command wrappers ---------------------------------------------------------------------------

// Fire-and-forget: a failure is written to the console and otherwise ignored.
function fire(cmd: string, args?: Record<string, unknown>): void {
  if (!isDesktopShell()) return;
  void invoke(cmd, args).catch((e: unknown) => console.warn(`${cmd} failed`, e));
}

export const showMain = () => fire("wemi_show_main");
export const orbDrag = (dx: number, dy: number) => fire("wemi_orb_drag", { dx, dy });
export const orbDrop = () => fire("wemi_orb_drop");
export const popoverToggle = () => fire("wemi_popover_toggle");
export const popoverClose = () => fire("wemi_popover_close");
export const publishNotchContent = (content: unknown) => fire("wemi_notch_publish", { content });
export const applyHome = () => fire("wemi_apply_home");
export const spendHomeOffer = () => fire("wemi_home_offer");
export const forgetDroppedFile = (token: string) => fire("wemi_notch_drop_forget", { token });

export async function notchStatus(): Promise<NotchStatus | null> {
  if (!isDesktopShell()) return null;
  try {
    return await invoke<NotchStatus>("wemi_notch_status");
  } catch {
    return null;
  }
}

// Whether the popover may look at one window. Outside the shell, and when the answer cannot be read,
// it may not.
export async function screenStatus(): Promise<boolean> {
  if (!isDesktopShell()) return false;
  return invoke<unknown>("wemi_screen_status").then((v) => v === true, () => false);
}

export async function screenRequest(): Promise<boolean> {
  if (!isDesktopShell()) return false;
  return invoke<unknown>("wemi_screen_request").then((v) => v === true, () => false);
}

export const SCREEN_NEEDS_DESKTOP = "Explain my screen needs the Tuvora desktop app";

// One window the student picks, as base64 PNG; a failure (none picked, no access) throws its reason.
export async function screenCapture(): Promise<string> {
  if (!isDesktopShell()) throw new Error(SCREEN_NEEDS_DESKTOP);
  const png = await invoke<unknown>("wemi_screen_capture");
  if (typeof png !== "string" || png === "") throw new Error("No window was picked");
  return png;
}

export const DROP_NEEDS_DESKTOP = "Dropping a file needs the Tuvora desktop app";

export async function takeDroppedFile(token: string): Promise<ArrayBuffer> {
  if (!isDesktopShell()) throw new Error(DROP_NEEDS_DESKTOP);
  return invoke<ArrayBuffer>("wemi_notch_drop_take", { token });
}

// "seeded" when this call laid down the record of what was already shown, "seen" when it was laid
// down before (and outside the shell), "failed" when the command failed. A failure is kept apart so
// that the caller does not take it for a first seeding and post every old reminder.
export type SeedResult = "seeded" | "seen" | "failed";

export async function seedNotifications(ids: string[]): Promise<SeedResult> {
  if (!isDesktopShell()) return "seen";
  try {
    return (await invoke<boolean>("wemi_notify_seed", { ids })) === true ? "seeded" : "seen";
  } catch (e) {
    console.warn("wemi_notify_seed failed", e);
    return "failed";
  }
}

// `now` is the minutes since local midnight, which native code dates the notification by.
export async function notify(id: string, title: string, body: string, now: number): Promise<boolean> {
  if (!isDesktopShell()) return false;
  try {
    return (await invoke<boolean>("wemi_notify", { id, title, body, now })) === true;
  } catch {
    return false;
  }
}

// --- the dark surface ---------------------------------------------------------------------------

// While `on`, the page is dark whatever else sets the theme; afterwards the attribute it had comes
// back (or goes, when there was none). The docked popover sits in the notch's black.
export function useDarkSurface(on: boolean): void {
  useEffect(() => {
    if (!on) return;
    const root = document.documentElement;
    const before = root.getAttribute("data-theme");
    const force = () => {
      if (root.getAttribute("data-theme") !== "dark") root.setAttribute("data-theme", "dark");
    };
    force();
    const watch = new MutationObserver(force);
    watch.observe(root, { attributes: true, attributeFilter: ["data-theme"] });
    return () => {
      watch.disconnect();
      if (before === null) root.removeAttribute("data-theme");
      else root.setAttribute("data-theme", before);
    };
  }, [on]);
}
