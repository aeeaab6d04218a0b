import { parseDay, readStudentTerm, subscribeStudentTerm, subscribers, type StudentTerm, type TermNow, type TermSource } from "../frame";
import { currentProfile, DEFAULT_PATTERN, universityInForce, type Profile, type PublishedTerm } from "./universities";

// Which teaching week a day is and what phase of the term it falls in, from the published terms
// of the university, the student's own term and a term guessed from the timetable. Days are whole
// calendar-day numbers counted from 1970-01-01, so a daylight-saving change never moves a week.

// The day number of a "YYYY-MM-DD" text that names a real day, else null.
export function dayOfText(text: unknown): number | null {
  const date = parseDay(text);
  return date ? dayOfDate(date) : null;
}

// The local calendar day of an instant.
export const dayOfDate = (date: Date): number => Math.round(Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / 86_400_000);

// Local midnight of a day number.
export function dateOfDay(day: number): Date {
  const utc = new Date(day * 86_400_000);
  return new Date(utc.getUTCFullYear(), utc.getUTCMonth(), utc.getUTCDate());
}

const pad = (n: number) => String(n).padStart(2, "0");
export function textOfDay(day: number): string {
  const utc = new Date(day * 86_400_000);
  return `${utc.getUTCFullYear()}-${pad(utc.getUTCMonth() + 1)}-${pad(utc.getUTCDate())}`;
}

export const weekIndex = (day: number) => Math.floor((day - 4) / 7);
export const mondayOfWeek = (w: number) => 4 + 7 * w;
export const snapToMonday = (day: number) => mondayOfWeek(weekIndex(day));

export const DAY_NAMES = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
export const FULL_DAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
export const MONTH_NAMES = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
export const FULL_MONTH_NAMES = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

export const hhmm = (date: Date) => `${pad(date.getHours())}:${pad(date.getMinutes())}`;
export const wholeHour = (hour: number) => `${pad(hour)}:00`;

// Minutes of the day of "HH:MM", or null.
export function minutesOf(text: string): number | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const [h, min] = [Number(m[1]), Number(m[2])];
  return h <= 23 && min <= 59 ? h * 60 + min : null;
}

// "Mon 3 Mar", with the year when it is not today's year.
export function shortDay(day: number, today: number): string {
  const d = new Date(day * 86_400_000);
  const year = d.getUTCFullYear() !== new Date(today * 86_400_000).getUTCFullYear() ? ` ${d.getUTCFullYear()}` : "";
  return `${DAY_NAMES[d.getUTCDay()]} ${d.getUTCDate()} ${MONTH_NAMES[d.getUTCMonth()]}${year}`;
}

export function relativeDayText(from: number, to: number): string {
  const days = to - from;
  if (days <= 0) return "today";
  if (days === 1) return "tomorrow";
  if (days < 14) return `in ${days} days`;
  return `in ${Math.round(days / 7)} weeks`;
}

export interface Term {
  label: string;
  source: TermSource;
  start: number;
  breakStart: number | null;
  weeks: number;
  breakWeeks: number;
  breakLabel: string;
  studyLabel: string | null;
  flexWeek: number | null;
  stuvac: number | null;
  examStart: number | null;
  examEnd: number | null;
  results: number | null;
}

export const teachingEnd = (t: Term) => t.start + 7 * (t.weeks + (t.breakStart !== null ? t.breakWeeks : 0));
export const lastDay = (t: Term) => t.examEnd ?? teachingEnd(t) - 1;
export const overlaps = (a: Term, b: Term) => a.start <= lastDay(b) && b.start <= lastDay(a);

const publishedMemo = new Map<string, Term[]>();

