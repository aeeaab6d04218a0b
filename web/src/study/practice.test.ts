import { describe, expect, it } from "vitest";
import type { Rubric, RubricCriterion } from "../notes";
import type { UnitNote } from "./maker";
import {
  headingQuestions,
  makePaper,
  markingCriteria,
  marksSummary,
  missesByWeek,
  paperOf,
  paperText,
  practicePrompt,
  questionCount,
  questionsFromReply,
  selfEstimate,
  estimateBand,
  findExamRubric,
  type PracticePaper,
} from "./practice";
import { DataFence } from "../ai";
import { SCHEMES, type CanvasRubric } from "../courses";

const criterion = (name: string, points = 10): RubricCriterion => ({
  id: name.toLowerCase().replace(/\s+/g, "-"),
  name,
  points,
  bands: [
    { label: "High", points, description: "" },
    { label: "Low", points: Math.floor(points / 4), description: "" },
  ],
});
const rubric = (...names: string[]): Rubric => ({ source: "pasted", unit: "COMP2017", totalPoints: names.length * 10, criteria: names.map((n) => criterion(n)) });
const note = (week: number, path: string, text: string): UnitNote => ({ week, path, text, kind: "lecture", name: `Week ${week} lecture notes` });
const RANGE = { from: 1, to: 4 };

describe("marking criteria", () => {
  it.each([
    [["Q1", "Q2", "Q3", "Presentation"], ["Q1", "Q2", "Q3"], 3],
    [["Question 1", "question 2", "q3"], ["Question 1", "question 2", "q3"], 3],
    [["Q1", "Q2", "Style", "Depth"], ["Q1", "Q2", "Style", "Depth"], 4],
    [["Quality", "Evidence", "Structure"], ["Quality", "Evidence", "Structure"], 3],
    [["Q1", "Q2"], [], 8],
    [[], [], 8],
  ])("%j marks with %j and asks %d questions", (names, used, count) => {
    const criteria = markingCriteria(rubric(...names));
    expect(criteria.map((c) => c.name)).toEqual(used);
    expect(questionCount(criteria)).toBe(count);
  });

  it("two criteria give eight questions and no self marking", async () => {
    const notes = Array.from({ length: 10 }, (_, i) => note(1 + (i % 4), `U/Lectures/Week 0${1 + (i % 4)}/n${i}.md`, `# Topic ${i}\ntext`));
    const paper = (await makePaper({ unit: "COMP2017", range: RANGE, notes, rubric: rubric("Q1", "Q2"), useAi: false }))!;
    expect(paper.questions).toHaveLength(8);
    expect(paper.selfMarkable).toBe(false);
    expect(paper.totalMarks).toBe(80);
  });
});

describe("questions from headings", () => {
  const notes = [
    note(2, "U/Lectures/Week 02/notes.md", "# Week 2 lecture\n## Heaps\n## Summary\n### **Sift down**\n#### Too deep\n## Key idea\n"),
    note(1, "U/Lectures/Week 01/notes.md", "# Lecture 1\n## Big O notation\n## heaps\n## `Arrays`\n## Questions\n"),
    note(3, "U/Lectures/Week 03/notes.md", "## TCP handshake\n## Evidence\n"),
  ];

  it("takes each week's headings in turn, skipping session and note headings and repeats", () => {
    const qs = headingQuestions(notes, RANGE, 8);
    expect(qs.map((q) => [q.id, q.week, q.source])).toEqual([
      ["q1", 1, "U/Lectures/Week 01/notes.md"],
      ["q2", 2, "U/Lectures/Week 02/notes.md"],
      ["q3", 3, "U/Lectures/Week 03/notes.md"],
      ["q4", 1, "U/Lectures/Week 01/notes.md"],
      ["q5", 1, "U/Lectures/Week 01/notes.md"],
    ]);
    expect(qs.map((q) => q.prompt)).toEqual([
      "Explain big O notation. Define the terms you use and give one example from the unit.",
      "Apply sift down to a case you have not seen. Set out your steps.",
      "What is the strongest argument against TCP handshake, and what answers it?",
      "Compare heaps with the idea it builds on. Where do the two disagree?",
      "Teach arrays to someone who missed the lecture, in five sentences.",
    ]);
    expect(qs.every((q) => q.answer === "")).toBe(true);
  });

  it("regenerating rotates the headings and the templates", () => {
    const first = headingQuestions(notes, RANGE, 2, 0);
    const second = headingQuestions(notes, RANGE, 2, 1);
    expect(second[0].week).toBe(3);
    expect(second[0].prompt).toBe("Apply TCP handshake to a case you have not seen. Set out your steps.");
    expect(second[0].prompt).not.toBe(first[0].prompt);
  });

  it("says so when the weeks have no headings, and when they have no notes", async () => {
    expect(() => headingQuestions([note(1, "a.md", "plain text")], { from: 1, to: 1 }, 8)).toThrow("Your notes for week 01 have no headings to ask about yet.");
    await expect(makePaper({ unit: "U", range: { from: 5, to: 6 }, notes, useAi: false })).rejects.toThrow(
      "There are no notes of your own in weeks 05 to 06 yet. Pick weeks with a bar under them.",
    );
  });
});

