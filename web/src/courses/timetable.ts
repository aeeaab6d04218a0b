import { copyText, isDesktopShell, readLocalJson, saveTextFile, removeLocal, subscribers, writeLocalJson, type Unit } from "../frame";
import { DEFAULT_LABEL, subscribe, type Timetable, type TimetableEvent, type TimetableSource } from "./calendar";
import { displayNameOfKey, unitForTitle } from "./units";

// The student's one timetable: kept in local storage, set from a subscription or a file, read again
// from its link when the application opens, and handed out with classes matched to units by name.
// The course data provider holds these members; screens read them through it or through the hook.

export const TIMETABLE_KEY = "tuvora-timetable";

const str = (v: unknown): v is string => typeof v === "string";

function eventOf(v: unknown): TimetableEvent | null {
  if (!v || typeof v !== "object") return null;
  const e = v as Record<string, unknown>;
  if (!str(e.uid) || !str(e.start) || !str(e.end) || !str(e.title)) return null;
  if (!Number.isFinite(Date.parse(e.start)) || !Number.isFinite(Date.parse(e.end))) return null;
  return {
    uid: e.uid,
    start: e.start,
    end: e.end,
    title: e.title,
    ...(str(e.unit) && e.unit !== "" ? { unit: e.unit } : {}),
    ...(str(e.where) && e.where !== "" ? { where: e.where } : {}),
    ...(e.allDay === true ? { allDay: true as const } : {}),
  };
}

function sourceOf(v: unknown): TimetableSource | null {
  if (!v || typeof v !== "object") return null;
  const s = v as Record<string, unknown>;
  if ((s.kind !== "subscription" && s.kind !== "file") || !str(s.label) || !str(s.importedAt)) return null;
  return { kind: s.kind, label: s.label, importedAt: s.importedAt, ...(s.kind === "subscription" && str(s.url) ? { url: s.url } : {}) };
}

// The stored timetable, entries of the wrong shape dropped; null when there is none.
export function readStoredTimetable(): Timetable | null {
  const raw = readLocalJson(TIMETABLE_KEY);
  if (!raw || typeof raw !== "object") return null;
  const { events, source } = raw as Record<string, unknown>;
  const kept = sourceOf(source);
  if (!kept || !Array.isArray(events)) return null;
  return { events: events.flatMap((e) => eventOf(e) ?? []), source: kept };
}

// The model's timetable state and the last refresh failure, shared by every reader of the page.
let current: Timetable | null | undefined;
let error: string | null = null;
let kept = true;
const watchers = subscribers();
export const watchTimetable = watchers.subscribe;

export function currentTimetable(): Timetable | null {
  if (current === undefined) current = readStoredTimetable();
  return current;
}

export const timetableError = () => error;
// Whether the timetable in force is also in local storage. One that storage refused is kept for
// this run only, and the screens say so rather than letting it vanish at the next start unnoticed.
export const timetableKept = () => kept;

// Counts refreshes and replacements, so that a refresh can tell it was overtaken.
let refreshes = 0;

// Stores the timetable (removes it for null) and makes it the state. A refresh still on its way is
// dropped: what it read belongs to the timetable this one replaces.
export function setTimetable(timetable: Timetable | null): void {
  refreshes++;
  if (timetable === null) removeLocal(TIMETABLE_KEY);
  kept = timetable === null || writeLocalJson(TIMETABLE_KEY, timetable);
  current = timetable;
  if (timetable?.source.kind !== "subscription") error = null;
  watchers.notify();
}

export const NOT_STORED = "It could not be saved on this Mac, so it will be gone when Tuvora next opens.";

export async function subscribeTimetable(link: string, label: string = DEFAULT_LABEL): Promise<Timetable> {
  const timetable = await subscribe(link, label);
  setTimetable(timetable);
  error = null;
  watchers.notify();
  return timetable;
}

// The start-up refresh: a stored subscription is read again from its link. On failure the old
// timetable stays, the error is kept and the toast says why. A refresh overtaken by a newer one is
// dropped, and so is one overtaken by a new timetable.
export async function refreshTimetable(toast: (message: string) => void): Promise<void> {
  if (!isDesktopShell()) return;
  const stored = currentTimetable();
  if (stored?.source.kind !== "subscription" || !stored.source.url) return;
  const mine = ++refreshes;
  try {
    const fresh = await subscribe(stored.source.url, stored.source.label);
    if (mine !== refreshes) return;
    setTimetable(fresh);
    error = null;
  } catch (e) {
    if (mine !== refreshes) return;
    error = e instanceof Error ? e.message : String(e);
    toast("Timetable not refreshed: " + error);
  }
  watchers.notify();
}

