import { describe, expect, it } from "vitest";
import { coverageGaps, noteFacts, unitSummary, unitWeeks, weekCoverage, type NoteFacts } from "./coverage";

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
