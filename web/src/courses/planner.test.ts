import { beforeEach, describe, expect, it } from "vitest";
import { addGoal, carryGoals, GOALS_KEY, markWrapped, readGoals, setWeekTarget, TARGETS_KEY, unfinishedGoals, unitInText, updateGoal, weekTarget, wrapUpDue } from "./planner";
import type { StudyBlock, UnitBlock } from "./studyBlocks";

const DAY = "2026-05-06";
const entry = (start: string, end: string, over: Partial<StudyBlock> = {}): UnitBlock => ({
  unit: "COMP1511",
  block: { id: start, date: DAY, start, end, title: "Read", why: "", week: null, kind: "notes", source: "own", ...over },
});

beforeEach(() => localStorage.clear());

describe("planner records", () => {
  it.each([
    [12.3, 12.5],
    [12.2, 12],
    [0, null],
    [-3, null],
    [null, null],
  ])("a target of %s hours is kept as %s", (hours, kept) => {
    setWeekTarget("2026-05-04", hours);
    expect(weekTarget("2026-05-04")).toBe(kept);
  });

  it("reads unreadable goals and targets as empty", () => {
    localStorage.setItem(GOALS_KEY, "[{]");
    localStorage.setItem(TARGETS_KEY, JSON.stringify({ "2026-05-04": "ten" }));
    expect(readGoals()).toEqual([]);
    expect(weekTarget("2026-05-04")).toBeNull();
    localStorage.setItem(GOALS_KEY, JSON.stringify([{ id: "g", text: "x", period: DAY, scope: "month" }, { id: "h", text: "y", period: DAY, scope: "day" }]));
    expect(readGoals().map((g) => g.id)).toEqual(["h"]);
  });

  it("brings yesterday's unfinished goals over once", () => {
    addGoal("Finish lab 4", "day", "2026-05-05", "COMP1511");
    const done = addGoal("Read chapter 2", "day", "2026-05-05")!;
    updateGoal(done.id, { done: true });
    expect(addGoal("   ", "day", DAY)).toBeNull();
    const open = unfinishedGoals(readGoals(), "day", DAY);
    expect(open.map((g) => g.text)).toEqual(["Finish lab 4"]);
    carryGoals(open, DAY);
    expect(unfinishedGoals(readGoals(), "day", DAY)).toEqual([]);
    expect(readGoals().filter((g) => g.period === DAY)).toMatchObject([{ text: "Finish lab 4", unit: "COMP1511", carriedFrom: "2026-05-05" }]);
  });

  it.each([
    { name: "three open at 18:59, the last ended at 17:00", blocks: [entry("09:00", "10:00"), entry("12:00", "13:00"), entry("16:00", "17:00")], now: [18, 59], wrapped: null, due: 3 },
    { name: "open at 18:59 with one ending at 20:00", blocks: [entry("09:00", "10:00"), entry("19:00", "20:00")], now: [18, 59], wrapped: null, due: 0 },
    { name: "19:00 asks even before the last block", blocks: [entry("09:00", "10:00"), entry("19:30", "20:00")], now: [19, 0], wrapped: null, due: 2 },
    { name: "every block answered", blocks: [entry("09:00", "10:00", { outcome: "done" })], now: [20, 0], wrapped: null, due: 0 },
    { name: "already wrapped up", blocks: [entry("09:00", "10:00")], now: [20, 0], wrapped: DAY, due: 0 },
  ])("wrap-up prompt: $name", ({ blocks, now, wrapped, due }) => {
    expect(wrapUpDue(blocks, DAY, new Date(2026, 4, 6, now[0], now[1]), wrapped)).toBe(due);
  });

  it("remembers the wrapped day", () => {
    markWrapped(DAY);
    expect(wrapUpDue([entry("09:00", "10:00")], DAY, new Date(2026, 4, 6, 20))).toBe(0);
  });

  it.each([
    ["COMP1511: revise week 4", { unit: "COMP1511", title: "Revise week 4" }],
    ["read comp1511 notes", { unit: "COMP1511", title: "Read notes" }],
    ["XCOMP1511 notes", null],
    ["Maths - problem set", { unit: "MATH1131", title: "Problem set" }],
  ])("finds the unit in %j", (text, found) => {
    expect(unitInText(text, [{ code: "COMP1511" }, { code: "MATH1131", label: "Maths" }])).toEqual(found);
  });
});
