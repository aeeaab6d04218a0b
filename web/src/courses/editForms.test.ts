import { describe, expect, it } from "vitest";
import type { Assessment } from "../frame";
import { checkCorrection, checkWeights, correctionFormOf, correctionNotes, weightBoxesOf } from "./editForms";

// A Canvas assessment at 30% whose weight the student corrected to 25%.
const corrected: Assessment = { id: "11:1", unit: "INFO1110", name: "Essay", due: new Date(2026, 3, 1, 23, 59).toISOString(), weight: 25, status: "todo", edited: { weight: { canvas: 30 } } };
const plain: Assessment = { id: "11:2", unit: "INFO1110", name: "Quiz", due: null, weight: 10, status: "todo" };
const mine: Assessment = { id: "manual:1", unit: "INFO1110", name: "Lab", due: null, weight: 5, status: "todo", manual: true };

describe("Edit assessment", () => {
  it.each([
    { name: "the Canvas weight typed back sends null and drops the note", change: { weight: "30" }, patch: { weight: null }, note: undefined },
    { name: "an emptied weight sends null", change: { weight: "" }, patch: { weight: null }, note: undefined },
    { name: "a new weight sends it with Canvas's in the note", change: { weight: "20" }, patch: { weight: 20 }, note: "Edited. Canvas says 30%." },
    { name: "ticking the final exam makes it an exam", change: { final: true, kind: "exam" as const }, patch: { final: true, kind: "exam", weight: 25 }, note: "Edited. Canvas says 30%." },
  ])("$name", ({ change, patch, note }) => {
    const form = { ...correctionFormOf(corrected, false), ...change };
    expect(checkCorrection(corrected, form, false).patch).toMatchObject(patch);
    expect(correctionNotes(corrected, form, false).weight).toBe(note);
  });

  it("an untouched due time with seconds on Canvas sends no correction", () => {
    const canvasDue: Assessment = { ...plain, due: "2026-04-01T08:15:23.456Z" };
    expect(checkCorrection(canvasDue, correctionFormOf(canvasDue, false), false).patch?.due).toBeNull();
  });

  it("leaves a locked date out and refuses an empty name", () => {
    const form = { ...correctionFormOf(corrected, false), date: "2026-02-30" };
    expect(checkCorrection(corrected, form, true).patch).not.toHaveProperty("due");
    expect(checkCorrection(corrected, { ...form, name: " " }, true).errors).toEqual({ name: "Give it a name you will recognise." });
  });
});

describe("Set weights", () => {
  it.each([
    { name: "an emptied Canvas box goes back to Canvas's weight", boxes: { "11:1": "" }, patch: { "11:1": { weight: null } }, summary: "Weights add to 45%." },
    { name: "a Canvas weight typed in becomes a correction", boxes: { "11:2": "15" }, patch: { "11:2": { weight: 15 } }, summary: "Weights add to 45%." },
    { name: "a manual weight is set as it is", boxes: { "manual:1": "" }, patch: { "manual:1": { weight: null } }, summary: "Weights add to 35%. Canvas left 1 assessment without a weight." },
    { name: "nothing changed", boxes: {}, patch: {}, summary: "Weights add to 40%." },
  ] as { name: string; boxes: Record<string, string>; patch: object; summary: string }[])("$name", ({ boxes, patch, summary }) => {
    const list = [corrected, plain, mine];
    const check = checkWeights(list, { ...weightBoxesOf(list), ...boxes });
    expect(check.patch).toEqual(patch);
    expect(check.summary).toBe(summary);
  });

  it("starts Canvas boxes empty unless corrected and refuses a weight over 100", () => {
    expect(weightBoxesOf([corrected, plain, mine])).toEqual({ "11:1": "25", "11:2": "", "manual:1": "5" });
    expect(checkWeights([plain], { "11:2": "120" }).invalid).toEqual(new Set(["11:2"]));
  });
});
