import { dueText, readLocalJson, removeLocal, shortDate, writeLocalJson, type Assessment, type ClassEvent } from "../frame";
import { classify, EXAM_WORDS } from "./assessments";
import { dateOfDay, dayOfDate, hhmm, lastDay, teachingWeekOf, textOfDay, type Term } from "./term";
import type { ExamEntry } from "./deadlines";
import { displayNameOfKey } from "./units";

// Exams: where each coming exam's date and room come from (what the student typed, the timetable,
// Canvas, or the start of the exam period as a plan), and the exam plan, spaced revision blocks
// counting down to each exam, placed around classes and the study blocks already kept.

export const EXAM_DATES_KEY = "tuvora-exam-dates";
export const EXAM_DETAILS_KEY = "tuvora-exam-details";

export interface ExamDateEntry {
  // The local date and time as typed, "YYYY-MM-DDTHH:MM", or null.
  when: string | null;
  venue: string;
  seat: string;
  conditions: string;
}

export interface StoredUnitDetails {
  name: string;
  when: string | null;
  whenText: string;
  venue: string;
  seat: string;
  conditions: string;
}

export type DetailsSource = "timetable" | "canvas" | "manual" | "none";

export const SOURCE_LABELS: Record<DetailsSource, string> = {
  timetable: "From your timetable",
  canvas: "From Canvas",
  manual: "Entered by you",
  none: "Not set yet",
};

export interface UnitExamDetails extends StoredUnitDetails {
  unit: string;
  source: DetailsSource;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const LOCAL_WHEN = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;

// A typed local date and time as a date, or null.
export function dateOfWhen(when: string | null | undefined): Date | null {
  if (!when) return null;
  const m = LOCAL_WHEN.exec(when);
  if (m) {
    const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]));
    return d.getMonth() === Number(m[2]) - 1 ? d : null;
  }
  const d = new Date(when);
  return Number.isNaN(d.getTime()) ? null : d;
}

export function readExamDates(): Record<string, ExamDateEntry> {
  const raw = readLocalJson(EXAM_DATES_KEY);
  const out: Record<string, ExamDateEntry> = {};
  if (!isObject(raw)) return out;
  for (const [id, e] of Object.entries(raw)) {
    if (!isObject(e)) continue;
    const when = typeof e.when === "string" && LOCAL_WHEN.test(e.when) ? e.when : null;
    out[id] = { when, venue: text(e.venue), seat: text(e.seat), conditions: text(e.conditions) };
  }
  return out;
}

// Stores one exam's details from a fresh read; an entry with nothing in it is deleted.
export function saveExamDates(id: string, entry: ExamDateEntry): void {
  const all = readExamDates();
  const clean = { when: entry.when && LOCAL_WHEN.test(entry.when) ? entry.when : null, venue: entry.venue.trim(), seat: entry.seat.trim(), conditions: entry.conditions.trim() };
  if (!clean.when && !clean.venue && !clean.seat && !clean.conditions) delete all[id];
  else all[id] = clean;
  writeLocalJson(EXAM_DATES_KEY, all);
}

export function readUnitDetails(): Record<string, StoredUnitDetails> {
  const raw = readLocalJson(EXAM_DETAILS_KEY);
  const out: Record<string, StoredUnitDetails> = {};
  if (!isObject(raw)) return out;
  for (const [unit, e] of Object.entries(raw)) {
    if (!isObject(e)) continue;
    out[unit] = { name: text(e.name), when: typeof e.when === "string" && e.when !== "" ? e.when : null, whenText: text(e.whenText), venue: text(e.venue), seat: text(e.seat), conditions: text(e.conditions) };
  }
  return out;
}

export function clearUnitDetails(unit: string): void {
  const all = readUnitDetails();
  if (!(unit in all)) return;
  delete all[unit];
  if (Object.keys(all).length === 0) removeLocal(EXAM_DETAILS_KEY);
  else writeLocalJson(EXAM_DETAILS_KEY, all);
}

const EMPTY_DETAILS = { whenText: "", venue: "", seat: "", conditions: "" };

