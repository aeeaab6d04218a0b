import { describe, expect, it } from "vitest";
import { dueText } from "./due";

// Monday 10 March 2025, 9:00 local time.
const now = new Date(2025, 2, 10, 9, 0);
const at = (hours: number) => new Date(now.getTime() + hours * 3_600_000);

describe("dueText", () => {
  it.each([
    ["no date", null, "no due date", "none"],
    ["overdue by minutes", at(-0.5), "overdue", "urgent"],
    ["overdue by hours reads a positive number", at(-5), "overdue by 5 h", "urgent"],
    ["overdue by 47.6 hours", at(-47.6), "overdue by 48 h", "urgent"],
    ["overdue by days", at(-100), "overdue by 4 days", "urgent"],
    ["due now", at(0), "in 1 min", "urgent"],
    ["in 25 minutes", at(25 / 60), "in 25 min", "urgent"],
    ["later today", at(5), "in 5 h", "urgent"],
    ["tomorrow", at(20), "tomorrow", "urgent"],
    ["47 hours ahead is two calendar days away", at(47), "in 2 days", "urgent"],
    ["100 hours ahead", at(100), "in 4 days", "soon"],
    ["a week ahead", at(168), "in 7 days", "soon"],
    ["170 hours ahead is plain", at(170), "in 7 days", "none"],
    ["three weeks ahead", at(21 * 24), "in 3 weeks", "none"],
  ])("%s", (_name, due, text, urgency) => {
    expect(dueText(due, now)).toEqual({ text, urgency });
  });
});
