import { describe, expect, it } from "vitest";
import type { Assessment } from "../frame";
import { buildRows, checkMove, DEFAULT_FILTERS, derivedStatus, extensionDates, extensionTexts, hiddenFilterCount, passes, sortRows, statusWord, summaryLine, type ExamEntry } from "./deadlines";

const NOW = new Date(2026, 2, 9, 10, 0); // a Monday
const at = (y: number, m: number, d: number, h = 23, min = 59) => new Date(y, m - 1, d, h, min).toISOString();
const a = (over: Partial<Assessment>): Assessment => ({ id: "1", unit: "INFO1110", name: "Essay", due: at(2026, 3, 12), weight: 20, status: "todo", ...over });

describe("deadline rows", () => {
  it("an exam due yesterday and still to do is Done, sits among the submitted and cannot go back", () => {
    const [row] = buildRows([a({ name: "Midterm exam", kind: "exam", due: at(2026, 3, 8, 9, 0) })]);
    expect(statusWord(row!, NOW)).toBe("Done");
    expect(derivedStatus(row!, NOW)).toBe("submitted");
    expect(passes(row!, DEFAULT_FILTERS, NOW)).toBe(false);
    expect(checkMove(row!, "todo", NOW, null, "INFO1110")).toEqual({ ok: false, reason: "It has been sat, so it can only be marked." });
    expect(checkMove(row!, "doing", NOW, null, "INFO1110")).toEqual({ ok: false, reason: "An exam is sat, not started or submitted." });
    expect(checkMove(row!, "marked", NOW, null, "INFO1110")).toEqual({ ok: true, toast: "INFO1110 Midterm exam: Marked" });
  });

  it.each([
    { name: "the row of the same name apart from case and spacing", list: [a({ id: "x", name: "Midterm exam", kind: "exam" }), a({ id: "y", name: "Final  exam", kind: "exam" })], to: "y" },
    { name: "the final one when no name matches", list: [a({ id: "x", name: "Test", kind: "exam" }), a({ id: "y", name: "Paper", kind: "exam", final: true })], to: "y" },
    { name: "a row of its own when the unit has no exam", list: [a({ id: "x", name: "Essay" })], to: "exam:INFO1110" },
  ])("an exam timetable entry attaches to $name", ({ list, to }) => {
    const entry: ExamEntry = { unit: "INFO1110", name: "final exam", venue: "Great Hall", seat: "12", conditions: "", source: "timetable", when: at(2026, 6, 10, 9, 0) };
    const rows = buildRows(list, [entry]);
    const row = rows.find((r) => r.exam?.venue === "Great Hall");
    expect(row?.id).toBe(to);
    expect(row?.datedBySitting).toBe(true);
    expect(row?.due?.toISOString()).toBe(entry.when);
  });

  it("a move to the same status is refused silently, a locked row with the lock's reason", () => {
    const [row] = buildRows([a({})]);
    expect(checkMove(row!, "todo", NOW, null, "INFO1110")).toEqual({ ok: false, reason: null });
    expect(checkMove(row!, "doing", NOW, "It has a mark.", "INFO1110")).toEqual({ ok: false, reason: "It has a mark." });
  });

  it("orders by due time, heavier first at the same moment, undated last", () => {
    const rows = buildRows([a({ id: "undated", due: null }), a({ id: "light", weight: 10 }), a({ id: "heavy", weight: 40 }), a({ id: "early", due: at(2026, 3, 10) })]);
    expect(sortRows(rows).map((r) => r.id)).toEqual(["early", "heavy", "light", "undated"]);
  });

  it("counts the hidden filters", () => {
    expect(hiddenFilterCount({ ...DEFAULT_FILTERS, kinds: ["exam"] })).toBe(0);
    expect(hiddenFilterCount({ ...DEFAULT_FILTERS, kinds: ["exam", "quiz", "assignment", "other"] })).toBe(1);
    expect(hiddenFilterCount({ ...DEFAULT_FILTERS, kinds: ["exam", "quiz", "assignment", "other"], status: "submitted" })).toBe(2);
  });

  it("sums up what is left", () => {
    const rows = buildRows([a({ id: "soon", due: at(2026, 3, 10) }), a({ id: "doing", status: "doing", due: at(2026, 4, 20) }), a({ id: "done", status: "submitted" })]);
    expect(summaryLine(rows, 2, DEFAULT_FILTERS, NOW)).toBe("2 left this semester · 1 in the next 7 days · 1 due in 48 h · 1 in progress");
    expect(summaryLine(rows, 1, { ...DEFAULT_FILTERS, text: "x" }, NOW)).toBe("1 of 3 · 1 in the next 7 days · 1 due in 48 h · 1 in progress");
  });
});

describe("extension dates", () => {
  it.each([
    // A Monday at 23:59: the window opens on the Thursday before and special consideration closes on Thursday.
    { name: "a Monday 23:59", due: at(2026, 3, 16), opens: new Date(2026, 2, 12, 0, 1), special: new Date(2026, 2, 19, 23, 59) },
    // Easter Monday and the days around it are not business days.
    { name: "the Thursday before Easter", due: at(2026, 4, 2), opens: new Date(2026, 2, 29, 0, 1), special: new Date(2026, 3, 9, 23, 59) },
    { name: "Christmas Eve", due: at(2026, 12, 24), opens: new Date(2026, 11, 20, 0, 1), special: new Date(2026, 11, 31, 23, 59) },
  ])("$name", ({ due, opens, special }) => {
    const [row] = buildRows([a({ due })]);
    const dates = extensionDates(row!, NOW)!;
    expect(dates.window?.opens).toEqual(opens);
    expect(dates.window?.closes).toEqual(new Date(due));
    expect(dates.special).toEqual(special);
  });

  it.each([
    { name: "before the window", now: new Date(2026, 2, 9), text: "Simple extension: you can ask from Thu 12 Mar until Mon 16 Mar, 23:59, for up to 5 days." },
    { name: "in the window", now: new Date(2026, 2, 13), text: "Simple extension: you can ask now, until Mon 16 Mar, 23:59, for up to 5 days." },
    { name: "after it", now: new Date(2026, 2, 17), text: "The simple extension window closed Mon 16 Mar, 23:59." },
  ])("reads the window $name", ({ now, text }) => {
    const [row] = buildRows([a({ due: at(2026, 3, 16) })]);
    expect(extensionTexts(row!, now)?.extension).toBe(text);
    expect(extensionTexts(row!, now)?.special).toBe("Special consideration: apply by Thu 19 Mar, 11:59 pm.");
  });

  it("group work and exams get no window; a year without holidays says so", () => {
    const [group, exam, later] = buildRows([a({ id: "g", groupWork: true }), a({ id: "e", kind: "exam", due: at(2026, 6, 10) }), a({ id: "l", due: at(2028, 3, 1) })]);
    expect(extensionTexts(group!, NOW)?.extension).toBe("Group work cannot get a simple extension. Special consideration covers it.");
    expect(extensionTexts(exam!, NOW)?.extension).toBe("Exams cannot get a simple extension. Special consideration covers them.");
    expect(extensionTexts(later!, NOW)?.special).toMatch(/\(weekends skipped; that year's public holidays are not listed yet\)$/);
  });
});
