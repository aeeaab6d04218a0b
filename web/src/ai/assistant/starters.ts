// The questions Wemi suggests for where the student is: a finished question is asked at once, one
// ending in a space waits for the student to finish it, and a link opens a page instead.
import { routes } from "../../frame";
import { assignmentFolderOf, type Scope } from "../turn";

export type Starter = { label: string; text: string } | { label: string; to: string; hint: string };

export const PLAN_MY_WEEK_HINT = "Opens Calendar, where Plan my week suggests study blocks around your classes and deadlines without AI";

const isAssignmentFolder = (dir: string) => dir.split("/").length === 3 && assignmentFolderOf(dir) === dir;

export function startersFor(scope: Scope, hasNotes: boolean, unitName: (code: string) => string = (code) => code): Starter[] {
  if (scope.kind === "project" && scope.wemi && !isAssignmentFolder(scope.dir))
    return [
      { label: "What's in here", text: "What's in this project's folder, and what matters most?" },
      { label: "Make flashcards", text: "Make a flashcard deck from this project's knowledge" },
      { label: "Plan the work", text: "Make a study plan for this project over the next two weeks" },
    ];
  if (scope.kind === "project" || (scope.kind === "unit" && scope.assessmentId))
    return [
      { label: "What the rubric rewards", text: "What does the rubric reward most, criterion by criterion?" },
      { label: "Explain the brief", text: "Explain the brief in plain words: what exactly am I being asked to do?" },
      { label: "What's left", text: "What's left to do on this, in order?" },
    ];
  if (scope.kind === "unit" && scope.week !== undefined) {
    const w = scope.week;
    return [
      { label: `Summarise week ${w}`, text: `Summarise week ${w} of ${scope.unit} in five points` },
      { label: `Quiz me on week ${w}`, text: `Quiz me on week ${w} of ${scope.unit}, one question at a time` },
      hasNotes ? { label: "What did I miss", text: `What's in the week ${w} slides that my notes don't cover?` } : { label: "Explain", text: "Explain " },
    ];
  }
  if (scope.kind === "unit")
    return [
      { label: `What's due in ${unitName(scope.unit)}`, text: `What's due in ${scope.unit}, and what is each worth?` },
      { label: "Explain", text: "Explain " },
      { label: "Quiz me", text: "Quiz me on " },
    ];
  return [
    { label: "Plan my week", to: routes.calendar(), hint: PLAN_MY_WEEK_HINT },
    { label: "Deadlines", text: "What's due in the next two weeks?" },
    { label: "Explain", text: "Explain " },
    hasNotes ? { label: "My notes", text: "What do my notes say about " } : { label: "Quiz me", text: "Quiz me on " },
  ];
}

const QUESTION = /^(what|which|when|where|why|how|who|is|are|do|does|can)\b/i;
const REQUEST = /^(quiz|summarise|summarize|explain|make|plan|compare)\b/i;
const lowerFirst = (s: string) => s.charAt(0).toLowerCase() + s.slice(1);

// A suggestion as the typed greeting says it: "Ask me what…", "Ask me to…", "Ask me about…".
export function askMePhrase(text: string): string {
  const t = text.trim();
  if (QUESTION.test(t)) return `Ask me ${lowerFirst(t).replace(/\?$/, "")}`;
  if (REQUEST.test(t)) return `Ask me to ${lowerFirst(t)}`;
  return `Ask me about ${lowerFirst(t)}`;
}

// The suggestions the greeting types: finished ones of at least three words.
export function greetingTexts(starters: readonly Starter[]): string[] {
  return starters.flatMap((s) => ("text" in s && !/\s$/.test(s.text) && s.text.trim().split(/\s+/).length >= 3 ? [s.text] : []));
}
