// The turn cycle of a talk call: one student turn heard at a time (`TurnListener`), the voice that
// speaks replies while they stream in (`CallSpeaker`), and the conversation that sends each turn to the
// chat and listens again once the reply has been spoken (`Conversation`).
import { cutOffWording, type Rule, type TurnEvent, type TurnRequest, type TurnResult } from "../ai";
import { platformWording } from "../frame";
import { LISTEN_LOCALE, MIC_COULD_NOT_START, MIC_NOT_ALLOWED, type AvailabilityCode, type SpeechHandle, type StartOptions } from "../speech";
import { StreamFeeder, type SpeakerStream, type SpeakOptions } from "../voice";
import { parseReply, spokenSoFar, type Turn } from "./reply";

export const QUIET_MS = 2000;
export const QUIET_TICK_MS = 150;
export const MIC_STOPPED_TALK = "The microphone stopped. Press Talk to try again.";

type Watch = () => void;

class Watched<S> {
  private readonly watchers = new Set<Watch>();
  constructor(protected state: S) {}
  get = (): S => this.state;
  subscribe = (watch: Watch): (() => void) => {
    this.watchers.add(watch);
    return () => this.watchers.delete(watch);
  };
  protected set(patch: Partial<S>): void {
    this.state = { ...this.state, ...patch };
    for (const w of [...this.watchers]) w();
  }
}

export interface ListenerSpeech {
  availability(): Promise<AvailabilityCode>;
  start(options: StartOptions): Promise<SpeechHandle>;
}

export interface ListenerState {
  availability: AvailabilityCode | null;
  listening: boolean;
  heard: string;
  error: string | null;
}

export interface ListenerDeps {
  speech: ListenerSpeech;
  // Why the microphone may not be taken now (a lecture recording holds it), or null.
  gate: () => string | null;
  now?: () => number;
}

const collapse = (parts: readonly string[]) => parts.join(" ").replace(/\s+/g, " ").trim();

// One student turn at a time: listening starts on `listen`, and the turn ends after `quietMs` of
// nothing new once something was heard, or on `done`.
export class TurnListener extends Watched<ListenerState> {
  private handle: SpeechHandle | null = null;
  private session = 0;
  private open = false;
  private finals = new Map<string, string>();
  private partial: { id: string; text: string } | null = null;
  private startedAt = 0;
  private lastChange = 0;
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly now: () => number;

  constructor(
    private readonly onTurn: (text: string, startedAt: number, endedAt: number) => void,
    private readonly deps: ListenerDeps,
    readonly quietMs: number = QUIET_MS,
  ) {
    super({ availability: null, listening: false, heard: "", error: null });
    this.now = deps.now ?? Date.now;
    deps.speech.availability().then(
      (a) => this.set({ availability: a }),
      () => this.set({ availability: "not_supported" }),
    );
  }

  listen(): void {
    if (this.open) return;
    const refused = this.deps.gate();
    if (refused) {
      this.set({ error: refused });
      return;
    }
    this.finals = new Map();
    this.partial = null;
    this.startedAt = this.lastChange = this.now();
    this.open = true;
    const session = ++this.session;
    const current = () => session === this.session;
    this.set({ heard: "", error: null, listening: true });
    this.deps.speech
      .start({
        locale: LISTEN_LOCALE,
        onSegment: (s) => {
          if (!current()) return;
          if (s.final) {
            this.finals.set(s.id, s.text);
            if (this.partial?.id === s.id) this.partial = null;
          } else this.partial = { id: s.id, text: s.text };
          this.lastChange = this.now();
          this.set({ heard: collapse([...this.finals.values(), ...(this.partial ? [this.partial.text] : [])]) });
        },
        onError: (code) => {
          if (!current()) return;
          this.shut();
          this.set({ error: code === "permission_denied" ? platformWording(MIC_NOT_ALLOWED) : MIC_STOPPED_TALK });
        },
      })
      .then((handle) => {
        if (!current()) {
          void handle.stop().catch(() => undefined);
          return;
        }
        this.handle = handle;
        this.timer = setInterval(() => {
          if (this.state.heard !== "" && this.now() - this.lastChange > this.quietMs) this.done();
        }, QUIET_TICK_MS);
      })
      .catch((e: unknown) => {
        if (!current()) return;
        this.shut();
        this.set({ error: MIC_COULD_NOT_START + (e instanceof Error ? e.message : String(e)) });
      });
  }

