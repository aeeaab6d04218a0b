import { isDesktopShell, type StoredTimetable as Timetable, type TimetableEvent } from "../frame";
import { invoke } from "../shell";
import { firstCode } from "./units";

// The student's timetable from a calendar (.ics) text: a flat list of class occurrences, sorted by
// start, with the unit code each one names. Only the part of iCalendar that university timetables
// use is read. Time-zone parameters are read past: a time without a trailing Z is the student's own
// wall clock, so every occurrence is built from its local date and clock time through the
// platform's Date, which is what keeps a weekly class at 09:00 across a daylight-saving change.

export type { TimetableEvent, TimetableSource, StoredTimetable as Timetable } from "../frame";

export class CalendarError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CalendarError";
  }
}

export const NEEDS_DESKTOP = "Subscribing needs the Tuvora desktop app. You can upload the .ics file instead.";
export const BAD_LINK = "Use an https:// or webcal:// calendar link";
export const NOT_A_FEED = "That link didn't return a calendar (.ics) file";
export const NOT_A_CALENDAR = "That isn't a calendar (.ics) file";
export const NO_EVENTS = "That calendar has no events in it";
export const UNREACHABLE = "Couldn't reach the calendar server (unknown error)";

export const DEFAULT_LABEL = "Calendar subscription";
// Occurrences one recurring event may make.
export const PER_EVENT_CAP = 500;
// Occurrences of a whole calendar. The per-event bound alone lets a large feed of recurring
// events make millions of them on the interface thread, and a timetable that large no longer fits
// in local storage.
export const OCCURRENCE_CAP = 10_000;

const WEEKDAYS = ["SU", "MO", "TU", "WE", "TH", "FR", "SA"];

// Sources.

// The calendar text behind a subscription link, fetched natively. The link is a secret of the
// student's: it goes to the native fetch and nowhere else.
export async function fetchCalendarText(link: string): Promise<{ ics: string; fetchedAt: string }> {
  if (!isDesktopShell()) throw new CalendarError(NEEDS_DESKTOP);
  let url = link.trim();
  if (/^webcal:\/\//i.test(url)) url = "https://" + url.slice(9);
  if (!/^https:\/\/./i.test(url)) throw new CalendarError(BAD_LINK);
  let answer: unknown;
  try {
    answer = await invoke<unknown>("ics_fetch", { url });
  } catch (e) {
    const message = e instanceof Error ? e.message : typeof e === "string" ? e : "";
    throw new CalendarError(message || UNREACHABLE);
  }
  const text = answer && typeof answer === "object" ? (answer as { text?: unknown }).text : undefined;
  const ics = typeof text === "string" ? text : "";
  if (!ics.includes("BEGIN:VCALENDAR")) throw new CalendarError(NOT_A_FEED);
  return { ics, fetchedAt: new Date().toISOString() };
}

function parseOrFail(text: string): TimetableEvent[] {
  let events: TimetableEvent[];
  try {
    events = parseCalendar(text);
  } catch (e) {
    if (e instanceof CalendarError) throw e;
    throw new CalendarError(e instanceof Error ? e.message : String(e));
  }
  if (events.length === 0) throw new CalendarError(NO_EVENTS);
  return events;
}

export async function subscribe(link: string, label: string = DEFAULT_LABEL): Promise<Timetable> {
  if (!isDesktopShell()) throw new CalendarError(NEEDS_DESKTOP);
  const { ics, fetchedAt } = await fetchCalendarText(link);
  const events = parseOrFail(ics);
  return { events, source: { kind: "subscription", label, url: link.trim(), importedAt: fetchedAt } };
}

export function fromFile(text: string, label: string, importedAt: string = new Date().toISOString()): Timetable {
  return { events: parseOrFail(text), source: { kind: "file", label, importedAt } };
}

// Values.

interface Stamp {
  at: Date;
  allDay: boolean;
}

// A calendar date and clock time in local time. Built by setting the fields rather than by adding
// milliseconds, so a day always lands on its own local date and keeps its clock time. Overflowing
// days roll over into the next month, which is what recurrence steps rely on.
function localAt(year: number, month: number, day: number, h = 0, m = 0, s = 0): Date {
  // The constructor reads a year below 100 as 19xx; from 100 on it gives the same as the setters.
  if (year >= 100) return new Date(year, month, day, h, m, s);
  const d = new Date(2000, 0, 1);
  d.setFullYear(year, month, day);
  d.setHours(h, m, s, 0);
  return d;
}

const valid = (d: Date) => Number.isFinite(d.getTime());

export function parseDateTime(raw: string): Stamp | null {
  const m = /^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})?(Z)?)?$/.exec(raw.trim());
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]) - 1, Number(m[3])];
  if (month > 11 || day < 1 || day > 31) return null;
  if (m[4] === undefined) {
    const at = localAt(year, month, day);
    return at.getDate() === day ? { at, allDay: true } : null;
  }
  const [h, min, s] = [Number(m[4]), Number(m[5]), Number(m[6] ?? 0)];
  if (h > 23 || min > 59 || s > 59) return null;
  let at: Date;
  if (m[7]) {
    at = new Date(0);
    at.setUTCFullYear(year, month, day);
    at.setUTCHours(h, min, s, 0);
    if (at.getUTCDate() !== day) return null;
  } else {
    at = localAt(year, month, day, h, min, s);
    // A clock time skipped by a daylight-saving change moves forward, but the date stays; a day
    // past the month's end rolls into the next month and does not parse.
    if (at.getDate() !== day) return null;
  }
  return valid(at) ? { at, allDay: false } : null;
}

