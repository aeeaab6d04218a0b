// Talking with Wemi hands-free: listen, take a question once the student pauses, hand it to a chat,
// speak the streamed answer, and let the student cut in while the voice speaks. The microphone also
// hears the voice itself, so what is heard is compared with what the voice was given to say and only
// words that are not its echo count as the student's.
import { useEffect, useRef, useState } from "react";
import { platformWording } from "../frame";
import { bargeIn, isBargeIn, readVoicePrefs, ReplyReader, StreamFeeder, VoiceSpeaker, type SpeakerStream } from "../voice";
import type { AvailabilityCode } from "./errors";
import { micBusyMessage } from "./holds";
import { speech, type SpeechHandle, type StartOptions } from "./layer";
import type { SpeechSegment } from "./merger";

export const ECHO_WINDOW_MS = 1500;
export const TICK_MS = 120;
export const QUESTION_PAUSE_MS = 1100;
export const BUSY_RETRY_MS = 400;
export const BUSY_RETRIES = 5;
export const LISTEN_LOCALE = "en-AU";

export const MIC_NOT_ALLOWED = "Tuvora isn't allowed to use the microphone. Allow it in System Settings, Privacy & Security, Microphone.";
export const MIC_STOPPED = "The microphone stopped. Press Speak to start again.";
export const MIC_COULD_NOT_START = "The microphone could not start: ";
export const STILL_BUSY = "Wemi is still on the last question. Ask again in a moment.";

export type ConversationPhase = "off" | "listening" | "thinking" | "speaking";

export interface ConversationState {
  phase: ConversationPhase;
  heard: string;
  sentence: string;
  reply: string;
  level: number;
  error: string | null;
  made: unknown;
}

export interface ConversationAnswer {
  text: string;
  done: boolean;
  failed?: string;
  made?: unknown;
  cutOff?: string;
}

// What the screen that offers the loop supplies: its chat.
export interface ConversationSource {
  // Exactly false when the chat cannot take a question now.
  ask(question: string): unknown;
  cancel(): void;
  answerTo(question: string): ConversationAnswer | null | undefined;
}

// The parts of the speaker the loop uses.
export interface ConversationSpeaker {
  stream(options: { onSentence?: (sentence: string, index: number) => void; onLevel?: (level: number) => void }): SpeakerStream;
  stop(): void;
  close(): Promise<void>;
}

export interface ConversationSpeech {
  start(options: StartOptions): Promise<SpeechHandle>;
}

export const INITIAL_CONVERSATION: ConversationState = {
  phase: "off",
  heard: "",
  sentence: "",
  reply: "",
  level: 0,
  error: null,
  made: null,
};

const words = (text: string) => text.split(/\s+/).filter((w) => w !== "");

export class VoiceConversation {
  private state: ConversationState = INITIAL_CONVERSATION;
  private readonly listeners = new Set<(state: ConversationState) => void>();
  handle: SpeechHandle | null = null;
  segs = new Map<string, string>();
  finals = new Set<string>();
  used = new Map<string, number>();
  lastChange = 0;
  startedInEcho = false;
  wemiText = "";
  quietSince = 0;
  asked: string | null = null;
  unanswered: string | null = null;
  stream: SpeakerStream | null = null;
  feed: StreamFeeder | null = null;
  // Reads the current answer as it grows, so each update reads only its new end.
  reading = new ReplyReader();
  cutOff: string | null = null;
  timer: ReturnType<typeof setInterval> | null = null;
  starting = false;

  constructor(
    private src: ConversationSource,
    private readonly voice: ConversationSpeaker,
    private readonly api: ConversationSpeech = speech,
    private readonly now: () => number = Date.now,
  ) {}

