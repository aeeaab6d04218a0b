// The automatic choices of a turn: deep thinking for questions that ask for reasoning, and which
// sources the student asked to be checked first.
import type { Scope } from "./scope";

const wordsPattern = (phrases: readonly string[]) => new RegExp(`\\b(?:${phrases.join("|")})\\b`, "i");

const DEEP_WORDS = wordsPattern([
  "explain why",
  "how come",
  "prove",
  "derive",
  "derivation",
  "compare",
  "contrast",
  "critique",
  "critically",
  "evaluate",
  "analy[sz]e",
  "analysis",
  "argue",
  "argument",
  "step[ -]by[ -]step",
  "in depth",
  "work through",
  "walk me through",
  "what if",
  "trade[ -]?offs?",
  "strengths and weaknesses",
  "pros and cons",
]);

const DRAFT_WORDS = wordsPattern(["my draft", "draft", "rubric", "feedback", "improve", "marker", "criteria", "criterion"]);
const NOTES_WORDS = wordsPattern(["my note", "my notes", "the notes", "notes say", "i wrote", "i noted", "my summary"]);
const CANVAS_WORDS = wordsPattern([
  "canvas",
  "announcements?",
  "modules?",
  "due",
  "deadlines?",
  "marks?",
  "grades?",
  "submitted",
  "submission",
  "extension",
]);

export type Mode = "quick" | "deep";
export type Focus = "notes" | "canvas";

export function chooseMode(question: string, scope?: Scope | null): Mode {
  const q = String(question ?? "").trim();
  if (q.length > 600 || DEEP_WORDS.test(q)) return "deep";
  if (scope?.kind === "project" && DRAFT_WORDS.test(q)) return "deep";
  return "quick";
}

export function focusFromQuestion(question: string): Focus[] {
  const q = String(question ?? "");
  const out: Focus[] = [];
  if (NOTES_WORDS.test(q)) out.push("notes");
  if (CANVAS_WORDS.test(q)) out.push("canvas");
  return out;
}