  // Ends the session and forgets what was heard; the next session starts clean.
  private shut(): void {
    this.session++;
    this.open = false;
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    const handle = this.handle;
    this.handle = null;
    void handle?.stop().catch(() => undefined);
    this.finals = new Map();
    this.partial = null;
    this.set({ listening: false, heard: "" });
  }

  done(): void {
    if (!this.open) return;
    const text = this.state.heard.trim();
    const startedAt = this.startedAt;
    this.shut();
    if (text !== "") this.onTurn(text, startedAt, this.now());
  }

  close(): void {
    this.shut();
  }
}

// The voice as a call uses it.
export interface VoiceLike {
  say(text: string, options?: SpeakOptions): Promise<boolean>;
  stream(options?: SpeakOptions): SpeakerStream;
  stop(): void;
  close(): Promise<void>;
}

export interface SpeakerState {
  level: number;
  sentence: string;
}

// One voice for a call, with its speech level and the sentence being spoken.
export class CallSpeaker extends Watched<SpeakerState> {
  private current = 0;

  constructor(readonly speaker: VoiceLike) {
    super({ level: 0, sentence: "" });
  }

  private readonly onLevel = (level: number) => this.set({ level });

  async say(text: string): Promise<boolean> {
    const id = ++this.current;
    this.set({ sentence: "" });
    const whole = await this.speaker.say(text, { onLevel: this.onLevel, onSentence: (s) => id === this.current && this.set({ sentence: s }) });
    if (id === this.current) this.set({ sentence: "" });
    return whole;
  }

  stream(onSentence?: (sentence: string) => void): SpeakerStream {
    const id = ++this.current;
    this.set({ sentence: "" });
    const s = this.speaker.stream({
      onLevel: this.onLevel,
      onSentence: (sentence) => {
        if (id !== this.current) return;
        this.set({ sentence });
        onSentence?.(sentence);
      },
    });
    const done = s.done.then((whole) => {
      if (id === this.current) this.set({ sentence: "" });
      return whole;
    });
    return { push: s.push, end: s.end, done };
  }

  stop(): void {
    this.current++;
    this.speaker.stop();
    this.set({ sentence: "", level: 0 });
  }

  close(): Promise<void> {
    this.current++;
    return this.speaker.close();
  }
}

export type Phase = "idle" | "listening" | "thinking" | "speaking";

export interface ConversationState {
  phase: Phase;
  turns: Turn[];
  reply: string;
  error: string | null;
  started: boolean;
}

export type Ask = (request: TurnRequest, onEvent?: (event: TurnEvent) => void, signal?: AbortSignal) => Promise<TurnResult>;

export interface ConversationDeps extends ListenerDeps {
  ask: Ask;
  voice: CallSpeaker;
  // The unit-outline rules that limit or forbid AI, sent with every request.
  rules: () => Rule[];
  quietMs?: number;
}

interface InFlight {
  abort: AbortController;
  raw: string;
}

// Consecutive messages of one role become one, their texts two line breaks apart.
export function callMessages(brief: string, opener: string, turns: readonly Turn[]): { role: "user" | "assistant"; content: string }[] {
  const out: { role: "user" | "assistant"; content: string }[] = [{ role: "user", content: `${brief}\n\n${opener}` }];
  for (const t of turns) {
    const role = t.who === "you" ? "user" : "assistant";
    const last = out[out.length - 1];
    if (last.role === role) last.content = `${last.content}\n\n${t.text}`;
    else out.push({ role, content: t.text });
  }
  return out;
}

// A spoken call with the assistant: listen, send, speak, listen again.
export class Conversation extends Watched<ConversationState> {
  readonly ear: TurnListener;
  private brief = "";
  private request = 0;
  private inFlight: InFlight | null = null;
  private readonly now: () => number;

