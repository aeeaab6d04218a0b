import type { ComponentType, ReactNode } from "react";
import { calendarDaysBetween } from "../dates";
import { TONES, type Tone } from "../ui";
import type { Assessment, AssessmentKind, ClassEvent, CurrentClass, PastUnit, Stream, University, UniversityListing, Unit } from "./types";

// A failure reading Canvas, or a course tool the AI-use rules refuse: the assistant hands its message
// to the model as the tool's answer rather than ending the turn.
export class CanvasError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CanvasError";
  }
}

// The course rules the frame leans on: which texts are unit codes, how a code is shown and
// abbreviated, the unit colours, the teaching weeks of the term, the class on now, the assessment
// kinds and what is due soon. The courses feature installs its own, fuller rules at start-up;
// until then these plain ones stand in, so links and redirects already behave.
export interface CourseServices {
  isUnitCode(text: string): boolean;
  displayCode(code: string): string;
  // The two-letter abbreviation of a code among the student's codes.
  initials(code: string, codes: readonly string[]): string;
  // The colour of each code: current units first, then finished ones.
  tones(current: readonly string[], past: readonly string[]): Map<string, Tone>;
  teachingWeeks(): number;
  currentClass(events: readonly ClassEvent[], now: Date): CurrentClass | null;
  // The teaching week a date falls in, or null outside the teaching weeks (or without a term).
  teachingWeekOf(date: Date): number | null;
  // Lecture or tutorial by a class's title; null when the title says neither or both.
  streamOfTitle(title: string): Stream | null;
  kindLabel(assessment: Assessment): string;
  // Open, dated assessments due from today to 7 calendar days on, earliest first.
  dueSoon(assessments: readonly Assessment[], now: Date): Assessment[];
  university(): University | null;
  // The universities Tuvora knows, in registry order, "other" last; without the registry only
  // "other" is there.
  universities(): UniversityListing[];
  // Makes a university the current one (the student's pick, before the account says so).
  setUniversity(id: string, typedName?: string | null): void;
  // This semester's average of the units' scores and the degree average with the finished units,
  // leaving out the marks the student has not opened yet.
  averages(units: readonly Unit[], assessments: readonly Assessment[], past: readonly PastUnit[], held: ReadonlySet<string>): Averages;
  // The provider of the student's own course data, in place of the fixed record.
  DataProvider?: ComponentType<{ children?: ReactNode }>;
}

export interface Averages {
  semester: number | null;
  degree: number | null;
  // Whether a mark the student typed over Canvas's went into them.
  edited: boolean;
  // The grade band's name of the degree average (else the semester's), when the rules know it.
  band?: string | null;
}

const STRICT_CODE = /^(?:[A-Z]{4}\d{4}|\d{5})$/;

const KIND_LABELS: Record<AssessmentKind, string> = {
  exam: "Exam",
  quiz: "Quiz",
  assignment: "Assignment",
  participation: "Participation",
  other: "Other",
};

// Colours go out by position through this permutation so that neighbours differ.
const TONE_ORDER = [0, 4, 2, 6, 1, 5, 3, 7];

const FILLER_WORDS = new Set(["AND", "OF", "TO", "THE", "FOR", "IN", "ON", "A", "AN"]);

// The default term pattern counts 13 teaching weeks.
const DEFAULT_TEACHING_WEEKS = 13;

function plainAbbreviation(key: string): string {
  const parts = key.split("-").filter((p) => p !== "" && !/^\d+$/.test(p));
  while (parts.length > 1 && FILLER_WORDS.has(parts[parts.length - 1]!)) parts.pop();
  if (parts.length > 1) return (parts[0]!.charAt(0) + parts[parts.length - 1]!.charAt(0)).toUpperCase();
  const word = parts[0] ?? key;
  return (word.charAt(0) + word.charAt(word.length - 1)).toUpperCase();
}

export function unitInitials(code: string, codes: readonly string[]): string {
  const own = plainAbbreviation(code);
  const clash = codes.some((other) => other !== code && plainAbbreviation(other) === own);
  if (!clash) return own;
  if (/^[A-Za-z]+(?:-[A-Za-z]+)*(?:-\d+)?$/.test(code)) return code.slice(0, 2).toUpperCase();
  return code.slice(-2).toUpperCase();
}

export function unitTones(current: readonly string[], past: readonly string[]): Map<string, Tone> {
  const tones = new Map<string, Tone>();
  const now = [...new Set(current)].sort();
  const before = [...new Set(past)].filter((c) => !now.includes(c)).sort();
  [...now, ...before].forEach((code, i) => tones.set(code, TONES[TONE_ORDER[i % TONE_ORDER.length]!]!));
  return tones;
}

