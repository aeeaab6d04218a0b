import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  announcementLimit,
  assignmentRubric,
  CANVAS_TOOLS,
  moduleFileItems,
  ownSubmission,
  pageFileIds,
} from "./canvasReads";
import { writeNotMine } from "./units";
import { fakeCanvas, type FakeCanvas } from "./testing";

let page: FakeCanvas;
beforeEach(() => {
  localStorage.clear();
  page = fakeCanvas({
    "/api/v1/users/self": { name: "Mia" },
    "/api/v1/courses": [{ id: 11, name: "INFO1110 Programming", term: {} }],
    "/api/v1/courses/11/assignment_groups": [
      {
        name: "All",
        assignments: [
          { id: 1, name: "Quiz INFO1110", submission: {} },
          { id: 2, name: "Essay", submission: { workflow_state: "submitted" } },
          { id: 3, name: "Test", points_possible: 10, submission: { workflow_state: "graded", score: 5 } },
          { id: 4, name: "Lab", submission: {} },
        ],
      },
    ],
    "/api/v1/announcements": (q: Array<[string, string]>) => {
      const per = Number(q.find(([k]) => k === "per_page")![1]);
      return Array.from({ length: per + 2 }, (_, i) => ({ title: `Post ${i}`, posted_at: "2026-03-01T00:00:00Z", message: `<p>Hello&amp;${i}</p>` }));
    },
    "/api/v1/courses/11/modules": [
      { name: "Week 1", items: [{ type: "File", title: "Slides", content_id: 501, html_url: "https://x/i1" }, { type: "Page", title: "Intro" }] },
      { name: "Huge" },
      { name: "Week 2", items: [{ type: "File", title: "Slides again", content_id: 501 }, { type: "File", title: "Broken" }] },
      "junk",
    ],
  });
});
afterEach(() => page.done());

const parsed = async (name: string, args: Record<string, unknown> = {}) => {
  const [json, summary] = await CANVAS_TOOLS[name]!(args);
  return { result: JSON.parse(json) as unknown, summary };
};

describe("the assistant's Canvas tools", () => {
  it("lists units and assessments, leaving out what is not the student's and filtering by status", async () => {
    expect(await parsed("list_units")).toMatchObject({ summary: "1 units", result: [{ code: "INFO1110", id: "11" }] });
    writeNotMine({ ids: ["11:4"], streams: {}, answered: [] });
    const open = await parsed("list_assessments", { unit_code: "info1110", status: "open" });
    expect(open.summary).toBe("1 assessments");
    expect((open.result as Array<{ id: string; status: string }>).map((a) => [a.id, a.status])).toEqual([["11:1", "todo"]]);
    expect((await parsed("list_assessments")).summary).toBe("3 assessments");
    expect((await parsed("list_assessments", { status: "marked" })).result).toMatchObject([{ id: "11:3", mark: 50 }]);
    expect((await parsed("list_assessments", { unit_code: "ECON2001" })).summary).toBe("0 assessments");
  });

  it.each([
    ["5", 5],
    [" -3", -3],
    [7.9, 7],
    [undefined, 8],
    [0, 8],
    ["", 8],
  ])("reads the announcement limit %j as %s", (value, limit) => {
    expect(announcementLimit(value)).toBe(limit);
  });

  it("reads one page of the course's recent announcements and refuses a limit Python would", async () => {
    const now = Date.UTC(2026, 4, 30, 12);
    const { result, summary } = await parsed("get_announcements", { unit_code: "INFO1110", limit: "5" });
    expect(summary).toBe("5 announcements");
    expect((result as unknown[])[0]).toEqual({ title: "Post 0", posted_at: "2026-03-01T00:00:00Z", message: "Hello&0" });
    const request = page.requests.at(-1)!;
    expect(request.path).toBe("/api/v1/announcements");
    expect(request.query.filter(([k]) => k !== "start_date")).toEqual([["context_codes[]", "course_11"], ["per_page", "5"]]);
    expect((await parsed("get_announcements", { unit_code: "INFO1110" })).summary).toBe("8 announcements");
    const { announcementsTool } = await import("./canvasReads");
    await announcementsTool({ unit_code: "INFO1110" }, now);
    expect(page.requests.at(-1)!.query).toContainEqual(["start_date", "2026-01-30"]);
    await expect(parsed("get_announcements", { unit_code: "INFO1110", limit: "five" })).rejects.toThrow("invalid literal for int() with base 10: 'five'");
    await expect(parsed("get_announcements", { unit_code: "MATH1001" })).rejects.toThrow("No current unit with code MATH1001");
  });

  it("outlines modules, an empty list where Canvas left the items out", async () => {
    const { result, summary } = await parsed("list_modules", { unit_code: "INFO1110" });
    expect(summary).toBe("3 modules");
    expect(result).toEqual([
      { module: "Week 1", items: ["File: Slides", "Page: Intro"] },
      { module: "Huge", items: [] },
      { module: "Week 2", items: ["File: Slides again", "File: Broken"] },
    ]);
    expect(page.requests.at(-1)!.query).toEqual([["include[]", "items"], ["per_page", "50"]]);
  });

  it("gives one assessment's details with its brief and rubric as text", async () => {
    page.route("/api/v1/courses/11/assignments/3", {
      name: "Test",
      due_at: "2026-04-01T00:00:00Z",
      points_possible: 10,
      submission_types: ["online_upload"],
      description: "<p>Answer <em>all</em> questions.</p>",
      rubric: [{ description: "Clarity", points: 5, long_description: "<b>Clear</b> writing" }, "junk"],
      submission: { workflow_state: "graded", score: 5, late: false },
    });
    const { result, summary } = await parsed("get_assessment_details", { assessment_id: "11:3" });
    expect(summary).toBe("Test");
    expect(result).toEqual({
      name: "Test",
      due: "2026-04-01T00:00:00Z",
      points_possible: 10,
      submission_types: ["online_upload"],
      description: "Answer all questions.",
      rubric: [{ criterion: "Clarity", points: 5, details: "Clear writing" }],
      submission: { workflow_state: "graded", submitted_at: null, score: 5, grade: null, late: false, missing: null },
    });
    for (const id of ["11", "x:3", "11:3:4", "../11:3"]) await expect(parsed("get_assessment_details", { assessment_id: id })).rejects.toThrow("Unknown assessment id");
  });
});

