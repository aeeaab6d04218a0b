import { describe, expect, it } from "vitest";
import type { Assessment } from "../frame";
import { assignmentsFigure, primaryFigure, unitFileAllowed, unitRouteCode, weekSessionRoute } from "./unitScreens";

const NOW = new Date(2026, 4, 6, 12);
const inDays = (n: number) => new Date(NOW.getTime() + n * 86_400_000).toISOString();
const task = (name: string, due: string | null, over: Partial<Assessment> = {}): Assessment => ({ id: name, unit: "COMP1511", name, due, weight: 10, status: "todo", ...over });

describe("unit routes", () => {
  it.each([
    ["notes", null],
    ["abcd1234", "ABCD1234"],
    ["COMP1511", "COMP1511"],
    ["", null],
    [undefined, null],
  ])("the code part %j gives %j", (part, code) => {
    expect(unitRouteCode(part, false)).toBe(code);
  });

  it.each([
    ["ABCD1234/Week 01/slides.pdf", true],
    ["ABCD1234/x.pdf", true],
    ["ABCD1234/../x.pdf", false],
    ["ABCD1234/./x.pdf", false],
    ["ABCD1234//x.pdf", false],
    ["/ABCD1234/x.pdf", false],
    ["ABCD1234\\x.pdf", false],
    ["ABCD1234", false],
    ["COMP1511/x.pdf", false],
    [null, false],
  ])("the file path %j opens: %s", (path, ok) => {
    expect(unitFileAllowed(path, "ABCD1234")).toBe(ok);
  });
});

describe("what to do now", () => {
  it("counts work overdue and due within two weeks, leaving out exams, done work and later work", () => {
    const figure = assignmentsFigure(
      "COMP1511",
      [
        task("Report", inDays(10)),
        task("Lab 3", inDays(-2)),
        task("Essay", inDays(20)),
        task("Final exam", inDays(5), { kind: "exam" }),
        task("Quiz 1", inDays(3), { status: "submitted" }),
        task("Other unit", inDays(1), { unit: "MATH1131" }),
        task("Journal", null),
      ],
      NOW,
    );
    expect(figure.value).toBe(2);
    expect(figure.label).toBe("Due in 2 weeks");
    expect(figure.detail).toMatch(/^Lab 3 /);
  });

  const h = (n: number) => NOW.getTime() + n * 3_600_000;
  it.each([
    { name: "work due in a day leads", p: { assignment: h(24), assignmentsSoon: 1, exam: h(30), cardsDue: 4, weeksToWrite: 2 }, primary: "assignments" },
    { name: "then cards due", p: { assignment: h(100), assignmentsSoon: 1, exam: null, cardsDue: 4, weeksToWrite: 2 }, primary: "exams" },
    { name: "then an exam within 48 hours", p: { assignment: null, assignmentsSoon: 0, exam: h(47), cardsDue: 0, weeksToWrite: 2 }, primary: "exams" },
    { name: "then weeks to write up", p: { assignment: h(100), assignmentsSoon: 1, exam: null, cardsDue: 0, weeksToWrite: 2 }, primary: "notes" },
    { name: "then work due in two weeks", p: { assignment: h(100), assignmentsSoon: 1, exam: null, cardsDue: 0, weeksToWrite: 0 }, primary: "assignments" },
    { name: "else notes", p: { assignment: null, assignmentsSoon: 0, exam: null, cardsDue: 0, weeksToWrite: 0 }, primary: "notes" },
  ])("$name", ({ p, primary }) => {
    expect(primaryFigure({ now: NOW, ...p })).toBe(primary);
  });
});

describe("a week of the Weeks page", () => {
  it.each([
    ["3", null, 12, "/study/COMP1511?week=3&mode=lecture"],
    ["3", "tutorial", 12, "/study/COMP1511?week=3&mode=tutorial"],
    ["13", "nonsense", 12, "/study/COMP1511?week=13&mode=lecture"],
    ["14", null, 14, "/study/COMP1511?week=14&mode=lecture"],
    ["14", null, 12, null],
    ["40", null, 12, null],
    ["0", null, 12, null],
    ["3x", null, 12, null],
  ])("week %s, stream %s, %s teaching weeks opens %s", (week, stream, weeks, to) => expect(weekSessionRoute("comp1511", week, stream, weeks)).toBe(to));
});