export function publishedTerms(profile: Profile): Term[] {
  const held = publishedMemo.get(profile.id);
  if (held) return held;
  const pattern = profile.pattern ?? DEFAULT_PATTERN;
  const made = profile.terms.map((p: PublishedTerm): Term => {
    const t: Term = {
      label: p.label,
      source: "calendar",
      start: dayOfText(p.start)!,
      breakStart: dayOfText(p.breakStart),
      weeks: pattern.weeks,
      breakWeeks: pattern.breakWeeks,
      breakLabel: pattern.breakLabel,
      studyLabel: pattern.studyLabel,
      flexWeek: pattern.flexWeek,
      stuvac: null,
      examStart: null,
      examEnd: null,
      results: null,
    };
    if (p.exams) {
      t.stuvac = dayOfText(p.exams.stuvac);
      t.examStart = dayOfText(p.exams.start);
      t.examEnd = dayOfText(p.exams.end);
      t.results = dayOfText(p.exams.results);
    } else {
      t.stuvac = teachingEnd(t);
      t.examStart = t.stuvac + 7;
      t.examEnd = t.examStart + 12;
    }
    return t;
  });
  publishedMemo.set(profile.id, made);
  return made;
}

// The shape the student's term and the timetable's guess share.
export type TermSetting = Pick<StudentTerm, "start" | "weeks" | "breakAfter" | "breakWeeks"> & Partial<Pick<StudentTerm, "examStart" | "examEnd">>;

export function termOfSetting(s: TermSetting, source: "student" | "timetable", profile: Profile): Term {
  const start = dayOfText(s.start)!;
  const pattern = profile.pattern;
  const t: Term = {
    label: `Term ${s.start.slice(0, 4)}`,
    source,
    start,
    breakStart: s.breakAfter !== null ? start + 7 * s.breakAfter : null,
    weeks: s.weeks,
    breakWeeks: s.breakWeeks,
    breakLabel: pattern && pattern.breakWeeks > 0 ? pattern.breakLabel : "Break",
    studyLabel: source === "student" ? (pattern?.studyLabel ?? null) : null,
    flexWeek: null,
    stuvac: null,
    examStart: null,
    examEnd: null,
    results: null,
  };
  if (source === "student") {
    const examStart = dayOfText(s.examStart);
    const examEnd = dayOfText(s.examEnd);
    if (examStart !== null && examEnd !== null) {
      t.examStart = examStart;
      t.examEnd = examEnd;
      if (examStart > teachingEnd(t)) t.stuvac = teachingEnd(t);
    }
  }
  return t;
}

export interface TimedEvent {
  start: string;
  allDay?: boolean;
}

// The term the timetable's classes suggest, or null when they do not make one.
export function inferTerm(events: readonly TimedEvent[], today: number): TermSetting | null {
  const counts = new Map<number, number>();
  for (const e of events) {
    if (e.allDay) continue;
    const at = new Date(e.start);
    if (Number.isNaN(at.getTime())) continue;
    const w = weekIndex(dayOfDate(at));
    counts.set(w, (counts.get(w) ?? 0) + 1);
  }
  const weeks = [...counts.keys()].sort((a, b) => a - b);
  if (weeks.length < 4) return null;
  const runs: number[][] = [];
  for (const w of weeks) {
    const run = runs[runs.length - 1];
    // A gap of up to three empty weeks keeps the run together.
    if (run && w - run[run.length - 1]! - 1 <= 3) run.push(w);
    else runs.push([w]);
  }
  const now = weekIndex(today);
  const run = [...(runs.find((r) => r[0]! <= now && now <= r[r.length - 1]!) ?? runs.find((r) => r[0]! > now) ?? runs[runs.length - 1]!)];
  while (run.length > 4 && counts.get(run[0]!) === 1 && run[1]! - run[0]! > 1) run.shift();
  while (run.length > 4 && counts.get(run[run.length - 1]!) === 1 && run[run.length - 1]! - run[run.length - 2]! > 1) run.pop();
  const first = run[0]!;
  const span = run[run.length - 1]! - first + 1;
  if (span < 4 || span > 20) return null;
  const gaps: number[][] = [];
  for (let w = first; w < first + span; w++) {
    if (counts.has(w)) continue;
    const gap = gaps[gaps.length - 1];
    if (gap && gap[gap.length - 1] === w - 1) gap.push(w);
    else gaps.push([w]);
  }
  const start = textOfDay(mondayOfWeek(first));
  if (gaps.length === 1 && gaps[0]!.length <= 2) {
    const gap = gaps[0]!;
    return { start, weeks: span - gap.length, breakAfter: gap[0]! - first, breakWeeks: gap.length };
  }
  return { start, weeks: span, breakAfter: null, breakWeeks: 1 };
}

