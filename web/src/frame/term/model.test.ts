import { describe, expect, it } from "vitest";
import { normaliseTerm, validateTermForm, type TermForm } from "./model";

describe("the student's term", () => {
  it.each([
    { name: "a Wednesday start is stored as its Monday", input: { start: "2026-03-04", weeks: 12 }, expected: { start: "2026-03-02", breakAfter: null, breakWeeks: 1 } },
    { name: "breakAfter equal to weeks is dropped", input: { start: "2026-03-02", weeks: 12, breakAfter: 12, breakWeeks: 2 }, expected: { breakAfter: null, breakWeeks: 1 } },
    { name: "a break length outside 1 to 4 reads as 1", input: { start: "2026-03-02", weeks: 12, breakAfter: 6, breakWeeks: 5 }, expected: { breakAfter: 6, breakWeeks: 1 } },
    { name: "exam days in the wrong order are both dropped", input: { start: "2026-03-02", weeks: 12, examStart: "2026-06-20", examEnd: "2026-06-10" }, expected: { examStart: null, examEnd: null } },
  ])("$name", ({ input, expected }) => {
    expect(normaliseTerm(input)).toMatchObject(expected);
  });

  it.each([{ start: "2026-02-30", weeks: 12 }, { start: "2026-03-02", weeks: 21 }, "nonsense", null])("drops %j", (input) => {
    expect(normaliseTerm(input)).toBeNull();
  });

  const form = (over: Partial<TermForm>): TermForm => ({ start: "2026-03-02", weeks: "12", breakAfter: "", breakWeeks: "", examStart: "", examEnd: "", ...over });
  it.each([
    [form({ start: "" , weeks: "x" }), "Pick the first day of Week 1."],
    [form({ weeks: "0", breakAfter: "20" }), "Teaching weeks is a whole number from 1 to 20."],
    [form({ breakAfter: "12", breakWeeks: "9" }), "The break follows a teaching week from 1 to 11."],
    [form({ breakAfter: "6", breakWeeks: "5", examStart: "x" }), "A break runs 1 to 4 weeks."],
    [form({ examStart: "2026-02-30", examEnd: "" }), "Pick real days for the exam period."],
    [form({ examStart: "2026-06-01" }), "Give the exam period a first and a last day, or leave both empty."],
    [form({ examStart: "2026-06-20", examEnd: "2026-06-01" }), "The exam period ends before it starts."],
    [form({}), null],
  ])("validation reports the first fault in order: %j", (f, message) => {
    expect(validateTermForm(f)).toBe(message);
  });
});
