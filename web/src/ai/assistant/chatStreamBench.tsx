import { useRef } from "react";
import { MemoryRouter } from "react-router";
import { AppDataProvider, AssistantOpenProvider, FrameSlotsProvider, sampleAppData } from "../../frame";
import type { TurnEvent, TurnResult } from "../turn";
import { ChatView } from "./ChatView";
import { renderWatch } from "./renderWatch";
import { AssistantProvider, DELTA_MS, useAssistant, type AssistantValue, type TurnEngine } from "./state";
import "./assistant.css";

// Figures of the chat view while a long answer streams in, for the benchmark run: the real panel
// chat with its Markdown rendering, fed by a turn engine that plays a written answer back in small
// pieces at a steady pace, measured on the page's own thread.

declare global {
  interface Window {
    __tuvoraChatStreamBench?: { run: typeof run };
  }
}

export interface StreamFigures {
  words: number;
  deltas: number;
  earlierMessages: number;
  streamMs: number;
  frames: number;
  medianFrameMs: number;
  p95FrameMs: number;
  longestFrameMs: number;
  // Long tasks as the browser reports them, or null when it has no such report.
  longTasks: { over50: number; longestMs: number } | null;
  // While the answer streams: from its first text on screen to its last delta written.
  earlierRenders: number;
  earlierMutations: number;
  // Over the whole turn, its start and end included, where "Remember this" hides and comes back.
  turnRenders: number;
  turnMutations: number;
  earlierReplaced: number;
}

// A deterministic answer of about `words` words: headings, paragraphs with bold and inline code,
// bullet and numbered lists, and fenced code blocks.
const VOCAB =
  "the of a to in is that for on with as by this it be are from at or an which can when each not its their these more than into how so one two also then only where both because between while other such over".split(
    " ",
  );
const TERMS = "gradient tensor matrix recursion invariant pointer closure lambda integral derivative eigenvalue hashmap queue heap cache thread mutex schema index".split(" ");

export function markdownAnswer(words: number, seed = 7): string {
  let s = seed;
  const rand = (n: number) => {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    return s % n;
  };
  const word = () => (rand(5) === 0 ? TERMS[rand(TERMS.length)]! : VOCAB[rand(VOCAB.length)]!);
  const sentence = (n: number) => {
    const w = Array.from({ length: n }, word);
    if (n > 6) w[2] = `**${w[2]}**`;
    if (n > 9) w[7] = `\`${w[7]}()\``;
    const first = w[0]!;
    w[0] = first.charAt(0).toUpperCase() + first.slice(1);
    return `${w.join(" ")}.`;
  };
  const parts: string[] = [];
  let count = 0;
  const add = (text: string) => {
    parts.push(text);
    count += text.split(/\s+/).filter((t) => t !== "").length;
  };
  for (let section = 1; count < words; section++) {
    add(`## Part ${section}: ${TERMS[section % TERMS.length]} in practice`);
    add(Array.from({ length: 4 }, () => sentence(10 + rand(8))).join(" "));
    add(Array.from({ length: 4 }, () => `- ${sentence(6 + rand(6))}`).join("\n"));
    add(Array.from({ length: 3 }, () => sentence(12 + rand(6))).join(" "));
    add(["```python", `def step_${section}(xs):`, "    total = 0", "    for x in xs:", `        total += x * ${section}`, "    return total", "```"].join("\n"));
    add(Array.from({ length: 3 }, (_, i) => `${i + 1}. ${sentence(8 + rand(6))}`).join("\n"));
  }
  return parts.join("\n\n");
}

// The answer cut into `pieces` deltas at word boundaries, each keeping the space after it.
export function deltasOf(text: string, pieces: number): string[] {
  const tokens = text.match(/\S+\s*/g) ?? [];
  const per = tokens.length / pieces;
  const out: string[] = [];
  for (let k = 0; k < pieces; k++) {
    const piece = tokens.slice(Math.round(k * per), Math.round((k + 1) * per)).join("");
    if (piece !== "") out.push(piece);
  }
  return out;
}

const quantile = (sorted: readonly number[], q: number) => (sorted.length === 0 ? 0 : sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)]!);
const round = (n: number) => Math.round(n * 10) / 10;

type Play = (onEvent: (event: TurnEvent) => void, signal: AbortSignal) => Promise<Partial<TurnResult>>;

let assistant: AssistantValue | null = null;
let nextPlay: Play | null = null;

const engine: TurnEngine = async (_request, onEvent, signal) => {
  const play = nextPlay;
  nextPlay = null;
  const r = play ? await play(onEvent, signal) : {};
  return { text: "", trace: [], model: "bench", mode: "quick", route: "own_key", provider: "anthropic", citations: [], ...r };
};

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

async function ask(text: string, play: Play) {
  nextPlay = play;
  if (!assistant || !(await assistant.ask(text))) throw new Error("The bench question was not taken.");
}

