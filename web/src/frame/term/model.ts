// The student's own term dates as the settings keep them (local storage "tuvora-term"): reading and
// saving with one normalisation, the form's validation and the plain status line of a day. The
// courses feature installs its fuller rules (published terms, the timetable's guess) over these
// through `installTermServices`; until then the student's term is the only source.
import { calendarDaysBetween, shortDate } from "../dates";
import { readLocalJson, removeLocal, watchLocal, writeLocalJson } from "../storage";

export const TERM_KEY = "tuvora-term";

export interface StudentTerm {
  start: string;
  weeks: number;
  breakAfter: number | null;
  breakWeeks: number;
  examStart: string | null;
  examEnd: string | null;
}

// The form as the student types it: every field text, empty for none.
export interface TermForm {
  start: string;
  weeks: string;
  breakAfter: string;
  breakWeeks: string;
  examStart: string;
  examEnd: string;
}

export type TermSource = "calendar" | "student" | "timetable";

// What the settings card says about today.
export interface TermNow {
  label: string;
  detail: string | null;
  source: TermSource;
  // The published term's label ("S1 2026"), for the calendar source.
  termLabel: string | null;
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

// A local date from "YYYY-MM-DD" that names a real day, else null.
export function parseDay(text: unknown): Date | null {
  if (typeof text !== "string") return null;
  const m = DATE.exec(text);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, d);
  return date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d ? date : null;
}

const pad = (n: number) => String(n).padStart(2, "0");
export const dayText = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);

// The Monday of the date's week.
export function mondayOf(d: Date): Date {
  return addDays(d, -((d.getDay() + 6) % 7));
}

const whole = (v: unknown, lo: number, hi: number): number | null =>
  typeof v === "number" && Number.isInteger(v) && v >= lo && v <= hi ? v : null;

// The stored shape made sound, or null when it cannot be a term.
export function normaliseTerm(value: unknown): StudentTerm | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  const start = parseDay(v.start);
  const weeks = whole(v.weeks, 1, 20);
  if (!start || weeks === null) return null;
  const breakAfter = weeks > 1 ? whole(v.breakAfter, 1, weeks - 1) : null;
  const breakWeeks = breakAfter === null ? 1 : (whole(v.breakWeeks, 1, 4) ?? 1);
  const examStart = parseDay(v.examStart);
  const examEnd = parseDay(v.examEnd);
  const exams = examStart && examEnd && examStart <= examEnd;
  return {
    start: dayText(mondayOf(start)),
    weeks,
    breakAfter,
    breakWeeks,
    examStart: exams ? dayText(examStart) : null,
    examEnd: exams ? dayText(examEnd) : null,
  };
}

export function readStudentTerm(): StudentTerm | null {
  return normaliseTerm(readLocalJson(TERM_KEY));
}

const listeners = new Set<() => void>();

// Saves (or with null, or anything invalid, removes) the student's term and tells the subscribers.
export function saveStudentTerm(term: StudentTerm | null): void {
  const clean = normaliseTerm(term);
  if (clean) writeLocalJson(TERM_KEY, clean);
  else removeLocal(TERM_KEY);
  for (const l of [...listeners]) l();
}

// Changes made here and in other windows (the storage event) alike.
export function subscribeStudentTerm(listener: () => void): () => void {
  listeners.add(listener);
  const unwatch = watchLocal(TERM_KEY, listener);
  return () => {
    listeners.delete(listener);
    unwatch();
  };
}

const intOf = (text: string): number | null => (/^\s*\d+\s*$/.test(text) ? Number(text) : null);
const blank = (text: string) => text.trim() === "";