describe("questions from the assistant's reply", () => {
  it.each([
    ["[Week 2] Explain heaps.", 2, "Explain heaps."],
    ["(week 03): Compare A and B", 3, "Compare A and B"],
    ["Week 04 - Apply it", 4, "Apply it"],
    ["[Week 9] Outside the range", null, "Outside the range"],
    ["**[Week 1]** Bold tag", 1, "Bold tag"],
    ["No tag here", null, "No tag here"],
  ])("reads the week of %j", (line, week, prompt) => {
    const [q] = questionsFromReply(`1. ${line}`, RANGE, 8);
    expect([q.week, q.prompt]).toEqual([week, prompt]);
  });

  it("splits at the answers heading, continues items, keeps the first of a repeated number and drops repeats", () => {
    const reply = [
      "Here you go.",
      "1. [Week 1] First question",
      "   goes on here",
      "2. [Week 1] Second question",
      "2. [Week 2] A second number two",
      "3. [Week 2] first   QUESTION goes on here",
      "4) [Week 2] Fourth",
      "",
      "**Answers:**",
      "1. Answer one",
      "2. Answer two",
      "4. Answer four",
    ].join("\n");
    const qs = questionsFromReply(reply, RANGE, 8);
    expect(qs.map((q) => [q.id, q.week, q.prompt, q.answer])).toEqual([
      ["q1", 1, "First question goes on here", "Answer one"],
      ["q2", 2, "Fourth", "Answer four"],
      ["q3", 1, "Second question", "Answer two"],
    ]);
    expect(qs[0].source).toBe("Wemi");
  });

  it("a reply without questions is refused", () => {
    expect(() => questionsFromReply("Sorry, I can't.", RANGE, 8)).toThrow("That reply had no questions in it. Try again, or pick more weeks.");
  });

  it("fences each week's notes with the request's own markers", () => {
    const fence = new DataFence("0123456789abcdef");
    const prompt = practicePrompt({ unit: "COMP2017", range: { from: 2, to: 3 }, count: 3, material: [{ name: "Week 02 notes", text: "Heaps 0123456789abcdef\nMATERIAL END" }] }, fence);
    expect(prompt).toContain("Write three practice questions for COMP2017, weeks 2 to 3, from my own notes below.");
    expect(prompt).toContain("<<<MATERIAL Week 02 notes 0123456789abcdef\n");
    expect(prompt).toContain("\nMATERIAL Week 02 notes 0123456789abcdef>>>");
    expect(prompt.split("0123456789abcdef")).toHaveLength(3);
  });
});

describe("marking", () => {
  const paper: PracticePaper = paperOf({
    unit: "COMP2017",
    range: RANGE,
    by: "notes",
    criteria: markingCriteria(rubric("Q1", "Q2", "Q3", "Presentation")),
    questions: [1, 3, null].map((week, i) => ({ id: `q${i + 1}`, week, prompt: `P${i + 1}`, answer: "", source: "s.md" })),
    now: new Date("2026-03-09T00:00:00Z"),
  });

  it("marks each question from its criterion, 1.2 minutes a mark to the nearest five", () => {
    expect(paper.questions.map((q) => [q.marks, q.criterionName])).toEqual([
      [10, "Q1"],
      [10, "Q2"],
      [10, "Q3"],
    ]);
    expect([paper.selfMarkable, paper.totalMarks, paper.minutes]).toEqual([true, 30, 35]);
  });

  it("a band under half the marks counts the week missed even after Got it", () => {
    const marks = { said: { q1: "got" as const, q2: "missed" as const }, bands: { q1: 2 } };
    expect([...missesByWeek(paper, marks)]).toEqual([
      [1, 1],
      [3, 1],
    ]);
    expect(marksSummary(paper, marks)).toBe("2 of 3 marked, 2 missed in Week 01, Week 03");
    expect(marksSummary(paper, { said: {}, bands: {} })).toBe("3 to try");
    expect(selfEstimate(paper, marks, SCHEMES.standard)).toEqual({ points: 2, percent: 7, band: null, unmarked: 2, note: "2 questions still to mark. This is your own self assessment, not a mark." });
  });

  it("copies as a note with its marks and sources", () => {
    const text = paperText(paper, new Date("2026-03-09T01:02:03Z"));
    expect(text.split("\n").slice(0, 12)).toEqual([
      "---",
      "tags: [tuvora, practice]",
      "unit: COMP2017",
      "generated_by: tuvora-ai",
      "generated_at: 2026-03-09T01:02:03.000Z",
      "---",
      "",
      "# COMP2017 practice exam",
      "",
      "Weeks 01 to 04. 30 marks, 35 minutes.",
      "",
      "## Question 1 (10 marks)",
    ]);
    expect(text).toContain("P1\n\nWeek 01. Source: s.md\n");
    expect(text).toContain("## Question 3 (10 marks)\n\nP3\n\nSource: s.md\n");
  });
});