describe("course reads", () => {
  it("lists module file items in order, duplicates kept", async () => {
    expect(await moduleFileItems(11)).toEqual([
      { fileId: "501", title: "Slides", module: "Week 1", itemUrl: "https://x/i1" },
      { fileId: "501", title: "Slides again", module: "Week 2", itemUrl: null },
    ]);
  });

  it("collects a page's linked files once each and refuses page addresses that leave the page", async () => {
    page.route("/api/v1/courses/11/pages/week-1", { body: '<a href="/courses/11/files/77/download">a</a> <a href="https://canvas/courses/11/files/77">b</a> <img src="/courses/11/files/78/preview">' });
    expect(await pageFileIds("11", " week-1 ")).toEqual(["77", "78"]);
    await expect(pageFileIds("11", "week-1/notes")).rejects.toThrow("Unknown page");
    await expect(pageFileIds("11", "..")).rejects.toThrow("Unknown page");
    await expect(pageFileIds("1x", "week-1")).rejects.toThrow("Unknown course id");
  });

  it("reads a rubric and the student's own submission, refusing bodies that are not objects", async () => {
    page.route("/api/v1/courses/11/assignments/3", {
      name: "Test",
      points_possible: 10,
      grading_type: "points",
      use_rubric_for_grading: true,
      rubric: [{ id: "c1", description: "Clarity", points: 5, criterion_use_range: true, ratings: [{ id: "r1", description: "Good", points: 5 }] }],
      rubric_settings: { id: 9, title: "R", points_possible: 10, hide_points: true },
    });
    const rubric = await assignmentRubric(11, 3);
    expect(rubric).toMatchObject({ assignmentName: "Test", pointsPossible: 10, gradingType: "points", useRubricForGrading: true });
    expect(rubric.rubric[0]).toEqual({
      id: "c1",
      description: "Clarity",
      long_description: null,
      points: 5,
      criterion_use_range: true,
      ignore_for_scoring: false,
      ratings: [{ id: "r1", description: "Good", long_description: null, points: 5 }],
    });
    expect(rubric.rubricSettings).toEqual({ id: 9, title: "R", points_possible: 10, free_form_criterion_comments: false, hide_score_total: false, hide_points: true });

    page.route("/api/v1/courses/11/assignments/3/submissions/self", {
      workflow_state: "graded",
      score: 8,
      rubric_assessment: { c1: { points: 4, rating_id: "r1", comments: "ok" }, c2: "junk" },
      submission_comments: [{ id: 1, author_name: "Tutor", created_at: "2026-04-02T00:00:00Z" }],
    });
    expect(await ownSubmission("11", "3")).toEqual({
      workflowState: "graded",
      submittedAt: null,
      gradedAt: null,
      score: 8,
      grade: null,
      rubricAssessment: [{ criterionId: "c1", points: 4, ratingId: "r1", comments: "ok" }],
      comments: [{ id: "1", authorName: "Tutor", createdAt: "2026-04-02T00:00:00Z", comment: "" }],
    });
    expect(page.requests.at(-1)!.query).toEqual([["include[]", "rubric_assessment"], ["include[]", "submission_comments"]]);
    page.route("/api/v1/courses/11/assignments/4", [1, 2]);
    await expect(assignmentRubric("11", "4")).rejects.toThrow("Canvas returned non-JSON for courses/11/assignments/4");
    await expect(ownSubmission("11", "4/../5")).rejects.toThrow("Unknown assessment id");
  });
});
