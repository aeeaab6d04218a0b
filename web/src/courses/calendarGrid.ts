import { clock24, localDay, readLocalJson, writeLocalJson } from "../frame";
import type { Timetable, TimetableEvent } from "./calendar";
import { FULL_MONTH_NAMES } from "./term";

// The sums behind the calendar page: which classes fall on a day, where a block sits on the week
// grid, where a drag lands, and the words of the class card and the status line.

export type Layer = "timetable" | "canvas" | "study" | "exam";
export const LAYERS: ReadonlyArray<{ key: Layer; label: string }> = [
  { key: "timetable", label: "Classes" },
  { key: "canvas", label: "Deadlines" },
  { key: "study", label: "Study blocks" },
  { key: "exam", label: "Exam plan" },
];
export type Hidden = Partial<Record<Layer, true>>;

export const HIDDEN_KEY = "tuvora-calendar-hidden";

export function readHidden(): Hidden {
  const raw = readLocalJson(HIDDEN_KEY);
  const out: Hidden = {};
  if (raw && typeof raw === "object" && !Array.isArray(raw)) for (const { key } of LAYERS) if ((raw as Record<string, unknown>)[key] === true) out[key] = true;
  return out;
}

export const writeHidden = (hidden: Hidden) => void writeLocalJson(HIDDEN_KEY, hidden);

// Classes of one local day.

export interface DayClass {
  key: string;
  start: string;
  end: string;
  title: string;
  unit?: string;
  where?: string;
}

