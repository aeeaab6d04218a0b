// One point-and-ask conversation as the card window holds it: the native events of a gesture become a
// question for the assistant, and the answer comes back sentence by sentence with its marks, the face
// and the captions, read aloud when it should be and followed by a spoken reply when the student
// talks back. Native code only draws what this tells it to; everything here is reached through `deps`
// so that the whole exchange can be played against fakes.
import { actionById, DEFAULT_ACTIONS, promptFor, readActions, type PointAction } from "./actions";
import { describeCapture, marksForStep, splitAnswer, wordsInside } from "./model";
import type { FaceState, HoldStart, MarkGeom, PointCapture, PointStatus, Rect, Step } from "./types";

export type Phase = "idle" | "permission" | "listening" | "looking" | "typing" | "thinking" | "answering" | "done" | "replying";

export const CARD_WIDTH = 380;
export const NO_ANSWER_MS = 45_000;
export const TALK_BACK_SILENCE_MS = 6_000;
export const DICTATION_PAUSE_MS = 1_300;
export const TALK_BACK_DELAY_MS = 350;
export const DICTATION_SETTLE_MS = 220;
export const NO_ANSWER = "Wemi didn't answer. Check Tuvora is open and your AI is set up, then ask again.";

// How long a sentence of n words stays before the next one when nothing reads it aloud.
export function dwellOf(sentence: string): number {
  const n = sentence.split(/\s+/).filter(Boolean).length;
  return Math.min(5200, Math.max(1500, 240 * n + 400));
}

const wordCount = (text: string) => text.split(/\s+/).filter(Boolean).length;

export interface Exchange {
  id: string;
  question: string;
  typed: boolean;
  capture: PointCapture;
  steps: Step[];
  drawn: number;
  queued: number;
  geoms: MarkGeom[][];
  arrived: boolean;
  spoken: boolean;
  askedAt: number;
  // Whether the first marks drawn dim those of the exchanges before it, and whether they were drawn.
  dims: boolean;
  dimmed: boolean;
  answered: boolean;
  finished: boolean;
  // When the last scheduled step shows, and its dwell (answers that are not read aloud).
  lastAt: number;
  lastDwell: number;
}

export interface SpeechSegmentLike {
  id: string;
  text: string;
  startedAt: number;
}

export interface DictationLike {
  stop(): Promise<void>;
}

export interface VoiceStreamLike {
  push(text: string): void;
  end(): void;
  done: Promise<boolean>;
}

export interface VoiceLike {
  readonly canSpeak: boolean;
  stop(): void;
  stream(options: { onSentence?: (sentence: string, index: number) => void; onLevel?: (level: number) => void }): VoiceStreamLike;
}

export interface ChatLike {
  messages: ({ role: string; pointId?: string; raw?: string; text?: string; streaming?: boolean } & Record<string, unknown>)[];
}

export interface PointBridgeLike {
  status(): Promise<PointStatus>;
  capture(): Promise<PointCapture>;
  marks(marks: MarkGeom[], dim: boolean): Promise<unknown>;
  clear(): Promise<unknown>;
  face(state: FaceState, level?: number | null): Promise<unknown>;
  faceNear(near: Rect): Promise<unknown>;
  end(): Promise<unknown>;
  card(near: Rect, w: number, h: number, focus: boolean): Promise<unknown>;
  screenRequest(): Promise<unknown>;
  caption(text: string | null, tone?: string): Promise<unknown>;
  trace(line: string): Promise<unknown>;
}

export interface SessionDeps {
  bridge: PointBridgeLike;
  settings(): Promise<Partial<Record<"wemiPointSpeak" | "wemiPointTalkBack" | "wemiPointActions" | "wemiPointChord", string | null>>>;
  route(): Promise<{ kind: string }>;
  ask(question: { text: string; images: string[]; point: { context: string; id: string; near: string; own: boolean } }): void;
  dictate(options: { onSegment: (segment: SpeechSegmentLike) => void; onError: (code: string) => void }): Promise<DictationLike>;
  speechErrorText(code: string): string;
  voice: VoiceLike;
  now(): number;
  random(): number;
  // Puts the keyboard in the card's text field (the card asks for it 30 ms after showing with focus).
  focusInput(): void;
}

