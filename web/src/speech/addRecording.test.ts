import { describe, expect, it } from "vitest";
import type { ClassEvent } from "../frame";
import { beganAt, defaultDay, guessFromName, onRecordingAdded, recordingAdded, startedTime, type RecordingMeta, type TimetableRules } from "./addRecording";

// Plain stand-ins for the course services' timetable rules.
const rules: TimetableRules = {
  dayEvents: (events, day) => events.filter((e) => new Date(e.start).toDateString() === day.toDateString()),
  kindFromTitle: (title) => {
    const lecture = /\blectures?\b/i.test(title);
    const tutorial = /\b(?:tutorials?|tutes?|workshops?|practicals?|pracs?|labs?|laborator(?:y|ies))\b/i.test(title);
    return lecture === tutorial ? null : lecture ? "lecture" : "tutorial";
  },
};

const UNITS = ["ABCD1234", "ABCD123", "EFGH5678"];

describe("guessing from a file name", () => {
  it.each([
    { name: "ABCD1234_week_3_lecture.m4a", expected: { unit: "ABCD1234", kind: "lecture", week: 3 } },
    { name: "efgh-5678 Tute wk12.mp3", expected: { unit: "EFGH5678", kind: "tutorial", week: 12 } },
    { name: "Zoom call.mp4", expected: { unit: null, kind: "meeting", week: null } },
    { name: "lecture and lab.m4a", expected: { unit: null, kind: null, week: null } },
    { name: "abcd 123 Week 7.wav", expected: { unit: "ABCD123", kind: null, week: 7 } },
    { name: "voice memo.m4a", expected: { unit: null, kind: null, week: null } },
  ])("$name", ({ name, expected }) => {
    expect(guessFromName(name, UNITS, rules.kindFromTitle)).toEqual(expected);
  });
});

describe("the day and start of a recording", () => {
  const at = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi);
  const lecture9: ClassEvent = { unit: "ABCD1234", title: "ABCD1234 Lecture", start: at(2026, 3, 9, 9).toISOString(), end: at(2026, 3, 9, 10).toISOString() };
  const tutorial14: ClassEvent = { unit: "abcd1234", title: "ABCD1234 Tutorial", start: at(2026, 3, 9, 14).toISOString(), end: at(2026, 3, 9, 15).toISOString() };
  const meta = (over: Partial<RecordingMeta>): RecordingMeta => ({ kind: "lecture", unit: "ABCD1234", week: 3, title: "", date: "2026-03-09", ...over });
  const now = at(2026, 3, 12, 16, 30);
  const file = { token: "t", name: "a.m4a", durationS: 3000, modifiedMs: at(2026, 3, 9, 11, 52).getTime() };

  it("a file modified at 11:52 with 3000 s of sound began at 11:02 that day", () => {
    expect(new Date(beganAt(file) ?? 0)).toEqual(at(2026, 3, 9, 11, 2));
    expect(defaultDay(file, now)).toBe("2026-03-09");
    expect(defaultDay({ ...file, modifiedMs: undefined }, now)).toBe("2026-03-12");
    expect(startedTime(meta({}), now, [lecture9], beganAt(file), rules)).toEqual(at(2026, 3, 9, 11, 2));
  });

  it.each([
    { name: "the unit's lecture at 09:00 when the file's time is another day", m: meta({}), began: at(2026, 3, 8, 10).getTime(), expected: at(2026, 3, 9, 9) },
    { name: "a tutorial takes the tutorial", m: meta({ kind: "tutorial" }), began: null, expected: at(2026, 3, 9, 14) },
    { name: "a meeting takes the unit's first event", m: meta({ kind: "meeting" }), began: null, expected: at(2026, 3, 9, 9) },
    { name: "another unit starts at midnight", m: meta({ unit: "EFGH5678" }), began: null, expected: at(2026, 3, 9) },
    { name: "today without a class is now", m: meta({ unit: null, date: "2026-03-12" }), began: null, expected: now },
    { name: "an invalid day is today", m: meta({ unit: null, date: "2026-02-30" }), began: null, expected: now },
  ])("$name", ({ m, began, expected }) => {
    expect(startedTime(m, now, [tutorial14, lecture9].sort((a, b) => a.start.localeCompare(b.start)), began, rules)).toEqual(expected);
  });

  it("without the timetable a past day starts at midnight", () => {
    expect(startedTime(meta({}), now, null, null, rules)).toEqual(at(2026, 3, 9));
  });
});

describe("the recording-added registry", () => {
  it("tells every listener until it unsubscribes", () => {
    const heard: string[] = [];
    const first = onRecordingAdded((path) => heard.push(`a:${path}`));
    const second = onRecordingAdded((path) => heard.push(`b:${path}`));
    recordingAdded("Recordings/one.md");
    first();
    recordingAdded("Recordings/two.md");
    second();
    recordingAdded("Recordings/three.md");
    expect(heard).toEqual(["a:Recordings/one.md", "b:Recordings/one.md", "b:Recordings/two.md"]);
  });
});
