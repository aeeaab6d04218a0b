import { beforeEach, describe, expect, it } from "vitest";
import { AssistantError, accessMessages } from "../ai";
import { MakeError } from "../study";
import {
  AUTOSTART_KEY,
  autostartOf,
  autostartTarget,
  autoStamp,
  bestFile,
  claimAutostart,
  clampSplit,
  classInProgress,
  insertStamp,
  makeFailure,
  readSplit,
  SPLIT_KEY,
  splitAfterKey,
  splitAtPointer,
  stampedParagraphs,
  transcriptSummary,
  weekFile,
} from "./rules";

const options = { units: ["COMP2017", "MATH1002"], isUnitCode: (c: string) => /^[A-Z]{4}\d{4}$/.test(c), teachingWeekOf: () => 4 };
const at = (h: number, m = 0) => `2026-03-10T${String(h).padStart(2, "0")}:${String(m).padStart(2, "0")}:00`;
const event = (title: string, start: number, end: number, unit: string | null = "comp2017 ") => ({ unit, title, start: at(start), end: at(end) });
const NOW = new Date(at(10, 30));

describe("the class in progress", () => {
  it.each([
    ["one lecture on now", [event("COMP2017 Lecture", 10, 11)], { unit: "COMP2017", week: 4, stream: "lecture" }],
    ["a lab is a tutorial", [event("COMP2017 Lab", 10, 12)], { unit: "COMP2017", week: 4, stream: "tutorial" }],
    ["two classes at once", [event("COMP2017 Lecture", 10, 11), event("MATH1002 Tutorial", 10, 11, "MATH1002")], null],
    ["a title with both words", [event("Lecture and tutorial", 10, 11)], null],
    ["a title with neither", [event("COMP2017 Seminar", 10, 11)], null],
    ["a class that ended at the minute", [event("COMP2017 Lecture", 9, 10)], null],
    ["a unit not the student's", [event("PHYS1001 Lecture", 10, 11, "PHYS1001")], null],
    ["an invalid code", [event("Lecture", 10, 11, "hello")], null],
  ])("%s", (_, events, expected) => {
    const found = classInProgress(events, NOW, options);
    if (expected === null) expect(found).toBeNull();
    else expect(found).toMatchObject(expected);
  });

  it("finds none outside a teaching week", () => {
    expect(classInProgress([event("COMP2017 Lecture", 10, 11)], NOW, { ...options, teachingWeekOf: () => null })).toBeNull();
  });
});

describe("the automatic recording claim", () => {
  beforeEach(() => localStorage.clear());
  it("succeeds once per class occurrence", () => {
    expect(claimAutostart("comp2017", "2026-03-10T10:00:00.000Z")).toBe(true);
    expect(localStorage.getItem(AUTOSTART_KEY)).toBe("COMP2017|2026-03-10T10:00:00.000Z");
    expect(claimAutostart("COMP2017", "2026-03-10T10:00:00.000Z")).toBe(false);
    expect(claimAutostart("COMP2017", "2026-03-17T10:00:00.000Z")).toBe(true);
  });
});

describe("handing the class on now to its session", () => {
  beforeEach(() => localStorage.clear());
  const on = { unit: "COMP2017", week: 4, stream: "lecture" as const, start: "2026-03-10T10:00:00.000Z" };

  it("sends the units list to the class until its occurrence is claimed", () => {
    const target = autostartTarget(on);
    expect(target).toMatchObject({ unit: "COMP2017", week: 4, stream: "lecture", state: { onNow: { unit: "COMP2017", stream: "lecture" }, autostart: on } });
    expect(autostartOf(target!.state, "COMP2017", 4, "lecture")).toEqual(on);
    expect(claimAutostart(on.unit, on.start)).toBe(true);
    expect(autostartTarget(on)).toBeNull();
    expect(autostartTarget(null)).toBeNull();
  });

  it.each([
    ["another unit", "MATH1002", 4, "lecture"],
    ["another week", "COMP2017", 5, "lecture"],
    ["the other stream", "COMP2017", 4, "tutorial"],
  ] as const)("asks no session of %s to start", (_, unit, week, stream) => {
    expect(autostartOf(autostartTarget(on)!.state, unit, week, stream)).toBeNull();
  });

  it.each([null, "text", { autostart: { unit: "COMP2017", week: 4, stream: "lecture" } }])("reads no request from %j", (state) => {
    expect(autostartOf(state, "COMP2017", 4, "lecture")).toBeNull();
  });
});