export interface SessionView {
  phase: Phase;
  exchanges: readonly Exchange[];
  heard: string;
  hovered: string | null;
  circled: boolean;
  input: string;
  error: string | null;
  step: number;
  action: PointAction;
  outLoud: boolean;
  app: string | null;
  screenRefused: boolean;
}

const OFFER = /^(want|wanna|would you like|shall i|should i|do you want|need|how about|like me to|keen)\b/i;

// The last sentence of an answer of several, when it offers a next step.
export function offerOf(ex: Exchange | undefined): string | null {
  if (!ex || ex.steps.length < 2) return null;
  const last = ex.steps[ex.steps.length - 1]!.text;
  return last.endsWith("?") && OFFER.test(last) ? last : null;
}

// What an exchange is called in the breadcrumbs: the words of its first mark on a run of text, or the
// question's first four words.
export function titleOf(ex: Exchange): string {
  let title = "";
  for (const step of ex.steps) {
    const mark = step.marks.find((m) => m.target.kind === "text");
    if (mark && mark.target.kind === "text") {
      const { from, to } = mark.target;
      title = ex.capture.words
        .filter((w) => w.id >= from && w.id <= to)
        .sort((a, b) => a.id - b.id)
        .map((w) => w.text.trim())
        .join(" ")
        .replace(/[.,;:]+$/, "");
      if (title) break;
    }
  }
  if (!title) title = ex.question.split(/\s+/).filter(Boolean).slice(0, 4).join(" ") || "This";
  return title.length > 24 ? `${title.slice(0, 23).trimEnd()}…` : title;
}

// The words near the pointer that go with a question: those in the first anchor's circle, else those
// within 320 image pixels of it, in reading order, at most 80.
export function nearText(capture: PointCapture): string {
  const anchor = capture.anchors.find((a) => a.id === 1) ?? capture.anchors[0];
  let words = capture.words;
  if (anchor?.box) words = wordsInside(capture.words, anchor.box);
  else if (anchor) {
    words = capture.words.filter((w) => {
      const dx = Math.max(w.box.x - anchor.x, 0, anchor.x - (w.box.x + w.box.w));
      const dy = Math.max(w.box.y - anchor.y, 0, anchor.y - (w.box.y + w.box.h));
      return Math.hypot(dx, dy) <= 320;
    });
  }
  return [...words]
    .sort((a, b) => a.id - b.id)
    .slice(0, 80)
    .map((w) => w.text)
    .join(" ");
}

// The words of a spoken sentence that tell which step it is.
const norm = (text: string) =>
  text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, " ")
    .trim();

export function matchStep(steps: readonly Step[], shown: number, sentence: string): number {
  const key = norm(sentence).split(" ").slice(0, 6).join(" ");
  if (key) {
    for (let i = Math.min(shown, steps.length - 1); i < steps.length; i++) if (i >= 0 && norm(steps[i]!.text).includes(key)) return i;
    for (let i = Math.min(shown, steps.length) - 1; i >= 0; i--) if (norm(steps[i]!.text).includes(key)) return i;
  }
  return Math.max(0, Math.min(shown, steps.length - 1));
}

const union = (rects: Rect[]): Rect => {
  const x = Math.min(...rects.map((r) => r.x));
  const y = Math.min(...rects.map((r) => r.y));
  const r = Math.max(...rects.map((q) => q.x + q.w));
  const b = Math.max(...rects.map((q) => q.y + q.h));
  return { x, y, w: r - x, h: b - y };
};

