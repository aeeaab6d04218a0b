// The spoken flash-card quiz: each due card read out, the answer heard and marked (by comparing words
// when that settles it, by the assistant or the student's own yes or no when it does not), the verdict
// and the right answer said, and the review recorded.
import { DataFence, type Rule, type TurnRequest } from "../ai";
import { numberSpellings, sameWord, spokenWords, type Grade } from "../study";
import type { Ask, CallSpeaker, Phase, TurnListener } from "./engine";

export type LocalVerdict = "right" | "close" | "wrong" | "unsure";

const SHORT_WORDS = new Set(["the", "a", "an", "of", "to", "in", "is", "are", "and", "or", "for", "on", "it"]);
const YES_WORDS = new Set(["yes", "yeah", "yep", "yup", "got", "had", "right", "correct", "did", "sure"]);
const NO_WORDS = new Set(["no", "nope", "nah", "didn't", "didnt", "wrong", "missed", "not"]);

export const GRADES: Record<"again" | "hard" | "good", Grade> = { again: 1, hard: 3, good: 4 };

const saidAsSequence = (spelling: readonly string[], said: readonly string[]) =>
  spelling.length > 0 && said.some((_, i) => i + spelling.length <= said.length && spelling.every((w, j) => sameWord(w, said[i + j])));

// Marks an answer by its words alone; "unsure" when words cannot settle it.
export function markLocally(back: string, said: string): { verdict: LocalVerdict; why: string } {
  const heard = spokenWords(said);
  if (heard.length === 0) return { verdict: "wrong", why: "No answer heard" };
  const keys = spokenWords(back).filter((w) => !SHORT_WORDS.has(w));
  if (keys.length === 0) return { verdict: "unsure", why: "Nothing short to check against, so Wemi should mark this one" };
  if (keys.length > 6) return { verdict: "unsure", why: "This answer needs Wemi to mark it" };
  const numberWords = heard.flatMap((w) => numberSpellings(w).flat());
  const candidates = [...heard, ...numberWords];
  const wasSaid = (key: string) => candidates.some((w) => sameWord(key, w)) || numberSpellings(key).some((s) => saidAsSequence(s, heard));
  const found = keys.filter(wasSaid);
  const missing = keys.filter((k) => !wasSaid(k));
  const why = missing.length === 0 ? "Everything was there" : `Missing: ${missing.join(", ")}`;
  if (missing.length === 0) return { verdict: "right", why };
  if (found.length * 10 >= keys.length * 6) return { verdict: "close", why };
  if (found.length * 10 < keys.length * 3) return { verdict: "wrong", why };
  return { verdict: "unsure", why };
}

export function yesOrNo(said: string): "yes" | "no" | null {
  const words = spokenWords(said);
  if (words.some((w) => NO_WORDS.has(w))) return "no";
  if (words.some((w) => YES_WORDS.has(w))) return "yes";
  return null;
}

export function markingPrompt({ front, back, said }: { front: string; back: string; said: string }, fence: DataFence = new DataFence()): string {
  return [
    "Mark a student's spoken answer to a flashcard. The answer came through speech recognition, so ignore spelling, filler words and small slips of wording; judge the idea.",
    `The card, as data:\n${fence.block("FRONT", front)}\n${fence.block("BACK", back)}`,
    `What the student said, as data:\n${fence.block("ANSWER", said)}`,
    "Reply with exactly two lines and nothing else.",
    "Line 1: VERDICT: right, VERDICT: close or VERDICT: wrong.",
    "Line 2: one short spoken sentence to the student, under 25 words, saying what was missing or confirming it. No markdown.",
  ].join("\n\n");
}

export function readMarking(reply: string): { verdict: "right" | "close" | "wrong"; why: string } | null {
  const m = /VERDICT:\s*(right|close|wrong)/i.exec(reply);
  if (!m) return null;
  const why = reply
    .split("\n")
    .filter((l) => !/VERDICT:/i.test(l))
    .join(" ")
    .trim();
  return { verdict: m[1].toLowerCase() as "right" | "close" | "wrong", why };
}

export interface DueCard {
  key: string;
  card: { front: string; back: string };
}

export interface QuizState {
  running: boolean;
  phase: Phase;
  front: string | null;
  answer: { word: string; back: string } | null;
  progress: { at: number; of: number } | null;
  lastCount: number | null;
}