describe("the split", () => {
  it.each([
    ["0.5", 0.5],
    ["0.9", 0.62],
    ["0.1", 0.24],
    ["0.33333", 0.333],
    ["junk", 0.4],
    [null, 0.4],
  ])("stored %s reads as %s", (stored, share) => {
    if (stored === null) localStorage.removeItem(SPLIT_KEY);
    else localStorage.setItem(SPLIT_KEY, stored);
    expect(readSplit()).toBe(share);
  });

  it.each([
    ["ArrowLeft", 0.4, 0.42],
    ["ArrowRight", 0.4, 0.38],
    ["ArrowLeft", 0.61, 0.62],
    ["Home", 0.3, 0.62],
    ["End", 0.5, 0.24],
    ["Tab", 0.5, null],
  ])("%s from %s gives %s", (key, from, to) => expect(splitAfterKey(from, key)).toBe(to));

  it("follows the pointer from the right edge and stays in range", () => {
    expect(splitAtPointer(700, 100, 1000)).toBe(0.4);
    expect(splitAtPointer(1090, 100, 1000)).toBe(0.24);
    expect(clampSplit(Number.NaN)).toBe(0.4);
  });
});

describe("stamps", () => {
  it.each([
    ["a stamp alone gives a plain line break", "[Slide 3] ", 10, 4, null],
    ["text after the slide moved gets the new stamp", "[Slide 3] heaps", 15, 4, { text: "[Slide 3] heaps\n[Slide 4] ", caret: 26 }],
    ["the same slide gives a plain line break", "[Slide 4] heaps", 15, 4, null],
    ["a caret inside the line gives a plain line break", "[Slide 3] heaps", 5, 4, null],
    ["no stamp yet stamps the first line", "intro", 5, 1, { text: "intro\n[Slide 1] ", caret: 16 }],
  ])("%s", (_, text, caret, page, expected) => expect(autoStamp(text, caret, page, "Slide")).toEqual(expected));

  it("inserts the page's stamp at the caret", () => {
    expect(insertStamp("ab", 1, 1, 12, "Page")).toEqual({ text: "a[Page 12] b", caret: 11 });
  });

  it("links stamped paragraphs to their page in the preview", () => {
    expect(stampedParagraphs("[Slide 2] one\nmore\n\nplain\n\n[Page 7] seven")).toEqual([
      { page: 2, text: "[Slide 2] one\nmore" },
      { page: null, text: "plain" },
      { page: 7, text: "[Page 7] seven" },
    ]);
  });
});

describe("the week's best file", () => {
  const files = [
    weekFile({ name: "notes.pdf", path: "COMP2017/Lectures/Week 03/notes.pdf" }),
    weekFile({ name: "Reading.pdf", path: null, fileId: "1", folder: "Materials", title: "Reading" }),
    weekFile({ name: "Tutorial 3.pdf", path: null, fileId: "2", folder: "Tutorials", title: "Tutorial 3 questions" }),
    weekFile({ name: "Week 3.pdf", path: null, fileId: "3", folder: "Lectures", title: "Week 3" }),
    weekFile({ name: "Week 3 slides.pdf", path: null, fileId: "4", folder: "Lectures", title: "Week 3 slides" }),
  ];
  it.each([
    ["lecture", "4"],
    ["tutorial", "2"],
  ] as const)("for a %s is Canvas file %s", (stream, id) => expect(bestFile(files, stream)?.fileId).toBe(id));
  it("is none without Canvas files", () => expect(bestFile(files.slice(0, 1), "lecture")).toBeNull());
});

describe("the transcript's summary line", () => {
  it.each([
    [{ listening: true, words: 12, kept: false, canRecord: true }, "Listening on this computer. 12 words so far."],
    [{ listening: false, words: 0, kept: false, canRecord: true }, "Empty. Press Record, or open this to paste one in."],
    [{ listening: false, words: 0, kept: false, canRecord: false }, "Empty. Open this to paste one in."],
    [{ listening: false, words: 40, kept: true, canRecord: true }, "40 words, in transcript.md"],
    [{ listening: false, words: 40, kept: false, canRecord: true }, "40 words, held in the app until you save"],
  ])("%j", (state, line) => expect(transcriptSummary(state)).toBe(line));
});

describe("what a failed Make says", () => {
  it.each([
    ["Tuvora access used up", new AssistantError("402", 402, "trial_spent"), { text: accessMessages.trial_spent, access: true }],
    ["today's limit for everyone", new AssistantError("429", 429, "daily_ceiling"), { text: accessMessages.daily_ceiling, access: true }],
    ["no key at all", new AssistantError("no key", 401, "no_key"), { text: "Wemi is not set up yet", access: false }],
    ["a check before sending", new MakeError("Write some notes first."), { text: "Write some notes first.", access: false }],
    ["anything else", new Error("socket closed"), { text: "That did not generate. socket closed", access: false }],
  ])("%s", (_, error, expected) => {
    expect(makeFailure(error)).toEqual(expected);
  });
});