export class PointSession {
  private view: SessionView = {
    phase: "idle",
    exchanges: [],
    heard: "",
    hovered: null,
    circled: false,
    input: "",
    error: null,
    step: 0,
    action: { ...DEFAULT_ACTIONS[0]! },
    outLoud: true,
    app: null,
    screenRefused: false,
  };
  private listeners = new Set<() => void>();
  private actions: PointAction[] = DEFAULT_ACTIONS.map((a) => ({ ...a }));
  private speakPref = "auto";
  private talkBackOn = true;
  private handsFree = false;
  private talkBackOpen = false;
  private anchor: Rect = { x: 0, y: 0, w: 1, h: 1 };
  private cardShown = false;
  private cardFocus = false;
  private cardHeight: number | null = null;
  private pending: PointCapture | null = null;
  private segments = new Map<string, SpeechSegmentLike>();
  private dictation: Promise<DictationLike | null> | null = null;
  private stream: VoiceStreamLike | null = null;
  private waiting: string | null = null;
  private lastLevel = -1;
  private lastLevelAt = -Infinity;
  private timers = {
    noAnswer: null as ReturnType<typeof setTimeout> | null,
    silence: null as ReturnType<typeof setTimeout> | null,
    pause: null as ReturnType<typeof setTimeout> | null,
    talkBack: null as ReturnType<typeof setTimeout> | null,
  };
  private scheduled = new Set<ReturnType<typeof setTimeout>>();

  constructor(private readonly deps: SessionDeps) {}

  // The view's side: a snapshot that changes identity on every change, and a subscription.
  get state(): SessionView {
    return this.view;
  }
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  private set(next: Partial<SessionView>) {
    this.view = { ...this.view, ...next };
    for (const l of [...this.listeners]) l();
  }
  private get current(): Exchange | undefined {
    return this.view.exchanges[this.view.exchanges.length - 1];
  }

  private trace(line: string) {
    void this.deps.bridge.trace(line).catch(() => {});
  }
  private fire(p: Promise<unknown>) {
    void p.catch(() => {});
  }
  private face(state: FaceState, level: number | null = null) {
    this.fire(this.deps.bridge.face(state, level));
  }

  // Every caption goes through here: none shows on the overlay while the card is up.
  caption(text: string | null, tone = "said") {
    this.fire(this.deps.bridge.caption(this.cardShown ? null : text, tone));
  }

  showCard(focus: boolean) {
    this.cardShown = true;
    this.cardFocus = focus;
    this.caption(null);
    this.fire(this.deps.bridge.card(this.anchor, CARD_WIDTH, Math.max(120, Math.ceil(this.cardHeight ?? 200)), focus));
    if (focus) setTimeout(() => this.deps.focusInput(), 30);
  }
  hideCard() {
    if (!this.cardShown) return;
    this.cardShown = false;
    this.cardFocus = false;
    this.fire(this.deps.bridge.card(this.anchor, 0, 0, false));
  }
  // The card's rendered height, from its size observer.
  resized(height: number) {
    const before = this.cardHeight;
    this.cardHeight = height;
    if (this.cardShown && (before === null || Math.abs(height - before) > 2)) this.fire(this.deps.bridge.card(this.anchor, CARD_WIDTH, Math.max(120, Math.ceil(height)), false));
  }
  focused(on: boolean) {
    this.cardFocus = on;
  }
  get shown(): boolean {
    return this.cardShown;
  }

  private statusWord(): string {
    return this.view.action.id === "ask" ? "Listening" : this.view.action.name;
  }

