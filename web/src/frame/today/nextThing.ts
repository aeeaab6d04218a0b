import { calendarDaysBetween, clock24 } from "../dates";
import { dueText } from "../due";
import { byUrgency, type Assessment, type ClassEvent } from "../data";

// What matters next on Today, and the one sentence that says it.

export type NextThing =
  | { kind: "class"; event: ClassEvent; minutes: number }
  | { kind: "assessment"; assessment: Assessment }
  | { kind: "none" };

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const SOON = 90 * MINUTE;

const time = (iso: string | null | undefined) => (iso ? new Date(iso).getTime() : Number.NaN);

export const isOpen = (a: Assessment) => (a.status === "todo" || a.status === "doing") && !Number.isNaN(time(a.due));

export function openAssessmentsInOrder(assessments: readonly Assessment[], now: Date): Assessment[] {
  return assessments.filter(isOpen).sort(byUrgency(now.getTime()));
}

// Today's timed classes, earliest first.
export function classesOfDay(events: readonly ClassEvent[], now: Date): ClassEvent[] {
  return events
    .filter((e) => !e.allDay && !Number.isNaN(time(e.start)) && calendarDaysBetween(now, new Date(time(e.start))) === 0)
    .sort((a, b) => time(a.start) - time(b.start));
}

// Whole minutes until a start; a start within the current minute reads 0.
export const minutesUntil = (start: string, now: Date) => Math.ceil((time(start) - now.getTime()) / MINUTE);

// The earliest class of today that starts within the next 90 minutes (one that has just begun, in
// the last minute, still counts); else the first open assessment in urgency order; else nothing.
export function nextThing(events: readonly ClassEvent[], assessments: readonly Assessment[], now: Date): NextThing {
  const t = now.getTime();
  const soon = classesOfDay(events, now).find((e) => time(e.start) > t - MINUTE && time(e.start) <= t + SOON);
  if (soon) return { kind: "class", event: soon, minutes: Math.max(0, minutesUntil(soon.start, now)) };
  const first = openAssessmentsInOrder(assessments, now)[0];
  return first ? { kind: "assessment", assessment: first } : { kind: "none" };
}

const FULL_WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
const FULL_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

export const fullWeekday = (d: Date) => FULL_WEEKDAYS[d.getDay()]!;
export const fullMonth = (d: Date) => FULL_MONTHS[d.getMonth()]!;

export interface Statement {
  // The class's title or the assessment's name, when something is next.
  subject: string | null;
  // What follows the subject, without the full stop.
  rest: string;
  urgent: boolean;
}

export const statementText = (s: Statement) => `${s.subject ? `${s.subject} ${s.rest}` : s.rest}.`;

export function statement(next: NextThing, hasAnything: boolean, now: Date): Statement {
  if (next.kind === "none") return { subject: null, rest: hasAnything ? "Nothing due and no class soon" : "Nothing here yet", urgent: false };
  if (next.kind === "class") {
    const { minutes, event } = next;
    const rest =
      minutes <= 0
        ? "is starting now"
        : minutes < 60
          ? `in ${minutes} minute${minutes === 1 ? "" : "s"}`
          : `at ${clock24(new Date(time(event.start)))}`;
    return { subject: event.title, rest, urgent: false };
  }
  const { assessment } = next;
  const due = new Date(time(assessment.due));
  const left = due.getTime() - now.getTime();
  if (left <= 48 * HOUR) {
    const relative = dueText(due, now).text;
    return { subject: assessment.name, rest: left < 0 ? `is ${relative}` : `due ${relative}`, urgent: true };
  }
  const days = calendarDaysBetween(now, due);
  const rest = days <= 7 ? `due ${fullWeekday(due)}` : `due ${due.getDate()} ${fullMonth(due)}`;
  return { subject: assessment.name, rest, urgent: false };
}