  constructor(
    private readonly spec: { brief: (material: string) => string; opener: string },
    private readonly deps: ConversationDeps,
  ) {
    super({ phase: "idle", turns: [], reply: "", error: null, started: false });
    this.now = deps.now ?? Date.now;
    this.ear = new TurnListener((text) => this.heard(text), deps, deps.quietMs ?? QUIET_MS);
  }

  begin(material: string): void {
    this.brief = this.spec.brief(material);
    this.set({ turns: [], started: true, error: null });
    void this.send_();
  }

  private addTurn(turn: Turn): void {
    this.set({ turns: [...this.state.turns, turn] });
  }

  private heard(text: string): void {
    this.addTurn({ who: "you", text, at: this.now() });
    void this.send_();
  }

  private listenNext(): void {
    this.set({ phase: "listening" });
    this.ear.listen();
  }

  // Drops the request in flight; what it had said so far stays as Wemi's turn.
  private abandon(): void {
    const flight = this.inFlight;
    if (!flight) return;
    this.inFlight = null;
    this.request++;
    flight.abort.abort();
    const said = spokenSoFar(flight.raw);
    if (said !== "") this.addTurn({ who: "wemi", text: said, at: this.now() });
    this.set({ reply: "" });
  }

  private async send_(): Promise<void> {
    this.abandon();
    const id = ++this.request;
    const current = () => id === this.request;
    const flight: InFlight = { abort: new AbortController(), raw: "" };
    this.inFlight = flight;
    this.set({ phase: "thinking", error: null });
    let stream: SpeakerStream | null = null;
    let feeder: StreamFeeder | null = null;
    const speech = () => {
      if (!stream) {
        stream = this.deps.voice.stream(() => {
          if (current()) this.set({ phase: "speaking" });
        });
        feeder = new StreamFeeder(stream);
      }
      return { stream: stream!, feeder: feeder! };
    };
    const messages = callMessages(this.brief, this.spec.opener, this.state.turns);
    let result: TurnResult;
    try {
      result = await this.deps.ask(
        { messages, rules: this.deps.rules(), mode: "quick" },
        (event) => {
          if (!current() || event.type !== "text") return;
          flight.raw += event.delta;
          const shown = spokenSoFar(flight.raw);
          this.set({ reply: shown.trim() });
          speech().feeder.update(shown, false);
        },
        flight.abort.signal,
      );
    } catch (e) {
      if (!current()) return;
      this.inFlight = null;
      const message = e instanceof Error ? e.message : String(e);
      const said = spokenSoFar(flight.raw);
      if (said === "") {
        (stream as SpeakerStream | null)?.end();
        this.set({ phase: "idle", error: message, reply: "" });
        return;
      }
      const { stream: s, feeder: f } = speech();
      f.update(said, true);
      this.addTurn({ who: "wemi", text: said, at: this.now() });
      this.set({ reply: "", error: cutOffWording(message) });
      if ((await s.done) && current()) this.listenNext();
      return;
    }
    if (!current()) return;
    this.inFlight = null;
    const reply = parseReply(result.text);
    if (reply.verdict) {
      const turns = [...this.state.turns];
      for (let i = turns.length - 1; i >= 0; i--)
        if (turns[i].who === "you") {
          turns[i] = { ...turns[i], verdict: reply.verdict };
          break;
        }
      this.set({ turns });
    }
    const { stream: s, feeder: f } = speech();
    f.update(reply.spoken, true);
    this.addTurn({ who: "wemi", text: reply.spoken, at: this.now(), ...(reply.card ? { card: reply.card } : {}) });
    this.set({ reply: "" });
    if ((await s.done) && current()) this.listenNext();
  }

  // Cuts Wemi off and listens to the student.
  interrupt(): void {
    this.deps.voice.stop();
    this.abandon();
    this.listenNext();
  }

  // A typed turn goes at once, whatever Wemi was doing.
  send(text: string): void {
    const said = text.trim();
    if (said === "") return;
    this.deps.voice.stop();
    this.abandon();
    this.ear.close();
    this.addTurn({ who: "you", text: said, at: this.now() });
    void this.send_();
  }

  end(): Turn[] {
    this.deps.voice.stop();
    this.abandon();
    this.request++;
    this.ear.close();
    this.set({ phase: "idle", started: false, reply: "" });
    return this.state.turns;
  }
}