  // ---- dictation ----
  private heardText(): string {
    return [...this.segments.values()]
      .sort((a, b) => a.startedAt - b.startedAt)
      .map((s) => s.text.trim())
      .filter(Boolean)
      .join(" ")
      .replace(/\s+/g, " ");
  }
  private startDictation() {
    this.segments.clear();
    this.set({ heard: "" });
    const started = this.deps
      .dictate({
        onSegment: (segment) => this.segment(segment),
        onError: (code) => this.set({ error: this.deps.speechErrorText(code) }),
      })
      .catch((e: unknown) => {
        this.trace(`mic unavailable: ${e instanceof Error ? e.message : String(e)}`);
        return null;
      });
    this.dictation = started;
  }
  private stopDictationNow(): Promise<void> {
    const d = this.dictation;
    this.dictation = null;
    if (!d) return Promise.resolve();
    return d.then((h) => h?.stop()).catch(() => {});
  }
  private async stopDictation(): Promise<string> {
    await this.stopDictationNow();
    await new Promise((r) => setTimeout(r, DICTATION_SETTLE_MS));
    return this.heardText();
  }
  private segment(segment: SpeechSegmentLike) {
    this.segments.set(segment.id, segment);
    const heard = this.heardText();
    this.set({ heard });
    this.caption(heard, "heard");
    if (this.handsFree || this.talkBackOpen) {
      this.clear("silence");
      this.clear("pause");
      this.timers.pause = setTimeout(() => this.paused(), DICTATION_PAUSE_MS);
    }
  }
  private paused() {
    this.timers.pause = null;
    const heard = this.heardText();
    if (!heard) return;
    if (this.talkBackOpen) {
      this.closeTalkBack();
      this.trace(`talk back reply ${wordCount(heard)}w`);
      this.set({ action: actionById(this.actions, "ask") });
      const capture = this.current?.capture;
      if (capture) void this.ask(heard, false, capture);
      else {
        this.set({ phase: "done" });
        this.caption(null);
      }
    } else if (this.handsFree && this.view.phase === "listening") void this.look();
  }

  private clear(name: keyof PointSession["timers"]) {
    const t = this.timers[name];
    if (t) clearTimeout(t);
    this.timers[name] = null;
  }

  private stopSpeech() {
    this.deps.voice.stop();
    this.stream = null;
  }

  // ---- native events ----
  async holdStart(event: HoldStart) {
    this.closeTalkBack();
    let status: PointStatus;
    try {
      status = await this.deps.bridge.status();
    } catch {
      return;
    }
    if (!status.enabled) return;
    const s = await this.deps.settings().catch(() => ({}) as Awaited<ReturnType<SessionDeps["settings"]>>);
    this.speakPref = s.wemiPointSpeak || "auto";
    this.talkBackOn = s.wemiPointTalkBack !== "off";
    this.actions = readActions(s.wemiPointActions ?? "", s.wemiPointChord ?? "");
    const action = actionById(this.actions, event.action);
    this.set({ action });
    this.trace(`hold ${action.id} screen=${status.screen}`);
    this.stopSpeech();
    if (this.view.exchanges.length === 0) this.anchor = { x: event.x, y: event.y, w: 1, h: 1 };
    if (!status.screen) {
      this.set({ phase: "permission" });
      this.showCard(false);
      return;
    }
    this.set({ error: null, hovered: null, circled: false, phase: "listening" });
    this.caption(this.statusWord(), "status");
    this.startDictation();
  }

  hover(word: string | null) {
    this.set({ hovered: word });
    if (this.view.phase === "listening" && !this.heardText()) this.caption(word ? `Looking at “${word}”` : this.statusWord(), "status");
  }

  circled() {
    this.set({ circled: true });
    const heard = this.heardText();
    if (this.view.phase === "listening" && !this.talkBackOpen && !heard) {
      this.trace("circle asks");
      void this.look();
    } else if (!heard) this.caption("Circled. Let go to ask", "status");
  }

  holdEnd() {
    if (this.view.phase === "listening") void this.look();
  }

  holdCancel() {
    this.trace("hold cancelled");
    void this.stopDictationNow();
    this.caption(null);
    if (this.view.exchanges.length) this.set({ phase: "done" });
    else this.reset();
  }

  latch(on: boolean) {
    this.trace(`hands-free ${on ? "on" : "off"}`);
    this.handsFree = on;
    if (on) {
      this.closeTalkBack();
      this.set({ action: actionById(this.actions, "ask"), phase: "listening" });
      this.caption("Listening", "status");
      this.startDictation();
    } else if (this.view.phase === "listening" && this.view.exchanges.length === 0) this.reset();
  }

  said(text: string) {
    if (!this.waiting) return;
    this.trace("not sent: the relay said why");
    this.fail(text);
  }

