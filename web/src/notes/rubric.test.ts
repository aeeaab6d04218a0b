import { describe, expect, it } from "vitest";
import {
  bandByLabel,
  bandByPoints,
  cleanRubricText,
  compareRubric,
  normaliseRubric,
  parseRubricText,
  readRubricFile,
  rubricFromCanvas,
  writeRubricFile,
  type Rubric,
} from "./rubric";

describe("rubric text and numbers", () => {
  it.each([
    { name: "tags become blanks and entities are decoded", input: "<p>Clear&nbsp;argument&#58; <b>well</b> made &amp; &hellip;</p>", expected: "Clear argument: well made & …" },
    { name: "a numeric entity below 32 is a blank, unknown names stay", input: "a&#7;b &foo; c", expected: "a b &foo; c" },
    { name: "line and paragraph separators and control characters collapse", input: " one\u2028two\u2029three\u0001four ", expected: "one two three four" },
  ])("$name", ({ input, expected }) => {
    expect(cleanRubricText(input)).toBe(expected);
  });

  it("ids lose blanks and repeat with -2; empty names, labels and points are filled in; bands go highest first", () => {
    const r = normaliseRubric({
      totalPoints: "1,000.123456",
      criteria: [
        { id: "1", name: "", bands: [{ label: "", points: "3" }, { label: "Top", points: 5 }] },
        { id: "1", name: "Style", points: 4, bands: [] },
        { id: "a b", name: "Third" },
        { id: "", name: "Fourth", points: "x" },
      ],
    });
    expect(r.source).toBe("manual");
    expect(r.totalPoints).toBe(1000.1235);
    expect(r.criteria.map((c) => c.id)).toEqual(["1", "1-2", "ab", "c4"]);
    expect(r.criteria[0]).toMatchObject({ name: "Criterion 1", points: 5, bands: [{ label: "Top", points: 5 }, { label: "Band 1", points: 3 }] });
    expect(r.criteria[3].points).toBe(0);
  });
});

describe("rubricFromCanvas", () => {
  it("takes criteria, ratings, the settings total, the assessment id and the unit from the course code", () => {
    const r = rubricFromCanvas({
      id: 22,
      course_id: 11,
      name: "Essay",
      course_code: "COMP2017 S1 2026",
      points_possible: 50,
      rubric_settings: { points_possible: 30, title: "Essay rubric" },
      rubric: [
        { id: "_1", description: "Argument", long_description: "<p>How well</p>", points: 20, ratings: [{ description: "HD", long_description: "Superb", points: 20 }, { description: "P", points: 10 }] },
        { id: "_2", description: "Style", points: 10, ratings: [] },
      ],
    });
    expect(r).toMatchObject({ source: "canvas", unit: "COMP2017", assessmentId: "11:22", totalPoints: 30 });
    expect(r.criteria[0]).toEqual({ id: "_1", name: "Argument", description: "How well", points: 20, bands: [{ label: "HD", points: 20, description: "Superb" }, { label: "P", points: 10, description: "" }] });
  });
});

