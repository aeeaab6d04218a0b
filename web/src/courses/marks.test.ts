import { describe, expect, it } from "vitest";
import type { Assessment, Unit } from "../frame";
import { averagesOf, headline, parseResults, plan, projectedAverage, wam, whatIfSentence, unitProgress } from "./marks";
import { SCHEMES } from "./universities";

const standard = SCHEMES.standard!;
const a = (id: string, weight: number | null, mark: number | null, over: Partial<Assessment> = {}): Assessment => ({
  id,
  unit: "FINC3600",
  name: id,
  due: null,
  weight,
  status: mark === null ? "todo" : "marked",
  mark,
  ...over,
});
const example = [a("Quiz", 30, 60), a("Final exam", 50, null, { kind: "exam" }), a("Essay", 20, null)];

describe("averages", () => {
  it("weights finished units by their credit points", () => {
    expect(wam([{ mark: 80, credit: 6 }, { mark: 70, credit: 12 }])!.value).toBeCloseTo(73.33, 2);
  });

  it("a held mark changes no average until it is revealed", () => {
    const units: Unit[] = [{ code: "FINC3600", name: "Finance", score: 70 }, { code: "MATH1131", name: "Maths", score: 80 }];
    const list = [a("q1", 50, 60), a("q2", 50, 100)];
    const held = averagesOf(units, list, [], new Set(["q2"]), standard);
    expect(held.semester!.value).toBe(70);
    const shown = averagesOf(units, list, [], new Set(), standard);
    expect(shown.semester!.value).toBe(75);
    expect(plan(list, new Set(["q2"]), {}, standard).average).toBe(60);
    expect(unitProgress(list).banked).toBe(80);
  });
});

describe("what if", () => {
  it("projects and works out the need on what is left", () => {
    const units = [{ code: "A", progress: unitProgress([a("x", 50, 80)]), score: 80 }];
    expect(projectedAverage(units, {})).toBe(80);
    expect(projectedAverage(units, { A: 60 })).toBe(70);
    expect(whatIfSentence(units, 75)).toBe("To reach a 75 average you need 70.0 on the work that is not marked yet.");
    expect(whatIfSentence(units, 95)).toBe("A 95 average is out of reach on the work that is left. It would need more than 100.");
    const done = [{ code: "A", progress: unitProgress([a("x", 100, 80)]), score: 80 }];
    expect(whatIfSentence(done, 75)).toBe("Everything is marked, so there is nothing left to change the average.");
  });
});

describe("the grade planner", () => {
  const needs = (p: ReturnType<typeof plan>) => Object.fromEntries(p.bands.map((b) => [b.code, b.state === "needed" ? b.need : b.state]));

  it.each([
    { name: "expecting 70 on the rest", stored: {} as Record<string, number>, expected: { P: 36, CR: 66, D: 86, HD: "out-of-reach" } },
    { name: "a hurdle of 40 on the final raises the Pass need", stored: { "Final exam": 40 }, expected: { P: 40, CR: 66, D: 86, HD: "out-of-reach" } },
  ])("$name", ({ stored, expected }) => {
    const p = plan(example, new Set(), stored, standard, 70);
    expect(p.solveFor?.id).toBe("Final exam");
    expect(needs(p)).toEqual(expected);
  });

  it("with everything marked at 74.99, Pass and Credit are secured and there is no headline", () => {
    const p = plan([a("x", 50, 74.99), a("y", 50, 74.99)], new Set(), {}, standard);
    expect(needs(p)).toEqual({ P: "secured", CR: "secured", D: "missed", HD: "missed" });
    expect(headline(p, standard)).toBeNull();
  });

  it("the headline names the final exam", () => {
    expect(headline(plan(example, new Set(), {}, standard, 70), standard)).toBe("You need 66 on the final exam for a Credit.");
  });
});

describe("importing results", () => {
  it.each([
    { name: "a line without a header", text: "BUSS1000,Intro,12,85", rows: [{ code: "BUSS1000", name: "Intro", mark: 85, credit: 6, term: "S1" }], skipped: [] },
    { name: "blanks only", text: "BUSS1000 Intro 6 85", rows: [], skipped: [{ line: "BUSS1000 Intro 6 85", reason: "No mark between 0 and 100 for BUSS1000" }] },
    { name: "a mark of 105", text: "BUSS1000,105", rows: [], skipped: [{ line: "BUSS1000,105", reason: "No mark between 0 and 100 for BUSS1000" }] },
    { name: "a line with no code", text: "Total 85\nWelcome", rows: [], skipped: [{ line: "Total 85", reason: "No unit code in it" }] },
    {
      name: "tabs with a header",
      text: "Unit code\tTitle\tCredit points\tMark\tSemester\nACCT1501\tAccounting\t12\t74\t\"S2 2025\"",
      rows: [{ code: "ACCT1501", name: "Accounting", mark: 74, credit: 12, term: '"S2 2025"' }],
      skipped: [],
    },
    {
      name: "quoted CSV cells",
      text: 'Code,Name,Mark\nECON1101,"Micro, ""1""",66',
      rows: [{ code: "ECON1101", name: 'Micro, "1"', mark: 66, credit: 6, term: "S1" }],
      skipped: [],
    },
  ])("$name", ({ text, rows, skipped }) => {
    expect(parseResults(text, "S1")).toEqual({ rows, skipped });
  });
});