  // ---- looking and asking ----
  async look() {
    const said = await this.stopDictation();
    this.set({ phase: "looking" });
    const started = this.deps.now();
    let capture: PointCapture;
    try {
      capture = await this.deps.bridge.capture();
    } catch (e) {
      const message = e instanceof Error ? e.message : String(e);
      this.trace(`capture failed: ${message}`);
      this.caption(null);
      this.set({ error: message, phase: this.view.exchanges.length ? "done" : "typing" });
      this.face("resting");
      this.showCard(false);
      return;
    }
    this.set({ app: capture.app });
    const anchors = capture.anchors.map((a) => a.said || "?").join(",");
    const action = this.view.action;
    this.trace(`capture ok action=${action.id} said=${wordCount(said)}w words=${capture.words.length} anchors=${anchors} app=${capture.app ?? "?"} ${this.deps.now() - started}ms`);
    const last = capture.anchors[capture.anchors.length - 1];
    if (last) {
      const { window: win, image } = capture.frame;
      this.anchor = { x: win.x + (last.x * win.w) / image.w - 20, y: win.y + (last.y * win.h) / image.h - 20, w: 40, h: 40 };
    }
    if (action.id !== "ask") return this.ask(promptFor(action, said), !said, capture);
    if (said) return this.ask(said, false, capture);
    if (capture.anchors.some((a) => a.said === "circled" || a.said === "clicked")) return this.ask("Explain this.", true, capture);
    this.pending = capture;
    this.set({ phase: "typing" });
    this.caption(null);
    this.face("resting");
    this.showCard(true);
  }

  async ask(question: string, typed: boolean, capture: PointCapture) {
    this.stopSpeech();
    this.set({ error: null });
    const action = this.view.action;
    const pref = action.id === "ask" ? this.speakPref : action.speak;
    const spoken = this.view.outLoud && this.deps.voice.canSpeak && pref !== "never" && (pref === "always" || !typed);
    const now = this.deps.now();
    const ex: Exchange = {
      id: `p${now.toString(36)}${Math.floor(this.deps.random() * 1_000_000).toString(36)}`,
      question,
      typed,
      capture,
      steps: [],
      drawn: 0,
      queued: 0,
      geoms: [],
      arrived: false,
      spoken,
      askedAt: now,
      dims: this.view.exchanges.length > 0,
      dimmed: false,
      answered: false,
      finished: false,
      lastAt: 0,
      lastDwell: 0,
    };
    this.set({ exchanges: [...this.view.exchanges, ex], step: 0 });
    if (!this.cardFocus) this.hideCard();
    this.waiting = ex.id;

    const route = await this.deps.route().catch(() => ({ kind: "none" }));
    const closeUp = capture.closeUp && route.kind !== "trial" ? capture.closeUp : null;
    const images = [capture.image, closeUp].filter((i): i is string => !!i).map((i) => `data:image/jpeg;base64,${i}`);
    const context = describeCapture({ words: capture.words, anchors: capture.anchors, image: capture.frame.image, closeUp: closeUp !== null, app: capture.app, typed });

    if (spoken) {
      const stream = this.deps.voice.stream({
        onSentence: (sentence) => {
          if (this.stream !== stream || this.current !== ex) return;
          this.showUpTo(ex, matchStep(ex.steps, ex.drawn, sentence));
        },
        onLevel: (level) => {
          const t = this.deps.now();
          if (this.stream !== stream || t - this.lastLevelAt < 70 || Math.abs(level - this.lastLevel) < 0.04) return;
          this.lastLevelAt = t;
          this.lastLevel = level;
          this.face("speaking", level);
        },
      });
      this.stream = stream;
      void stream.done.then(() => {
        if (this.stream === stream) this.finish(ex);
      });
    }

    this.set({ phase: "thinking" });
    this.caption("Thinking", "status");
    this.face("thinking");
    this.clear("noAnswer");
    this.timers.noAnswer = setTimeout(() => {
      this.timers.noAnswer = null;
      if (this.waiting === ex.id && ex.steps.length === 0) {
        this.trace(`no answer ${ex.id} after ${NO_ANSWER_MS}ms`);
        this.fail(NO_ANSWER);
      }
    }, NO_ANSWER_MS);
    const own = capture.app === "Tuvora";
    this.trace(`sent ${ex.id} action=${action.id} typed=${typed} voice=${spoken} images=${images.length} words=${capture.words.length} anchors=${capture.anchors.length} own=${own}`);
    this.deps.ask({ text: question, images, point: { context, id: ex.id, near: nearText(capture), own } });
  }