  subscribe(listener: (state: ConversationState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  get(): ConversationState {
    return this.state;
  }

  setSource(source: ConversationSource): void {
    this.src = source;
  }

  private set(change: Partial<ConversationState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener(this.state);
  }

  async start(): Promise<void> {
    if (this.state.phase !== "off" || this.starting) return;
    const busy = micBusyMessage("other");
    if (busy) {
      this.set({ error: busy });
      return;
    }
    this.starting = true;
    this.segs = new Map();
    this.finals = new Set();
    this.used = new Map();
    this.asked = null;
    this.unanswered = null;
    this.set(INITIAL_CONVERSATION);
    let handle: SpeechHandle;
    try {
      handle = await this.api.start({
        locale: LISTEN_LOCALE,
        onSegment: (segment) => this.onSegment(segment),
        onError: (code) => {
          this.end();
          this.set({ error: code === "permission_denied" ? platformWording(MIC_NOT_ALLOWED) : MIC_STOPPED });
        },
      });
    } catch (e) {
      this.starting = false;
      this.set({ error: MIC_COULD_NOT_START + (e instanceof Error ? e.message : String(e)) });
      return;
    }
    this.starting = false;
    this.handle = handle;
    this.quietSince = this.now() - ECHO_WINDOW_MS;
    this.set({ phase: "listening" });
    this.stopTick();
    this.timer = setInterval(() => this.tick(), TICK_MS);
  }

  private stopTick(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  end(): void {
    this.stopTick();
    this.voice.stop();
    this.stream = null;
    this.feed = null;
    this.asked = null;
    this.unanswered = null;
    const handle = this.handle;
    this.handle = null;
    this.set({ phase: "off", heard: "", sentence: "", reply: "", level: 0, made: null });
    handle?.stop().catch(() => undefined);
  }

  async dispose(): Promise<void> {
    this.end();
    this.listeners.clear();
    await this.voice.close();
  }

  interrupt(): void {
    if (this.state.phase === "speaking") this.cutIn();
  }

  fail(text: string): void {
    if (this.state.phase !== "thinking") return;
    this.asked = null;
    this.set({ phase: "listening", error: text });
  }

  // The student's words not yet taken into a question, in the order their segments began.
  utterance(): string {
    const parts: string[] = [];
    for (const [id, text] of this.segs) {
      const rest = words(text).slice(this.used.get(id) ?? 0);
      if (rest.length > 0) parts.push(rest.join(" "));
    }
    return parts.join(" ");
  }

  consume(): void {
    for (const [id, text] of [...this.segs]) {
      if (this.finals.has(id)) {
        this.segs.delete(id);
        this.finals.delete(id);
        this.used.delete(id);
      } else {
        this.used.set(id, words(text).length);
      }
    }
  }

  inEcho(): boolean {
    return this.state.phase === "speaking" || this.now() - this.quietSince < ECHO_WINDOW_MS;
  }

  onSegment(segment: SpeechSegment): void {
    if (this.state.phase === "off") return;
    const before = this.utterance();
    this.segs.set(segment.id, segment.text);
    if (segment.final) this.finals.add(segment.id);
    const after = this.utterance();
    if (after === "") return;
    if (before === "") this.startedInEcho = this.inEcho();
    this.lastChange = this.now();
    if (this.state.phase === "speaking") {
      const b = bargeIn(after, this.wemiText);
      if (isBargeIn(b)) {
        this.cutIn();
        this.set({ heard: b.mine });
      }
      return;
    }
    const b = bargeIn(after, this.startedInEcho ? this.wemiText : "");
    if (this.state.phase === "thinking" && isBargeIn(b)) this.cancelThinking();
    this.set({ heard: b.mine });
  }

  cutIn(): void {
    this.voice.stop();
    this.stream = null;
    this.feed = null;
    const asked = this.asked;
    if (asked !== null && this.src.answerTo(asked)?.done !== true) this.src.cancel();
    this.asked = null;
    this.unanswered = null;
    this.quietSince = this.now();
    this.set({ phase: "listening", sentence: "", reply: "", level: 0 });
  }

  cancelThinking(): void {
    this.src.cancel();
    this.unanswered = this.asked;
    this.asked = null;
    this.stream = null;
    this.feed = null;
    this.set({ phase: "listening", reply: "" });
  }

  tick(): void {
    const heard = this.utterance();
    if (heard === "" || this.now() - this.lastChange < QUESTION_PAUSE_MS) return;
    if (this.state.phase === "speaking") {
      this.consume();
      return;
    }
    const b = bargeIn(heard, this.startedInEcho ? this.wemiText : "");
    this.consume();
    this.set({ heard: "" });
    if (b.mine === "") return;
    if (this.state.phase === "thinking") {
      if (!isBargeIn(b)) return;
      this.cancelThinking();
    }
    const question = this.unanswered ? `${this.unanswered} ${b.mine}` : b.mine;
    this.unanswered = null;
    this.ask(question);
  }

  ask(question: string, attempt = 0): void {
    this.asked = question;
    this.wemiText = "";
    this.cutOff = null;
    this.stream = null;
    this.feed = null;
    this.reading = new ReplyReader();
    this.set({ phase: "thinking", sentence: "", reply: "", error: null });
    const taken = this.src.ask(question);
    if (taken !== false || this.asked !== question || this.state.phase !== "thinking") return;
    if (attempt >= BUSY_RETRIES) {
      this.asked = null;
      this.set({ phase: "listening", error: STILL_BUSY });
      return;
    }
    setTimeout(() => {
      if (this.asked === question && this.state.phase === "thinking") this.ask(question, attempt + 1);
    }, BUSY_RETRY_MS);
  }

  update(): void {
    const asked = this.asked;
    if (asked === null || this.state.phase === "off") return;
    const answer = this.src.answerTo(asked);
    if (!answer) return;
    if (answer.made != null && answer.made !== this.state.made) this.set({ made: answer.made });
    if (answer.failed) {
      this.asked = null;
      this.set({ phase: "listening", error: answer.failed });
      return;
    }
    const reply = this.reading.text(answer.text, answer.done);
    if (reply !== this.state.reply) this.set({ reply });
    this.cutOff = answer.cutOff ?? null;
    if (this.stream === null && (this.reading.speakable(answer.text, answer.done) !== "" || answer.done)) this.speak();
    if (this.feed) this.wemiText = this.feed.update(answer.text, answer.done);
  }

  speak(): void {
    this.unanswered = null;
    let stream: SpeakerStream | null = null;
    const current = () => stream !== null && this.stream === stream;
    stream = this.voice.stream({
      onSentence: (sentence) => {
        if (!current()) return;
        this.quietSince = 0;
        this.set({ phase: "speaking", sentence });
      },
      onLevel: (level) => {
        if (current()) this.set({ level });
      },
    });
    this.stream = stream;
    this.feed = new StreamFeeder(stream);
    const spoken = stream;
    void spoken.done.then(() => {
      if (this.stream !== spoken) return;
      this.stream = null;
      this.feed = null;
      this.asked = null;
      if (this.state.phase === "off") return;
      this.quietSince = this.now();
      const heard = this.utterance();
      if (bargeIn(heard, this.wemiText).own === 0) this.consume();
      this.set({ phase: "listening", sentence: "", level: 0, error: this.cutOff ?? this.state.error });
    });
  }
}

// The page's one audio context for the waiting tone, made on first use.
let toneContext: AudioContext | null | undefined;

function toneAudio(): AudioContext | null {
  if (toneContext === undefined) {
    try {
      toneContext = typeof AudioContext === "function" ? new AudioContext() : null;
    } catch {
      toneContext = null;
    }
  }
  return toneContext;
}

function tone(ctx: AudioContext, from: number, to: number, peak: number, duration: number, delay: number): void {
  const start = ctx.currentTime + delay;
  const osc = ctx.createOscillator();
  osc.type = "sine";
  osc.frequency.setValueAtTime(from, start);
  osc.frequency.exponentialRampToValueAtTime(to, start + duration * 0.6);
  const filter = ctx.createBiquadFilter();
  filter.type = "lowpass";
  filter.frequency.value = 1200;
  const gain = ctx.createGain();
  gain.gain.setValueAtTime(0.0001, start);
  gain.gain.exponentialRampToValueAtTime(peak, start + 0.025);
  gain.gain.exponentialRampToValueAtTime(0.0001, start + duration);
  osc.connect(filter);
  filter.connect(gain);
  gain.connect(ctx.destination);
  osc.start(start);
  osc.stop(start + duration + 0.05);
}

// A soft chirp, then a low tone every 1.6 s, while Wemi thinks. Answers the stop; a tone already
// playing finishes.
export function thinkingTone(): () => void {
  const ctx = toneAudio();
  if (!ctx) return () => undefined;
  void ctx.resume().catch(() => undefined);
  tone(ctx, 330, 495, 0.05, 0.28, 0.02);
  const timer = setInterval(() => tone(ctx, 120, 80, 0.07, 0.45, 0.01), 1600);
  return () => clearInterval(timer);
}

export interface VoiceConversationView extends ConversationState {
  on: boolean;
  availability: AvailabilityCode | null;
  start: () => void;
  end: () => void;
  interrupt: () => void;
  fail: (text: string) => void;
}

export interface VoiceConversationDeps {
  speaker?: () => ConversationSpeaker;
  api?: ConversationSpeech & { availability(): Promise<AvailabilityCode> };
  tone?: () => () => void;
}

export function useVoiceConversation(source: ConversationSource, deps: VoiceConversationDeps = {}): VoiceConversationView {
  const api = deps.api ?? speech;
  const ref = useRef<VoiceConversation | null>(null);
  if (ref.current === null) ref.current = new VoiceConversation(source, deps.speaker?.() ?? new VoiceSpeaker(readVoicePrefs), api);
  const loop = ref.current;
  const [state, setState] = useState(loop.get());
  const [availability, setAvailability] = useState<AvailabilityCode | null>(null);

  useEffect(() => loop.subscribe(setState), [loop]);
  useEffect(() => {
    let live = true;
    api.availability().then(
      (a) => live && setAvailability(a),
      () => live && setAvailability("not_supported"),
    );
    return () => {
      live = false;
      void loop.dispose();
    };
    // The controller and its speech layer live as long as the component.
  }, [loop, api]);
  useEffect(() => {
    loop.setSource(source);
    loop.update();
  });
  const waiting = state.phase === "thinking" && state.reply === "";
  const playTone = deps.tone ?? thinkingTone;
  useEffect(() => {
    if (!waiting) return;
    return playTone();
  }, [waiting, playTone]);

  return {
    ...state,
    on: state.phase !== "off",
    availability,
    start: () => void loop.start(),
    end: () => loop.end(),
    interrupt: () => loop.interrupt(),
    fail: (text: string) => loop.fail(text),
  };
}
