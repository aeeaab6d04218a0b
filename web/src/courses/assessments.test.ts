import { describe, expect, it } from "vitest";
import type { Assessment } from "../frame";
import {
  applyPatch,
  buildAssessments,
  classify,
  cleanOverrides,
  editSummary,
  fieldEditText,
  formatNumber,
  layOver,
  LEGACY_MARKS_KEY,
  OVERRIDES_KEY,
  readOverrides,
  routePatch,
  scoreEntry,
  statusLock,
  weightsWarning,
  type Overrides,
  type Storage,
} from "./assessments";

const canvas = (over: Partial<Assessment> = {}): Assessment => ({ id: "1:1", unit: "MATH1131", name: "Quiz 1", due: null, weight: 10, status: "todo", mark: null, ...over });
const noOne = { ids: [], streams: {}, answered: [] };

function memoryStore(initial: Record<string, unknown>, writes = true): Storage & { data: Record<string, unknown> } {
  const data = { ...initial };
  return {
    data,
    read: (k) => data[k],
    write: (k, v) => {
      if (writes) data[k] = v;
      return writes;
    },
    remove: (k) => void delete data[k],
  };
}

describe("overrides", () => {
  it.each([
    [{ a: { weight: 120 } }, {}],
    [{ a: { mark: -5 } }, {}],
    [{ a: { name: "   " } }, {}],
    [{ a: { name: " Final ", mark: 70, kind: "essay", hurdle: "yes" } }, { a: { name: "Final", mark: 70 } }],
  ])("reading %j keeps only valid fields", (raw, expected) => {
    expect(cleanOverrides(raw)).toEqual(expected);
  });

  it("folds the older typed marks in and removes them only after the write succeeds", () => {
    const ok = memoryStore({ [OVERRIDES_KEY]: { a: { mark: 60 } }, [LEGACY_MARKS_KEY]: { a: 90, b: 55, c: 300 } });
    expect(readOverrides(ok)).toEqual({ a: { mark: 60 }, b: { mark: 55 } });
    expect(ok.data[LEGACY_MARKS_KEY]).toBeUndefined();
    const failing = memoryStore({ [LEGACY_MARKS_KEY]: { b: 55 } }, false);
    expect(readOverrides(failing)).toEqual({ b: { mark: 55 } });
    expect(failing.data[LEGACY_MARKS_KEY]).toEqual({ b: 55 });
  });

  it("setting a field back to Canvas's value sends null, which drops the override and its Edited note", () => {
    const edited = applyPatch({}, { "1:1": { weight: 20 } });
    expect(layOver(canvas(), edited["1:1"]).edited).toEqual({ weight: { canvas: 10 } });
    const reset = applyPatch(edited, { "1:1": { weight: null } });
    expect(reset).toEqual({});
    expect(layOver(canvas(), reset["1:1"]).edited).toBeUndefined();
  });

  it("null removes a field, and an id left empty goes", () => {
    const after = applyPatch({ a: { mark: 60, weight: 20 } }, { a: { mark: null } });
    expect(after).toEqual({ a: { weight: 20 } });
    expect(applyPatch(after, { a: { weight: null } })).toEqual({});
  });

  it("routes a manual assessment's own fields into its entry and the rest to the overrides", () => {
    const manual = [{ id: "manual:x", unit: "ARTS1090", name: "Journal", kind: "other" as const, due: null, weight: null }];
    const routed = routePatch(manual, {}, "manual:x", { name: "Reading journal", weight: 20, mark: 80 });
    expect(routed.manual[0]).toMatchObject({ name: "Reading journal", weight: 20 });
    expect(routed.overrides).toEqual({ "manual:x": { mark: 80 } });
  });
});

