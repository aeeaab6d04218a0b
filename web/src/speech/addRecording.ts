// The pure rules of adding a recording: what a file name suggests, the day a chosen file belongs to
// and when the recording started. The timetable's rules (a day's events, the kind a class title
// names) belong to the course services and are passed in.
import { localDay, type ClassEvent } from "../frame";
import type { PickedFile } from "./fileClient";
import type { RecordingKind } from "./recordingNotes";

export interface RecordingMeta {
  kind: RecordingKind;
  unit: string | null;
  week: number | null;
  title: string;
  date: string;
}

export interface TimetableRules {
  dayEvents(events: readonly ClassEvent[], day: Date): ClassEvent[];
  kindFromTitle(title: string): "lecture" | "tutorial" | null;
}

export interface NameGuess {
  unit: string | null;
  kind: RecordingKind | null;
  week: number | null;
}

const squash = (text: string) => text.toUpperCase().replace(/[\s_-]+/g, "");
const MEETING_WORDS = /\b(?:meeting|zoom|teams|standup|committee)\b/i;
const WEEK = /\b(?:week|wk)\s*(\d{1,2})(?!\d)/i;

// Unit, kind and week as a file name suggests them ("ABCD1234_week_3_lecture.m4a").
export function guessFromName(name: string, units: readonly string[], kindFromTitle: TimetableRules["kindFromTitle"]): NameGuess {
  const squashed = squash(name);
  let unit: string | null = null;
  for (const code of units) {
    const key = squash(code);
    if (key && squashed.includes(key) && (unit === null || key.length > squash(unit).length)) unit = code;
  }
  const words = name.replace(/[_.-]+/g, " ");
  const kind = kindFromTitle(words) ?? (MEETING_WORDS.test(words) ? "meeting" : null);
  const week = WEEK.exec(words);
  return { unit, kind, week: week ? Number(week[1]) : null };
}

// When the recording in a file began, if the file was written as it ended.
export function beganAt(file: PickedFile): number | null {
  if (typeof file.modifiedMs !== "number" || !Number.isFinite(file.modifiedMs)) return null;
  const began = file.modifiedMs - Math.round(file.durationS) * 1000;
  return Number.isFinite(began) ? began : null;
}

// The day a chosen file is filed under: the day its sound began, else today.
export function defaultDay(file: PickedFile, now: Date): string {
  const began = beganAt(file);
  const day = began === null ? null : new Date(began);
  return day && !Number.isNaN(day.getTime()) ? localDay(day) : localDay(now);
}

function calendarDay(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const day = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return localDay(day) === text ? day : null;
}

// When the recording started: the file's own time on the chosen day, else the unit's class that day
// in the timetable, else now for today or the start of an earlier or later day.
export function startedTime(
  meta: RecordingMeta,
  now: Date,
  events: readonly ClassEvent[] | null,
  began: number | null,
  rules: TimetableRules,
): Date {
  const day = calendarDay(meta.date) ?? new Date(now.getFullYear(), now.getMonth(), now.getDate());
  if (began !== null && localDay(new Date(began)) === localDay(day)) return new Date(began);
  if (meta.unit && events) {
    const unit = meta.unit.toUpperCase();
    const classKind = meta.kind === "lecture" || meta.kind === "tutorial" ? meta.kind : null;
    const event = rules
      .dayEvents(events, day)
      .find((e) => e.unit?.toUpperCase() === unit && (classKind === null || rules.kindFromTitle(e.title) === classKind));
    const start = event ? new Date(event.start) : null;
    if (start && !Number.isNaN(start.getTime()))
      return new Date(day.getFullYear(), day.getMonth(), day.getDate(), start.getHours(), start.getMinutes());
  }
  return localDay(day) === localDay(now) ? now : day;
}

// Screens that show recorded transcripts hear of every recording note added, by its path.
const addedListeners = new Set<(path: string) => void>();

export function onRecordingAdded(listener: (path: string) => void): () => void {
  const entry = (path: string) => listener(path);
  addedListeners.add(entry);
  return () => addedListeners.delete(entry);
}

export function recordingAdded(path: string): void {
  for (const listener of [...addedListeners]) listener(path);
}
