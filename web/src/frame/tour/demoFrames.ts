import type { DemoName } from "./steps";

// The small looping demos inside the tour's card, as pure functions of the time into the loop:
// each answers what its frame shows, and the component only draws it. Under reduced motion the
// last frame stands still.

export const DEMO_PERIOD_MS: Record<DemoName, number> = {
  write: 7600,
  clean: 8200,
  cards: 6800,
  record: 7200,
  point: 10400,
};

// The notes typed in the write and clean demos.
export const NOTE_LINES: readonly string[] = [
  "[Slide 4] Market failure: price ≠ social cost",
  "[Slide 4] e.g. pollution, a negative externality",
  "[Slide 5] Fix: Pigouvian tax = marginal damage",
];

export const CLEAN_LINES: readonly string[] = [
  "## Market failure (slide 4)",
  "When the price leaves out a cost borne by others, the market overproduces. Pollution is the usual example of a negative externality.",
  "## Correcting it (slide 5)",
  "A Pigouvian tax set equal to the marginal damage brings private and social cost back together.",
];

// How long typing the character at `index` takes: 58 ms plus (index × 37 mod 23) ms, and 95 ms
// after a space.
export function charDelay(text: string, index: number): number {
  if (index > 0 && text[index - 1] === " ") return 95;
  return 58 + ((index * 37) % 23);
}

export interface Typed {
  // The lines as far as they are typed; the last one is the line being typed.
  lines: string[];
  // The index of the line with the caret.
  caret: number;
}

// The lines typed `ms` after typing began, one after another.
export function typedLines(all: readonly string[], ms: number): Typed {
  const lines: string[] = [];
  let left = ms;
  for (let l = 0; l < all.length; l++) {
    const text = all[l]!;
    let shown = 0;
    while (shown < text.length && left >= charDelay(text, shown)) {
      left -= charDelay(text, shown);
      shown++;
    }
    lines.push(text.slice(0, shown));
    if (shown < text.length) return { lines, caret: l };
  }
  return { lines, caret: all.length - 1 };
}

export type CleanPhase = "notes" | "pressed" | "making" | "clean";

export function cleanPhase(ms: number): CleanPhase {
  if (ms < 2200) return "notes";
  if (ms < 2600) return "pressed";
  if (ms < 4600) return "making";
  return "clean";
}

export const CARD_TABS = ["Notes", "Clean", "Summary", "Cards"] as const;
export const CARD_TURN_MS = 2600;

export interface CardsFrame {
  tab: (typeof CARD_TABS)[number];
  // The card shows its answer once it has turned over.
  turned: boolean;
}

export function cardsFrame(ms: number): CardsFrame {
  return { tab: ms < 1000 ? "Summary" : "Cards", turned: ms >= CARD_TURN_MS };
}

export const TRANSCRIPT =
  "So the elasticity tells us how much quantity responds when price moves, and on this slide the demand curve is steep".split(" ");
export const WORD_MS = 260;

export interface RecordFrame {
  words: string[];
  // The running timer, "m:ss".
  timer: string;
}

export function recordFrame(ms: number): RecordFrame {
  const count = Math.min(TRANSCRIPT.length, Math.floor(ms / WORD_MS) + 1);
  // The lecture has been running for 12 minutes when the demo joins it.
  const seconds = 12 * 60 + Math.floor(ms / 1000);
  return { words: TRANSCRIPT.slice(0, count), timer: `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}` };
}

export const POINT_QUESTION = "Why does the curve bend here?";
export const POINT_CAPTIONS = ["It bends because each extra unit adds less value.", "That is diminishing marginal utility, from slide 7."] as const;

export interface PointFrame {
  // How much of the circle is drawn, 0 to 1.
  circle: number;
  question: string;
  captions: number;
  held: boolean;
}

export function pointFrame(ms: number): PointFrame {
  const held = ms >= 800 && ms < 9600;
  const circle = Math.max(0, Math.min(1, (ms - 1600) / 1200));
  const typed = Math.max(0, Math.floor((ms - 3200) / 70));
  const question = POINT_QUESTION.slice(0, Math.min(POINT_QUESTION.length, typed));
  const captions = ms >= 7600 ? 2 : ms >= 6000 ? 1 : 0;
  return { circle, question, captions, held };
}