describe("laying corrections over Canvas", () => {
  it.each([
    { name: "Canvas's marking beats a stored status", a: canvas({ status: "marked", mark: 70 }), overrides: {} as Overrides, status: "marked" },
    { name: "a stored status applies to todo", a: canvas(), overrides: {}, status: "doing" },
    { name: "a typed mark turns any status into marked", a: canvas(), overrides: { "1:1": { mark: 80 } }, status: "marked" },
  ])("$name", ({ a, overrides, status }) => {
    expect(buildAssessments([a], [], overrides, { "1:1": "doing" }, noOne).mine[0]!.status).toBe(status);
  });

  it("records no edit for the same instant written with another offset", () => {
    const a = canvas({ due: "2026-03-10T06:59:00Z" });
    expect(layOver(a, { due: "2026-03-10T17:59:00+11:00" }).edited).toBeUndefined();
    expect(layOver(a, { due: "2026-03-11T17:59:00+11:00" }).edited).toEqual({ due: { canvas: "2026-03-10T06:59:00Z" } });
  });

  it("describes edits in order and per field", () => {
    const edited = layOver(canvas({ mark: 60 }), { weight: 20, mark: 75, kind: "exam" });
    expect(editSummary(edited)).toBe("Edited by you: weight, mark and type.");
    expect(fieldEditText(edited, "weight")).toBe("Edited. Canvas says 10%.");
    expect(fieldEditText(edited, "mark")).toBe("Edited. Canvas says 60%.");
    expect(fieldEditText(edited, "mark", true)).toBe("Edited. Canvas has released a mark. Open it to see.");
    expect(fieldEditText(edited, "kind")).toBe("Edited. Tuvora read it as quiz.");
    expect(statusLock(edited)).toBe("It has a mark you typed. Clear the mark to move it.");
  });
});

describe("kinds", () => {
  it.each([
    ["Mid-Sem Test", undefined, "exam"],
    ["Weekly MCQ", undefined, "quiz"],
    ["Lab report", undefined, "participation"],
    ["Assignment 1", undefined, "other"],
    ["Assignment 1", "Assignments", "other"],
    ["Research essay", undefined, "assignment"],
    ["Quizzes", undefined, "quiz"],
  ])("%s in group %s is %s", (name, group, kind) => {
    expect(classify({ name, group })).toBe(kind);
  });
});

describe("numbers and entry", () => {
  it.each([
    [12, false, "12"],
    [12.345, false, "12.3"],
    [-3, false, "−3"],
    [-0.01, false, "0.0"],
    [4, true, "+4"],
    [Number.NaN, false, "n/a"],
  ])("%s reads %s", (n, signed, text) => {
    expect(formatNumber(n, signed)).toBe(text);
  });

  it.each([
    ["", "", { ok: true, value: null }],
    ["-1", "", { ok: false, error: "A mark of 0 or more." }],
    ["5", "0", { ok: false, error: "Out of more than 0." }],
    ["25", "20", { ok: false, error: "More than it was out of." }],
    ["17", "30", { ok: true, value: 56.67 }],
  ])("a score of %s out of %s", (score, outOf, expected) => {
    expect(scoreEntry(score, outOf)).toEqual(expected);
  });
});

describe("weights", () => {
  const w = (weight: number | null, over: Partial<Assessment> = {}) => canvas({ id: `${weight}:${Math.random()}`, weight, ...over });
  it.each([
    { name: "40/30/30 and one Canvas left blank", list: [w(40), w(30), w(30), w(null)], warning: "Canvas left 1 assessment without a weight, so it does not count towards the mark." },
    { name: "two the student cleared", list: [w(100), w(null, { edited: { weight: { canvas: 5 } } }), w(null)], warning: "2 assessments have no weight, so they do not count towards the mark." },
    { name: "over 100", list: [w(60), w(50)], warning: "Weights add to 110%. They should add to 100%." },
    { name: "under 100", list: [w(60), w(null)], warning: "Weights add to 60%. Canvas left 1 assessment without a weight." },
    { name: "exactly 100", list: [w(60), w(40), w(null, { excluded: true })], warning: null },
  ])("$name", ({ list, warning }) => {
    expect(weightsWarning(list)).toBe(warning);
  });
});
