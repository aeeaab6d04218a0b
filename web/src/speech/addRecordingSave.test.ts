import { describe, expect, it } from "vitest";
import type { ClassEvent } from "../frame";
import { onRecordingAdded, type RecordingMeta } from "./addRecording";
import { AddRecordingError, addRecordingFromFile, addRecordingFromPaste, type AddRecordingEnvironment } from "./addRecordingSave";
import { FileTranscribeError, type PickedFile, type TranscribeOptions, type Transcription } from "./fileClient";
import { readRecordingNote } from "./recordingNotes";

const NOW = new Date(2026, 2, 10, 14, 30, 0);
const lecture = (date = "2026-03-10"): RecordingMeta => ({ kind: "lecture", unit: "abcd1234", week: 3, title: "", date });
const FILE: PickedFile = { token: "file-1-0", name: "talk.m4a", durationS: 120 };

// An environment over a notes folder in memory and a scripted transcription.
function environment(script: (o: TranscribeOptions) => Promise<Transcription>, more: Partial<AddRecordingEnvironment> = {}) {
  const files = new Map<string, string>();
  const deleted: string[] = [];
  const sent: TranscribeOptions[] = [];
  const env: AddRecordingEnvironment = {
    now: () => NOW,
    exists: async (p) => files.has(p),
    write: async (p, text) => void files.set(p, text),
    audioDays: async () => "30",
    deleteAudio: async (id) => void deleted.push(id),
    events: () => null,
    teachingWeek: () => 3,
    incognito: () => false,
    rules: {
      dayEvents: (events, day) => events.filter((e) => new Date(e.start).toDateString() === day.toDateString()),
      kindFromTitle: (title) => (/lecture/i.test(title) ? "lecture" : /tutorial/i.test(title) ? "tutorial" : null),
    },
    speech: {
      pick: async () => FILE,
      transcribe: (o) => {
        sent.push(o);
        return script(o);
      },
      cancel: async () => {},
    },
    ...more,
  };
  return { env, files, deleted, sent };
}

const heard = (o: TranscribeOptions, audio = true): Promise<Transcription> => {
  o.onLines?.([{ at: 0, text: "hello there" }]);
  o.onLines?.([{ at: 31.5, text: "second part" }]);
  return Promise.resolve({ durationS: 62, locale: "en-US", lines: [{ at: 0, text: "hello there" }, { at: 31.5, text: "second part" }], audio, skipped: 0 });
};