// Minutes of a duration such as "PT1H30M"; null when it does not parse (a sign included).
export function parseDuration(raw: string): number | null {
  const m = /^P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/.exec(raw.trim());
  if (!m) return null;
  const n = (i: number) => Number(m[i] ?? 0);
  return ((n(1) * 7 + n(2)) * 24 + n(3)) * 60 + n(4) + n(5) / 60;
}

// One pass, so an escaped backslash before an "n" stays a backslash and an "n".
export const unescapeText = (text: string) => (text.indexOf("\\") < 0 ? text : text.replace(/\\([nN,;\\])/g, (_, c: string) => (c === "n" || c === "N" ? "\n" : c)));

// Lines.

interface Property {
  name: string;
  value: string;
}

type RawEvent = Map<string, string[]>;

// Where the name and parameters end: the first ":" outside a quoted parameter value, since a
// quoted value (a TZID, an ALTREP address) may itself hold ":" or ";".
function valueStart(line: string): number {
  const colon = line.indexOf(":");
  const quote = line.indexOf('"');
  if (quote < 0 || (colon >= 0 && colon < quote)) return colon;
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (c === '"') quoted = !quoted;
    else if (c === ":" && !quoted) return i;
  }
  return line.indexOf(":");
}

function propertyOf(line: string): Property | null {
  const at = valueStart(line);
  if (at < 0) return null;
  const head = line.slice(0, at);
  const semi = head.includes('"') ? head.search(/;(?=(?:[^"]*"[^"]*")*[^"]*$)/) : head.indexOf(";");
  const name = (semi < 0 ? head : head.slice(0, semi)).trim().toUpperCase();
  return name === "" ? null : { name, value: line.slice(at + 1) };
}

// Calls `each` with every line of the text, unfolded: a line break is CRLF, LF or a lone CR, and a
// line that begins with a blank or a tab continues the line before it without that first character.
// Read in one pass over the text, without copies of the whole of it, since a feed may be megabytes.
export function forEachLine(text: string, each: (line: string) => void): void {
  const n = text.length;
  let lf = text.indexOf("\n");
  let cr = text.indexOf("\r");
  let pending: string | null = null;
  for (let pos = 0; pos <= n; ) {
    if (lf !== -1 && lf < pos) lf = text.indexOf("\n", pos);
    if (cr !== -1 && cr < pos) cr = text.indexOf("\r", pos);
    const end = lf === -1 ? (cr === -1 ? n : cr) : cr === -1 ? lf : Math.min(lf, cr);
    const c = text.charCodeAt(pos);
    if (pending !== null && end > pos && (c === 32 || c === 9)) pending += text.slice(pos + 1, end);
    else {
      if (pending !== null) each(pending);
      pending = text.slice(pos, end);
    }
    pos = end + (text.charCodeAt(end) === 13 && text.charCodeAt(end + 1) === 10 ? 2 : 1);
  }
  if (pending !== null) each(pending);
}

// Whether a line begins with "BEGIN:" or "END:" in any case; the first letter is looked at before
// the pattern, as almost no line begins so.
const opens = (line: string) => (line.charCodeAt(0) | 32) === 98 && /^BEGIN:/i.test(line);
const closes = (line: string) => (line.charCodeAt(0) | 32) === 101 && /^END:/i.test(line);

// The properties the timetable reads. Every other line of an event is passed over without being
// taken apart, as a feed is mostly lines the timetable has no use for.
const READ = new Set(["UID", "RECURRENCE-ID", "STATUS", "DTSTART", "DTEND", "DURATION", "SUMMARY", "DESCRIPTION", "LOCATION", "EXDATE", "RRULE"]);

// The property of a line when it is one the timetable reads, else null. A name ends at the first
// ";" or ":"; a line with a quote before that is taken apart in full.
function readProperty(line: string): Property | null {
  let end = 0;
  for (; end < line.length; end++) {
    const c = line.charCodeAt(end);
    if (c === 58 || c === 59) break; // ":" or ";"
    if (c === 34) {
      // A quote: read as a whole.
      const p = propertyOf(line);
      return p && READ.has(p.name) ? p : null;
    }
  }
  if (end === line.length) return null;
  let name = line.slice(0, end);
  if (!READ.has(name)) {
    name = name.trim().toUpperCase();
    if (!READ.has(name)) return null;
  }
  const at = line.charCodeAt(end) === 58 ? end : valueStart(line);
  return at < 0 ? null : { name, value: line.slice(at + 1) };
}

function collectEvents(text: string): RawEvent[] {
  const events: RawEvent[] = [];
  let current: RawEvent | null = null;
  let nested = 0;
  forEachLine(text, (raw) => {
    const line = raw.trimEnd();
    if (line === "BEGIN:VEVENT") {
      current = new Map();
      nested = 0;
      return;
    }
    if (current === null) return;
    if (line === "END:VEVENT") {
      events.push(current);
      current = null;
      return;
    }
    if (opens(line)) {
      nested++;
      return;
    }
    if (nested > 0) {
      if (closes(line)) nested--;
      return;
    }
    const p = readProperty(line);
    if (!p) return;
    const list = current.get(p.name);
    if (list) list.push(p.value);
    else current.set(p.name, [p.value]);
  });
  return events;
}

// Unit codes in titles.

// Where a unit code stands in a title, not after a letter or digit, with the letters, digits,
// underscores and hyphens that follow it. A code in the standard form is found by plain search;
// another is matched allowing a space, underscore or hyphen between its characters.
const WORD = /[A-Za-z0-9]/;
const TRAIL = /[A-Za-z0-9_-]/;
const patterns = new Map<string, RegExp>();

function codeSpan(title: string, unit: string): [number, number] | null {
  if (/^(?:[A-Z]{4}\d{4}|\d{5})$/.test(unit)) {
    let at = title.indexOf(unit);
    while (at > 0 && WORD.test(title[at - 1]!)) at = title.indexOf(unit, at + 1);
    if (at < 0) return null;
    let end = at + unit.length;
    while (end < title.length && TRAIL.test(title[end]!)) end++;
    return [at, end];
  }
  let pattern = patterns.get(unit);
  if (!pattern) {
    const escape = (c: string) => c.replace(/[.*+?^${}()|[\]\\/-]/g, "\\$&");
    pattern = new RegExp(`(?<![A-Za-z0-9])${[...unit].map(escape).join("[ _-]?")}[A-Za-z0-9_-]*`);
    if (patterns.size > 1000) patterns.clear();
    patterns.set(unit, pattern);
  }
  const m = pattern.exec(title);
  return m ? [m.index, m.index + m[0].length] : null;
}

export function removeUnitCode(title: string, unit: string | undefined): string {
  if (!unit) return title;
  const span = codeSpan(title, unit);
  if (!span) return title;
  const left = (title.slice(0, span[0]) + title.slice(span[1]))
    .replace(/\/\d+\s*$/, "")
    .replace(/^[\s\-:|]+/, "")
    .trim();
  return left === "" ? title : left;
}

// Recurrence.

interface Rule {
  freq: string;
  interval: number;
  count: number;
  until: Date | null;
  byday: number[];
}

function ruleOf(value: string): Rule {
  const parts = new Map<string, string>();
  for (const pair of value.split(";")) {
    const eq = pair.indexOf("=");
    if (eq > 0 && !parts.has(pair.slice(0, eq))) parts.set(pair.slice(0, eq), pair.slice(eq + 1));
  }
  const whole = (v: string | undefined) => (v !== undefined && /^\s*\d+\s*$/.test(v) ? Number(v) : null);
  const byday = (parts.get("BYDAY") ?? "")
    .split(",")
    .map((e) => WEEKDAYS.indexOf(e.trim().slice(-2).toUpperCase()))
    .filter((d) => d >= 0);
  const until = parts.get("UNTIL");
  return {
    freq: (parts.get("FREQ") ?? "").toUpperCase(),
    interval: Math.max(1, whole(parts.get("INTERVAL")) ?? 1),
    count: whole(parts.get("COUNT")) ?? Infinity,
    until: until === undefined ? null : (parseDateTime(until)?.at ?? null),
    byday: [...new Set(byday)].sort((a, b) => a - b),
  };
}

// The starts of a recurring event, before exclusions; at most `budget` of them.
function expand(start: Date, rule: Rule, budget: number): Date[] {
  if (rule.freq !== "WEEKLY" && rule.freq !== "DAILY") return [start];
  const horizon = rule.until ?? localAt(start.getFullYear() + 1, start.getMonth(), start.getDate());
  const clock = [start.getHours(), start.getMinutes(), start.getSeconds()] as const;
  const on = (y: number, m: number, d: number) => localAt(y, m, d, ...clock);
  const limit = Math.min(rule.count, PER_EVENT_CAP);
  const out: Date[] = [];
  const [y, m, d] = [start.getFullYear(), start.getMonth(), start.getDate()];
  if (rule.freq === "DAILY") {
    for (let offset = 0; out.length < limit && out.length < budget; offset += rule.interval) {
      const at = on(y, m, d + offset);
      if (!valid(at) || at > horizon) break;
      out.push(at);
    }
    return out;
  }
  const days = rule.byday.length > 0 ? rule.byday : [start.getDay()];
  const sunday = d - start.getDay();
  weeks: for (let week = 0; out.length < limit && out.length < budget; week += rule.interval) {
    for (const day of days) {
      const at = on(y, m, sunday + week * 7 + day);
      if (!valid(at)) break weeks;
      if (at < start) continue;
      if (at > horizon || out.length >= rule.count || out.length >= budget) break weeks;
      out.push(at);
    }
  }
  return out;
}

// Parsing.

export function parseCalendar(text: string): TimetableEvent[] {
  if (!text.includes("BEGIN:VCALENDAR")) throw new CalendarError(NOT_A_CALENDAR);
  const events = collectEvents(text);
  const first = (e: RawEvent, name: string) => e.get(name)?.[0];

  const overrides = new Set<string>();
  for (const e of events) {
    const uid = first(e, "UID");
    const rid = first(e, "RECURRENCE-ID");
    const at = rid === undefined ? null : parseDateTime(rid);
    if (uid !== undefined && at) overrides.add(`${uid}\n${at.at.getTime()}`);
  }

  const out: TimetableEvent[] = [];
  for (const e of events) {
    if (out.length >= OCCURRENCE_CAP) break;
    if ((first(e, "STATUS") ?? "").trim().toUpperCase() === "CANCELLED") continue;
    const rawStart = first(e, "DTSTART");
    const start = rawStart === undefined ? null : parseDateTime(rawStart);
    if (!start) continue;
    const length = lengthOf(e, start);
    const title = unescapeText(first(e, "SUMMARY") ?? "") || "Untitled";
    const description = unescapeText(first(e, "DESCRIPTION") ?? "");
    const place = unescapeText(first(e, "LOCATION") ?? "").trim();
    const where = place !== "" && !/^[\s\-–—]+$/.test(place) ? place : undefined;
    const unit = (firstCode(title) ?? firstCode(description))?.key;
    const key = first(e, "UID") ?? `${title}-${rawStart}`;
    const exdates = e.get("EXDATE");
    const excluded = exdates
      ? new Set(
          exdates.flatMap((v) => v.split(",")).flatMap((v) => {
            const at = parseDateTime(v);
            return at ? [at.at.getTime()] : [];
          }),
        )
      : null;
    const override = e.has("RECURRENCE-ID");
    const rrule = first(e, "RRULE");
    const starts = rrule !== undefined && !override ? expand(start.at, ruleOf(rrule), OCCURRENCE_CAP - out.length) : [start.at];
    const shown = removeUnitCode(title, unit);
    const overridden = rrule !== undefined && !override && overrides.size > 0;
    const tag = `${key}#${override ? "r" : ""}`;
    for (let index = 0; index < starts.length; index++) {
      const at = starts[index]!;
      if (excluded?.has(at.getTime())) continue;
      if (overridden && overrides.has(`${key}\n${at.getTime()}`)) continue;
      const end = new Date(at.getTime() + length);
      // The fields in this order, the optional ones only when they are there.
      const occurrence: TimetableEvent = { uid: tag + index, start: at.toISOString(), end: (valid(end) ? end : at).toISOString(), title: shown };
      if (unit) occurrence.unit = unit;
      if (where) occurrence.where = where;
      if (start.allDay) occurrence.allDay = true;
      out.push(occurrence);
    }
  }
  return out.sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0));
}

// The length of an event in milliseconds: DTEND, else DURATION, else a day or an hour.
function lengthOf(e: RawEvent, start: Stamp): number {
  const rawEnd = e.get("DTEND")?.[0];
  const end = rawEnd === undefined ? null : parseDateTime(rawEnd);
  if (end) return end.at.getTime() - start.at.getTime();
  const rawDuration = e.get("DURATION")?.[0];
  const minutes = rawDuration === undefined ? null : parseDuration(rawDuration);
  if (minutes !== null && valid(new Date(start.at.getTime() + minutes * 60_000))) return minutes * 60_000;
  if (start.allDay) {
    const s = start.at;
    return localAt(s.getFullYear(), s.getMonth(), s.getDate() + 1).getTime() - s.getTime();
  }
  return 3_600_000;
}