// The unit's exam as the timetable or Canvas gives it, before anything the student stored.
export function derivedUnitDetails(unit: string, events: readonly ClassEvent[], assessments: readonly Assessment[]): UnitExamDetails {
  const event = events
    .filter((e) => e.unit === unit && EXAM_WORDS.test(e.title))
    .sort((a, b) => new Date(a.start).getTime() - new Date(b.start).getTime())[0];
  if (event) return { unit, ...EMPTY_DETAILS, name: event.title, when: event.start, venue: event.location ?? "", source: "timetable" };
  const time = (a: Assessment) => (a.due ? new Date(a.due).getTime() : Number.POSITIVE_INFINITY);
  const exam = assessments.filter((a) => a.unit === unit && (a.final || EXAM_WORDS.test(a.name))).sort((a, b) => time(a) - time(b))[0];
  if (exam) return { unit, ...EMPTY_DETAILS, name: exam.name, when: exam.due, whenText: exam.due ? "" : (exam.dueText ?? ""), source: "canvas" };
  return { unit, ...EMPTY_DETAILS, name: "Final exam", when: null, source: "none" };
}

export function unitExamDetails(unit: string, events: readonly ClassEvent[], assessments: readonly Assessment[], stored = readUnitDetails()): UnitExamDetails {
  const base = derivedUnitDetails(unit, events, assessments);
  const s = stored[unit];
  if (!s) return base;
  const out = { ...base };
  let typed = false;
  for (const key of ["name", "whenText", "venue", "seat", "conditions"] as const) {
    if (s[key] !== "") {
      out[key] = s[key];
      typed = true;
    }
  }
  if (s.when) out.when = s.when;
  if (typed) out.source = "manual";
  return out;
}

// The units' exam details Deadlines attaches to exam rows: those from the timetable or typed by the
// student that give a date, a venue or a seat.
export function unitExamEntries(units: readonly string[], events: readonly ClassEvent[], assessments: readonly Assessment[], stored = readUnitDetails()): ExamEntry[] {
  return units.flatMap((unit) => {
    const d = unitExamDetails(unit, events, assessments, stored);
    if ((d.source !== "timetable" && d.source !== "manual") || !(d.when || d.venue || d.seat)) return [];
    return [{ unit, name: d.name, when: d.when, venue: d.venue, seat: d.seat, conditions: d.conditions, source: d.source === "manual" ? "student" : "timetable" }];
  });
}

// 09:00 on the first day of the exam period of the first term whose exams end today or later,
// while that moment is still ahead.
export function plannedDate(terms: readonly Term[], now: Date): Date | null {
  const today = dayOfDate(now);
  const term = terms.find((t) => t.examStart !== null && t.examEnd !== null && t.examEnd >= today);
  if (!term || term.examStart === null) return null;
  const d = dateOfDay(term.examStart);
  d.setHours(9, 0, 0, 0);
  return d.getTime() > now.getTime() ? d : null;
}

export interface ComingExam {
  assessment: Assessment;
  at: Date | null;
  dated: boolean;
  source: DetailsSource;
  venue: string;
  seat: string;
  conditions: string;
  viaUnit: boolean;
}

export interface ExamInputs {
  assessments: readonly Assessment[];
  events: readonly ClassEvent[];
  now: Date;
  terms: readonly Term[];
  dates?: Record<string, ExamDateEntry>;
  units?: Record<string, StoredUnitDetails>;
}

const sameDay = (a: Date, b: Date) => dayOfDate(a) === dayOfDate(b);

export function comingExams({ assessments, events, now, terms, dates = readExamDates(), units = readUnitDetails() }: ExamInputs): ComingExam[] {
  const exams = assessments.filter((a) => classify(a) === "exam" && a.status !== "submitted" && a.status !== "marked");
  const planned = plannedDate(terms, now);
  const out: ComingExam[] = [];
  for (const a of exams) {
    const e = dates[a.id];
    const eWhen = dateOfWhen(e?.when);
    const d = a.due ? new Date(a.due) : null;
    const t = derivedUnitDetails(a.unit, events, []);
    const tWhen = t.source === "timetable" ? dateOfWhen(t.when) : null;
    const undatedOfUnit = exams.filter((x) => x.unit === a.unit && !x.due);
    const u = !d && undatedOfUnit.length === 1 ? unitExamDetails(a.unit, events, assessments, units) : null;
    const uWhen = dateOfWhen(u?.when);
    let at: Date | null = null;
    let source: DetailsSource = "none";
    let dated = false;
    let timetableSet = false;
    if (eWhen) [at, source, dated] = [eWhen, "manual", true];
    else if (tWhen && d && sameDay(tWhen, d)) [at, source, dated, timetableSet] = [tWhen, "timetable", true, true];
    else if (d) [at, source, dated] = [d, "canvas", true];
    else if (uWhen && u) [at, source, dated] = [uWhen, u.source, true];
    else if (planned) at = planned;
    const venue = e?.venue || u?.venue || (timetableSet ? t.venue : "");
    if (dated && at && at.getTime() <= now.getTime()) continue;
    out.push({ assessment: a, at, dated, source, venue, seat: e?.seat || u?.seat || "", conditions: e?.conditions || u?.conditions || "", viaUnit: u !== null && u.source === "manual" && !eWhen });
  }
  const time = (x: ComingExam) => x.at?.getTime() ?? Number.POSITIVE_INFINITY;
  return out.sort((x, y) => time(x) - time(y) || x.assessment.unit.localeCompare(y.assessment.unit));
}

