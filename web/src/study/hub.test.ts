import { describe, expect, it } from "vitest";
import type { Assessment } from "../frame";
import { boardStatus, chooseUnit, chooseWeek, modeOf, nextExam, onNowOf, onNowTarget, openAssignments, type BoardFacts } from "./hub";

const NOW = new Date("2026-03-09T00:00:00Z");
const TERM = { weeks: 13, current: 5, pastTeaching: false };

describe("choosing the week", () => {
  it.each([
    { name: "a valid week", asked: "7", term: TERM, expected: 7 },
    { name: "week 0 falls back to this teaching week", asked: "0", term: TERM, expected: 5 },
    { name: "week 14 of a 13-week term falls back", asked: "14", term: TERM, expected: 5 },
    { name: "nonsense falls back", asked: "three", term: TERM, expected: 5 },
    { name: "after teaching, the last teaching week", asked: null, term: { weeks: 13, current: null, pastTeaching: true }, expected: 13 },
    { name: "before the term, week 1", asked: "14", term: { weeks: 13, current: null, pastTeaching: false }, expected: 1 },
  ])("$name", ({ asked, term, expected }) => {
    expect(chooseWeek(asked, term)).toBe(expected);
  });
});

describe("choosing the unit", () => {
  const events = [
    { unit: "MATH1131", title: "Lecture", start: "2026-03-10T01:00:00Z", end: "2026-03-10T02:00:00Z" },
    { unit: "ECON1101", title: "Lecture", start: "2026-03-09T05:00:00Z", end: "2026-03-09T06:00:00Z" },
  ];
  it.each([
    { name: "none without units", input: { units: [], onNow: null, last: null }, expected: null },
    { name: "the class on now first", input: { units: ["COMP1511", "MATH1131"], onNow: "math1131", last: "COMP1511" }, expected: "MATH1131" },
    { name: "then the last unit studied", input: { units: ["COMP1511", "MATH1131"], onNow: null, last: "MATH1131" }, expected: "MATH1131" },
    { name: "a dropped last unit is not chosen again", input: { units: ["COMP1511", "ECON1101", "MATH1131"], onNow: null, last: "PSYC1001" }, expected: "ECON1101" },
    { name: "else the first unit", input: { units: ["COMP1511"], onNow: null, last: "PSYC1001" }, expected: "COMP1511" },
  ])("$name", ({ input, expected }) => {
    expect(chooseUnit({ ...input, events, now: NOW })).toBe(expected);
  });
});

describe("the board", () => {
  it("an unknown mode shows the board", () => {
    expect(modeOf("nonsense")).toBeNull();
    expect(modeOf("memorise")).toBe("memorise");
  });

  const exam: Assessment = { id: "e", unit: "COMP1511", name: "Final exam", due: "2026-06-10T00:00:00Z", weight: 50, status: "todo", kind: "exam" };
  const essay: Assessment = { id: "a", unit: "COMP1511", name: "Essay", due: "2026-04-01T00:00:00Z", weight: 20, status: "todo", kind: "assignment" };
  const undated: Assessment = { id: "u", unit: "COMP1511", name: "Portfolio", due: null, weight: 10, status: "doing", kind: "assignment" };
  const marked: Assessment = { id: "m", unit: "COMP1511", name: "Quiz", due: "2026-03-01T00:00:00Z", weight: 5, status: "marked", kind: "quiz" };

  it("lists open assessments by due date, undated last, and finds the next exam", () => {
    expect(openAssignments([undated, exam, marked, essay], "COMP1511").map((a) => a.id)).toEqual(["a", "e", "u"]);
    expect(nextExam([undated, exam, marked, essay], "COMP1511", NOW)?.id).toBe("e");
  });

  const facts: BoardFacts = { week: 3, notesStarted: true, workStarted: false, exam: null, due: 1, assignment: essay, dueText: () => "in 3 weeks", wording: (t) => t.replace("your Mac", "your computer") };
  it.each([
    { mode: "lecture" as const, expected: "Week 3 · notes started" },
    { mode: "tutorial" as const, expected: "Week 3" },
    { mode: "exam" as const, expected: "No exam on your list" },
    { mode: "flashcards" as const, expected: "1 card due" },
    { mode: "assignment" as const, expected: "Essay · in 3 weeks" },
    { mode: "dump" as const, expected: "Files and folders from your computer" },
    { mode: "talk" as const, expected: "Out loud, with Wemi" },
    { mode: "memorise" as const, expected: "Scripts, speeches, word for word" },
  ])("$mode reads $expected", ({ mode, expected }) => {
    expect(boardStatus(mode, facts)).toBe(expected);
  });
});

describe("the class on now", () => {
  const lecture = { unit: "MATH1131", week: 4, stream: "lecture" as const };
  const on = { onNow: { unit: "MATH1131", stream: "lecture" } };
  it.each([
    { name: "opens its stream and week with the notice", chosen: "MATH1131", onNow: lecture, asked: "", query: "week=4&mode=lecture", state: on },
    { name: "keeps a week the address asks for", chosen: "MATH1131", onNow: lecture, asked: "week=2", query: "week=2&mode=lecture", state: on },
    { name: "a tutorial opens the tutorial", chosen: "MATH1131", onNow: { ...lecture, week: null, stream: "tutorial" as const }, asked: "", query: "mode=tutorial", state: { onNow: { unit: "MATH1131", stream: "tutorial" } } },
    { name: "an asked mode wins, without the notice", chosen: "MATH1131", onNow: lecture, asked: "mode=flashcards", query: "mode=flashcards", state: null },
    { name: "another unit chosen: the board, without the notice", chosen: "COMP1511", onNow: lecture, asked: "week=3", query: "week=3", state: null },
    { name: "no class on: the board", chosen: "MATH1131", onNow: null, asked: "", query: "", state: null },
  ])("$name", ({ chosen, onNow, asked, query, state }) => {
    const target = onNowTarget(chosen, onNow, new URLSearchParams(asked));
    expect(target.params.toString()).toBe(query);
    expect(target.state).toEqual(state);
  });

  it("shows its notice only while that unit and stream are on the stage", () => {
    expect(onNowOf(on, "MATH1131", "lecture")).toBe("lecture");
    expect(onNowOf(on, "MATH1131", "tutorial")).toBeNull();
    expect(onNowOf(on, "COMP1511", "lecture")).toBeNull();
    expect(onNowOf(null, "MATH1131", "lecture")).toBeNull();
    expect(onNowOf({ other: 1 }, "MATH1131", "lecture")).toBeNull();
  });
});
