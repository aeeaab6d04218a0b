import { describe, expect, it } from "vitest";
import type { Assessment, Unit } from "../data";
import { semesterFigures } from "./figures";

const units: Unit[] = [
  { code: "COMP1511", name: "Programming", score: 80 },
  { code: "MATH1131", name: "Maths", score: 70 },
];
const marked = (id: string, unit: string, mark: number, weight: number, extra: Partial<Assessment> = {}): Assessment => ({
  id,
  unit,
  name: id,
  due: null,
  weight,
  status: "marked",
  mark,
  ...extra,
});
const assessments = [marked("a", "MATH1131", 60, 50), marked("b", "MATH1131", 80, 50)];

describe("this semester's figures", () => {
  it("a released mark not yet opened leaves the unit's score out of it; opening it counts it", () => {
    const held = semesterFigures(units, assessments, [], new Set(["b"]));
    // MATH1131 is scored from its other mark only.
    expect(held.semester).toBe(70);
    const opened = semesterFigures(units, assessments, [], new Set());
    expect(opened.semester).toBe(75);
  });

  it("a unit whose only mark is held drops out of the average", () => {
    expect(semesterFigures(units, [marked("a", "MATH1131", 60, 100)], [], new Set(["a"])).semester).toBe(80);
  });

  it.each([
    { past: [], degree: null },
    { past: [{ id: "p", code: "ACCT1501", name: "Accounting", mark: 60, credit: 6, term: "2025" }], degree: 70 },
  ])("degree average with $past.length past results", ({ past, degree }) => {
    expect(semesterFigures(units, [], past, new Set()).degree).toBe(degree);
  });

  it("notes an edited mark unless it is held", () => {
    const edited = [marked("a", "MATH1131", 60, 50, { mark: 65, edited: { mark: { canvas: 60 } } })];
    expect(semesterFigures(units, edited, [], new Set()).edited).toBe(true);
    expect(semesterFigures(units, edited, [], new Set(["a"])).edited).toBe(false);
  });
});
