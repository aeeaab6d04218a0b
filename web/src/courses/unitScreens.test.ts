import { describe, expect, it } from "vitest";
import type { Assessment } from "../frame";
import { aiUseLine, assignmentsFigure, examLine, folderSuggestions, groupUnitNotes, noteInUnit, notesFigure, openGroupsByDefault, primaryFigure, unitFileAllowed, unitRouteCode, weekSessionRoute, type UnitNote } from "./unitScreens";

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

const note = (path: string, over: Partial<UnitNote> = {}): UnitNote => ({ path, title: path.split("/").pop()!.replace(/\.md$/, ""), unit: "COMP1511", week: null, stream: null, kind: "note", part: null, edited: 0, ...over });

describe("the notes figure", () => {
  const lectures = [note("COMP1511/Lectures/Week 01/lecture.md", { week: 1, stream: "lecture", kind: "lecture" }), note("COMP1511/Lectures/Week 03/lecture.md", { week: 3, stream: "lecture", kind: "lecture" })];
  it.each([
    // week, notes, value, label, detail, week to open
    [null, lectures, 0, "Weeks to write up", "No teaching week is running", null],
    [3, lectures, 1, "Week to write up", "Week 2 lecture: no notes", 2],
    [5, lectures, 3, "Weeks to write up", "Week 5 lecture: no notes", 5],
    [1, lectures, 0, "Weeks to write up", "Every week so far is written up", null],
    // A tutorial note or another unit's lecture does not write a week up.
    [1, [note("COMP1511/Tutorials/Week 01/tutorial.md", { week: 1, stream: "tutorial", kind: "tutorial" }), note("MATH1131/x.md", { unit: "MATH1131", week: 1, stream: "lecture" })], 1, "Week to write up", "Week 1 lecture: no notes", 1],
  ] as const)("in week %j", (week, notes, value, label, detail, open) => {
    expect(notesFigure("COMP1511", notes, week)).toEqual({ value, label, detail, week: open });
  });
});

describe("the primary figure", () => {
  const base = { now: NOW, assignment: null, assignmentsSoon: 0, exam: null, cardsDue: 0, weeksToWrite: 0 };
  const at = (days: number) => NOW.getTime() + days * 86_400_000;
  it.each([
    [{ assignment: at(1), cardsDue: 4, weeksToWrite: 2 }, "assignments"],
    [{ assignment: at(-2) }, "assignments"],
    [{ assignment: at(5), assignmentsSoon: 1, cardsDue: 3 }, "exams"],
    [{ exam: at(1), weeksToWrite: 2 }, "exams"],
    [{ assignment: at(5), assignmentsSoon: 1, weeksToWrite: 2 }, "notes"],
    [{ assignment: at(5), assignmentsSoon: 1 }, "assignments"],
    [{}, "notes"],
  ] as const)("%j leads with %s", (over, kind) => {
    expect(primaryFigure({ ...base, ...over })).toBe(kind);
  });
});

describe("the Notes tab", () => {
  const notes = [
    note("COMP1511/Lectures/Week 02/lecture.md", { week: 2, edited: 50 }),
    note("COMP1511/Lectures/Week 01/lecture.md", { week: 1, edited: 10 }),
    note("COMP1511/Notes/loops.md"),
    note("COMP1511/Revise/Week 01 cards.md", { part: "revision", week: 1 }),
    note("COMP1511/overview.md"),
  ];

  it("groups by week, then other notes by folder, then revision", () => {
    const g = groupUnitNotes(notes);
    expect(g.byWeek.map((x) => [x.title, x.notes.length])).toEqual([["Week 1", 1], ["Week 2", 1]]);
    expect(g.other.map((x) => x.title)).toEqual(["In the unit folder", "Notes"]);
    expect(g.revision?.notes.map((n) => n.title)).toEqual(["Week 01 cards"]);
    expect(groupUnitNotes(notes, "LOOP").other.map((x) => x.notes.map((n) => n.title))).toEqual([["loops"]]);
  });

  it("opens every group with few notes, else the two latest weeks, the linked week and the open note's", () => {
    expect(openGroupsByDefault(groupUnitNotes(notes), { linkWeek: null, openNote: null }).size).toBe(5);
    const many = Array.from({ length: 30 }, (_, i) => note(`COMP1511/Lectures/Week ${i % 6}/n${i}.md`, { week: (i % 6) + 1, edited: i }));
    many.push(note("COMP1511/Notes/deep.md"));
    const open = openGroupsByDefault(groupUnitNotes(many), { linkWeek: 1, openNote: "COMP1511/Notes/deep.md" });
    expect([...open].sort()).toEqual(["folder:Notes", "week:1", "week:5", "week:6"]);
  });

  it.each([
    ["COMP1511/Notes/loops.md", true],
    ["comp1511/Notes/loops.md", true],
    ["COMP1511/../MATH1131/x.md", false],
    ["MATH1131/x.md", false],
    ["/COMP1511/x.md", false],
    ["COMP1511", false],
    [null, false],
  ])("the note %j opens: %s", (path, ok) => {
    expect(noteInUnit(path, "COMP1511")).toBe(ok);
  });
});

describe("the unit outline", () => {
  it.each([
    [[], "None listed"],
    [["allowed", "allowed-acknowledge", "limited", "unknown"], "2 allowed · 1 limited · 1 to check"],
    [["not-allowed", "not-allowed"], "2 no AI"],
  ])("AI use of %j reads %j", (rules, line) => {
    expect(aiUseLine(rules)).toBe(line);
  });

  it.each([
    [null, [task("Final Exam", inDays(30), { weight: 50 })], "None listed"],
    [task("Final Exam", inDays(30), { weight: 50 }), [], "Final exam, 50%, DAY"],
    [null, [task("Quiz", null, { final: true, weight: null })], "Quiz"],
  ] as const)("the exam row for %j", (solveFor, mine, line) => {
    expect(examLine(solveFor, mine, () => "DAY")).toBe(line);
  });
});

describe("unit folders in the notes folder", () => {
  it("suggests code-named folders not yet units, most notes first, six at most", () => {
    const paths = ["BIOL1001/_unit.md", "BIOL1001/a.md", "CHEM1011/a.md", "CHEM1011/b.md", "COMP1511/a.md", "Chats/x.md", "root.md", ...Array.from({ length: 4 }, (_, i) => `ABCD100${i}/x.md`)];
    const got = folderSuggestions(paths, (t) => /^[A-Z]{4}\d{4}$/i.test(t), new Set(["COMP1511"]), new Map([["BIOL1001", "Biology"]]));
    expect(got.length).toBe(6);
    expect(got[0]).toEqual({ folder: "CHEM1011", code: "CHEM1011", name: "", notes: 2 });
    expect(got.some((f) => f.folder === "COMP1511" || f.folder === "Chats")).toBe(false);
    expect(got.find((f) => f.folder === "BIOL1001")).toEqual({ folder: "BIOL1001", code: "BIOL1001", name: "Biology", notes: 1 });
    expect(folderSuggestions([...paths, "WXYZ1000/a.md", "WXYZ1001/a.md"], (t) => /^[A-Z]{4}\d{4}$/i.test(t), new Set()).length).toBe(6);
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
