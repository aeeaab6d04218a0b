import { describe, expect, it } from "vitest";
import type { Assessment, ClassEvent } from "../frame";
import { blockTitles, buildPlan, comingExams, countdownText, examDateText, type PlanExam } from "./exams";
import { dayOfDate, type Term } from "./term";

const NOW = new Date(2026, 4, 1, 12, 0);
const inDays = (n: number, h = 9) => new Date(2026, 4, 1 + n, h, 0);
const exam = (over: Partial<PlanExam>): PlanExam => ({ id: "11:9", unit: "INFO1110", name: "Final exam", at: inDays(30), weight: 50, dated: true, weeks: [1, 2, 3, 4, 5, 6], ...over });
const at = (n: number, h: number, m = 0) => new Date(2026, 4, 1 + n, h, m).toISOString();

describe("the exam plan", () => {
  it.each([
    { name: "50% in 30 days: nine blocks, offsets 1 to 25 days", e: exam({}), count: 9 },
    { name: "4 days away: three blocks", e: exam({ at: inDays(4), weight: 10 }), count: 3 },
  ])("$name", ({ e, count }) => {
    const plan = buildPlan([e], NOW, []);
    expect(plan).toHaveLength(count);
    expect(plan[plan.length - 1]).toMatchObject({ title: "Practice paper under time", start: "16:00", end: "18:00" });
  });

  it("four days out: two review blocks over the weeks split in two, then the paper on the day before", () => {
    const plan = buildPlan([exam({ at: inDays(4), weight: 10 })], NOW, []);
    expect(plan.map((b) => [b.date, b.title, b.kind, b.why])).toEqual([
      ["2026-05-02", "Revise weeks 1 to 3", "review", "3 days before INFO1110 Final exam"],
      ["2026-05-03", "Revise weeks 4 to 6", "review", "2 days before INFO1110 Final exam"],
      ["2026-05-04", "Practice paper under time", "practice", "The day before INFO1110 Final exam"],
    ]);
  });

  it("places a block at 19:00 around classes from 09:00 to 17:00", () => {
    const classes: ClassEvent[] = [{ unit: "INFO1110", title: "Lab", start: at(1, 9), end: at(1, 17) }];
    const [block] = buildPlan([exam({ at: inDays(2), weight: 10 })], NOW, classes);
    expect(block).toMatchObject({ date: "2026-05-02", start: "19:00", end: "21:00" });
  });

  it.each([
    { n: 8, weeks: [1, 2, 3, 4, 5, 6, 7, 8, 9], titles: ["Revise weeks 1 to 2", "Revise weeks 3 to 4", "Revise weeks 5 to 6", "Revise weeks 7 to 8", "Revise week 9", "Mixed practice, weeks 1, 5 and 9", "Mixed practice, weeks 3, 4 and 8", "Practice paper under time"] },
    { n: 3, weeks: [], titles: ["Revise the unit", "Mixed practice, the unit", "Practice paper under time"] },
    { n: 1, weeks: [1, 2], titles: ["Practice paper under time"] },
  ])("titles $n blocks over $weeks.length weeks", ({ n, weeks, titles }) => {
    expect(blockTitles(n, weeks).map((t) => t.title)).toEqual(titles);
  });
});

describe("coming exams", () => {
  const term: Term = { start: dayOfDate(new Date(2026, 1, 23)), weeks: 13, breakStart: null, breakWeeks: 0, examStart: dayOfDate(new Date(2026, 4, 22)), examEnd: dayOfDate(new Date(2026, 5, 5)) } as Term;
  const a = (over: Partial<Assessment>): Assessment => ({ id: "11:9", unit: "INFO1110", name: "Final exam", due: null, weight: 50, status: "todo", kind: "exam", ...over });

  it("takes the timetable's time and room on the Canvas day", () => {
    const events: ClassEvent[] = [{ unit: "INFO1110", title: "INFO1110 Exam", start: at(10, 14), end: at(10, 16), location: "Great Hall" }];
    const [e] = comingExams({ assessments: [a({ due: at(10, 9) })], events, now: NOW, terms: [term], dates: {}, units: {} });
    expect(e).toMatchObject({ source: "timetable", venue: "Great Hall", dated: true });
    expect(e!.at).toEqual(new Date(at(10, 14)));
  });

  it("plans an undated exam to 09:00 on the first exam day, and its blocks say so", () => {
    const [e] = comingExams({ assessments: [a({})], events: [], now: NOW, terms: [term], dates: {}, units: {} });
    expect(e).toMatchObject({ dated: false, source: "none" });
    expect(e!.at).toEqual(new Date(2026, 4, 22, 9, 0));
    expect(examDateText(e!, NOW)).toBe("Date not out yet · planned to Fri 22 May");
    const plan = buildPlan([{ id: "11:9", unit: "INFO1110", name: "Final exam", at: e!.at!, weight: 50, dated: false, weeks: [] }], NOW, []);
    expect(plan[0]!.why).toMatch(/, planned to the start of exams$/);
  });

  it("a typed date wins, and a past dated exam is left out", () => {
    const dates = { "11:9": { when: "2026-06-01T13:30", venue: "Hall", seat: "12", conditions: "" } };
    expect(comingExams({ assessments: [a({ due: at(10, 9) })], events: [], now: NOW, terms: [term], dates, units: {} })[0]).toMatchObject({ source: "manual", venue: "Hall", seat: "12" });
    expect(comingExams({ assessments: [a({ due: at(-1, 9) })], events: [], now: NOW, terms: [term], dates: {}, units: {} })).toEqual([]);
  });

  it.each([
    { at: new Date(2026, 4, 1, 12, 30), text: "in 30 min" },
    { at: new Date(2026, 4, 2, 12, 0), text: "in 24 h" },
    { at: new Date(2026, 4, 6, 12, 0), text: "in 5 days" },
    { at: new Date(2026, 4, 1, 2, 0), text: "10 h ago" },
  ])("counts down to $text", ({ at: when, text }) => {
    expect(countdownText(when, NOW)).toBe(text);
  });
});
