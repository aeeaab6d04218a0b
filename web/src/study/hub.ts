// The Study hub's choices: which unit and week to open, which way of studying, and the status line
// each way shows on the board.
import type { Assessment, ClassEvent, CurrentClass, Stream } from "../frame";

export const STUDY_LAST_KEY = "tuvora-study-last";

export const STUDY_MODES = [
  { id: "lecture", label: "Lecture" },
  { id: "tutorial", label: "Tutorial" },
  { id: "exam", label: "Exam prep" },
  { id: "flashcards", label: "Flashcards" },
  { id: "assignment", label: "Assignment" },
  { id: "dump", label: "Import notes" },
  { id: "talk", label: "Talk with Wemi" },
  { id: "memorise", label: "Memorise" },
] as const;

export type StudyMode = (typeof STUDY_MODES)[number]["id"];

export const modeOf = (value: string | null | undefined): StudyMode | null => STUDY_MODES.find((m) => m.id === value)?.id ?? null;
export const streamOfMode = (mode: StudyMode): "lecture" | "tutorial" => (mode === "tutorial" ? "tutorial" : "lecture");

// The unit to open on "/study": the class on now, else the last one studied, else the one whose
// next class comes first, else the first; none without units.
export function chooseUnit(input: { units: readonly string[]; onNow: string | null; last: string | null; events: readonly ClassEvent[]; now: Date }): string | null {
  const { units } = input;
  if (units.length === 0) return null;
  const mine = (code: string | null) => (code && units.includes(code.toUpperCase()) ? code.toUpperCase() : null);
  const byClass = mine(input.onNow) ?? mine(input.last);
  if (byClass) return byClass;
  const t = input.now.getTime();
  const next = input.events
    .filter((e) => e.unit && mine(e.unit) && Date.parse(e.start) > t)
    .sort((a, b) => Date.parse(a.start) - Date.parse(b.start))[0];
  return mine(next?.unit ?? null) ?? units[0];
}

// What "/study" opens when the class on now picked the unit: that class's stream and week unless the
// address already asks for a mode or week, and the navigation state that puts up the notice. Any
// other choice opens the board as asked, without the notice.
export interface OnNowState {
  onNow: { unit: string; stream: Stream };
}

export function onNowTarget(chosen: string, onNow: CurrentClass | null, asked: URLSearchParams): { params: URLSearchParams; state: OnNowState | null } {
  const params = new URLSearchParams(asked);
  if (!onNow || onNow.unit.toUpperCase() !== chosen || asked.has("mode")) return { params, state: null };
  if (!asked.has("week") && onNow.week !== null) params.set("week", String(onNow.week));
  params.set("mode", onNow.stream);
  return { params, state: { onNow: { unit: chosen, stream: onNow.stream } } };
}

// The stream whose notice shows: the one the class on now opened, while that unit and stream are on
// the stage.
export function onNowOf(state: unknown, unit: string, stream: Stream): Stream | null {
  const on = (state as Partial<OnNowState> | null)?.onNow;
  return on && on.unit === unit && on.stream === stream ? stream : null;
}

export const onNowLine = (unit: string, stream: Stream) => `Opened your ${unit} ${stream} notes because it is on now.`;

// The week to open: the asked week when it is one of the term's, else this teaching week; in a study
// vacation, the exam period or after the term, the last teaching week; else week 1.
export function chooseWeek(asked: string | null, term: { weeks: number; current: number | null; pastTeaching: boolean }): number {
  const n = asked !== null && /^\d+$/.test(asked.trim()) ? Number(asked.trim()) : NaN;
  if (Number.isInteger(n) && n >= 1 && n <= term.weeks) return n;
  if (term.current !== null && term.current >= 1 && term.current <= term.weeks) return term.current;
  if (term.pastTeaching) return term.weeks;
  return 1;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

const open = (a: Assessment) => a.status !== "submitted" && a.status !== "marked";
const dueAt = (a: Assessment) => (a.due ? Date.parse(a.due) : NaN);

// The unit's next exam, and its next open assignment with a due date.
export function nextExam(assessments: readonly Assessment[], unit: string, now: Date): Assessment | null {
  return (
    assessments
      .filter((a) => a.unit.toUpperCase() === unit && a.kind === "exam" && open(a) && dueAt(a) >= now.getTime())
      .sort((a, b) => dueAt(a) - dueAt(b))[0] ?? null
  );
}

export function openAssignments(assessments: readonly Assessment[], unit: string): Assessment[] {
  return assessments
    .filter((a) => a.unit.toUpperCase() === unit && open(a))
    .sort((a, b) => {
      const x = dueAt(a);
      const y = dueAt(b);
      if (Number.isNaN(x)) return Number.isNaN(y) ? 0 : 1;
      if (Number.isNaN(y)) return -1;
      return x - y;
    });
}

export interface BoardFacts {
  week: number;
  // Whether the week's lecture notes and tutorial work hold anything of the student's.
  notesStarted: boolean;
  workStarted: boolean;
  exam: Assessment | null;
  due: number | null;
  assignment: Assessment | null;
  dueText: (a: Assessment) => string;
  wording: (text: string) => string;
}

export function boardStatus(mode: StudyMode, f: BoardFacts): string {
  switch (mode) {
    case "lecture":
      return `Week ${f.week}${f.notesStarted ? " · notes started" : ""}`;
    case "tutorial":
      return `Week ${f.week}${f.workStarted ? " · work started" : ""}`;
    case "exam":
      return f.exam ? `${f.exam.name} · ${f.dueText(f.exam)}` : "No exam on your list";
    case "flashcards":
      return f.due ? plural(f.due, "card due", "cards due") : "Nothing due today";
    case "assignment":
      return f.assignment && f.assignment.due ? `${f.assignment.name} · ${f.dueText(f.assignment)}` : "Nothing open with a due date";
    case "dump":
      return f.wording("Files and folders from your Mac");
    case "talk":
      return "Out loud, with Wemi";
    case "memorise":
      return "Scripts, speeches, word for word";
  }
}
