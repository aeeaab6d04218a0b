import { describe, expect, it } from "vitest";
import { PROFILES } from "./universities";
import {
  buildTermList,
  dayOfText,
  inferTerm,
  phaseOf,
  relativeDayText,
  statusLine,
  teachingWeekOf,
  textOfDay,
  weekCountingBreak,
  weeksInTerm,
  type TermSetting,
} from "./term";

const day = (text: string) => dayOfText(text)!;
const sydney = PROFILES[0]!;
const none = PROFILES[12]!;
const anu = PROFILES[5]!;

// Classes at 10:00 on the Tuesday of each listed week of the span starting Monday 2026-03-02.
function classes(weeks: number[], extra: Record<number, number> = {}) {
  const out: { start: string }[] = [];
  for (const w of weeks)
    for (let i = 0; i < (extra[w] ?? 2); i++) out.push({ start: new Date(2026, 2, 3 + 7 * (w - 1), 10 + i).toISOString() });
  return out;
}
const range = (a: number, b: number) => Array.from({ length: b - a + 1 }, (_, i) => a + i);

describe("calendar days", () => {
  it("count whole days, so a daylight-saving change never moves a week", () => {
    // Sydney leaves daylight saving on 2026-04-05; the Monday after is exactly 7 days on.
    expect(day("2026-04-06") - day("2026-03-30")).toBe(7);
    expect(textOfDay(day("2026-04-06"))).toBe("2026-04-06");
    expect(dayOfText("2026-02-30")).toBeNull();
  });

  it.each([
    [0, "today"],
    [1, "tomorrow"],
    [13, "in 13 days"],
    [14, "in 2 weeks"],
    [24, "in 3 weeks"],
  ])("%s days on reads %s", (n, text) => {
    expect(relativeDayText(100, 100 + n)).toBe(text);
  });
});

describe("inferring a term from the timetable", () => {
  it.each<{ name: string; weeks: number[]; extra?: Record<number, number>; expected: TermSetting | null }>([
    { name: "weeks 1–6 and 8–13 give 12 weeks with a break after week 6", weeks: [...range(1, 6), ...range(8, 13)], expected: { start: "2026-03-02", weeks: 12, breakAfter: 6, breakWeeks: 1 } },
    { name: "a three-week gap is counted as teaching", weeks: [...range(1, 5), ...range(9, 13)], expected: { start: "2026-03-02", weeks: 13, breakAfter: null, breakWeeks: 1 } },
    { name: "a stray class two weeks early is trimmed", weeks: [1, ...range(4, 13)], extra: { 1: 1 }, expected: { start: "2026-03-23", weeks: 10, breakAfter: null, breakWeeks: 1 } },
    { name: "fewer than four weeks make no term", weeks: [1, 2, 3], expected: null },
  ])("$name", ({ weeks, extra, expected }) => {
    expect(inferTerm(classes(weeks, extra), day("2026-03-10"))).toEqual(expected);
  });
});

describe("the term list", () => {
  const student = { start: "2026-03-02", weeks: 12, breakAfter: 6, breakWeeks: 2, examStart: null, examEnd: null };

  it("ignores a student term that overlaps a published one, and uses it where none is published", () => {
    expect(buildTermList(sydney, student, null).map((t) => t.source)).toEqual(["calendar", "calendar", "calendar", "calendar"]);
    const own = buildTermList(none, student, null);
    expect(own.map((t) => [t.source, t.label])).toEqual([["student", "Term 2026"]]);
  });

  it("counts a two-week break as the week before only in its first week", () => {
    const terms = buildTermList(none, student, null);
    expect(teachingWeekOf(terms, day("2026-04-13"))).toBe("break");
    expect(weekCountingBreak(terms, day("2026-04-13"))).toBe(6);
    expect(weekCountingBreak(terms, day("2026-04-20"))).toBeNull();
    expect(teachingWeekOf(terms, day("2026-04-27"))).toBe(7);
  });

  it("places published days in weeks, the break, study and exams", () => {
    const terms = buildTermList(sydney, null, null);
    expect(statusLine(terms, day("2026-03-04"), sydney)).toEqual({ label: "Week 2 of 13", detail: "STUVAC in 13 weeks" });
    expect(statusLine(terms, day("2026-04-08"), sydney)).toEqual({ label: "Mid-semester break", detail: "Week 7 from Mon 13 Apr" });
    expect(statusLine(terms, day("2026-06-02"), sydney)).toEqual({ label: "STUVAC", detail: "Exams in 7 days" });
    expect(statusLine(terms, day("2026-06-10"), sydney)).toEqual({ label: "Exam period", detail: "Ends Sat 20 Jun" });
    expect(statusLine(terms, day("2026-07-01"), sydney)).toEqual({ label: "Semester over", detail: "S2 starts Mon 3 Aug" });
    expect(statusLine(terms, day("2026-12-01"), sydney)).toEqual({ label: "Semester over", detail: "Results Wed 16 Dec" });
  });

  it("derives the study period and exams of a published term without them", () => {
    const s1 = buildTermList(sydney, null, null)[2]!;
    expect(textOfDay(s1.stuvac!)).toBe("2027-05-31");
    expect(textOfDay(s1.examStart!)).toBe("2027-06-07");
    expect(textOfDay(s1.examEnd!)).toBe("2027-06-19");
  });

  it("with no terms, every day is over with no detail and the weeks fall back to the pattern", () => {
    expect(phaseOf([], day("2026-05-01"))).toEqual({ kind: "over", previous: null, next: null });
    expect(statusLine([], day("2026-05-01"), none)).toEqual({ label: "Semester over", detail: null });
    expect(weeksInTerm([], day("2026-05-01"), none)).toBe(13);
    expect(weeksInTerm([], day("2026-05-01"), anu)).toBe(12);
  });
});
