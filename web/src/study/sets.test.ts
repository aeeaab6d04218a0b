import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { countLabel, isEmptySet, isStudySetPath, nextSetPath, parseStudySet, parseWeekCards, sortSets, unitOfSetPath, weekOfSetPath, withoutFronts, writeStudySet, type StudySet } from "./sets";

const TODAY = "2026-03-09";

describe("study set files", () => {
  it.each([
    { name: "items without a body give no cards", text: "# T\n\n## Cards\n\n### Front one\n\n### Front two\n", fronts: [] },
    { name: "a Flashcards heading with a colon is the cards section", text: "# T\n## Flashcards:\n### Q\nA\n", fronts: ["Q"] },
    { name: "a numbered bold head gives the bare term", text: "# T\n## Cards\n### 1) **Opportunity cost**\nWhat is given up\n", fronts: ["Opportunity cost"] },
    { name: "lines before the first item are dropped", text: "## Cards\nstray\n### Q\nA\n", fronts: ["Q"] },
    { name: "an unknown section reads nothing", text: "## Notes\n### Q\nA\n", fronts: [] },
  ])("$name", ({ text, fronts }) => {
    expect(parseStudySet(text, "COMP2017/Revise/x.md").cards.map((c) => c.front)).toEqual(fronts);
  });

  it("reads the record from front matter, headings and path", () => {
    const text = '---\nunit: COMP2017\ncreated: 2026-03-01\ngenerated_by: "tuvora-ai"\nsource: "Chat, Week 03 notes"\n---\n# Pointers  and   memory\n\n## Summary\n\nHeap and stack.\n\n## Cards\n\n### What is a pointer?\nAn address.\n\n## Practice questions\n\n### Compare stack and heap\nLifetimes differ.\n';
    expect(parseStudySet(text, "COMP2017/Revise/pointers.md")).toEqual({
      path: "COMP2017/Revise/pointers.md",
      unit: "COMP2017",
      title: "Pointers and memory",
      summary: "Heap and stack.",
      cards: [{ front: "What is a pointer?", back: "An address." }],
      questions: [{ prompt: "Compare stack and heap", answer: "Lifetimes differ." }],
      ai: true,
      created: "2026-03-01",
      sources: ["Chat", "Week 03 notes"],
    });
  });

  it("takes the title from the file name without front matter or heading, and the unit from the path", () => {
    const set = parseStudySet("## Cards\n### Q\nA\n", "INFO1110/Revise/Week 02 lecture.md");
    expect([set.title, set.unit, set.created, set.ai]).toEqual(["Week 02 lecture", "INFO1110", "", false]);
  });

  it("drops front-matter keys the writer does not know when a set is rewritten", () => {
    const set = parseStudySet("---\nunit: COMP2017\nmood: happy\ncreated: 2026-03-01\n---\n# T\n## Cards\n### Q\nA\n", "COMP2017/Revise/t.md");
    expect(writeStudySet(set, TODAY)).not.toContain("mood");
  });

  it("writes the documented shape", () => {
    const text = writeStudySet({ unit: "COMP2017", title: "  Week  03 ", summary: "", cards: [{ front: "Q  one", back: " A \n" }], questions: [], ai: true, created: "", sources: ['a "b"'] }, TODAY);
    expect(text).toBe(
      ['---', "tags: [revise, vrelmast, flashcards, comp2017]", "unit: COMP2017", `created: ${TODAY}`, "generated_by: tuvora-ai", 'source: "a \\"b\\""', "---", "", "# Week 03", "", "## Cards", "", "### Q one", "A", ""].join("\n"),
    );
  });

  // A source holding quotes or backslashes used to grow on every save.
  it("reads back what it writes, for any set", () => {
    const line = fc.string({ minLength: 1, maxLength: 20 }).map((s) => s.replace(/\s+/g, " ").trim()).filter((s) => s.length > 0 && !/^(#|\d+[.)]|\*\*.*\*\*$)/.test(s));
    const word = fc.stringMatching(/^[A-Za-z][A-Za-z0-9 ]{0,15}[A-Za-z0-9]$/);
    const source = fc.string({ maxLength: 20 }).map((s) => s.replace(/[,\s]+/g, " ").trim()).filter((s) => s.length > 0);
    fc.assert(
      fc.property(
        fc.record({
          unit: fc.option(fc.constantFrom("COMP2017", "INFO1110"), { nil: null }),
          title: word,
          summary: fc.constantFrom("", "Some words.\n\nMore."),
          cards: fc.uniqueArray(fc.record({ front: line, back: line }), { maxLength: 5, selector: (c) => c.front.toLowerCase() }),
          questions: fc.array(fc.record({ prompt: line, answer: line }), { maxLength: 3 }),
          ai: fc.boolean(),
          created: fc.constant(TODAY),
          sources: fc.array(fc.oneof(source, fc.constantFrom('say "hi"', "back\\slash", 'both \\"')), { maxLength: 3 }),
        }),
        (set) => {
          const path = `${set.unit ?? ""}${set.unit ? "/" : ""}Revise/x.md`;
          const once = parseStudySet(writeStudySet(set, TODAY), path);
          expect(once).toEqual({ ...set, path, title: set.title.replace(/\s+/g, " ").trim() });
          expect(parseStudySet(writeStudySet(once, TODAY), path)).toEqual(once);
        },
      ),
    );
  });

  it.each([
    ["COMP2017/Revise/a.md", true, "COMP2017"],
    ["revise/a.md", true, null],
    ["Notes/REVISE/a.MD", true, "Notes"],
    ["COMP2017/Revise/deep/a.md", false, null],
    ["COMP2017/Revisions/a.md", false, null],
  ])("%s is a set: %s, unit %s", (path, isSet, unit) => {
    expect(isStudySetPath(path)).toBe(isSet);
    expect(unitOfSetPath(path)).toBe(unit);
  });

  it.each([
    ["COMP2017/Revise/Week 03 lecture.md", 3],
    ["COMP2017/Revise/week_007.md", 7],
    ["COMP2017/Revise/WEEK-12 tutorial.md", 12],
    ["COMP2017/Revise/Week 123.md", null],
    ["COMP2017/Revise/Week 14.md", null],
    ["COMP2017/Revise/Highlights.md", null],
  ])("the week of %s is %s", (path, week) => {
    expect(weekOfSetPath(path, 13)).toBe(week);
  });

  it("chooses the first free name and gives up after 999", async () => {
    const taken = new Set(["COMP2017/Revise/pointers.md", "COMP2017/Revise/pointers-2.md"]);
    await expect(nextSetPath("COMP2017", " Pointers ", async (p) => taken.has(p))).resolves.toBe("COMP2017/Revise/pointers-3.md");
    await expect(nextSetPath(null, "", async () => false)).resolves.toBe("Revise/untitled-set.md");
    await expect(nextSetPath(null, "x", async () => true)).rejects.toThrow("There are already 999 sets called x in that folder");
  });

  it("labels, empties, orders and drops known fronts", () => {
    const base: StudySet = { path: "p", unit: null, title: "B", summary: " ", cards: [], questions: [], ai: false, created: "2026-03-01", sources: [] };
    expect(isEmptySet(base)).toBe(true);
    expect(countLabel({ cards: [{ front: "a", back: "b" }], questions: [] })).toBe("1 card");
    expect(countLabel({ cards: [{ front: "a", back: "b" }, { front: "c", back: "d" }], questions: [{ prompt: "p", answer: "" }] })).toBe("2 cards, 1 question");
    const sets = sortSets([base, { ...base, title: "A" }, { ...base, title: "C", created: "2026-03-05" }]);
    expect(sets.map((s) => s.title)).toEqual(["C", "A", "B"]);
    const trimmed = withoutFronts({ ...base, cards: [{ front: "What  Is it", back: "x" }, { front: "Keep", back: "y" }] }, ["what is it"]);
    expect(trimmed.cards.map((c) => c.front)).toEqual(["Keep"]);
  });
});

describe("week cards files", () => {
  const where = { unit: "COMP2017", week: 3, kind: "lecture" as const, path: "COMP2017/Lectures/Week 03/cards.md" };

  it("reads cards, skips empty sections and lets the second comment win", () => {
    const text = [
      "---",
      "tags: [cards]",
      "---",
      "intro ignored",
      "## Only a comment",
      "<!-- tuvora-sr due=2026-01-01 -->",
      "## What is a heap?",
      "### not a cut",
      "A tree.",
      "<!-- tuvora-sr due=2026-02-01 interval=3 -->",
      "<!--tuvora-sr due=2026-04-01 interval=x ease=1.0 reps=-2 lapses=2 grade=4 junk =5 -->",
      "## ",
      "## What is a stack?",
      "LIFO.",
    ].join("\n");
    const cards = parseWeekCards(text, where, TODAY);
    expect(cards.map((c) => [c.id, c.front, c.back, c.inline])).toEqual([
      ["COMP2017/Lectures/Week 03/cards.md#2", "What is a heap?", "### not a cut\nA tree.", true],
      ["COMP2017/Lectures/Week 03/cards.md#4", "What is a stack?", "LIFO.", false],
    ]);
    expect(cards[0].sched).toEqual({ due: "2026-04-01", interval: 0, ease: 1.3, reps: 0, lapses: 2, lastGrade: 4 });
    expect(cards[1].sched).toEqual({ due: TODAY, interval: 0, ease: 2.5, reps: 0, lapses: 0, lastGrade: null });
  });
});
