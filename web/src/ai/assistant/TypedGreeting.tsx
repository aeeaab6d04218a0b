// The line above the panel's home composer that types Wemi's suggestions one after another as
// "Ask me …" phrases; pressing it puts the suggestion into the box.
import { useEffect, useState } from "react";
import { useMotionAllowed } from "../../frame";
import { askMePhrase } from "./starters";

export const TYPE_MS = 38;
export const GREETING_HOLD_MS = 2200;
export const ERASE_MS = 14;
export const NEXT_MS = 260;

export interface GreetingState {
  index: number;
  shown: number;
  phase: "typing" | "holding" | "erasing" | "waiting";
}

// One step of the line: the next state and how long until it.
export function greetingStep(s: GreetingState, phrases: readonly string[]): { next: GreetingState; delay: number } {
  const length = phrases[s.index % phrases.length]!.length;
  switch (s.phase) {
    case "typing":
      return s.shown + 1 >= length ? { next: { ...s, shown: length, phase: "holding" }, delay: TYPE_MS } : { next: { ...s, shown: s.shown + 1 }, delay: TYPE_MS };
    case "holding":
      return { next: { ...s, phase: "erasing" }, delay: GREETING_HOLD_MS };
    case "erasing":
      return s.shown - 1 <= 0 ? { next: { ...s, shown: 0, phase: "waiting" }, delay: ERASE_MS } : { next: { ...s, shown: s.shown - 1 }, delay: ERASE_MS };
    case "waiting":
      return { next: { index: (s.index + 1) % phrases.length, shown: 0, phase: "typing" }, delay: NEXT_MS };
  }
}

export function TypedGreeting({ texts, onPick }: { texts: readonly string[]; onPick: (text: string) => void }) {
  const motion = useMotionAllowed();
  const [s, setS] = useState<GreetingState>({ index: 0, shown: 0, phase: "typing" });
  const phrases = texts.map(askMePhrase);
  const key = texts.join("\n");
  useEffect(() => setS({ index: 0, shown: 0, phase: "typing" }), [key]);
  useEffect(() => {
    if (key === "") return;
    const { next, delay } = greetingStep(s, key.split("\n").map(askMePhrase));
    const t = window.setTimeout(() => setS(next), delay);
    return () => window.clearTimeout(t);
  }, [s, key]);
  if (texts.length === 0) return null;
  const i = s.index % texts.length;
  return (
    <button type="button" className="wemi-typed" title="Put this in the box" aria-label="Put this in the box" onClick={() => onPick(texts[i]!)}>
      <span aria-hidden="true">{phrases[i]!.slice(0, s.shown)}</span>
      <span className="wemi-caret" data-blink={motion || undefined} aria-hidden="true" />
    </button>
  );
}
