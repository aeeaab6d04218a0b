// The line that says what Wemi is doing while work is under way: the status first, then fixed and
// playful lines typed out one after another, round and round. Screen readers hear the first line
// only, and with reduced motion it stands whole and still.
import { useEffect, useMemo, useState } from "react";
import { useMotionAllowed } from "../../frame";

export type ThinkingKind = "ask" | "clean" | "summary" | "recap" | "flashcards" | "practice" | "missed";

export const THINKING_LINES: Record<ThinkingKind, { fixed: string[]; playful: string[] }> = {
  ask: { fixed: ["Thinking"], playful: ["Consulting the syllabus", "Doodling in the margins", "Finding a free desk in Zirava", "Cross-referencing furiously", "Brewing a thought"] },
  clean: { fixed: ["Tidying your notes", "Adding headings"], playful: ["Untangling your shorthand", "Ironing the bullet points", "Straightening the margins", "Colour-coding in my head"] },
  summary: { fixed: ["Writing your summary", "Finding the main points"], playful: ["Boiling it down", "Squeezing a week onto a page", "Keeping only the good bits"] },
  recap: { fixed: ["Writing your recap", "Putting the week in order"], playful: ["Clearing my throat", "Rehearsing out loud", "Picking the good bits to say"] },
  flashcards: { fixed: ["Writing flashcards", "Turning notes into questions"], playful: ["Shuffling the deck", "Thinking like your examiner", "Sharpening the questions"] },
  practice: { fixed: ["Writing practice questions", "Putting the answers at the end"], playful: ["Thinking like your examiner", "Hiding the answers, politely"] },
  missed: { fixed: ["Checking the slide against your notes"], playful: ["Reading the fine print", "Minding the gaps"] },
};

export const HOLD_MS = 1500;
export const EXIT_MS = 240;
const ELLIPSIS = "…";

const bare = (line: string) => line.replace(/(?:\.{1,3}|…)+$/, "").trim();

// The lines in the order shown: the first line, then the fixed lines other than it interleaved one
// for one with the playful ones in a shuffled order.
export function thinkingLines(kind: ThinkingKind, first?: string | null, random: () => number = Math.random): string[] {
  const { fixed, playful } = THINKING_LINES[kind];
  const lead = first ? bare(first) : null;
  const head = lead ? [lead] : [];
  const rest = fixed.filter((l) => l !== lead);
  const shuffled = [...playful];
  for (let i = shuffled.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [shuffled[i], shuffled[j]] = [shuffled[j]!, shuffled[i]!];
  }
  const out = [...head];
  for (let i = 0; i < Math.max(rest.length, shuffled.length); i++) {
    if (i < rest.length) out.push(rest[i]!);
    if (i < shuffled.length) out.push(shuffled[i]!);
  }
  return out;
}

// How long after the one before it the character at position n of a shown line (ellipsis included)
// appears.
export function charDelay(shown: string, n: number): number {
  if (shown[n] === ELLIPSIS) return 260;
  if (n > 0 && shown[n - 1] === " ") return 92;
  return 46 + ((29 * n) % 26);
}

export function ThinkingLine({ kind = "ask", first }: { kind?: ThinkingKind; first?: string | null }) {
  const allowed = useMotionAllowed();
  const lines = useMemo(() => thinkingLines(kind, first), [kind, first]);
  const [at, setAt] = useState({ line: 0, chars: 0, leaving: false });

  useEffect(() => setAt({ line: 0, chars: 0, leaving: false }), [lines]);
  useEffect(() => {
    if (!allowed) return;
    const shown = lines[at.line]! + ELLIPSIS;
    let wait: number;
    let next: typeof at;
    if (at.leaving) {
      wait = EXIT_MS;
      next = { line: (at.line + 1) % lines.length, chars: 0, leaving: false };
    } else if (at.chars < shown.length) {
      wait = charDelay(shown, at.chars);
      next = { ...at, chars: at.chars + 1 };
    } else {
      wait = HOLD_MS;
      next = { ...at, leaving: true };
    }
    const timer = setTimeout(() => setAt(next), wait);
    return () => clearTimeout(timer);
  }, [allowed, at, lines]);

  const firstLine = `${lines[0]}${ELLIPSIS}`;
  const text = allowed ? (lines[at.line]! + ELLIPSIS).slice(0, at.chars) : firstLine;
  return (
    <span className="wemi-thinking" data-leaving={at.leaving || undefined}>
      <span className="sr-only">{firstLine}</span>
      <span aria-hidden="true">{text}</span>
    </span>
  );
}