describe("the rubric file", () => {
  const rubric: Rubric = normaliseRubric({
    source: "pasted",
    unit: "COMP2017",
    assessmentId: "11:22",
    totalPoints: 30.5,
    criteria: [
      { id: "c1", name: "Argument: core", description: "Holds together", points: 20.25, bands: [{ label: "HD", points: 20.25, description: "Superb" }, { label: "Pass", points: 10, description: "" }] },
      { id: "c2", name: "Style", points: 10, bands: [{ label: "Good", points: 10, description: "Clear: and short" }] },
    ],
  });

  it("is written in its fixed form, quoting values that need it", () => {
    const text = writeRubricFile({ ...rubric, unit: "- odd" }, { title: "Essay", note: "Copied from Canvas." });
    expect(text).toBe(
      [
        "---",
        "tags: [tuvora, rubric]",
        "source: pasted",
        'unit: "- odd"',
        'assessmentId: "11:22"',
        "totalPoints: 30.5",
        "criteria: 2",
        "---",
        "",
        "# Rubric: Essay",
        "",
        "Copied from Canvas.",
        "",
        "## Argument: core",
        "- id: `c1`",
        "- points: 20.25",
        "- description: Holds together",
        "",
        "- **HD** (20.25 pts): Superb",
        "- **Pass** (10 pts):",
        "",
        "## Style",
        "- id: `c2`",
        "- points: 10",
        "",
        "- **Good** (10 pts): Clear: and short",
        "",
      ].join("\n"),
    );
  });

  it("reads back what it wrote", () => {
    expect(readRubricFile(writeRubricFile(rubric, { title: "Essay" }))).toEqual(rubric);
    expect(readRubricFile(writeRubricFile({ ...rubric, unit: "", assessmentId: undefined }, {}))).toEqual({ ...rubric, unit: "", assessmentId: undefined });
  });

  it.each([
    { name: "an empty text", text: " \n", message: "That rubric file is empty." },
    { name: "a text without criteria", text: "---\nsource: manual\n---\n# Rubric\n", message: "No rubric criteria found in that file." },
  ])("refuses $name", ({ text, message }) => {
    expect(() => readRubricFile(text)).toThrow(message);
  });
});

describe("parseRubricText", () => {
  it("reads a table whose header names the criteria column and the bands with their points", () => {
    const { rubric, issues } = parseRubricText("Criteria\tHD (8 to 10)\tD (7)\tC (6)\nArgument\tSuperb\tStrong\tSound\nEvidence (10 marks)\tMany sources\t4 marks: some\tFew\n", "COMP2017");
    expect(rubric.criteria[0].bands.map((b) => [b.label, b.points])).toEqual([["HD", 10], ["D", 7], ["C", 6]]);
    expect(rubric.criteria[1].bands.map((b) => [b.label, b.points, b.description])).toEqual([["HD", 10, "Many sources"], ["C", 6, "Few"], ["D", 4, "some"]]);
    expect(rubric).toMatchObject({ source: "pasted", unit: "COMP2017", totalPoints: 20 });
    expect(issues.map((i) => i.message)).toEqual(['No points given for "Argument"; taken from its highest band (10).']);
  });

  it("a table without a header numbers its bands", () => {
    const { rubric, issues } = parseRubricText("Argument\t5 pts: clear thesis\t2 pts: vague thesis\nStyle\t3 pts: tidy\t1 pts: messy\n");
    expect(rubric.criteria[0].bands.map((b) => b.label)).toEqual(["Band 1", "Band 2"]);
    expect(issues[0].message).toBe("That table has no header row, so the bands were numbered instead of named.");
  });

  it("stores bands without points at 0 and says so for each", () => {
    const { rubric, issues } = parseRubricText("Marking criteria\nAnalysis (20 marks)\n- HD: deep and original\n- Pass: describes the data\n");
    expect(rubric.criteria).toHaveLength(1);
    expect(rubric.criteria[0]).toMatchObject({ name: "Analysis", points: 20 });
    expect(rubric.criteria[0].bands.map((b) => [b.label, b.points])).toEqual([["HD", 0], ["Pass", 0]]);
    expect(issues.map((i) => i.message)).toEqual([
      'Band "HD" of "Analysis" has no points; it was stored as 0.',
      'Band "Pass" of "Analysis" has no points; it was stored as 0.',
    ]);
  });

  it("two criteria with the id 1 become 1 and 1-2", () => {
    expect(normaliseRubric({ criteria: [{ id: "1", name: "A" }, { id: "1", name: "B" }] }).criteria.map((c) => c.id)).toEqual(["1", "1-2"]);
  });

  it("reports a stated total that the criteria do not add up to, lines it could not read and a band before any criterion", () => {
    const text = [
      "- HD: before anything",
      "## Argument (60)",
      "- HD (50-60): superb",
      "- Pass (30): fine",
      "## Style (35)",
      "Good: 35 marks",
      "- " + "word ".repeat(30),
      "Total: 100 marks",
    ].join("\n");
    const { rubric, issues, unparsed } = parseRubricText(text);
    expect(rubric.totalPoints).toBe(100);
    expect(rubric.criteria.map((c) => [c.name, c.points])).toEqual([["Argument", 60], ["Style", 35]]);
    expect(rubric.criteria[1].bands).toEqual([{ label: "Good", points: 35, description: "" }]);
    expect(unparsed).toEqual(["- HD: before anything", "- " + "word ".repeat(30)]);
    expect(issues.map((i) => i.message)).toEqual([
      "A band line appeared before any criterion.",
      "Could not tell whether this line is a criterion or a band.",
      "The text says the total is 100 but the criteria add up to 95.",
    ]);
  });

  it("says when nothing could be read", () => {
    expect(parseRubricText("").issues.map((i) => i.kind)).toEqual(["no-criteria"]);
  });
});