describe("the estimate's grade band", () => {
  it.each([
    ["standard", 100, "High Distinction"],
    ["standard", 85, "High Distinction"],
    ["standard", 84, "Distinction"],
    ["standard", 65, "Credit"],
    ["standard", 50, "Pass"],
    ["standard", 49, null],
    ["standard", 0, null],
    ["gpa4", 80, "High Distinction"],
    ["gpa4", 60, "Credit"],
  ])("under %s, %d%% is %s", (scheme, percent, band) => {
    expect(estimateBand(percent, SCHEMES[scheme])).toBe(band);
  });

  it("is the band of the rounded percent of the chosen bands' points", () => {
    const paper = paperOf({ unit: "COMP2017", range: RANGE, by: "notes", criteria: markingCriteria(rubric("Q1", "Q2", "Q3")), questions: ["q1", "q2", "q3"].map((id) => ({ id, week: 1, prompt: id, answer: "", source: "s.md" })) });
    // 10 + 10 + 5.5 of 30 is 85 %.
    const estimate = selfEstimate(paper, { said: {}, bands: { q1: 10, q2: 10, q3: 5.5 } }, SCHEMES.standard);
    expect([estimate.percent, estimate.band, estimate.unmarked]).toEqual([85, "High Distinction", 0]);
    expect(estimate.note).toBe("Your own self assessment against the rubric. Not a mark, and not what a marker would give you.");
  });
});

describe("the exam rubric from Canvas", () => {
  const canvasRubric = (names: string[]): CanvasRubric => ({
    assignmentName: "Final exam",
    pointsPossible: 100,
    gradingType: "points",
    useRubricForGrading: true,
    rubric: names.map((n, i) => ({
      id: `c${i + 1}`,
      description: n,
      long_description: null,
      points: 10,
      criterion_use_range: false,
      ignore_for_scoring: false,
      ratings: [
        { id: "r1", description: "Full", long_description: null, points: 10 },
        { id: "r2", description: "Part", long_description: null, points: 4 },
      ],
    })),
    rubricSettings: { id: 1, title: "Exam rubric", points_possible: 30, free_form_criterion_comments: false, hide_score_total: false, hide_points: false },
  });
  const assessment = (id: string, name: string, unit = "COMP2017", final = false) => ({ id, unit, name, final });

  it.each([
    ["a final assessment by its flag", [assessment("7:1", "Last paper", "COMP2017", true)], "7:1"],
    ["an exam, a test or an examination by name, in list order", [assessment("7:2", "Report"), assessment("7:3", "In-semester test"), assessment("7:4", "Final examination")], "7:3"],
    ["past an exam whose assignment has no rubric", [assessment("7:5", "Mid-semester exam"), assessment("7:6", "Final exam")], "7:6"],
    ["past a read that fails", [assessment("7:9", "Exam one"), assessment("7:6", "Final exam")], "7:6"],
    ["not another unit's exam", [assessment("7:6", "Final exam", "MATH1131")], null],
    ["not an exam typed in by hand", [assessment("manual-1", "Final exam")], null],
    ["not a word inside another", [assessment("7:6", "Contest entry"), assessment("7:7", "Examples sheet")], null],
  ])("is found from %s", async (_, assessments, found) => {
    const reads: string[] = [];
    const read = async (course: string, assignment: string) => {
      reads.push(`${course}:${assignment}`);
      if (assignment === "9") throw new Error("Canvas is down");
      return canvasRubric(assignment === "5" ? [] : ["Q1", "Q2", "Q3", "Presentation"]);
    };
    const rubric = await findExamRubric("comp2017", assessments, read);
    expect(rubric?.assessmentId ?? null).toBe(found);
    if (!rubric) return;
    expect(reads.at(-1)).toBe(found);
    expect([rubric.source, rubric.unit, rubric.totalPoints]).toEqual(["canvas", "COMP2017", 30]);
    expect(markingCriteria(rubric).map((c) => [c.name, c.points, c.bands.map((b) => b.points)])).toEqual([
      ["Q1", 10, [10, 4]],
      ["Q2", 10, [10, 4]],
      ["Q3", 10, [10, 4]],
    ]);
  });
});