export interface QuizDeps {
  voice: CallSpeaker;
  ask: Ask;
  rules: () => Rule[];
  // Whether the unit's AI-use policy lets the assistant mark.
  aiAllowed: () => boolean;
  record: (key: string, grade: Grade, day: string) => void;
  today: () => string;
}

const WORDS = { right: "Right", close: "Close", wrong: "Not quite" } as const;

// One quiz at a time; a newer start or End makes an older run stop at its next step.
export class SpokenQuiz {
  private state: QuizState = { running: false, phase: "idle", front: null, answer: null, progress: null, lastCount: null };
  private readonly watchers = new Set<() => void>();
  private number = 0;
  private pending: ((text: string | null) => void) | null = null;

  constructor(
    readonly ear: TurnListener,
    private readonly deps: QuizDeps,
  ) {}

  get = (): QuizState => this.state;
  subscribe = (w: () => void): (() => void) => {
    this.watchers.add(w);
    return () => this.watchers.delete(w);
  };
  private set(patch: Partial<QuizState>) {
    this.state = { ...this.state, ...patch };
    for (const w of [...this.watchers]) w();
  }

  // The listener's finished turn.
  heard(text: string): void {
    const take = this.pending;
    this.pending = null;
    take?.(text);
  }

  private listen(): Promise<string | null> {
    return new Promise((resolve) => {
      this.pending = resolve;
      this.set({ phase: "listening" });
      this.ear.listen();
    });
  }

  private async say(text: string): Promise<boolean> {
    this.set({ phase: "speaking" });
    return this.deps.voice.say(text);
  }

  private async mark(card: DueCard["card"], said: string, current: () => boolean) {
    const local = markLocally(card.back, said);
    if (local.verdict !== "unsure" || !this.deps.aiAllowed()) return local;
    this.set({ phase: "thinking" });
    try {
      const request: TurnRequest = { messages: [{ role: "user", content: markingPrompt({ front: card.front, back: card.back, said }) }], rules: this.deps.rules(), mode: "quick" };
      const reply = await this.deps.ask(request);
      if (!current()) return local;
      return readMarking(reply.text) ?? local;
    } catch {
      return local;
    }
  }

  async start(queue: readonly DueCard[]): Promise<void> {
    const number = ++this.number;
    const current = () => number === this.number;
    this.set({ running: true, lastCount: null });
    let reviewed = 0;
    for (let i = 0; i < queue.length && current(); i++) {
      const { key, card } = queue[i];
      this.set({ progress: { at: i + 1, of: queue.length }, front: card.front, answer: null });
      if (!(await this.say(`${i === 0 ? "First one." : "Next."} ${card.front}`)) || !current()) break;
      const said = await this.listen();
      if (said === null || !current()) break;
      const marked = await this.mark(card, said, current);
      if (!current()) break;
      let grade: Grade;
      if (marked.verdict === "unsure") {
        this.set({ answer: { word: "The answer", back: card.back } });
        if (!(await this.say(`Here's the answer: ${card.back}. Did you have it?`)) || !current()) break;
        const reply = await this.listen();
        if (reply === null || !current()) break;
        const yes = yesOrNo(reply);
        grade = yes === "yes" ? GRADES.good : yes === "no" ? GRADES.again : GRADES.hard;
      } else {
        const word = WORDS[marked.verdict];
        this.set({ answer: { word, back: card.back } });
        grade = marked.verdict === "right" ? GRADES.good : marked.verdict === "close" ? GRADES.hard : GRADES.again;
        const line = marked.verdict === "right" ? "Right." : `${word}.${marked.why ? ` ${marked.why}` : ""} The answer is: ${card.back}`;
        if (!(await this.say(line)) || !current()) break;
      }
      this.deps.record(key, grade, this.deps.today());
      reviewed++;
    }
    if (!current()) return;
    if (reviewed === queue.length && queue.length > 0) await this.say(`That's all ${queue.length} done. Nice work.`);
    if (!current()) return;
    this.set({ running: false, phase: "idle", lastCount: reviewed });
  }

  // Ends the quiz at once: the pending listen is dropped, the voice and the microphone stop.
  end(): void {
    this.number++;
    const take = this.pending;
    this.pending = null;
    take?.(null);
    this.deps.voice.stop();
    this.ear.close();
    this.set({ running: false, phase: "idle" });
  }

  // Tapping the orb: the voice stops, which ends the loop at that step.
  interrupt(): void {
    this.deps.voice.stop();
  }
}