export function buildTermList(profile: Profile, student: StudentTerm | null, inferred: TermSetting | null): Term[] {
  const list = [...publishedTerms(profile)];
  for (const extra of [student && termOfSetting(student, "student", profile), inferred && termOfSetting(inferred, "timetable", profile)]) {
    if (extra && !list.some((t) => overlaps(t, extra))) list.push(extra);
  }
  return list.sort((a, b) => a.start - b.start);
}

// The teaching week of a day within one term: a number, "break", or null outside teaching.
export function weekInTerm(t: Term, day: number): number | "break" | null {
  if (day < t.start || day >= teachingEnd(t)) return null;
  if (t.breakStart !== null && day >= t.breakStart && day < t.breakStart + 7 * t.breakWeeks) return "break";
  let week = Math.floor((day - t.start) / 7) + 1;
  if (t.breakStart !== null && day >= t.breakStart + 7 * t.breakWeeks) week -= t.breakWeeks;
  return week >= 1 && week <= t.weeks ? week : null;
}

export function teachingWeekOf(terms: readonly Term[], day: number): number | "break" | null {
  for (const t of terms) {
    const w = weekInTerm(t, day);
    if (w !== null) return w;
  }
  return null;
}

// A day in a break counts as the last teaching week before it.
export function weekCountingBreak(terms: readonly Term[], day: number): number | null {
  const w = teachingWeekOf(terms, day);
  if (typeof w === "number") return w;
  if (w === "break") {
    const before = teachingWeekOf(terms, day - 7);
    return typeof before === "number" ? before : null;
  }
  return null;
}

// The term weeks lists are sized by: today's term, else the next, else the last.
export function sizingTerm(terms: readonly Term[], today: number): Term | null {
  return terms.find((t) => t.start <= today && today <= lastDay(t)) ?? terms.find((t) => t.start > today) ?? terms[terms.length - 1] ?? null;
}

export function weeksInTerm(terms: readonly Term[], today: number, profile: Profile): number {
  return sizingTerm(terms, today)?.weeks ?? profile.pattern?.weeks ?? 13;
}

export const weekNumbers = (count: number) => Array.from({ length: count }, (_, i) => i + 1);

export type Phase =
  | { kind: "teaching"; week: number; term: Term }
  | { kind: "break"; term: Term; resumes: number; resumeWeek: number }
  | { kind: "stuvac"; term: Term }
  | { kind: "exams"; term: Term }
  | { kind: "over"; previous: Term | null; next: Term | null };

export function phaseOf(terms: readonly Term[], day: number): Phase {
  for (const t of terms) {
    const w = weekInTerm(t, day);
    if (typeof w === "number") return { kind: "teaching", week: w, term: t };
    if (w === "break" && t.breakStart !== null) {
      const resumes = t.breakStart + 7 * t.breakWeeks;
      const at = weekInTerm(t, resumes);
      return { kind: "break", term: t, resumes, resumeWeek: typeof at === "number" ? at : 1 };
    }
    if (t.stuvac !== null && t.examStart !== null && t.stuvac <= day && day < t.examStart) return { kind: "stuvac", term: t };
    if (t.examStart !== null && t.examEnd !== null && t.examStart <= day && day <= t.examEnd) return { kind: "exams", term: t };
  }
  const previous = [...terms].reverse().find((t) => lastDay(t) < day) ?? null;
  const next = terms.find((t) => t.start > day) ?? null;
  return { kind: "over", previous, next };
}