// The teaching weeks up to the day before the exam, or every week of the term when that day is not
// in a teaching week.
export function weeksCovered(terms: readonly Term[], exam: Date): number[] {
  const before = dayOfDate(exam) - 1;
  const w = teachingWeekOf(terms, before);
  if (typeof w === "number") return Array.from({ length: w }, (_, i) => i + 1);
  const term = terms.find((t) => t.start <= before && before <= lastDay(t)) ?? terms.filter((t) => t.start <= before).pop();
  return term ? Array.from({ length: term.weeks }, (_, i) => i + 1) : [];
}

export function examDateText(exam: Pick<ComingExam, "at" | "dated">, now: Date): string {
  if (!exam.at) return "Date not out yet";
  if (!exam.dated) return `Date not out yet · planned to ${shortDate(exam.at)}`;
  return `${shortDate(exam.at)}, ${hhmm(exam.at)} · ${dueText(exam.at, now).text}`;
}

export function countdownText(at: Date, now: Date): string {
  const h = (at.getTime() - now.getTime()) / 3_600_000;
  if (h < 0) return -h < 24 ? `${Math.round(-h)} h ago` : `${Math.round(-h / 24)} days ago`;
  if (h < 1) return `in ${Math.max(1, Math.round(h * 60))} min`;
  if (h < 48) return `in ${Math.round(h)} h`;
  return `in ${Math.round(h / 24)} days`;
}

// The exam plan.

export interface PlanBlock {
  id: string;
  unit: string;
  assessmentId: string;
  // Plan blocks are "exam"; the other study blocks it is placed around keep their own source.
  source: "exam" | "own" | "week";
  date: string;
  start: string;
  end: string;
  title: string;
  why: string;
  week: number | null;
  kind: "review" | "practice";
}

export interface PlanExam {
  id: string;
  unit: string;
  name: string;
  at: Date;
  weight: number | null;
  dated: boolean;
  weeks: readonly number[];
}

export interface PlanSettings {
  earliest: number;
  latest: number;
  block: number;
  last: number;
  perDay: number;
  gap: number;
}

export const PLAN_SETTINGS: PlanSettings = { earliest: 9 * 60, latest: 21 * 60, block: 90, last: 120, perDay: 2, gap: 30 };

const OFFSETS = [1, 2, 3, 5, 7, 10, 14, 19, 25, 32, 40];
const PREFERRED = [16 * 60, 10 * 60, 13 * 60, 19 * 60];

export function weeksText(weeks: readonly number[]): string {
  if (weeks.length === 0) return "the unit";
  if (weeks.length === 1) return `week ${weeks[0]}`;
  const run = weeks.every((w, i) => i === 0 || w === weeks[i - 1]! + 1);
  if (run) return `weeks ${weeks[0]} to ${weeks[weeks.length - 1]}`;
  return `weeks ${weeks.slice(0, -1).join(", ")} and ${weeks[weeks.length - 1]}`;
}

// Splits a list into `parts` consecutive chunks as even as possible, the earlier ones larger.
function chunks<T>(list: readonly T[], parts: number): T[][] {
  const out: T[][] = [];
  let at = 0;
  for (let left = parts; left > 0; left--) {
    const size = Math.ceil((list.length - at) / left);
    out.push(list.slice(at, at + size));
    at += size;
  }
  return out;
}

export function blockTitles(n: number, weeks: readonly number[]): { title: string; kind: "review" | "practice"; weeks: number[] }[] {
  const paper = { title: "Practice paper under time", kind: "practice" as const, weeks: [] as number[] };
  if (n <= 0) return [];
  if (n === 1) return [paper];
  const r = Math.max(1, Math.min(Math.ceil((n - 1) * 0.6), Math.max(1, weeks.length)));
  const out: { title: string; kind: "review" | "practice"; weeks: number[] }[] = chunks(weeks, r).map((c) => ({
    title: c.length === 0 ? "Revise the unit" : `Revise ${weeksText(c)}`,
    kind: "review",
    weeks: c,
  }));
  const mixed = n - 1 - r;
  const thirds = weeks.length > 3 ? chunks(weeks, 3) : null;
  for (let k = 0; k < mixed; k++) {
    const picked = thirds ? [...new Set(thirds.map((c, j) => c[(2 * k + j) % c.length]!))].sort((a, b) => a - b) : [...weeks];
    out.push({ title: `Mixed practice, ${weeksText(picked)}`, kind: "practice", weeks: picked });
  }
  out.push(paper);
  return out;
}

