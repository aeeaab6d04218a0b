import { dueText, type Assessment } from "../frame";
import { classify } from "./assessments";
import { isUnitCode } from "./units";

// The small rules of the unit screens: which codes a route accepts, which file paths open inside a
// unit, and the figures of "What to do now".

// The upper-cased unit code of a route's code part, or null when it is not a unit code.
export function unitRouteCode(part: string | undefined, broad?: boolean): string | null {
  if (!part) return null;
  return isUnitCode(part, broad) ? part.trim().toUpperCase() : null;
}

export const FILE_REFUSED = "That file cannot be opened here";
export const FILE_REFUSED_DETAIL = "Only files downloaded into this unit's own folder open in Tuvora.";

// A downloaded file's path opens only when it lies inside the unit's own folder: relative, no
// backslash, no empty, "." or ".." segment, the unit's code first and a file below it.
export function unitFileAllowed(path: string | null | undefined, code: string): boolean {
  if (!path || path.startsWith("/") || path.includes("\\")) return false;
  const parts = path.split("/");
  if (parts.length < 2 || parts.some((p) => p === "" || p === "." || p === "..")) return false;
  return parts[0] === code;
}

const DAY = 86_400_000;
const at = (iso: string | null) => (iso ? new Date(iso).getTime() : Number.NaN);
const isOpen = (a: Assessment) => a.status === "todo" || a.status === "doing";

export interface Figure {
  value: number;
  label: string;
  detail: string;
}

// Open work with a due date that is not an exam: the count due within two weeks, overdue included.
export function assignmentsFigure(unit: string, assessments: readonly Assessment[], now: Date): Figure & { soonest: number | null } {
  const t = now.getTime();
  const open = assessments
    .filter((a) => a.unit === unit && isOpen(a) && classify(a) !== "exam" && !Number.isNaN(at(a.due)))
    .sort((a, b) => at(a.due) - at(b.due) || a.name.localeCompare(b.name));
  const first = open[0];
  return {
    value: open.filter((a) => at(a.due) <= t + 14 * DAY).length,
    label: "Due in 2 weeks",
    detail: first ? `${first.name} ${dueText(new Date(first.due!), now).text}` : "Nothing open with a due date",
    soonest: first ? at(first.due) : null,
  };
}

export function examsFigure(unit: string, assessments: readonly Assessment[], now: Date, cardsDue: number): Figure & { soonest: number | null } {
  const exam = assessments
    .filter((a) => a.unit === unit && isOpen(a) && classify(a) === "exam" && !Number.isNaN(at(a.due)) && at(a.due) >= now.getTime())
    .sort((a, b) => at(a.due) - at(b.due))[0];
  return {
    value: cardsDue,
    label: cardsDue === 1 ? "Card due" : "Cards due",
    detail: exam ? `${exam.name} ${dueText(new Date(exam.due!), now).text}` : cardsDue > 0 ? "Review them in Revise" : "Nothing due",
    soonest: exam ? at(exam.due) : null,
  };
}

export type FigureKind = "notes" | "assignments" | "exams";

// Which figure leads: work due within 48 hours, then an exam that close or cards due, then weeks
// to write up, then anything due within two weeks.
export function primaryFigure(p: { now: Date; assignment: number | null; assignmentsSoon: number; exam: number | null; cardsDue: number; weeksToWrite: number }): FigureKind {
  const t = p.now.getTime();
  if (p.assignment !== null && p.assignment <= t + 2 * DAY) return "assignments";
  if ((p.exam !== null && p.exam <= t + 2 * DAY) || p.cardsDue > 0) return "exams";
  if (p.weeksToWrite > 0) return "notes";
  if (p.assignmentsSoon > 0) return "assignments";
  return "notes";
}

// The Study page that "/units/{CODE}/weeks/{N}" hands on to: week N (1 to the larger of the term's
// teaching weeks and 13) in the stream asked for, the lecture when none; null for any other N.
export function weekSessionRoute(code: string, weekPart: string | undefined, stream: string | null, teachingWeeks: number): string | null {
  const n = weekPart !== undefined && /^\d{1,3}$/.test(weekPart) ? Number(weekPart) : Number.NaN;
  if (!Number.isInteger(n) || n < 1 || n > Math.max(teachingWeeks, 13)) return null;
  return `/study/${encodeURIComponent(code.toUpperCase())}?week=${n}&mode=${stream === "tutorial" ? "tutorial" : "lecture"}`;
}