// Plays the deltas back as a network would deliver them: each is due `everyMs` after the one before,
// and a page that fell behind receives every piece that is due at once. `written` runs once the last
// delta is on screen, before the turn ends.
const streamed =
  (deltas: readonly string[], everyMs: number, written: () => void): Play =>
  (onEvent) =>
    new Promise((resolve) => {
      const t0 = performance.now();
      let k = 0;
      const tick = () => {
        const due = Math.min(deltas.length, Math.floor((performance.now() - t0) / everyMs) + 1);
        while (k < due) onEvent({ type: "text", delta: deltas[k++]! });
        if (k < deltas.length) {
          setTimeout(tick, Math.max(0, t0 + k * everyMs - performance.now()));
          return;
        }
        void (async () => {
          await new Promise((r) => setTimeout(r, DELTA_MS + 10));
          await nextFrame();
          await nextFrame();
          written();
          resolve({ text: deltas.join("") });
        })();
      };
      tick();
    });

async function run({ earlier = 40, words = 20000, deltas = 3000, everyMs = 10 } = {}): Promise<StreamFigures> {
  if (!assistant) throw new Error("The chat is not mounted.");
  // The earlier chat: questions with answers of a few hundred words each.
  for (let i = 0; i < earlier / 2; i++) {
    const answer = markdownAnswer(250, i + 1);
    await ask(`Question ${i + 1}: how does part ${i + 1} work?`, async (onEvent) => {
      onEvent({ type: "text", delta: answer });
      return { text: answer };
    });
  }
  for (let i = 0; i < 5; i++) await nextFrame();
  const list = document.querySelector(".wemi-list");
  const before = [...(list?.querySelectorAll(":scope > .wemi-msg") ?? [])];
  if (before.length !== earlier) throw new Error(`The chat shows ${before.length} messages, not ${earlier}.`);

  const watch = renderWatch(before);
  let mutations = 0;
  const observer = new MutationObserver((records) => {
    mutations += records.length;
  });
  for (const m of before) observer.observe(m, { subtree: true, childList: true, characterData: true, attributes: true });

  const supported = (PerformanceObserver as unknown as { supportedEntryTypes?: readonly string[] }).supportedEntryTypes ?? [];
  const tasks: number[] = [];
  const longObserver = supported.includes("longtask") ? new PerformanceObserver((l) => tasks.push(...l.getEntries().map((e) => e.duration))) : null;
  longObserver?.observe({ type: "longtask" });

  const answer = markdownAnswer(words);
  const pieces = deltasOf(answer, deltas);
  const stamps: number[] = [];
  let renders = 0;
  let measuring = true;
  // Set from callbacks, which the compiler does not follow.
  let shown = null as { renders: number; mutations: number } | null;
  let last = null as { renders: number; mutations: number } | null;
  const frame = (t: number) => {
    stamps.push(t);
    renders += watch.rendered();
    if (!shown && document.querySelector(".wemi-msg[aria-busy] .wemi-answer")) shown = { renders, mutations };
    if (measuring) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  await nextFrame();
  const t0 = performance.now();
  await ask(
    "Write me the long version, with code.",
    streamed(pieces, everyMs, () => {
      renders += watch.rendered();
      last = { renders, mutations };
    }),
  );
  const streamMs = performance.now() - t0;
  // The last write of the answer shows in the next frames.
  await nextFrame();
  await nextFrame();
  measuring = false;
  await nextFrame();
  observer.disconnect();
  longObserver?.disconnect();

  const after = [...(list?.querySelectorAll(":scope > .wemi-msg") ?? [])].slice(0, earlier);
  const gaps = stamps.slice(1).map((t, i) => t - stamps[i]!);
  const sorted = [...gaps].sort((a, b) => a - b);
  return {
    words: answer.split(/\s+/).filter((t) => t !== "").length,
    deltas: pieces.length,
    earlierMessages: before.length,
    streamMs: Math.round(streamMs),
    frames: gaps.length,
    medianFrameMs: round(quantile(sorted, 0.5)),
    p95FrameMs: round(quantile(sorted, 0.95)),
    longestFrameMs: round(sorted.at(-1) ?? 0),
    longTasks: longObserver ? { over50: tasks.filter((d) => d > 50).length, longestMs: round(Math.max(0, ...tasks)) } : null,
    earlierRenders: shown && last ? last.renders - shown.renders : -1,
    earlierMutations: shown && last ? last.mutations - shown.mutations : -1,
    turnRenders: renders,
    turnMutations: mutations,
    earlierReplaced: after.filter((m, i) => m !== before[i]).length,
  };
}

function Hook() {
  assistant = useAssistant();
  return null;
}

export function ChatStreamBench() {
  const data = useRef({ ...sampleAppData(), live: { ...sampleAppData().live, ai: true } }).current;
  window.__tuvoraChatStreamBench = { run };
  return (
    <AppDataProvider data={data}>
      <FrameSlotsProvider value={{}}>
        <MemoryRouter initialEntries={["/today"]}>
          <AssistantOpenProvider>
            <AssistantProvider engine={engine}>
              <Hook />
              <aside className="wemi-panel" data-open="" aria-label="Wemi">
                <ChatView open />
              </aside>
            </AssistantProvider>
          </AssistantOpenProvider>
        </MemoryRouter>
      </FrameSlotsProvider>
    </AppDataProvider>
  );
}