export const minutesOf = (hhmm: string) => Number(hhmm.slice(0, 2)) * 60 + Number(hhmm.slice(3, 5));
export const hhmm = (minutes: number) => `${String(Math.floor(minutes / 60)).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;

export function classesOfDay(events: readonly TimetableEvent[], day: string, hidden: Hidden = {}): DayClass[] {
  if (hidden.timetable) return [];
  const out: DayClass[] = [];
  for (const e of events) {
    if (e.allDay) continue;
    const start = new Date(e.start);
    if (localDay(start) !== day) continue;
    const end = new Date(e.end);
    out.push({
      key: e.uid,
      start: clock24(start),
      end: localDay(end) === day ? clock24(end) : "24:00",
      title: e.title,
      ...(e.unit ? { unit: e.unit } : {}),
      ...(e.where ? { where: e.where } : {}),
    });
  }
  return out.sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0));
}

// The week grid.

export const HOUR_PX = 46;

export interface Span {
  start: number;
  end: number;
}

// The shown hours: 8 to 22, widened to the earliest start and the latest end (at most 24).
export function gridHours(items: readonly Span[]): { first: number; last: number } {
  let first = 8;
  let last = 22;
  for (const i of items) {
    first = Math.min(first, Math.floor(i.start / 60));
    last = Math.max(last, Math.min(24, Math.ceil(i.end / 60)));
  }
  return { first, last };
}

export function blockBox(item: Span, first: number): { top: number; height: number } {
  return { top: ((item.start - first * 60) / 60) * HOUR_PX + 1, height: Math.max(20, ((item.end - item.start) / 60) * HOUR_PX - 2) };
}

// What a class block has room for.
export const blockRoom = (height: number) => ({ times: height > 84, where: height > 62 });

const snap = (minutes: number) => Math.round(minutes / 15) * 15;
const pointerMinute = (y: number, first: number) => first * 60 + (y / HOUR_PX) * 60;

// A press on an empty spot: the half hour under the pointer, between the first hour and one hour
// before the last.
export function pressMinute(y: number, first: number, last: number): number {
  const at = first * 60 + Math.floor(y / (HOUR_PX / 2)) * 30;
  return Math.min(Math.max(at, first * 60), last * 60 - 60);
}

// A move: the grabbed point's minute snapped to 15, kept inside the shown hours with the length.
export function moveStart(y: number, first: number, last: number, length: number): number {
  return Math.min(Math.max(snap(pointerMinute(y, first)), first * 60), Math.max(first * 60, last * 60 - length));
}

// A resize: the end snapped to 15, at least 15 minutes after the start, at most the last hour.
export function resizeEnd(y: number, start: number, first: number, last: number): number {
  return Math.min(Math.max(snap(pointerMinute(y, first)), start + 15), last * 60);
}

export interface Placed {
  date: string;
  start: number;
  end: number;
}

// Two items trade places: each takes the other's date and start and keeps its own length, starting
// earlier where that length would pass midnight, so that each ends by midnight (a break too).
export function swapPlaces<A extends Placed, B extends Placed>(a: A, b: B): [A, B] {
  const place = <T extends Placed>(item: T, to: Placed): T => {
    const length = item.end - item.start;
    const start = Math.max(0, Math.min(to.start, 24 * 60 - length));
    return { ...item, date: to.date, start, end: start + length };
  };
  return [place(a, b), place(b, a)];
}

// Dragging on the week grid. A move starts once the pointer has travelled this far; a resize at once.
export const DRAG_START_PX = 5;

export interface GridItem extends Placed {
  key: string;
}

export type Drop = { kind: "move"; date: string; start: number; end: number } | { kind: "swap"; other: GridItem };

export interface DragAt {
  mode: "move" | "resize";
  item: GridItem;
  // The day column under the pointer and the pointer's height over the grid's top, in pixels.
  date: string;
  y: number;
  // For a move, how far below the item's top it was grabbed.
  grab: number;
  first: number;
  last: number;
  // The other items that can be dragged: dropping onto one swaps with it.
  others: readonly GridItem[];
}

// Where a drag lands: a swap with the draggable item under the pointer, else the snapped new place;
// null when that is where the item already is.
export function dropOf(d: DragAt): Drop | null {
  const length = d.item.end - d.item.start;
  if (d.mode === "move") {
    const minute = d.first * 60 + (d.y / HOUR_PX) * 60;
    const under = d.others.find((o) => o.key !== d.item.key && o.date === d.date && o.start <= minute && minute < o.end);
    if (under) return { kind: "swap", other: under };
    const start = moveStart(d.y - d.grab, d.first, d.last, length);
    if (d.date === d.item.date && start === d.item.start) return null;
    return { kind: "move", date: d.date, start, end: start + length };
  }
  const end = resizeEnd(d.y, d.item.start, d.first, d.last);
  if (end === d.item.end) return null;
  return { kind: "move", date: d.item.date, start: d.item.start, end };
}

// Dates.

const MONTHS = FULL_MONTH_NAMES;
export const WEEKDAY_SHORT = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

export const dateAt = (day: string) => new Date(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)));
export const addDays = (day: Date, n: number) => new Date(day.getFullYear(), day.getMonth(), day.getDate() + n);
export const mondayOf = (day: Date) => addDays(day, -((day.getDay() + 6) % 7));

// The seven days of the week `offset` weeks from the one holding `today`.
export function weekDays(today: Date, offset: number): Date[] {
  const monday = addDays(mondayOf(today), offset * 7);
  return Array.from({ length: 7 }, (_, i) => addDays(monday, i));
}

// "3 to 9 March", "28 February to 6 March"; the year added when it is not the current one.
export function weekRange(days: readonly Date[], today: Date): string {
  const a = days[0]!;
  const b = days[days.length - 1]!;
  const year = (d: Date) => (d.getFullYear() !== today.getFullYear() ? ` ${d.getFullYear()}` : "");
  const left = a.getMonth() === b.getMonth() && a.getFullYear() === b.getFullYear() ? `${a.getDate()}` : `${a.getDate()} ${MONTHS[a.getMonth()]}${a.getFullYear() !== b.getFullYear() ? year(a) : ""}`;
  return `${left} to ${b.getDate()} ${MONTHS[b.getMonth()]}${year(b)}`;
}

export function monthTitle(month: Date, today: Date): string {
  return MONTHS[month.getMonth()]! + (month.getFullYear() !== today.getFullYear() ? ` ${month.getFullYear()}` : "");
}

export const longDate = (d: Date) => `${["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"][d.getDay()]} ${d.getDate()} ${MONTHS[d.getMonth()]}`;

// The month `offset` months from today's: weeks from the Monday on or before the 1st to the Sunday
// on or after the last day.
export function monthWeeks(today: Date, offset: number): { month: Date; weeks: Date[][] } {
  const month = new Date(today.getFullYear(), today.getMonth() + offset, 1);
  const last = new Date(month.getFullYear(), month.getMonth() + 1, 0);
  const weeks: Date[][] = [];
  for (let monday = mondayOf(month); monday <= last; monday = addDays(monday, 7)) weeks.push(Array.from({ length: 7 }, (_, i) => addDays(monday, i)));
  return { month, weeks };
}

// The class card.

const ONLINE = /\b(?:online|zoom|virtual|remote|webinar|microsoft teams|tbc|tba|to be confirmed)\b/i;
export const MAPS_SITE = "https://www.openstreetmap.org/search";

// The map link of a location, or null for an online or undecided place. The campus goes after it
// unless the location already names a university or reads as a street address.
export function mapsLink(where: string | undefined, campus: string | null): string | null {
  const place = (where ?? "").trim();
  if (place === "" || ONLINE.test(place)) return null;
  const named = /universit|college|campus/i.test(place) || /^\d+[A-Za-z]?\s+\S+.*\b(?:street|st|road|rd|avenue|ave|lane|ln|drive|dr|parade|pde|place|pl|way|highway|hwy|boulevard|blvd)\b/i.test(place);
  const query = campus && !named ? `${place}, ${campus}` : place;
  return `${MAPS_SITE}?query=${encodeURIComponent(query)}`;
}

const TUTORIAL = /\b(?:tutorials?|tutes?|workshops?|practicals?|pracs?|labs?|laborator(?:y|ies))\b/i;
const LECTURE = /\blectures?\b/i;

export function streamOfTitle(title: string): "lecture" | "tutorial" | "seminar" | null {
  if (LECTURE.test(title) && !TUTORIAL.test(title)) return "lecture";
  if (TUTORIAL.test(title) && !LECTURE.test(title)) return "tutorial";
  if (/\bseminars?\b/i.test(title)) return "seminar";
  return null;
}

// The status line's words.

export function statusText(timetable: Timetable): string {
  const classes = timetable.events.filter((e) => !e.allDay);
  const units = new Set(classes.flatMap((e) => (e.unit ? [e.unit] : []))).size;
  const head = timetable.source.kind === "subscription" ? "Subscribed to your timetable" : `Imported ${timetable.source.label}`;
  const count = `${classes.length} ${classes.length === 1 ? "class" : "classes"}${units > 0 ? ` across ${units} ${units === 1 ? "unit" : "units"}` : ""}`;
  const at = new Date(timetable.source.importedAt);
  const updated = Number.isFinite(at.getTime()) ? ` · updated ${at.getDate()} ${MONTHS[at.getMonth()]}, ${clock24(at)}` : "";
  return `${head} · ${count}${updated}`;
}

export const importedToast = (timetable: Timetable) => {
  const n = timetable.events.filter((e) => !e.allDay).length;
  return `Timetable imported: ${n} ${n === 1 ? "class" : "classes"}`;
};
