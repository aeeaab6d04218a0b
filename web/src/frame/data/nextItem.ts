import { calendarDaysBetween, shortDate } from "../dates";
import { streamOfTitle } from "./courses";
import type { Assessment, ClassEvent } from "./types";

// The next thing of one unit and the short line that names it, as the sidebar's unit rows and
// the desktop widget show it.

export type NextItem =
  | { kind: "assessment"; assessment: Assessment; line: string; overdue: boolean }
  | { kind: "class"; event: ClassEvent; line: string }
  | { kind: "none"; line: string };

const DAY = 86_400_000;
const WEEK = 7 * DAY;
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

const at = (iso: string | null | undefined) => (iso ? new Date(iso).getTime() : Number.NaN);
const sameUnit = (a: string | null | undefined, code: string) => (a ?? "").trim().toUpperCase() === code.toUpperCase();

// "2pm", "9:05am"; noon and midnight read 12.
export function clockTime(date: Date): string {
  const h = date.getHours();
  const m = date.getMinutes();
  return `${h % 12 === 0 ? 12 : h % 12}${m === 0 ? "" : `:${String(m).padStart(2, "0")}`}${h < 12 ? "am" : "pm"}`;
}

// "today", a weekday within 6 days, else weekday, day and month.
export function dayWord(date: Date, now: Date): string {
  const days = calendarDaysBetween(now, date);
  if (days === 0) return "today";
  if (days >= 1 && days <= 6) return WEEKDAYS[date.getDay()]!;
  return shortDate(date);
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// "Lecture" or "Tutorial" when the class says which, else its title without the unit code, else
// "Class".
export function classWord(event: ClassEvent, code: string): string {
  const stream = event.stream ?? streamOfTitle(event.title);
  if (stream === "lecture") return "Lecture";
  if (stream === "tutorial") return "Tutorial";
  const separators = "[\\s\\-–—:|·,/()\\[\\]]*";
  const bare = event.title
    .replace(new RegExp(`${separators}${escapeRegExp(code)}${separators}`, "gi"), " ")
    .replace(/\s+/g, " ")
    .trim();
  return bare === "" ? "Class" : bare;
}

// Overdue first, then the earlier due time, then the heavier weight.
export function byUrgency(now: number) {
  return (a: Assessment, b: Assessment) => {
    const lateA = at(a.due) < now ? 0 : 1;
    const lateB = at(b.due) < now ? 0 : 1;
    if (lateA !== lateB) return lateA - lateB;
    const due = at(a.due) - at(b.due);
    if (due !== 0) return due;
    return (b.weight ?? -1) - (a.weight ?? -1);
  };
}

export function unitNextItem(code: string, assessments: readonly Assessment[], events: readonly ClassEvent[], now: Date): NextItem {
  const t = now.getTime();
  const candidates = assessments
    .filter((a) => sameUnit(a.unit, code) && (a.status === "todo" || a.status === "doing") && !Number.isNaN(at(a.due)))
    .sort(byUrgency(t));
  const describe = (a: Assessment): NextItem => {
    const overdue = at(a.due) < t;
    return { kind: "assessment", assessment: a, overdue, line: `${a.name} · ${overdue ? "overdue" : dayWord(new Date(at(a.due)), now)}` };
  };
  const pressing = candidates.find((a) => at(a.due) <= t + WEEK);
  if (pressing) return describe(pressing);
  const nextClass = events
    .filter((e) => sameUnit(e.unit, code) && !e.allDay && at(e.start) >= t && at(e.start) <= t + WEEK)
    .sort((a, b) => at(a.start) - at(b.start))[0];
  if (nextClass) {
    const start = new Date(at(nextClass.start));
    const day = dayWord(start, now);
    const words = [classWord(nextClass, code), day === "today" ? null : day, clockTime(start)];
    return { kind: "class", event: nextClass, line: words.filter(Boolean).join(" ") };
  }
  if (candidates[0]) return describe(candidates[0]);
  return { kind: "none", line: "Nothing coming up" };
}
