import { describe, expect, it } from "vitest";
import { canvasWeeks, coverageGaps, nextStep, noteFacts, unitSummary, unitWeeks, weekCoverage, type CanvasItem, type NoteFacts } from "./coverage";

const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(" ");
const facts = (path: string, text: string) => noteFacts(path, text)!;

describe("note facts", () => {
  it.each([
    ["COMP2017/Lectures/Week 03/notes.md", "---\ngenerated_by: \"tuvora-ai\"\n---\nOne two", { unit: "COMP2017", kind: "lecture", week: 3, file: "notes", words: 2, ai: true, flagged: false }],
    ["comp2017/Tutorials/week_4/attempt-1.md", "---\nrevise: yes\n---\nx", { unit: "COMP2017", kind: "tutorial", week: 4, file: "attempt", flagged: true, ai: false }],
    ["COMP2017/Lectures/Week 03/my thoughts.md", "text #revise here", { file: "other", flagged: true }],
  ])("%s", (path, text, expected) => expect(noteFacts(path, text)).toMatchObject(expected));

  it.each(["COMP2017/Lectures/Week 03/cards.md", "COMP2017/Notes/a.md", "COMP2017/Lectures/Week 03/sub/a.md", "COMP2017/Lectures/Misc/a.md"])("leaves out %s", (path) =>
    expect(noteFacts(path, "text")).toBeNull(),
  );
});

describe("week coverage", () => {
  it("150 own words and an attempt but no cards score 3, covered, with No flashcards to do", () => {
    const notes = [facts("U/Lectures/Week 02/notes.md", words(150)), facts("U/Tutorials/Week 02/attempt.md", "my attempt")];
    const w = weekCoverage({ week: 2, notes, items: ["Lecture 2 slides", "Tutorial 2 questions"] });
    expect([w.score, w.status, w.ownWords, w.tutorialItems]).toEqual([3, "covered", 150, 1]);
    expect(w.missing).toEqual(["No review of the attempt", "No flashcards"]);
  });

  it("notes the assistant wrote are not the student's own words", () => {
    const notes: NoteFacts[] = [facts("U/Lectures/Week 01/summary.md", `---\ngenerated_by: tuvora-ai\n---\n${words(300)}`), facts("U/Lectures/Week 01/notes.md", "---\ngenerated_by: tuvora-ai\n---\nai")];
    const w = weekCoverage({ week: 1, notes });
    expect([w.ownWords, w.aiFiles, w.score, w.status]).toEqual([0, 2, 0, "missing"]);
    expect(w.missing[0]).toBe("No notes of your own");
  });

  it("twelve wrong answers make a practice gap of severity 30, and gaps go by severity then week", () => {
    const notes = [facts("U/Lectures/Week 01/notes.md", words(50)), facts("U/Lectures/Week 02/notes.md", words(200))];
    const weeks = unitWeeks({ notes, items: new Map([[3, ["Slides", "Workshop 3"]]]), cards: new Map([[2, { total: 5, due: 2, lapsed: 4 }]]), misses: new Map([[2, 8]]) });
    expect(coverageGaps(weeks).map((g) => [g.kind, g.week, g.severity, g.detail])).toEqual([
      ["notes", 3, 50, "2 items on Canvas, nothing written"],
      ["notes", 1, 40, "Notes are 50 words"],
      ["practice", 2, 30, "12 answered wrong"],
      ["tutorial", 3, 25, "1 tutorial item, no attempt"],
      ["cards", 1, 10, "No flashcards yet"],
    ]);
  });

  it("two covered weeks and a thin one are 83 % covered so far", () => {
    const notes = [1, 2, 3].map((w) => facts(`U/Lectures/Week 0${w}/notes.md`, words(w === 3 ? 20 : 150)));
    const cards = new Map([1, 2].map((w) => [w, { total: 3, due: 1, lapsed: 0 }]));
    const summary = unitSummary(unitWeeks({ notes, cards }));
    expect(summary).toMatchObject({ weeks: 3, covered: 2, thin: 1, missing: 0, percent: 83, cardsDue: 2 });
    expect(summary.worst?.week).toBe(3);
    expect(unitSummary([]).percent).toBe(0);
  });
});

describe("Canvas items by week", () => {
  const item = (type: string, title: string, fileIds: string[] = [], kind = "Lectures"): CanvasItem => ({ type, title, fileIds, kind });
  const modules = [
    { week: null, items: [item("Page", "Welcome"), item("File", "Unit outline", ["900"])] },
    { week: 1, items: [item("SubHeader", "Before class"), item("File", "Week 1 slides", ["101"]), item("Page", "Tutorial 1 questions", [], "Tutorials")] },
    { week: 2, items: [item("File", "Week 2 slides", ["201"]), item("File", "Problem set 2", ["202"], "Tutorials")] },
    // A second module of week 1, repeating a file.
    { week: 1, items: [item("File", "Slides again", ["101"]), item("ExternalUrl", "Recording")] },
  ];

  it("groups the module items by teaching week, without sub-headers or general modules, each file once", () => {
    const weeks = canvasWeeks(modules);
    expect([...weeks.keys()]).toEqual([1, 2]);
    expect(weeks.get(1)).toEqual({ items: ["Week 1 slides", "Tutorial 1 questions", "Slides again", "Recording"], files: [{ fileId: "101", title: "Week 1 slides", kind: "Lectures" }] });
    expect(weeks.get(2)?.files.map((f) => [f.fileId, f.kind])).toEqual([
      ["201", "Lectures"],
      ["202", "Tutorials"],
    ]);
  });

  it("gives every Canvas week a row, counting tutorial material that asks for an attempt", () => {
    const items = new Map([...canvasWeeks(modules)].map(([w, c]) => [w, c.items]));
    const weeks = unitWeeks({ notes: [facts("U/Lectures/Week 03/notes.md", words(130))], items });
    expect(weeks.map((w) => [w.label, w.items.length, w.lectureItems, w.tutorialItems, w.status])).toEqual([
      ["Week 01", 4, 3, 1, "missing"],
      ["Week 02", 2, 1, 1, "missing"],
      ["Week 03", 0, 0, 0, "thin"],
    ]);
    expect(weeks[0].missing).toEqual(["No notes of your own", "Tutorial not attempted", "No flashcards"]);
    expect(coverageGaps(weeks).slice(0, 2).map((g) => [g.week, g.detail, g.severity])).toEqual([
      [1, "4 items on Canvas, nothing written", 50],
      [2, "2 items on Canvas, nothing written", 50],
    ]);
  });
});

describe("the next step", () => {
  const summary = (cardsDue: number) => ({ weeks: 1, covered: 0, thin: 1, missing: 0, percent: 50, cardsDue, worst: null });
  const gap = { kind: "notes" as const, week: 4, label: "Write up the lecture", detail: "Notes are 30 words", severity: 40 };
  it.each([
    [1, [gap], "Review 1 card"],
    [3, [], "Review 3 cards"],
    [0, [gap], "Open week 4"],
  ])("with %d cards due and %j gaps: %s", (due, gaps, text) => expect(nextStep(summary(due), gaps)?.text).toBe(text));
  it("is none when nothing is due or missing", () => expect(nextStep(summary(0), [])).toBeNull());
});
