// Saving an added recording as a recording note: from a pasted transcript, or from a chosen file
// transcribed on this computer. Each flow takes the form's details and, last, the environment it
// saves through (the default one is the program's own; tests give their own).
import { incognito } from "../ai";
import { courseServices, readLocalJson, readSettingsOf, type ClassEvent } from "../frame";
import { noteExists, saveNote } from "../notes";
import { beganAt, recordingAdded, startedTime, type RecordingMeta, type TimetableRules } from "./addRecording";
import { cancel, FileTranscribeError, pick, transcribe, type FileLine, type PickedFile, type Transcription, type TranscribeOptions } from "./fileClient";
import {
  automaticTitle,
  freePath,
  localDate,
  localStarted,
  recordingId,
  recordingNotePath,
  whereLabel,
  writeRecordingNote,
  type RecordingNote,
} from "./recordingNotes";
import { deleteAudio } from "./recordings";
import { readTranscript } from "./transcript";

export class AddRecordingError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "AddRecordingError";
  }
}

export const INCOGNITO_REFUSAL = "Incognito is on, so notes can't be changed.";
export const NOTHING_PASTED = "There is nothing to add yet. Paste the transcript first.";
const NOT_SAVED = "The note could not be saved: ";

export interface SaveResult {
  path: string;
  where: string;
  lines: number;
  estimated: boolean;
  partial: boolean;
}

export interface AddRecordingEnvironment {
  now(): Date;
  exists(path: string): Promise<boolean>;
  write(path: string, text: string): Promise<unknown>;
  audioDays(): Promise<string | null>;
  deleteAudio(id: string): Promise<void>;
  events(): readonly ClassEvent[] | null;
  teachingWeek(day: Date): number | null;
  incognito(): boolean;
  rules: TimetableRules;
  speech: {
    pick(): Promise<PickedFile | null>;
    transcribe(options: TranscribeOptions): Promise<Transcription>;
    cancel(): Promise<void>;
  };
}

// The classes of one local day, earliest first.
function dayEvents(events: readonly ClassEvent[], day: Date): ClassEvent[] {
  const key = localDate(day);
  return events
    .filter((e) => !e.allDay && !Number.isNaN(new Date(e.start).getTime()) && localDate(new Date(e.start)) === key)
    .sort((a, b) => new Date(a.start).getTime() - new Date(b.start).getTime());
}

export const timetableRules: TimetableRules = {
  dayEvents,
  kindFromTitle: (title) => courseServices().streamOfTitle(title),
};

export const defaultEnvironment: AddRecordingEnvironment = {
  now: () => new Date(),
  exists: noteExists,
  write: saveNote,
  audioDays: () =>
    readSettingsOf(["recordingAudioDays"]).then(
      (s) => (typeof s.recordingAudioDays === "string" ? s.recordingAudioDays : null),
      () => null,
    ),
  deleteAudio,
  events: () => {
    const stored = readLocalJson("tuvora-timetable");
    const events = typeof stored === "object" && stored !== null ? (stored as { events?: unknown }).events : undefined;
    return Array.isArray(events) ? (events as ClassEvent[]) : null;
  },
  teachingWeek: (day) => courseServices().teachingWeekOf(day),
  incognito,
  rules: timetableRules,
  speech: { pick, transcribe, cancel },
};

const titleOf = (meta: RecordingMeta) => meta.title.trim() || automaticTitle(meta.kind, meta.unit?.trim() ? meta.unit.trim().toUpperCase() : null);

function noteRecord(
  meta: RecordingMeta,
  started: Date,
  lines: readonly FileLine[],
  info: { durationS: number | null; recording: string | null; imported: "file" | "pasted"; estimated: boolean },
): RecordingNote {
  const unit = meta.unit?.trim() ? meta.unit.trim().toUpperCase() : null;
  const classKind = meta.kind === "lecture" || meta.kind === "tutorial";
  const fallback = meta.kind === "meeting" ? "Meeting" : "Recording";
  const note: RecordingNote = {
    kind: meta.kind,
    unit,
    week: unit && classKind ? meta.week : null,
    title: titleOf(meta) || fallback,
    date: localDate(started),
    started: localStarted(started),
    durationS: info.durationS,
    recording: info.recording,
    imported: info.imported,
    summary: null,
    lines: lines.map((l) => ({ at: l.at, text: l.text })),
  };
  if (info.estimated) note.estimated = true;
  return note;
}

async function saveRecord(note: RecordingNote, meta: RecordingMeta, started: Date, env: AddRecordingEnvironment): Promise<string> {
  const wanted = recordingNotePath(note.kind, note.unit, note.week, titleOf(meta), started);
  const path = await freePath(wanted, env.exists);
  await env.write(path, writeRecordingNote(note));
  return path;
}

const failureText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export async function addRecordingFromPaste(text: string, meta: RecordingMeta, env: AddRecordingEnvironment = defaultEnvironment): Promise<SaveResult> {
  if (env.incognito()) throw new AddRecordingError(INCOGNITO_REFUSAL);
  const reading = readTranscript(text);
  if (reading.lines.length === 0) throw new AddRecordingError(NOTHING_PASTED);
  const started = startedTime(meta, env.now(), env.events(), null, env.rules);
  const note = noteRecord(meta, started, reading.lines, { durationS: reading.durationS, recording: null, imported: "pasted", estimated: !reading.timed });
  let path: string;
  try {
    path = await saveRecord(note, meta, started, env);
  } catch (e) {
    throw new AddRecordingError(NOT_SAVED + failureText(e));
  }
  recordingAdded(path);
  return { path, where: whereLabel(path), lines: note.lines.length, estimated: !reading.timed, partial: false };
}

export async function addRecordingFromFile(
  file: PickedFile,
  meta: RecordingMeta,
  options: { onProgress?: (doneS: number, totalS: number) => void } = {},
  env: AddRecordingEnvironment = defaultEnvironment,
): Promise<SaveResult> {
  if (env.incognito()) throw new AddRecordingError(INCOGNITO_REFUSAL);
  const now = env.now();
  const record = (await env.audioDays()) === "0" ? null : recordingId(now);
  const collected: FileLine[] = [];
  let result: Transcription | null = null;
  let failure: FileTranscribeError | null = null;
  try {
    result = await env.speech.transcribe({
      token: file.token,
      locale: "en-AU",
      record,
      onLines: (lines) => collected.push(...lines),
      onProgress: options.onProgress,
    });
  } catch (e) {
    failure = e instanceof FileTranscribeError ? e : new FileTranscribeError("unknown");
  }
  const lines = result ? result.lines : collected;
  const kept = record !== null && result?.audio === true ? record : null;
  const dropAudio = async (id: string | null) => {
    if (id === null) return;
    try {
      await env.deleteAudio(id);
    } catch {
      // The audio is gone already or the sweep removes it later; the note is what matters.
    }
  };
  if (record !== null && kept === null) await dropAudio(record);
  if (failure && (failure.code === "cancelled" || lines.length === 0)) throw failure;
  const started = startedTime(meta, now, env.events(), beganAt(file), env.rules);
  const durationS = result ? result.durationS : lines.length > 0 ? lines[lines.length - 1]!.at : null;
  const note = noteRecord(meta, started, lines, { durationS, recording: kept, imported: "file", estimated: false });
  let path: string;
  try {
    path = await saveRecord(note, meta, started, env);
  } catch (e) {
    await dropAudio(kept);
    throw new AddRecordingError(NOT_SAVED + failureText(e));
  }
  recordingAdded(path);
  return { path, where: whereLabel(path), lines: note.lines.length, estimated: false, partial: failure !== null };
}