// The form's first fault, or null when it makes a term.
export function validateTermForm(form: TermForm): string | null {
  if (!parseDay(form.start)) return "Pick the first day of Week 1.";
  const weeks = intOf(form.weeks);
  if (weeks === null || weeks < 1 || weeks > 20) return "Teaching weeks is a whole number from 1 to 20.";
  if (!blank(form.breakAfter)) {
    const after = intOf(form.breakAfter);
    if (after === null || after < 1 || after > weeks - 1) return `The break follows a teaching week from 1 to ${weeks - 1}.`;
    if (!blank(form.breakWeeks)) {
      const length = intOf(form.breakWeeks);
      if (length === null || length < 1 || length > 4) return "A break runs 1 to 4 weeks.";
    }
  }
  const hasStart = !blank(form.examStart);
  const hasEnd = !blank(form.examEnd);
  if ((hasStart && !parseDay(form.examStart)) || (hasEnd && !parseDay(form.examEnd))) return "Pick real days for the exam period.";
  if (hasStart !== hasEnd) return "Give the exam period a first and a last day, or leave both empty.";
  if (hasStart && parseDay(form.examStart)! > parseDay(form.examEnd)!) return "The exam period ends before it starts.";
  return null;
}

// The term a valid form describes (the break's length is 1 when it is left empty).
export function termOfForm(form: TermForm): StudentTerm | null {
  if (validateTermForm(form) !== null) return null;
  const after = blank(form.breakAfter) ? null : intOf(form.breakAfter);
  return normaliseTerm({
    start: form.start,
    weeks: intOf(form.weeks),
    breakAfter: after,
    breakWeeks: after === null ? 1 : blank(form.breakWeeks) ? 1 : intOf(form.breakWeeks),
    examStart: blank(form.examStart) ? null : form.examStart,
    examEnd: blank(form.examEnd) ? null : form.examEnd,
  });
}

export function formOfTerm(term: StudentTerm | null): TermForm {
  if (!term) return { start: "", weeks: "", breakAfter: "", breakWeeks: "", examStart: "", examEnd: "" };
  return {
    start: term.start,
    weeks: String(term.weeks),
    breakAfter: term.breakAfter === null ? "" : String(term.breakAfter),
    breakWeeks: term.breakAfter === null ? "" : String(term.breakWeeks),
    examStart: term.examStart ?? "",
    examEnd: term.examEnd ?? "",
  };
}

export const sameTerm = (a: StudentTerm | null, b: StudentTerm | null) => JSON.stringify(a) === JSON.stringify(b);

// "today", "tomorrow", "in 5 days", "in 3 weeks".
export function relativeDay(from: Date, to: Date): string {
  const days = calendarDaysBetween(from, to);
  if (days <= 0) return "today";
  if (days === 1) return "tomorrow";
  if (days < 14) return `in ${days} days`;
  return `in ${Math.round(days / 7)} weeks`;
}

// Where today stands in the student's own term, or null outside it.
export function studentTermNow(term: StudentTerm | null, now: Date): TermNow | null {
  if (!term) return null;
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const start = parseDay(term.start)!;
  const breakLength = term.breakAfter === null ? 0 : term.breakWeeks;
  const teachingEnd = addDays(start, 7 * (term.weeks + breakLength));
  const examStart = parseDay(term.examStart);
  const examEnd = parseDay(term.examEnd);
  const student = (label: string, detail: string | null): TermNow => ({ label, detail, source: "student", termLabel: null });
  if (today >= start && today < teachingEnd) {
    const breakStart = term.breakAfter === null ? null : addDays(start, 7 * term.breakAfter);
    const breakEnd = breakStart ? addDays(breakStart, 7 * term.breakWeeks) : null;
    if (breakStart && breakEnd && today >= breakStart && today < breakEnd)
      return student("Break", `Week ${(term.breakAfter ?? 0) + 1} from ${shortDate(breakEnd)}`);
    let week = Math.floor(calendarDaysBetween(start, today) / 7) + 1;
    if (breakEnd && today >= breakEnd) week -= term.breakWeeks;
    const detail = examStart ? `Exams ${relativeDay(today, examStart)}` : `Teaching ends ${relativeDay(today, teachingEnd)}`;
    return student(`Week ${week} of ${term.weeks}`, detail);
  }
  if (examStart && examEnd && today >= examStart && today <= examEnd) return student("Exam period", `Ends ${shortDate(examEnd)}`);
  return null;
}