describe("adding a recording from a file", () => {
  it.each([
    { setting: "30", record: "rec-20260310-143000", recording: "rec-20260310-143000" },
    { setting: "0", record: null, recording: null },
  ])("keeps the audio unless its retention is $setting", async ({ setting, record, recording }) => {
    const { env, files, sent } = environment((o) => heard(o, o.record !== null), { audioDays: async () => setting });
    const added: string[] = [];
    const stop = onRecordingAdded((p) => added.push(p));
    const result = await addRecordingFromFile(FILE, lecture(), {}, env);
    stop();
    expect(sent[0]).toMatchObject({ token: "file-1-0", locale: "en-AU", record });
    expect(result).toEqual({ path: "ABCD1234/Lectures/Week 03/recording-2026-03-10-1430.md", where: "ABCD1234, Week 03", lines: 2, estimated: false, partial: false });
    expect(added).toEqual([result.path]);
    const note = readRecordingNote(files.get(result.path)!);
    expect(note).toMatchObject({ recording, imported: "file", durationS: 62, unit: "ABCD1234", week: 3 });
    expect(note?.lines.map((l) => l.text)).toEqual(["hello there", "second part"]);
  });

  it("saves what arrived before a failure as a partial note without audio", async () => {
    const { env, files, deleted } = environment((o) => {
      o.onLines?.([{ at: 2, text: "first stretch" }]);
      o.onLines?.([{ at: 40, text: "second stretch" }]);
      return Promise.reject(new FileTranscribeError("unreadable"));
    });
    const result = await addRecordingFromFile(FILE, lecture(), {}, env);
    expect(result.partial).toBe(true);
    expect(deleted).toEqual(["rec-20260310-143000"]);
    const note = readRecordingNote(files.get(result.path)!);
    expect(note).toMatchObject({ recording: null, durationS: 40 });
  });

  it.each([
    { name: "a cancel", failure: new FileTranscribeError("cancelled"), lines: 1, code: "cancelled" },
    { name: "a failure before any line", failure: new FileTranscribeError("no_speech"), lines: 0, code: "no_speech" },
    { name: "a failure of another kind", failure: new Error("boom"), lines: 0, code: "unknown" },
  ])("saves nothing after $name and deletes the started recording", async ({ failure, lines, code }) => {
    const { env, files, deleted } = environment((o) => {
      if (lines) o.onLines?.([{ at: 0, text: "said" }]);
      return Promise.reject(failure);
    });
    await expect(addRecordingFromFile(FILE, lecture(), {}, env)).rejects.toMatchObject({ name: "FileTranscribeError", code });
    expect(files.size).toBe(0);
    expect(deleted).toEqual(["rec-20260310-143000"]);
  });

  it("starts at the file's own time that day, whatever the timetable says", async () => {
    const modified = new Date(2026, 2, 9, 11, 52, 0).getTime();
    const events: ClassEvent[] = [{ unit: "ABCD1234", title: "Lecture", start: new Date(2026, 2, 9, 9, 0).toISOString(), end: new Date(2026, 2, 9, 10, 0).toISOString() }];
    const { env, files } = environment((o) => heard(o), { events: () => events });
    const result = await addRecordingFromFile({ ...FILE, durationS: 3000, modifiedMs: modified }, lecture("2026-03-09"), {}, env);
    expect(readRecordingNote(files.get(result.path)!)?.started).toMatch(/^2026-03-09T11:02:00/);
  });

  it("a note that cannot be written deletes the kept audio too", async () => {
    const { env, deleted } = environment((o) => heard(o), { write: () => Promise.reject(new Error("disk full")) });
    await expect(addRecordingFromFile(FILE, lecture(), {}, env)).rejects.toThrow(new AddRecordingError("The note could not be saved: disk full"));
    expect(deleted).toEqual(["rec-20260310-143000"]);
  });
});

describe("adding a recording from a pasted transcript", () => {
  it.each([
    {
      name: "timed captions",
      text: "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nHello everyone\n\n00:00:05.000 --> 00:00:09.000\nToday we look at graphs\n",
      estimated: false,
    },
    { name: "prose without times", text: "Hello everyone. Today we look at graphs.", estimated: true },
  ])("saves $name", async ({ text, estimated }) => {
    const { env, files } = environment((o) => heard(o));
    const result = await addRecordingFromPaste(text, { kind: "meeting", unit: null, week: null, title: " Study group ", date: "2026-03-10" }, env);
    expect(result).toMatchObject({ path: "Meetings/2026-03-10 1430 Study group.md", where: "Meetings", estimated, partial: false });
    const note = readRecordingNote(files.get(result.path)!);
    expect(note).toMatchObject({ imported: "pasted", recording: null, title: "Study group" });
    expect(note?.estimated === true).toBe(estimated);
  });

  it("starts at the unit's 09:00 lecture on an earlier day", async () => {
    const events: ClassEvent[] = [
      { unit: "ABCD1234", title: "Tutorial", start: new Date(2026, 2, 9, 8, 0).toISOString(), end: new Date(2026, 2, 9, 9, 0).toISOString() },
      { unit: "abcd1234", title: "Lecture", start: new Date(2026, 2, 9, 9, 0).toISOString(), end: new Date(2026, 2, 9, 10, 0).toISOString() },
    ];
    const { env, files } = environment((o) => heard(o), { events: () => events });
    const result = await addRecordingFromPaste("[00:01] Hi\n[00:05] Graphs", lecture("2026-03-09"), env);
    expect(readRecordingNote(files.get(result.path)!)?.started).toMatch(/^2026-03-09T09:00:00/);
  });

  it.each([
    { name: "incognito", text: "Hello", incognito: true, message: "Incognito is on, so notes can't be changed." },
    { name: "a blank paste", text: "  \n\n ", incognito: false, message: "There is nothing to add yet. Paste the transcript first." },
  ])("refuses $name", async ({ text, incognito, message }) => {
    const { env, files } = environment((o) => heard(o), { incognito: () => incognito });
    await expect(addRecordingFromPaste(text, lecture(), env)).rejects.toThrow(new AddRecordingError(message));
    expect(files.size).toBe(0);
  });
});
