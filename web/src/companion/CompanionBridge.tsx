// The companion's side in the main window. It renders nothing: it tells the orb, the popover and
// the notch card what to show (next up, chat, recording, appearance, said lines, the notch's
// timetable), carries out what they ask, and posts reminders as notifications each minute. It
// needs the desktop shell for all of it; in a plain browser it only computes.
//
// The references desk (kept references, the unit context of a reference, the "ref-*" and
// "context" intents) is its own background piece in this window; the hub leaves those to it.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { useNavigate } from "react-router";
import { aiBlockReason, useAiPolicy } from "../ai";
import { BLOCKS_EVENT, BREAKS_EVENT } from "../courses";
import {
  buildNotices,
  courseServices,
  getDigest,
  giveRecordingConsent,
  hasRecordingConsent,
  isDesktopShell,
  noticeBudget,
  platformWording,
  readSettings,
  routes,
  useApp,
  useFrameSlots,
  useNotices,
  writeSetting,
  type CompanionAssistant,
  type CompanionAssistantView,
  type Notice,
} from "../frame";
import { deskContext } from "../references";
import { lectureRecorder, notchRecording, publishedRecording, recordingState } from "../speech";
import { readAccent, readLook } from "./appearance";
import {
  applyHome,
  forgetDroppedFile,
  INITIAL_CHAT,
  notchStatus,
  notify,
  onAskNextUp,
  onHome,
  onIntent,
  onProposalAnswer,
  onQuestion,
  publishNotchContent,
  seedNotifications,
  sendAppearance,
  sendChat,
  sendNextUp,
  sendRecording,
  sendSaid,
  spendHomeOffer,
  takeDroppedFile,
  type Appearance,
  type ChatSnapshot,
  type NextUp,
  type NotchStatus,
  type Question,
} from "./bridge";
import { captureFromCompanion } from "./capture";
import { checkIntent, ReminderPoster } from "./intents";
import { checkInFromCard, readPlan } from "./studyPlan";
import { buildNotchContent, changedOnly, dayStart } from "./notchContent";
import { canvasReminders, minutesSinceMidnight, timetableReminders, type CanvasItem } from "./reminders";

const MINUTE = 60_000;
export const HOME_OFFER_ID = "wemi-home-offer";
export const NO_ASSISTANT_YET = "Wemi can't answer questions in this version of Tuvora yet.";
export const POINT_NOT_TAKEN = "Wemi couldn't take that question just now. Hold the keys and ask again.";
export const FILE_NOT_ATTACHED = "That file could not be attached";
export const NOT_SENT = "Not sent. Nothing left this Mac.";

const say = (text: string, bad = false) => sendSaid({ text, bad });

type AppNow = ReturnType<typeof useApp>;

// The next-up snapshot: the student's first name, the next class or the nearest open assessment,
// today's classes and up to six open assessments, soonest first.
export function nextUpOf(app: Pick<AppNow, "live" | "assessments" | "timetable">, now: Date): NextUp {
  const t = now.getTime();
  const from = dayStart(now);
  const events = (app.timetable?.events ?? []).filter((e) => !e.allDay);
  const today = events
    .filter((e) => {
      const s = Date.parse(e.start);
      return s >= from && s < from + 86_400_000;
    })
    .sort((a, b) => Date.parse(a.start) - Date.parse(b.start))
    .map((e) => ({ kind: "class" as const, title: e.title, unit: e.unit, where: e.location ?? null, start: e.start, end: e.end }));
  const open = app.assessments
    .filter((a) => a.due && a.status !== "submitted" && a.status !== "marked" && Number.isFinite(Date.parse(a.due)))
    .sort((a, b) => Date.parse(a.due!) - Date.parse(b.due!));
  const nextClass = events.filter((e) => Date.parse(e.start) >= t).sort((a, b) => Date.parse(a.start) - Date.parse(b.start))[0];
  const nearest = open.find((a) => a.status === "todo" || a.status === "doing");
  let next: NextUp["next"] = null;
  if (nearest && (!nextClass || Date.parse(nearest.due!) <= Date.parse(nextClass.start)))
    next = { kind: "assessment", title: nearest.name, unit: nearest.unit, where: null, at: nearest.due!, overdue: Date.parse(nearest.due!) < t, to: routes.deadlines(nearest.id) };
  else if (nextClass)
    next = { kind: "class", title: nextClass.title, unit: nextClass.unit, where: nextClass.location ?? null, at: nextClass.start, overdue: false, to: routes.calendar() };
  const first = app.live.me?.name.trim().split(/\s+/)[0];
  return {
    name: first ? first : null,
    next,
    loading: app.live.state === "syncing",
    today,
    due: open.slice(0, 6).map((a) => ({ title: a.name, unit: a.unit, at: a.due!, to: routes.deadlines(a.id) })),
  };
}

