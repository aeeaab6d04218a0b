// Listening for the student's answer and the line-by-line loop: the voice reads a line while it is
// still shown whole, the student says it back, the answer ends after a quiet spell, and the run moves
// on to the next line in the queue.
import { platformWording } from "../frame";
import { LISTEN_LOCALE, MIC_COULD_NOT_START, MIC_NOT_ALLOWED, type SpeechHandle, type StartOptions } from "../speech";
import { afterAnswer, ALL_KNOWN_SAID, alignScore, alignWords, answerReply, speechWords, type AlignOp, type Line, type Run } from "../study";

export const ANSWER_QUIET_MS = 2000;
export const WHOLE_QUIET_MS = 6000;
export const QUIET_TICK_MS = 150;
export const NEXT_LINE_MS = 900;
export const MIC_STOPPED_HERE = "The microphone stopped. Press Talk to try again.";

export interface Listener {
  start(options: StartOptions): Promise<SpeechHandle>;
}

export interface Voice {
  say(text: string): Promise<unknown>;
  stop(): void;
}

export interface Answer {
  // The words heard once the student has been quiet long enough or `end` was pressed; null when
  // cancelled; rejects with the sentence to show when the microphone fails.
  heard: Promise<string | null>;
  end(): void;
  cancel(): void;
}

const startFailure = (e: unknown) =>
  (e as { code?: unknown } | null)?.code === "permission_denied"
    ? platformWording(MIC_NOT_ALLOWED)
    : MIC_COULD_NOT_START + (e instanceof Error ? e.message : String(e));

// Listens until something was said and nothing new arrived for `quietMs`.
export function listenForAnswer(listener: Listener, quietMs: number, onHeard: (text: string) => void = () => undefined, now: () => number = Date.now): Answer {
  const texts = new Map<string, string>();
  let said = "";
  let changed = now();
  let handle: SpeechHandle | null = null;
  let finished = false;
  let timer: ReturnType<typeof setInterval> | undefined;
  let settle!: (value: string | null) => void;
  let fail!: (error: Error) => void;
  const heard = new Promise<string | null>((resolve, reject) => {
    settle = resolve;
    fail = reject;
  });
  const close = () => {
    finished = true;
    clearInterval(timer);
    void handle?.stop();
  };
  const finish = (value: string | null) => {
    if (finished) return;
    close();
    settle(value);
  };
  const failWith = (message: string) => {
    if (finished) return;
    close();
    fail(new Error(message));
  };
  listener
    .start({
      locale: LISTEN_LOCALE,
      onSegment: (segment) => {
        if (finished) return;
        texts.set(segment.id, segment.text);
        const joined = [...texts.values()]
          .map((t) => t.trim())
          .filter((t) => t !== "")
          .join(" ");
        if (joined === said) return;
        said = joined;
        changed = now();
        onHeard(said);
      },
      onError: (code) => failWith(code === "permission_denied" ? platformWording(MIC_NOT_ALLOWED) : MIC_STOPPED_HERE),
    })
    .then((h) => {
      handle = h;
      if (finished) {
        void h.stop();
        return;
      }
      timer = setInterval(() => {
        if (said !== "" && now() - changed >= quietMs) finish(said);
      }, QUIET_TICK_MS);
    })
    .catch((e: unknown) => failWith(startFailure(e)));
  return { heard, end: () => finish(said), cancel: () => finish(null) };
}

export type LoopPhase = "off" | "speaking" | "listening" | "answered" | "done";

export interface LoopView {
  phase: LoopPhase;
  current: string | null;
  heard: string;
  reply: string | null;
  ops: AlignOp[];
  error: string | null;
}

export interface LoopDeps {
  listener: Listener;
  voice: Voice;
  onRun: (run: Run) => void;
  wait?: (ms: number) => Promise<void>;
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class LineLoop {
  private view: LoopView = { phase: "off", current: null, heard: "", reply: null, ops: [], error: null };
  private readonly watchers = new Set<() => void>();
  private generation = 0;
  private answer: Answer | null = null;

  constructor(
    private readonly lines: readonly Line[],
    private run: Run,
    private readonly deps: LoopDeps,
  ) {}

  get = (): LoopView => this.view;

  subscribe = (watcher: () => void): (() => void) => {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  };

  get running(): boolean {
    return this.view.phase !== "off" && this.view.phase !== "done";
  }

  private set(patch: Partial<LoopView>) {
    this.view = { ...this.view, ...patch };
    for (const w of this.watchers) w();
  }

  async start(): Promise<void> {
    const generation = ++this.generation;
    const live = () => generation === this.generation;
    this.set({ phase: "speaking", error: null, reply: null, heard: "", ops: [] });
    while (live()) {
      const id = this.run.queue[0];
      const line = this.lines.find((l) => l.id === id);
      const state = this.run.lines.find((l) => l.id === id);
      if (!line || !state) {
        this.generation++;
        this.set({ phase: "done", current: null });
        await this.deps.voice.say(ALL_KNOWN_SAID);
        return;
      }
      this.set({ phase: "speaking", current: line.id, heard: "", reply: null, ops: [] });
      if (state.cue === 0) await this.deps.voice.say(line.text);
      if (!live()) return;
      this.set({ phase: "listening" });
      const answer = (this.answer = listenForAnswer(this.deps.listener, ANSWER_QUIET_MS, (heard) => {
        if (live()) this.set({ heard });
      }));
      let heard: string | null;
      try {
        heard = await answer.heard;
      } catch (e) {
        if (live()) {
          this.generation++;
          this.set({ phase: "off", error: e instanceof Error ? e.message : String(e) });
        }
        return;
      } finally {
        if (this.answer === answer) this.answer = null;
      }
      if (heard === null || !live()) return;
      const ops = alignWords(line.words, speechWords(heard));
      this.run = afterAnswer(this.run, line.id, alignScore(ops));
      this.deps.onRun(this.run);
      const reply = answerReply(ops);
      this.set({ phase: "answered", reply, ops, heard });
      await this.deps.voice.say(reply);
      if (!live()) return;
      await (this.deps.wait ?? pause)(NEXT_LINE_MS);
    }
  }

  // Ends the loop at once: the voice goes quiet and the microphone closes.
  stop(): void {
    this.generation++;
    this.deps.voice.stop();
    this.answer?.cancel();
    this.answer = null;
    this.set({ phase: "off" });
  }
}