const TUTORIAL_WORD = /\b(?:tutorials?|tutes?|workshops?|practicals?|pracs?|labs?|laborator(?:y|ies))\b/i;
const LECTURE_WORD = /\blectures?\b/i;

// Lecture or tutorial by the class's title; null when it says neither or both.
export function streamOfTitle(title: string): Stream | null {
  const lecture = LECTURE_WORD.test(title);
  const tutorial = TUTORIAL_WORD.test(title);
  if (lecture && !tutorial) return "lecture";
  if (tutorial && !lecture) return "tutorial";
  return null;
}

const time = (iso: string) => new Date(iso).getTime();

function classOnNow(events: readonly ClassEvent[], now: Date): CurrentClass | null {
  const minute = Math.floor(now.getTime() / 60_000) * 60_000;
  const on = events.filter((e) => !e.allDay && time(e.start) <= minute && minute < time(e.end));
  if (on.length !== 1) return null;
  const event = on[0]!;
  const unit = event.unit?.trim().toUpperCase() ?? "";
  if (!current.isUnitCode(unit)) return null;
  return { unit, week: event.week ?? null, stream: event.stream ?? streamOfTitle(event.title) ?? "lecture" };
}

function dueSoon(assessments: readonly Assessment[], now: Date): Assessment[] {
  return assessments
    .filter((a) => {
      if ((a.status !== "todo" && a.status !== "doing") || !a.due) return false;
      const due = new Date(a.due);
      if (Number.isNaN(due.getTime())) return false;
      const days = calendarDaysBetween(now, due);
      return days >= 0 && days <= 7;
    })
    .sort((a, b) => time(a.due!) - time(b.due!));
}

const numeric = (mark: unknown): number | null => {
  if (typeof mark === "number") return Number.isFinite(mark) ? mark : null;
  if (typeof mark === "string" && mark.trim() !== "") {
    const n = Number(mark.trim());
    return Number.isFinite(n) ? n : null;
  }
  return null;
};

const mean = (values: readonly number[]) => (values.length === 0 ? null : values.reduce((a, b) => a + b, 0) / values.length);

function scoreWithout(unit: Unit, assessments: readonly Assessment[], held: ReadonlySet<string>): number | null {
  let sum = 0;
  let weights = 0;
  for (const a of assessments) {
    if (a.unit !== unit.code || held.has(a.id)) continue;
    const mark = numeric(a.mark);
    if (mark === null) continue;
    const weight = a.weight && a.weight > 0 ? a.weight : 1;
    sum += mark * weight;
    weights += weight;
  }
  return weights === 0 ? null : sum / weights;
}

// Every unit counts the same here (6 credit points each), so the averages are plain means.
function plainAverages(units: readonly Unit[], assessments: readonly Assessment[], past: readonly PastUnit[], held: ReadonlySet<string>): Averages {
  const heldUnits = new Set(assessments.filter((a) => held.has(a.id)).map((a) => a.unit));
  const scores = units
    .map((u) => (heldUnits.has(u.code) ? scoreWithout(u, assessments, held) : (u.score ?? null)))
    .filter((s): s is number => s !== null && Number.isFinite(s));
  const pastMarks = past.map((p) => p.mark).filter((m): m is number => typeof m === "number" && Number.isFinite(m));
  return {
    semester: mean(scores),
    degree: pastMarks.length > 0 ? mean([...pastMarks, ...scores]) : null,
    edited: assessments.some((a) => a.edited?.mark !== undefined && !held.has(a.id)),
  };
}

export const DEFAULT_COURSE_SERVICES: CourseServices = {
  isUnitCode: (text) => STRICT_CODE.test(text.trim().toUpperCase()),
  displayCode: (code) => code.trim().toUpperCase(),
  initials: unitInitials,
  tones: unitTones,
  teachingWeeks: () => DEFAULT_TEACHING_WEEKS,
  currentClass: classOnNow,
  // Without a term there is no teaching week; the courses feature supplies the real calendar.
  teachingWeekOf: () => null,
  streamOfTitle,
  kindLabel: (a) => KIND_LABELS[a.kind ?? "other"] ?? KIND_LABELS.other,
  dueSoon,
  university: () => null,
  universities: () => [{ id: "other", short: "your university", name: "Other", canvasHost: null, timetableSteps: null }],
  setUniversity: () => {},
  averages: plainAverages,
};

let current: CourseServices = DEFAULT_COURSE_SERVICES;

export function courseServices(): CourseServices {
  return current;
}

// Puts the courses feature's rules in place; answers a function that restores the previous ones.
export function installCourseServices(rules: Partial<CourseServices>): () => void {
  const previous = current;
  current = { ...current, ...rules };
  return () => {
    current = previous;
  };
}