// Classes without a unit take the unit whose name their title carries. The stored events stay as
// they are; when no class gains a unit the same timetable is handed out.
export function withUnits(timetable: Timetable | null, units: readonly Unit[]): Timetable | null {
  if (!timetable) return null;
  let changed = false;
  const events = timetable.events.map((e) => {
    if (e.unit) return e;
    const unit = unitForTitle(e.title, units);
    if (!unit) return e;
    changed = true;
    return { ...e, unit };
  });
  return changed ? { ...timetable, events } : timetable;
}

// For tests: forget the state so the next read comes from storage.
export function resetTimetableState(): void {
  current = undefined;
  error = null;
  kept = true;
  refreshes++;
}

// Export of study blocks.

export interface ExportBlock {
  id: string;
  date: string;
  start: string;
  end: string;
  title: string;
  goal: string;
  why: string;
}

export interface ExportEntry {
  unit: string;
  block: ExportBlock;
}

export type SaveOutcome = "saved" | "cancelled" | "copied" | "failed";

const UID_SUFFIX = "study-plan.tuvora.app";

export const escapeText = (text: string) => text.replace(/\\/g, "\\\\").replace(/;/g, "\\;").replace(/,/g, "\\,").replace(/\r?\n/g, "\\n");

// Lines longer than 73 units go on as continuation lines of one space and 72 units. A cut never
// falls inside a surrogate pair, so a character outside the basic plane (an emoji in a title)
// moves whole to the next line.
export function foldLine(line: string): string[] {
  const cut = (text: string, at: number) => {
    if (text.length <= at) return text.length;
    const c = text.charCodeAt(at - 1);
    return c >= 0xd800 && c <= 0xdbff ? at - 1 : at;
  };
  const out: string[] = [];
  let at = cut(line, 73);
  out.push(line.slice(0, at));
  while (at < line.length) {
    const n = cut(line.slice(at), 72);
    out.push(" " + line.slice(at, at + n));
    at += n;
  }
  return out;
}

const pad = (n: number) => String(n).padStart(2, "0");

function floating(date: string, time: string): string {
  const [y, m, d] = date.split("-").map(Number) as [number, number, number];
  if (time === "24:00") {
    const next = new Date(Date.UTC(2000, 0, 1));
    next.setUTCFullYear(y, m - 1, d + 1);
    return `${String(next.getUTCFullYear()).padStart(4, "0")}${pad(next.getUTCMonth() + 1)}${pad(next.getUTCDate())}T000000`;
  }
  return `${date.replace(/-/g, "")}T${time.replace(":", "")}00`;
}

const utcStamp = (at: Date) => at.toISOString().replace(/[-:]/g, "").replace(/\.\d{3}/, "");

export function calendarText(name: string, entries: readonly ExportEntry[], stamp: Date): string {
  const lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Tuvora//Study plan//EN", "CALSCALE:GREGORIAN", "METHOD:PUBLISH", "X-WR-CALNAME:" + escapeText(name)];
  for (const { unit, block } of entries) {
    lines.push(
      "BEGIN:VEVENT",
      `UID:${escapeText(block.id)}@${UID_SUFFIX}`,
      "DTSTAMP:" + utcStamp(stamp),
      "DTSTART:" + floating(block.date, block.start),
      "DTEND:" + floating(block.date, block.end),
      "SUMMARY:" + escapeText(`${displayNameOfKey(unit)} ${block.title.toLowerCase()}`),
      "DESCRIPTION:" + escapeText(`${block.goal || block.why}. Planned by Tuvora.`),
      "END:VEVENT",
    );
  }
  lines.push("END:VCALENDAR");
  return lines.flatMap(foldLine).join("\r\n") + "\r\n";
}

export const defaultFileName = (name: string) => name.toLowerCase() + "-study-plan.ics";

// Saves through the save dialog inside the desktop application, as a download in a browser;
// whatever fails falls back to the clipboard. Never throws.
export async function saveCalendar(name: string, text: string, fileName: string = defaultFileName(name)): Promise<SaveOutcome> {
  try {
    return await saveTextFile(text, { fileName, kind: { name: "Calendar file", extension: "ics" }, mediaType: "text/calendar;charset=utf-8" });
  } catch {
    return (await copyText(text)) ? "copied" : "failed";
  }
}