export interface StatusLine {
  label: string;
  detail: string | null;
}

export function statusLine(terms: readonly Term[], day: number, profile: Profile): StatusLine {
  const p = phaseOf(terms, day);
  switch (p.kind) {
    case "teaching": {
      const t = p.term;
      let detail: string;
      if (t.flexWeek !== null && p.week === t.flexWeek) detail = "Flexibility week";
      else if (t.studyLabel && t.stuvac !== null) detail = `${t.studyLabel} ${relativeDayText(day, t.stuvac)}`;
      else if (t.examStart !== null) detail = `Exams ${relativeDayText(day, t.examStart)}`;
      else detail = `Teaching ends ${relativeDayText(day, teachingEnd(t))}`;
      return { label: `Week ${p.week} of ${t.weeks || weeksInTerm(terms, day, profile)}`, detail };
    }
    case "break":
      return { label: p.term.breakLabel, detail: `Week ${p.resumeWeek} from ${shortDay(p.resumes, day)}` };
    case "stuvac":
      return { label: p.term.studyLabel ?? "Before exams", detail: p.term.examStart !== null ? `Exams ${relativeDayText(day, p.term.examStart)}` : null };
    case "exams":
      return { label: "Exam period", detail: p.term.examEnd !== null ? `Ends ${shortDay(p.term.examEnd, day)}` : null };
    case "over": {
      let detail: string | null = null;
      if (p.previous?.results != null && p.previous.results > day) detail = `Results ${shortDay(p.previous.results, day)}`;
      else if (p.next) detail = `${p.next.label.split(/\s+/)[0]} starts ${shortDay(p.next.start, day)}`;
      return { label: "Semester over", detail };
    }
  }
}

export function breakLabel(terms: readonly Term[], profile: Profile): string {
  return terms[0]?.breakLabel ?? profile.pattern?.breakLabel ?? "Mid-semester break";
}

export const studyLabelOf = (t: Term | null) => t?.studyLabel ?? null;

// The live term list: the university in force, the student's term and the timetable's guess.
// A change counter moves with every save of the student's term and every new guess, and the
// list is rebuilt only when it or the university moves.

let inferred: TermSetting | null = null;
let counter = 0;
let memo: { key: string; list: Term[] } | null = null;
const watchers = subscribers();

export const subscribeTerms = watchers.subscribe;

subscribeStudentTerm(() => {
  counter += 1;
  watchers.notify();
});

export function feedTimetable(events: readonly TimedEvent[], today: Date = new Date()): void {
  const next = inferTerm(events, dayOfDate(today));
  if (JSON.stringify(next) === JSON.stringify(inferred)) return;
  inferred = next;
  counter += 1;
  watchers.notify();
}

export function termList(): Term[] {
  const key = `${universityInForce() ?? ""}:${counter}`;
  if (memo?.key !== key) memo = { key, list: buildTermList(currentProfile(), readStudentTerm(), inferred) };
  return memo.list;
}

export const currentWeeks = (now: Date = new Date()) => weeksInTerm(termList(), dayOfDate(now), currentProfile());
export const teachingWeek = (date: Date) => teachingWeekOf(termList(), dayOfDate(date));
export const currentStatus = (now: Date = new Date()) => statusLine(termList(), dayOfDate(now), currentProfile());

// Today for the settings card: the status line and where its dates come from; null with no term.
export function termNow(now: Date): TermNow | null {
  const terms = termList();
  if (terms.length === 0) return null;
  const day = dayOfDate(now);
  const line = statusLine(terms, day, currentProfile());
  const p = phaseOf(terms, day);
  const named = p.kind === "over" ? (p.previous ?? p.next) : p.term;
  if (!named) return null;
  return { label: line.label, detail: line.detail, source: named.source, termLabel: named.source === "calendar" ? named.label : null };
}