const HOME_OFFER_LINE = {
  role: "proposal" as const,
  id: HOME_OFFER_ID,
  text: "Move Wemi to the notch",
  why: "In the notch Wemi takes no screen. Not now keeps the floating orb.",
  state: "open",
  result: null,
  error: null,
  accept: "Move Wemi to the notch",
};

// The chat snapshot: the assistant's newest messages, with the home offer after them while it is open.
export function chatOf(status: NotchStatus | null, view: CompanionAssistantView | null = null): ChatSnapshot {
  const messages = [...(view?.lines ?? []), ...(status?.offer ? [HOME_OFFER_LINE] : [])];
  if (!view) return { ...INITIAL_CHAT, messages };
  return {
    messages,
    pending: view.busy && view.pending ? { orb: view.pending.state, label: view.pending.label } : null,
    live: view.live,
    incognito: view.incognito,
    earlier: view.earlier,
  };
}

const pointOf = (q: Question): { id: string; context: string } | undefined => {
  const p = q.point as { id?: unknown; context?: unknown } | null | undefined;
  return p && typeof p.id === "string" && typeof p.context === "string" ? { id: p.id, context: p.context } : undefined;
};

// Asks one question from a companion window: held files are taken and attached first; whatever
// cannot go ahead is said on the companion, and held files are let go.
export async function askFromCompanion(assistant: CompanionAssistant | undefined, raw: Question | null | undefined): Promise<void> {
  const q: Question = raw && typeof raw === "object" ? raw : { text: "" };
  const files = (Array.isArray(q.files) ? q.files : []).filter((f) => typeof f?.token === "string");
  const forgetAll = () => files.forEach((f) => forgetDroppedFile(f.token));
  const text = typeof q.text === "string" ? q.text.trim() : "";
  const images = (Array.isArray(q.images) ? q.images : []).filter((i): i is string => typeof i === "string");
  if (!assistant) {
    forgetAll();
    say(NO_ASSISTANT_YET, true);
    return;
  }
  if (text === "" && files.length === 0 && images.length === 0) return;
  const refusal = assistant.refusal();
  if (refusal) {
    forgetAll();
    say(refusal, true);
    return;
  }
  const point = pointOf(q);
  const options = { images, deep: q.deep === true, voice: q.voice === true, point };
  if (files.length === 0) {
    const asked = await assistant.ask(text, options);
    if (asked !== "asked" && point) say(POINT_NOT_TAKEN, true);
    return;
  }
  const taken: { name: string; bytes: Uint8Array }[] = [];
  try {
    for (const f of files) taken.push({ name: typeof f.name === "string" && f.name ? f.name : "file", bytes: new Uint8Array(await takeDroppedFile(f.token)) });
  } catch (error) {
    forgetAll();
    say(error instanceof Error && error.message ? error.message : FILE_NOT_ATTACHED, true);
    return;
  }
  const asked = await assistant.ask(text, { ...options, files: taken });
  if (typeof asked === "object") {
    forgetAll();
    say(asked.attachError || FILE_NOT_ATTACHED, true);
  } else if (asked === "refused") {
    say(platformWording(NOT_SENT), true);
  }
}

const noStore = () => () => {};
const noView = () => null;

function canvasItems(notices: readonly Notice[]): CanvasItem[] {
  return notices.flatMap((n) => {
    if (!n.unread || n.kind === "mark") return [];
    const at = Date.parse(n.lastAt ?? n.at);
    return Number.isFinite(at) ? [{ kind: n.kind, id: n.id, unit: n.unit, title: n.title, at, sender: n.from }] : [];
  });
}