const minutesOfText = (t: string) => Number(t.slice(0, 2)) * 60 + Number(t.slice(3, 5));
const clockOf = (m: number) => `${String(Math.floor(m / 60)).padStart(2, "0")}:${String(m % 60).padStart(2, "0")}`;

export function buildPlan(exams: readonly PlanExam[], now: Date, events: readonly ClassEvent[], kept: readonly PlanBlock[] = [], settings: PlanSettings = PLAN_SETTINGS): PlanBlock[] {
  const perDay = new Map<string, number>();
  for (const b of kept) if (b.source === "exam") perDay.set(b.date, (perDay.get(b.date) ?? 0) + 1);
  const placed: PlanBlock[] = [];
  const tomorrow = dayOfDate(now) + 1;
  const order = exams.filter((e) => e.at.getTime() > now.getTime()).sort((a, b) => a.at.getTime() - b.at.getTime() || a.unit.localeCompare(b.unit) || a.id.localeCompare(b.id));
  for (const exam of order) {
    const examDay = dayOfDate(exam.at);
    const weight = exam.weight ?? 25;
    const count = weight >= 40 ? 10 : weight >= 25 ? 8 : 6;
    const days = OFFSETS.map((o) => examDay - o)
      .filter((d) => d >= tomorrow && d <= examDay - 1)
      .slice(0, count)
      .sort((a, b) => a - b);
    const titles = blockTitles(days.length, exam.weeks);
    let floor = tomorrow;
    days.forEach((day, i) => {
      const last = i === days.length - 1;
      const length = last ? settings.last : settings.block;
      for (let d = day; d >= day - 3 && d >= floor; d--) {
        const date = textOfDay(d);
        if ((perDay.get(date) ?? 0) >= settings.perDay) continue;
        const start = freeStart(d, length, events, [...kept, ...placed], settings);
        if (start === null) continue;
        const t = titles[i]!;
        const before = examDay - d;
        const who = `${displayNameOfKey(exam.unit)} ${exam.name}`;
        placed.push({
          id: `exam:${exam.id}:${date}`,
          unit: exam.unit,
          assessmentId: exam.id,
          source: "exam",
          date,
          start: clockOf(start),
          end: clockOf(start + length),
          title: t.title,
          why: `${before === 1 ? `The day before ${who}` : `${before} days before ${who}`}${exam.dated ? "" : ", planned to the start of exams"}`,
          week: t.weeks.length === 1 ? t.weeks[0]! : null,
          kind: t.kind,
        });
        perDay.set(date, (perDay.get(date) ?? 0) + 1);
        floor = d + 1;
        break;
      }
    });
  }
  return placed.sort((a, b) => a.date.localeCompare(b.date) || a.start.localeCompare(b.start) || a.unit.localeCompare(b.unit));
}

function freeStart(day: number, length: number, events: readonly ClassEvent[], blocks: readonly PlanBlock[], s: PlanSettings): number | null {
  const midnight = dateOfDay(day).getTime();
  const busy: [number, number][] = [];
  for (const e of events) {
    if (e.allDay) continue;
    const a = (new Date(e.start).getTime() - midnight) / 60_000;
    const b = (new Date(e.end).getTime() - midnight) / 60_000;
    if (b <= 0 || a >= 1440) continue;
    busy.push([Math.max(0, a) - s.gap, Math.min(1440, b) + s.gap]);
  }
  const date = textOfDay(day);
  for (const b of blocks) if (b.date === date) busy.push([minutesOfText(b.start) - s.gap, minutesOfText(b.end) + s.gap]);
  const fits = (start: number) => start >= s.earliest && start + length <= s.latest && busy.every(([a, b]) => start + length <= a || start >= b);
  for (const start of PREFERRED) if (fits(start)) return start;
  for (let start = s.earliest; start + length <= s.latest; start += 15) if (fits(start)) return start;
  return null;
}

// The blocks as Markdown, for "Copy plan as markdown".
export function planMarkdown(blocks: readonly PlanBlock[]): string {
  return `# Exam plan\n\n${blocks.map((b) => `- ${b.date} ${b.start} to ${b.end}: ${b.unit} ${b.title}. ${b.why}.`).join("\n")}\n`;
}
