import { clock24, type AppValue, type ConnectionSource } from "../frame";

type SourceState = ConnectionSource["state"];
import type { TimetableEvent } from "./calendar";
import { readFeed } from "./canvasCalendarFeed";
import { currentUniversity } from "./universities";

// The connection states the courses answer for (Canvas, the timetable, the Canvas calendar feed),
// the timetable's sources and what a timetable found.

export type TimetableSourceKind = "uni" | "outlook" | "google" | "icloud" | "other";

export const SOURCE_NAMES: Record<Exclude<TimetableSourceKind, "uni">, string> = {
  outlook: "Outlook calendar",
  google: "Google Calendar",
  icloud: "iCloud calendar",
  other: "Calendar subscription",
};

export function timetableName(): string {
  return currentUniversity().timetable?.name ?? "your university's timetable";
}

// The source of a stored timetable, from its label.
export function sourceOfLabel(label: string): TimetableSourceKind {
  const found = (Object.entries(SOURCE_NAMES) as Array<[Exclude<TimetableSourceKind, "uni">, string]>).find(([, name]) => name === label);
  return found ? found[0] : "uni";
}

export const stateOf = (configured: boolean, failing: boolean): SourceState => (!configured ? "off" : failing ? "attention" : "connected");

const WEEK = 7 * 86_400_000;
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

// "{n} classes a week · next {unit} {title}, {weekday} {time}", or "No classes coming up".
export function foundLine(events: readonly TimetableEvent[], now: Date): string {
  const from = now.getTime();
  const starts = events
    .map((e) => ({ e, at: new Date(e.start).getTime() }))
    .filter((x) => Number.isFinite(x.at) && x.at >= from)
    .sort((a, b) => a.at - b.at);
  if (starts.length === 0) return "No classes coming up";
  let most = 0;
  for (let i = 0, j = 0; i < starts.length; i++) {
    while (j < starts.length && starts[j]!.at < starts[i]!.at + WEEK) j++;
    most = Math.max(most, j - i);
  }
  const next = starts[0]!;
  const at = new Date(next.at);
  const what = [next.e.unit, next.e.title].filter((p) => p && p.trim() !== "").join(" ");
  return `${most} ${most === 1 ? "class" : "classes"} a week · next ${what}, ${WEEKDAYS[at.getDay()]} ${clock24(at)}`;
}

// Canvas, the timetable and the calendar feed, for the status line and the essentials.
export function courseConnectionSources(app: Pick<AppValue, "live" | "timetable">): ConnectionSource[] {
  const feed = readFeed();
  return [
    { name: "Canvas", state: stateOf(app.live.state !== "empty", app.live.state === "error") },
    { name: "Timetable", state: stateOf(app.timetable !== null, !!app.live.timetableError) },
    { name: "Calendar feed", state: feed?.error ? "attention" : "off" },
  ];
}

export type AttentionCard = "canvas" | "timetable" | "canvas-feed" | "ai";

// The card that opens with its fix in view: the first that needs attention.
export function attentionFocus(sources: readonly ConnectionSource[]): AttentionCard | null {
  const needs = (name: ConnectionSource["name"]) => sources.some((s) => s.name === name && s.state === "attention");
  if (needs("Canvas")) return "canvas";
  if (needs("Timetable")) return "timetable";
  if (needs("Calendar feed")) return "canvas-feed";
  if (needs("AI")) return "ai";
  return null;
}
