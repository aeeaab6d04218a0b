import { describe, expect, it } from "vitest";
import { buildFindIndex, findHeading, findResults, FIND_LIMIT, type FindSource } from "./model";

const SOURCE: FindSource = {
  pages: [
    { id: "today", label: "Today", path: "/today" },
    { id: "study", label: "Study", path: "/study" },
    { id: "deadlines", label: "Deadlines", path: "/deadlines" },
    { id: "settings", label: "Settings", path: "/settings/connections" },
  ],
  units: [
    { code: "COMP1511", name: "Programming Fundamentals" },
    { code: "MATH1131", name: "Mathematics 1A" },
    { code: "ARTS1090", name: "ARTS1090" },
    { code: "STAT1008", name: "Statistics for Computing" },
  ],
  assessments: [
    { id: "a1", unit: "COMP1511", name: "Assignment 1", kind: "Assignment" },
    { id: "a2", unit: "MATH1131", name: "Online quiz 2", kind: "Quiz" },
    { id: "a3", unit: "STAT1008", name: "Final exam", kind: "Exam" },
  ],
};

const NOTES = [{ path: "COMP1511/week-1.md", title: "Structs", snippet: "a struct groups fields" }];
const HELP = { tutorial: "How to use Tuvora, 3 minutes", tour: true };
const index = buildFindIndex(SOURCE);
const keys = (query: string, notes: typeof NOTES = []) => findResults(index, query, notes, HELP).map((e) => e.key);

describe("Find palette results", () => {
  it.each([
    {
      name: "an empty query lists every page, unit and assessment, no notes or help",
      query: "  ",
      expected: [
        "page:today", "page:study", "page:deadlines", "page:settings",
        "unit:COMP1511", "unit:MATH1131", "unit:ARTS1090", "unit:STAT1008",
        "assessment:a1", "assessment:a2", "assessment:a3",
      ],
    },
    {
      name: "stu lists the Study page, then a study entry for every unit",
      query: "stu",
      expected: ["page:study", "study:COMP1511", "study:MATH1131", "study:ARTS1090", "study:STAT1008"],
    },
    {
      name: "stu comp lists study entries only for units whose code or name contains comp",
      query: "Stu comp",
      expected: ["study:COMP1511", "study:STAT1008"],
    },
    {
      name: "study math 1a needs every word to match",
      query: "study math 1a",
      expected: ["study:MATH1131"],
    },
    {
      name: "st alone lists what contains st but no study entries",
      query: "st",
      expected: ["page:study", "unit:STAT1008", "assessment:a3"],
    },
    {
      name: "units match on code and assessments on their unit",
      query: "comp1511",
      expected: ["unit:COMP1511", "assessment:a1"],
    },
    {
      name: "the one-letter h shows no help actions",
      query: "h",
      expected: ["unit:MATH1131", "assessment:a2"],
    },
    {
      name: "he shows both help actions",
      query: "he",
      expected: ["unit:MATH1131", "help:tutorial", "help:tour"],
    },
    {
      name: "a query that starts with a help word counts",
      query: "tour please",
      expected: ["help:tour"],
    },
    {
      name: "video only offers the tutorial",
      query: "video",
      expected: ["help:tutorial"],
    },
  ])("$name", ({ query, expected }) => {
    expect(keys(query)).toEqual(expected);
  });

  it("lists the notes found after the assessments, and none for an empty query", () => {
    expect(keys("fields", NOTES)).toEqual(["note:COMP1511/week-1.md"]);
    expect(keys("", NOTES)).not.toContain("note:COMP1511/week-1.md");
  });

  it("labels a unit whose name is its code as its unit page, and gives assessments their kind", () => {
    const results = findResults(index, "");
    expect(results.find((e) => e.key === "unit:ARTS1090")).toMatchObject({ label: "Unit page", unit: "ARTS1090", to: "/units/ARTS1090" });
    expect(results.find((e) => e.key === "unit:COMP1511")).toMatchObject({ label: "Programming Fundamentals" });
    expect(results.find((e) => e.key === "assessment:a2")).toMatchObject({ label: "Online quiz 2", sub: "Quiz", unit: "MATH1131", to: "/deadlines?id=a2" });
  });

  it("study entries carry the unit's name only when it differs from the code", () => {
    const results = findResults(index, "study arts");
    expect(results).toEqual([
      { key: "study:ARTS1090", kind: "study", label: "Study this unit", sub: undefined, unit: "ARTS1090", to: "/study/ARTS1090" },
    ]);
  });

  it("notes go to the notes library and the help actions carry their sub-text", () => {
    const results = findResults(index, "help", NOTES, HELP);
    expect(results.find((e) => e.kind === "note")).toMatchObject({ label: "Structs", sub: "a struct groups fields", to: "/brain?note=COMP1511%2Fweek-1.md" });
    expect(results.filter((e) => e.kind === "help")).toEqual([
      { key: "help:tutorial", kind: "help", label: "Watch the tutorial", sub: "How to use Tuvora, 3 minutes", action: "tutorial" },
      { key: "help:tour", kind: "help", label: "Take the tour", sub: "A one-minute look at the app", action: "tour" },
    ]);
  });

  it("help actions nobody offers are left out", () => {
    expect(findResults(index, "help", [], {})).toEqual([]);
  });

  it("cuts the list to 40 entries, then appends the help actions", () => {
    const many = buildFindIndex({
      pages: [],
      units: [],
      assessments: Array.from({ length: 60 }, (_, i) => ({ id: `h${i}`, unit: "HIST1001", name: `Help desk log ${i}`, kind: "Other" })),
    });
    const results = findResults(many, "help", NOTES, HELP);
    expect(results).toHaveLength(FIND_LIMIT + 2);
    expect(results.slice(0, FIND_LIMIT).every((e) => e.kind === "assessment")).toBe(true);
    expect(findResults(many, "").length).toBe(FIND_LIMIT);
  });

  it.each([
    ["page", "Pages"],
    ["unit", "Units"],
    ["study", "Units"],
    ["assessment", "Assessments"],
    ["note", "Notes"],
    ["help", "Help"],
  ] as const)("a run of %s entries is headed %s", (kind, heading) => {
    expect(findHeading(kind)).toBe(heading);
  });
});
