import { describe, expect, it } from "vitest";
import type { Assessment } from "../frame";
import { anchorWeek, extrasLabel, foldRows, newFilesLine, thisWeekItems, weekExtras, weekRows } from "./weeks";

const rows = (teachingWeeks: number, withNotes: number[] = []) => weekRows({ teachingWeeks, modules: new Map([[2, { names: ["Week 2: Heaps"], files: 3 }]]), withNotes: new Set(withNotes) });

describe("the weeks listed", () => {
  it("lists the teaching weeks, then later weeks up to 13 that have notes", () => {
    const list = rows(12, [1, 13, 14]);
    expect(list.map((r) => r.week)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
    expect(list[1]).toEqual({ week: 2, modules: ["Week 2: Heaps"], files: 3, notes: false });
  });

  it.each([
    [6, [1, 2, 3, 4], [5, 6, 7], "Earlier weeks, 1 to 4", "2 of 4 with notes"],
    [2, [], [1, 2, 3], null, null],
    [null, [], [1, 2, 3], null, null],
    [3, [1], [2, 3, 4], "Earlier weeks, 1 to 1", "1 of 1 with notes"],
  ])("with the anchor at week %s folds %j", (anchor, folded, shownStart, label, count) => {
    const f = foldRows(rows(12, [1, 3]), anchor);
    expect(f.folded.map((r) => r.week)).toEqual(folded);
    expect(f.shown.slice(0, 3).map((r) => r.week)).toEqual(shownStart);
    expect(f.label).toBe(label);
    expect(f.count).toBe(count);
  });

  it("anchors a break on the week before", () => {
    const weekOf = (d: Date) => (d.getTime() < new Date("2026-04-06T00:00:00").getTime() ? 6 : null);
    expect(anchorWeek(new Date("2026-04-08T10:00:00"), weekOf)).toBe(6);
    expect(anchorWeek(new Date("2026-04-01T10:00:00"), weekOf)).toBe(6);
    expect(anchorWeek(new Date("2026-05-20T10:00:00"), weekOf)).toBeNull();
  });
});

const NOW = new Date("2026-03-11T10:00:00");
const due = (hours: number, name = "Report"): Assessment => ({ id: name, unit: "COMP1511", name, due: new Date(NOW.getTime() + hours * 3_600_000).toISOString(), weight: 20, status: "todo" });

describe("This week", () => {
  const base = { unit: "COMP1511", now: NOW, anchor: 6, lectureNotes: new Set([1, 2, 3]), moduleWeeks: [] as number[], cardsDue: 4 };
  const kinds = (items: ReturnType<typeof thisWeekItems>) => items.map((i) => (i.kind === "assessment" ? `${i.assessment.name}: ${i.when}` : i.kind === "lecture" ? `Week ${i.week}: ${i.line}` : `${i.due} cards`));

  it.each([
    ["due in 30 hours comes first", [due(30)], ["Report: Due within 48 hours", "Week 6: No notes yet", "4 cards"]],
    ["due in 10 days comes after the cards", [due(240)], ["Week 6: No notes yet", "4 cards", "Report: Due in 10 days"]],
    ["due in 20 days is not listed; the latest unwritten lecture is", [due(480)], ["Week 6: No notes yet", "4 cards", "Week 5: Never written up"]],
    ["overdue comes first", [due(-5)], ["Report: Overdue", "Week 6: No notes yet", "4 cards"]],
    ["another unit's work is not listed", [{ ...due(30), unit: "MATH1131" }], ["Week 6: No notes yet", "4 cards", "Week 5: Never written up"]],
    ["submitted work is not listed", [{ ...due(30), status: "submitted" as const }], ["Week 6: No notes yet", "4 cards", "Week 5: Never written up"]],
  ])("an assessment %s", (_, assessments, expected) => expect(kinds(thisWeekItems({ ...base, assessments }))).toEqual(expected));

  it("looks for unwritten lectures only in weeks with modules when there are any, and lists nothing when all is done", () => {
    expect(kinds(thisWeekItems({ ...base, assessments: [], moduleWeeks: [1, 2, 4] }))).toEqual(["Week 6: No notes yet", "4 cards", "Week 4: Never written up"]);
    expect(thisWeekItems({ ...base, assessments: [], lectureNotes: new Set([1, 2, 3, 4, 5, 6]), cardsDue: 0 })).toEqual([]);
  });
});

describe("a week's other notes", () => {
  const note = (path: string, week: number | null, kind = "note") => ({ path, week, kind });
  it.each([
    ["the session files alone", [note("COMP2017/Lectures/Week 03/notes.md", 3), note("COMP2017/Tutorials/Week 03/review.md", 3), note("COMP2017/Lectures/Week 03/clean.md", 3, "generated"), note("COMP2017/Lectures/Week 03/versions/clean-2026-03-01.md", 3)], null],
    ["one note of the student's beside them", [note("COMP2017/Lectures/Week 03/notes.md", 3), note("COMP2017/Lectures/Week 03/Reading.md", 3)], "1 more note"],
    ["only imported ones", [note("COMP2017/Notes/Imported/Week 3 a.md", 3, "imported"), note("COMP2017/Notes/Imported/Week 3 b.md", 3, "imported")], "2 imported notes"],
    ["imported and written", [note("COMP2017/Notes/Imported/a.md", 3, "imported"), note("COMP2017/Notes/Week 03/b.md", 3)], "2 more notes"],
    ["a notes.md outside the session folder", [note("COMP2017/Notes/Week 03/notes.md", 3)], "1 more note"],
  ])("%s", (_, notes, expected) => {
    const extra = weekExtras(notes, "COMP2017").get(3);
    expect(extra ? extrasLabel(extra) : null).toBe(expected);
  });

  it.each([
    [1, "1 file is new since your last sync"],
    [4, "4 files are new since your last sync"],
  ])("counts %i new file(s)", (n, line) => {
    expect(newFilesLine(n)).toBe(line);
  });
});