export function CompanionBridge() {
  const app = useApp();
  const navigate = useNavigate();
  const notices = useNotices();
  const recorder = useSyncExternalStore(recordingState.subscribe, recordingState.getState, recordingState.getState);
  const context = useSyncExternalStore(deskContext.subscribe, deskContext.get, deskContext.get);
  const [now, setNow] = useState(() => new Date());
  const [status, setStatus] = useState<NotchStatus | null>(null);
  const [appearance, setAppearance] = useState<Appearance>({ look: "ring", accent: "navy" });
  const desktop = isDesktopShell();

  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), MINUTE);
    return () => clearInterval(timer);
  }, []);

  // The study blocks and named breaks, read again whenever the plan's stores change.
  const [plan, setPlan] = useState(readPlan);
  useEffect(() => {
    const reread = () => setPlan(readPlan());
    window.addEventListener(BLOCKS_EVENT, reread);
    window.addEventListener(BREAKS_EVENT, reread);
    return () => {
      window.removeEventListener(BLOCKS_EVENT, reread);
      window.removeEventListener(BREAKS_EVENT, reread);
    };
  }, []);
  const planRef = useRef(plan);
  planRef.current = plan;

  const nextUp = useMemo(() => nextUpOf(app, now), [app, now]);
  const assistant = useFrameSlots().companionAssistant;
  const view = useSyncExternalStore(assistant?.subscribe ?? noStore, assistant?.view ?? noView, assistant?.view ?? noView);
  const chat = useMemo(() => chatOf(status, view), [status, view]);
  const policy = useAiPolicy();
  const recording = useMemo(() => publishedRecording(recorder), [recorder]);
  const label = (code: string) => app.units.find((u) => u.code === code)?.label || code;

  // What the listeners read, kept current between renders.
  const classes = app.timetable?.events ?? [];
  const units = useMemo(() => app.units.map((u) => u.code), [app.units]);
  const latest = useRef({ nextUp, chat, recording, appearance, status, assistant, classes, units });
  latest.current = { nextUp, chat, recording, appearance, status, assistant, classes, units };
  // A point-and-ask question that came while Wemi was answering: the newest waits for the answer to stop.
  const waitingPoint = useRef<Question | null>(null);
  const busy = view?.busy ?? false;
  useEffect(() => {
    if (busy || !waitingPoint.current) return;
    const q = waitingPoint.current;
    waitingPoint.current = null;
    void askFromCompanion(latest.current.assistant, q);
  }, [busy]);

  const sendNext = useMemo(() => changedOnly(sendNextUp), []);
  const publish = useMemo(() => changedOnly(publishNotchContent), []);
  useEffect(() => void (desktop && sendNext(nextUp)), [desktop, nextUp, sendNext]);
  useEffect(() => void (desktop && sendChat(chat)), [desktop, chat]);
  useEffect(() => void (desktop && sendRecording(recording)), [desktop, recording]);

  // A saved recording and a recorder error are told on the companion.
  const lastSaved = useRef(recorder.saved?.at ?? null);
  const lastError = useRef(recorder.error);
  useEffect(() => {
    if (!desktop) return;
    if (recorder.saved && recorder.saved.at !== lastSaved.current) say(`Saved to ${recorder.saved.where}.`);
    if (recorder.error && recorder.error !== lastError.current) say(recorder.error, true);
    lastSaved.current = recorder.saved?.at ?? null;
    lastError.current = recorder.error;
  }, [desktop, recorder.saved, recorder.error]);

  useEffect(() => {
    if (!desktop) return;
    void readSettings()
      .then((s) => {
        const next = { look: readLook(s.wemiLook), accent: readAccent(s.wemiAccent) };
        setAppearance(next);
        sendAppearance(next);
      })
      .catch(() => {});
    void notchStatus().then((s) => s && setStatus(s));
    return onHome((s) => setStatus(s));
  }, [desktop]);

  useEffect(() => {
    if (!desktop) return;
    const stops = [
      onAskNextUp(() => {
        const l = latest.current;
        sendNextUp(l.nextUp);
        sendChat(l.chat);
        sendAppearance(l.appearance);
        sendRecording(l.recording);
      }),
      onQuestion((q) => {
        const a = latest.current.assistant;
        if (a && q && typeof q === "object" && q.point && a.view()?.busy) {
          waitingPoint.current = q;
          a.stop();
          return;
        }
        void askFromCompanion(a, q);
      }),
      onProposalAnswer((a) => {
        if (typeof a?.id !== "string" || (a.answer !== "accept" && a.answer !== "dismiss")) return;
        if (a.id !== HOME_OFFER_ID) {
          const assistant = latest.current.assistant;
          if (a.answer === "accept") assistant?.acceptProposal(a.id);
          else assistant?.dismissProposal(a.id);
          return;
        }
        const accept = a.answer === "accept";
        setStatus((s) => (s ? { ...s, offer: false } : s));
        void writeSetting("wemiHome", accept ? "notch" : "orb")
          .then(() => spendHomeOffer())
          .then(() => notchStatus())
          .then((s) => s && setStatus(s))
          .catch(() => {});
        say(accept ? "Wemi is in the notch now." : "Wemi stays on the floating orb. You can move it any time in Settings.");
      }),
      onIntent((raw) => {
        const intent = checkIntent(raw);
        switch (intent?.kind) {
          case "open":
            void navigate(intent.to);
            return;
          case "home":
            void writeSetting("wemiHome", intent.home)
              .then(() => applyHome())
              .catch(() => {});
            return;
          case "record-start":
            // A confirmation given in the popover counts here too: its write to the shared storage
            // may not have reached this page yet.
            if (intent.consented && !hasRecordingConsent()) giveRecordingConsent();
            void lectureRecorder.start();
            return;
          case "record-stop":
            void lectureRecorder.stop();
            return;
          case "stop":
            latest.current.assistant?.stop();
            return;
          case "block":
            // A check-in pressed on the notch card: the store's change event redraws the card.
            checkInFromCard(intent.id, intent.action);
            return;
          case "capture": {
            const l = latest.current;
            const onNow = courseServices().currentClass(l.classes, new Date())?.unit ?? null;
            void captureFromCompanion(intent.text, { classUnit: onNow, units: l.units, incognito: l.chat.incognito }).then((s) => say(s.text, s.bad));
            return;
          }
        }
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, [desktop, navigate]);

  // The notch card's snapshot, published only when it changed.
  useEffect(() => {
    if (!desktop) return;
    publish(
      buildNotchContent({
        now,
        classes: app.timetable?.events ?? [],
        blocks: plan.blocks,
        breaks: plan.breaks,
        assessments: app.assessments,
        displayName: label,
        tone: (code) => app.unitTone(code),
        unit: context.unit,
        // The card offers its ask side while Wemi can answer and AI is allowed for the unit worked on.
        ask: chat.live && aiBlockReason({ unit: context.unit }, policy) === null,
        recording: notchRecording(recorder),
      }),
    );
  });

  // Reminders, each minute and once at the start.
  const poster = useMemo(() => new ReminderPoster({ seed: seedNotifications, notify, spendCanvas: () => noticeBudget.countOne() }), []);
  useEffect(() => {
    if (!desktop) return;
    const lists = buildNotices({
      now,
      posts: notices.feed.posts,
      conversations: notices.feed.conversations,
      digest: getDigest(),
      read: notices.read,
      hidden: notices.hidden,
      kept: notices.kept,
      units: app.units,
    });
    const timetable = timetableReminders({
      now,
      classes: (app.timetable?.events ?? []).map((e, i) => ({ key: e.id ?? `${e.start}:${i}`, title: e.title, unit: e.unit, start: e.start, location: e.location })),
      assessments: app.assessments,
      blocks: planRef.current.blocks,
      label,
    });
    const canvas = canvasReminders({ now, items: canvasItems(lists.shown), spentToday: noticeBudget.today(now), label });
    void poster.round(minutesSinceMidnight(now), timetable, canvas);
    // Each minute's tick runs one round; the lists are read as they are then.
  }, [desktop, now, poster]);

  return null;
}