describe("band lookup and comparing marks", () => {
  const criterion = normaliseRubric({ criteria: [{ id: "c1", name: "Argument", bands: [{ label: "High Distinction", points: 10 }, { label: "Credit", points: 6 }, { label: "Pass", points: 4 }] }] }).criteria[0];

  it.each([
    { name: "nearest points", points: 9, expected: 0 },
    { name: "a tie goes to the later band", points: 5, expected: 2 },
  ])("by points: $name", ({ points, expected }) => {
    expect(bandByPoints(criterion, points)).toBe(expected);
  });

  it.each([
    { text: "credit", expected: 1 },
    { text: "High", expected: 0 },
    { text: "Pass plus", expected: 2 },
    { text: "Fail", expected: -1 },
  ])("by label: $text", ({ text, expected }) => {
    expect(bandByLabel(criterion, text)).toBe(expected);
  });

  it("compares Canvas's marks with the predictions criterion by criterion", () => {
    const rubric = normaliseRubric({
      criteria: [
        { id: "a", name: "Argument", points: 10, bands: [{ label: "HD", points: 10 }, { label: "P", points: 5 }] },
        { id: "b", name: "Style", points: 10, bands: [{ label: "HD", points: 10 }, { label: "P", points: 5 }] },
        { id: "c", name: "Sources", points: 10, bands: [{ label: "HD", points: 10 }, { label: "P", points: 5 }] },
        { id: "d", name: "Format", points: 5, bands: [] },
      ],
    });
    const submission = {
      workflow_state: "graded",
      graded_at: "2026-05-01T00:00:00Z",
      score: 22,
      grade: "22",
      rubric_assessment: { a: { points: 10, rating_id: "r1", description: "HD", comments: "Great" }, b: { points: 5 }, c: { points: 7 }, zz: { points: 1 } },
    };
    const result = compareRubric(rubric, submission, [{ id: "a", points: 10 }, { name: "style", band: "HD" }, { id: "c", points: 5 }]);
    expect(result.criteria.map((c) => [c.id, c.actual, c.actualBand, c.matchedBy, c.predicted, c.predictedBand, c.difference, c.agreement])).toEqual([
      ["a", 10, "HD", "rating", 10, "HD", 0, "exact"],
      ["b", 5, "P", "points", 10, "HD", -5, "over"],
      ["c", 7, "P", "points", 5, "P", 2, "under"],
      ["d", null, null, "none", null, null, null, "unknown"],
    ]);
    expect(result).toMatchObject({ actual: 22, predicted: 25, difference: -3, unmatched: ["zz"], unmarked: ["d"] });
    expect(result.submission).toEqual({ state: "graded", gradedAt: "2026-05-01T00:00:00Z", score: 22, grade: "22" });
    expect(compareRubric(rubric, [{ criterion_id: "a", points: 4 }], { a: "P" }).criteria[0]).toMatchObject({ actual: 4, predicted: 5, agreement: "over" });
  });
});