  // ---- the answer ----
  chat(snapshot: ChatLike) {
    const ex = this.current;
    if (!this.waiting || !ex || ex.id !== this.waiting) return;
    const at = snapshot.messages.findIndex((m) => m.role === "user" && m.pointId === ex.id);
    const next = at >= 0 ? snapshot.messages[at + 1] : undefined;
    if (!next) return;
    const ms = this.deps.now() - ex.askedAt;
    if (next.role === "error") {
      this.trace(`error ${ex.id} after ${ms}ms`);
      this.fail(String(next.text ?? ""));
      return;
    }
    if (next.role !== "ai") return;
    const text = next.raw || next.text || "";
    const streaming = next.streaming === true;
    if (!ex.answered) {
      ex.answered = true;
      this.set({ phase: "answering" });
      this.trace(`first words ${ex.id} after ${ms}ms`);
      this.clear("noAnswer");
    }
    ex.steps = splitAnswer(text, !streaming);
    for (let i = ex.queued; i < ex.steps.length; i++) {
      if (this.stream) this.stream.push(`${ex.steps[i]!.text} `);
      else this.schedule(ex, i);
    }
    ex.queued = ex.steps.length;
    this.set({ exchanges: [...this.view.exchanges] });
    if (streaming) return;
    ex.arrived = true;
    this.waiting = null;
    if (this.stream) this.stream.end();
    else if (ex.steps.length === 0) this.finish(ex);
    else this.finishWhenShown(ex);
  }

  private later(ms: number, run: () => void) {
    const t = setTimeout(() => {
      this.scheduled.delete(t);
      run();
    }, ms);
    this.scheduled.add(t);
  }

  private schedule(ex: Exchange, i: number) {
    const now = this.deps.now();
    const at = i === 0 ? now : Math.max(now, ex.lastAt + ex.lastDwell);
    ex.lastAt = at;
    ex.lastDwell = dwellOf(ex.steps[i]!.text);
    const show = () => {
      if (this.current !== ex || ex.finished) return;
      this.showUpTo(ex, i);
      this.finishWhenShown(ex);
    };
    if (at <= now) show();
    else this.later(at - now, show);
  }

  private finishWhenShown(ex: Exchange) {
    if (!ex.arrived || this.stream || ex.drawn < ex.steps.length || ex.steps.length === 0) return;
    this.later(dwellOf(ex.steps[ex.steps.length - 1]!.text), () => {
      if (this.current === ex && this.view.phase === "answering") this.finish(ex);
    });
  }

  private showUpTo(ex: Exchange, i: number) {
    for (let j = ex.drawn; j <= i && j < ex.steps.length; j++) {
      const step = ex.steps[j]!;
      const placed = marksForStep(step, ex.capture);
      if (placed.length < step.marks.length) this.trace(`marks ${ex.id} step=${j} unplaced=${step.marks.length - placed.length}`);
      const drawn = placed.filter((m) => m.kind !== "point");
      if (drawn.length) {
        this.fire(this.deps.bridge.marks(drawn, ex.dims && !ex.dimmed));
        ex.dimmed = true;
      }
      ex.geoms[j] = placed;
      if (placed.length) {
        const first = placed[0]!;
        this.fire(this.deps.bridge.faceNear(first.kind === "arrow" && first.to ? { x: first.to.x - 6, y: first.to.y - 6, w: 12, h: 12 } : first.rect));
        this.anchor = union(ex.geoms.flat().map((m) => m.rect));
      }
      this.caption(step.text, "said");
      ex.drawn = j + 1;
      this.set({ step: j, exchanges: [...this.view.exchanges] });
    }
  }

