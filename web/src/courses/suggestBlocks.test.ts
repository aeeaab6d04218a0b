import { describe, expect, it } from "vitest";
import type { ClassEvent } from "../frame";
import { suggestWeek, totalMinutes, type SuggestInput } from "./suggestBlocks";

// Monday 4 May 2026.
const at = (d: number, h: number, m = 0) => new Date(2026, 4, d, h, m);
const work = (over: Partial<SuggestInput>): SuggestInput => ({ id: "1", unit: "INFO1110", name: "Essay", due: at(6, 23, 59).toISOString(), weight: 20, status: "todo", kind: "assignment", ...over });
const busy = (d: number, h1: number, m1: number, h2: number, m2: number): ClassEvent => ({ unit: "X", title: "Class", start: at(d, h1, m1).toISOString(), end: at(d, h2, m2).toISOString() });
// Classes from 08:00 to the given time and from the given end to 22:00 leave one gap.
const onlyGap = (d: number, h1: number, m1: number, h2: number, m2: number) => [busy(d, 0, 0, h1, m1), busy(d, h2, m2, 23, 59)];

describe("week suggestions", () => {
  it("40% in 2 days outranks 50% in 10 days, asks for 4 blocks and gets one a day", () => {
    const near = work({ id: "near", name: "Quiz", kind: "quiz", weight: 40, due: at(6, 12).toISOString() });
    const far = work({ id: "far", unit: "MATH1021", name: "Report", weight: 50, due: at(14, 12).toISOString() });
    const plan = suggestWeek({ assessments: [far, near], firstDay: "2026-05-04", now: at(4, 7), events: [], blocks: [] });
    const first = plan.filter((b) => b.date === "2026-05-04");
    expect(first.map((b) => [b.assessmentId, b.start, b.end, b.title])).toEqual([
      ["near", "08:00", "09:30", "Revise Quiz"],
      ["far", "10:00", "11:30", "Prep Report"],
    ]);
    expect(plan.filter((b) => b.assessmentId === "near").map((b) => b.date)).toEqual(["2026-05-04", "2026-05-05", "2026-05-06"]);
    expect(first[0]!.why).toBe("Due in 2 days, worth 40%");
    expect(first[0]!.id).toBe("INFO1110-2026-05-04-0800");
  });

  it("a gap from 16:10 to 17:30 holds one 75-minute block from 16:15", () => {
    const plan = suggestWeek({ assessments: [work({})], firstDay: "2026-05-04", now: at(4, 7), events: onlyGap(4, 16, 10, 17, 30), blocks: [], settings: { days: 1 } });
    expect(plan.map((b) => [b.start, b.end])).toEqual([["16:15", "17:30"]]);
    expect(totalMinutes(plan)).toBe(75);
  });

  it.each([
    { due: at(4, 15), out: [["14:00", "15:00"]] },
    { due: at(4, 14, 40), out: [] },
  ])("due today at $due: a gap from 14:00 to 18:00 gives $out", ({ due, out }) => {
    const plan = suggestWeek({ assessments: [work({ due: due.toISOString() })], firstDay: "2026-05-04", now: at(4, 7), events: onlyGap(4, 14, 0, 18, 0), blocks: [] });
    expect(plan.filter((b) => b.date === "2026-05-04").map((b) => [b.start, b.end])).toEqual(out);
  });

  it("asking on Sunday evening for the week that began last Monday plans only the remaining day", () => {
    const plan = suggestWeek({ assessments: [work({ due: at(12, 9).toISOString(), weight: 40 })], firstDay: "2026-05-04", now: at(10, 19), events: [], blocks: [] });
    expect(plan.map((b) => [b.date, b.start])).toEqual([["2026-05-10", "19:00"]]);
  });

  it("leaves out submitted work and suggests nothing when the day is too short", () => {
    expect(suggestWeek({ assessments: [work({ status: "submitted" })], firstDay: "2026-05-04", now: at(4, 7), events: [], blocks: [] })).toEqual([]);
    expect(suggestWeek({ assessments: [work({})], firstDay: "2026-05-04", now: at(4, 7), events: [], blocks: [], settings: { earliest: 600, latest: 640 } })).toEqual([]);
  });
});