  private finish(ex: Exchange) {
    if (ex.finished || this.current !== ex) return;
    ex.finished = true;
    this.showUpTo(ex, ex.steps.length - 1);
    this.stream = null;
    this.set({ phase: "done" });
    this.caption(null);
    this.showCard(false);
    const marks = ex.geoms.reduce((n, g) => n + (g?.length ?? 0), 0);
    this.trace(`answered ${ex.id} steps=${ex.steps.length} marks=${marks} spoken=${ex.spoken} ms=${this.deps.now() - ex.askedAt}`);
    this.face(this.handsFree ? "listening" : "resting");
    if (this.handsFree) this.startDictation();
    else if (ex.spoken && this.talkBackOn) {
      this.clear("talkBack");
      this.timers.talkBack = setTimeout(() => {
        this.timers.talkBack = null;
        if (this.current === ex && this.view.phase === "done" && !this.talkBackOpen) this.openTalkBack(ex);
      }, TALK_BACK_DELAY_MS);
    }
  }

  private fail(text: string) {
    this.waiting = null;
    this.clear("noAnswer");
    this.stream = null;
    this.set({ error: text, phase: "done" });
    this.caption(null);
    this.showCard(false);
    this.face("resting");
  }

  // ---- talk-back ----
  private openTalkBack(ex: Exchange) {
    this.talkBackOpen = true;
    this.set({ phase: "replying" });
    this.caption("Listening", "status");
    this.face("listening");
    this.trace(`talk back open ${ex.id}`);
    this.startDictation();
    this.timers.silence = setTimeout(() => {
      this.timers.silence = null;
      if (this.heardText()) return;
      this.trace(`talk back closed silent ${ex.id}`);
      this.closeTalkBack();
      this.face("resting");
    }, TALK_BACK_SILENCE_MS);
  }

  closeTalkBack() {
    if (!this.talkBackOpen) return;
    this.talkBackOpen = false;
    this.clear("silence");
    this.clear("pause");
    void this.stopDictationNow();
    if (this.view.phase === "replying") this.set({ phase: "done" });
    this.caption(null);
  }

  // ---- the card's controls ----
  setInput(input: string) {
    this.set({ input });
  }

  submit() {
    const capture = this.pending ?? this.current?.capture;
    if (!capture) return;
    const text = this.view.input.trim() || "Explain this.";
    this.closeTalkBack();
    this.pending = null;
    this.set({ action: actionById(this.actions, "ask"), input: "" });
    void this.ask(text, true, capture);
  }

  yes() {
    const capture = this.current?.capture;
    if (!capture) return;
    this.closeTalkBack();
    this.set({ action: actionById(this.actions, "ask") });
    void this.ask("Yes, please.", true, capture);
  }

  setOutLoud(on: boolean) {
    if (!on) this.stopSpeech();
    this.set({ outLoud: on });
  }

  back(index: number) {
    const ex = this.view.exchanges[index];
    if (!ex) return;
    this.closeTalkBack();
    this.stopSpeech();
    this.waiting = null;
    this.clear("noAnswer");
    this.set({ exchanges: this.view.exchanges.slice(0, index + 1), step: Math.max(0, ex.drawn - 1), phase: "done" });
    void this.deps.bridge
      .clear()
      .catch(() => {})
      .then(() => {
        const marks = ex.geoms.flat().filter((m) => m && m.kind !== "point");
        if (marks.length) this.fire(this.deps.bridge.marks(marks, false));
      });
  }

  async allow() {
    const granted = await this.deps.bridge.screenRequest().catch(() => false);
    this.set({ screenRefused: granted !== true });
  }

  reset() {
    for (const name of Object.keys(this.timers) as (keyof PointSession["timers"])[]) this.clear(name);
    for (const t of this.scheduled) clearTimeout(t);
    this.scheduled.clear();
    this.closeTalkBack();
    this.caption(null);
    this.stopSpeech();
    void this.stopDictationNow();
    this.waiting = null;
    this.pending = null;
    this.cardShown = false;
    this.cardFocus = false;
    this.segments.clear();
    this.set({ exchanges: [], heard: "", error: null, input: "", phase: "idle", step: 0 });
    this.fire(this.deps.bridge.end());
  }
}
