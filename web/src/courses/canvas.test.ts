import { afterEach, describe, expect, it } from "vitest";
import {
  bankersRound,
  canvasSiteFor,
  canvasSnapshot,
  cleanCourseName,
  courseIdOf,
  DEFAULT_CANVAS_BASE,
  htmlToText,
  isCanvasHost,
  nextPage,
  pagedRead,
} from "./canvas";
import { fakeCanvas, type FakeCanvas } from "./testing";

let page: FakeCanvas | null = null;
afterEach(() => {
  page?.done();
  page = null;
});

const day = (offset: number) => new Date(Date.now() + offset * 86_400_000).toISOString();

describe("paged reads", () => {
  const link = (url: string) => `<https://canvas.sydney.edu.au/api/v1/courses?page=1>; rel="current", <${url}>; rel="next"`;

  it.each([
    ["another host", "https://evil.example.com/api/v1/courses?page=2"],
    ["plain http", "http://canvas.sydney.edu.au/api/v1/courses?page=2"],
    ["a user name", "https://me:pw@canvas.sydney.edu.au/api/v1/courses?page=2"],
    ["a path outside the API", "https://canvas.sydney.edu.au/login/oauth?page=2"],
    ["no URL at all", "not a url"],
  ])("stops after the current page when the next link has %s", async (_kind, url) => {
    page = fakeCanvas({ "/api/v1/courses": { status: 200, body: [{ id: 1 }], link: link(url) } });
    expect(await pagedRead("courses")).toEqual([{ id: 1 }]);
    expect(page.requests).toHaveLength(1);
  });

  it("follows good links with their query and stops after 20 pages", async () => {
    page = fakeCanvas({
      "/api/v1/courses": (q: Array<[string, string]>) => ({
        status: 200,
        body: [q.find(([k]) => k === "page")?.[1] ?? "first"],
        link: link(`https://sub.instructure.com/api/v1/courses?page=${Number(q.find(([k]) => k === "page")?.[1] ?? 1) + 1}&include%5B%5D=term`),
      }),
    });
    const items = (await pagedRead("/courses", { "include[]": ["term", "total_scores"], per_page: 100 })) as string[];
    expect(items).toHaveLength(20);
    expect(page.requests[0]!.query).toEqual([["include[]", "term"], ["include[]", "total_scores"], ["per_page", "100"]]);
    expect(page.requests[1]!.query).toEqual([["page", "2"], ["include[]", "term"]]);
    expect(await pagedRead("courses", {}, 3)).toHaveLength(3);
  });

  it("answers a body that is not a list at once, and turns statuses into the client's errors", async () => {
    page = fakeCanvas({ "/api/v1/users/self": { name: "Mia" }, "/api/v1/courses": { status: 401 }, "/api/v1/nope": { status: 500 } });
    expect(await pagedRead("users/self")).toEqual({ name: "Mia" });
    await expect(pagedRead("courses")).rejects.toThrow("Canvas rejected the token (401). Check it in Settings or make a new one.");
    await expect(pagedRead("/nope")).rejects.toThrow("Canvas returned 500 for /nope");
    page.fake.on("canvas_request", () => {
      throw new Error("Couldn't reach canvas.sydney.edu.au (timed out)");
    });
    await expect(pagedRead("courses")).rejects.toMatchObject({ name: "CanvasError", message: "Couldn't reach canvas.sydney.edu.au (timed out)" });
  });

  it("refuses outside the desktop program", async () => {
    await expect(pagedRead("courses")).rejects.toThrow("Canvas is only available in the Tuvora desktop app");
  });
});

describe("the snapshot", () => {
  const dated = { start_at: day(-30), end_at: day(60), name: "Semester 1" };
  const courses = [
    { id: 11, name: "INFO1110 Introduction to Programming (S1 2026)", course_code: "Intro prog", term: dated, apply_assignment_group_weights: true, enrollments: [{ type: "student", computed_current_score: 71.5 }] },
    { id: 12, name: "INFO1110 Community", course_code: "INFO1110 community", term: {} },
    { id: 13, name: "ECON2001 Old course", course_code: "ECON2001", term: {} },
    { id: 14, name: "Library module", course_code: "LIB", term: dated },
    { id: 15, access_restricted_by_date: true },
  ];
  const groups = [
    {
      name: "Assignments",
      group_weight: 40,
      assignments: [
        { id: 1, name: "Essay", due_at: "2026-04-01T13:59:00Z", points_possible: 20, html_url: "https://x/1", submission: { workflow_state: "graded", score: 17.5 } },
        { id: 2, name: "Report", points_possible: 20, published: true, group_category_id: 7, submission: { workflow_state: "graded", score: 16.5 } },
        { id: 3, points_possible: 0, submission: { workflow_state: "graded", score: 3, grade: "complete" } },
        { id: 4, name: "Hidden", published: false },
      ],
    },
    { name: "Exam", group_weight: 40, assignments: [{ id: 5, name: "Final", submission: { submitted_at: "2026-05-01T00:00:00Z" } }] },
    { name: "Quizzes", group_weight: 0, assignments: [{ id: 6, name: "Quiz", group_category_id: null, submission: { workflow_state: "pending_review" } }] },
  ];

  const semester = () =>
    fakeCanvas({
      "/api/v1/users/self": { short_name: "Mia", name: "Mia Chen" },
      "/api/v1/courses": courses,
      "/api/v1/courses/11/assignment_groups": groups,
      "/api/v1/courses/12/assignment_groups": [{ name: "Other", assignments: [{ id: 9, name: "Forum post" }] }],
    });

  it("keeps dated current units, splits weights and rounds marks half to even", async () => {
    page = semester();
    const snap = await canvasSnapshot();
    expect(snap.me).toEqual({ name: "Mia" });
    expect(snap.units).toEqual([{ id: "11", code: "INFO1110", name: "Introduction to Programming", term: "Semester 1", score: 71.5 }]);
    expect(page.requests.map((r) => r.path)).toEqual([
      "/api/v1/users/self",
      "/api/v1/courses",
      "/api/v1/courses/11/assignment_groups",
      "/api/v1/courses/12/assignment_groups",
    ]);
    const rows = snap.assessments.map(({ id, name, weight, status, mark, groupWork }) => ({ id, name, weight, status, mark, groupWork }));
    expect(rows).toEqual([
      { id: "11:1", name: "Essay", weight: 13.3, status: "marked", mark: 88, groupWork: undefined },
      { id: "11:2", name: "Report", weight: 13.3, status: "marked", mark: 82, groupWork: true },
      { id: "11:3", name: "Untitled", weight: 13.3, status: "marked", mark: "complete", groupWork: undefined },
      { id: "11:5", name: "Final", weight: 40, status: "submitted", mark: null, groupWork: undefined },
      { id: "11:6", name: "Quiz", weight: null, status: "submitted", mark: null, groupWork: undefined },
      { id: "12:9", name: "Forum post", weight: null, status: "todo", mark: null, groupWork: undefined },
    ]);
    expect(snap.assessments[0]).toMatchObject({ unit: "INFO1110", due: "2026-04-01T13:59:00Z", dueText: "No due date", group: "Assignments", url: "https://x/1" });
    expect(page.requests[1]!.query).toEqual([["enrollment_state", "active"], ["include[]", "term"], ["include[]", "total_scores"], ["per_page", "100"]]);
  });

  it("serves a second read from the cache and reads again when forced", async () => {
    page = semester();
    const first = await canvasSnapshot();
    expect(await canvasSnapshot()).toBe(first);
    expect(page.requests).toHaveLength(4);
    expect(await canvasSnapshot(true)).not.toBe(first);
    expect(page.requests).toHaveLength(8);
    expect(await courseIdOf(" info1110 ")).toBe("11");
    await expect(courseIdOf("ECON2001")).rejects.toThrow("No current unit with code ECON2001");
  });

  it("throws without a token and without calling Canvas", async () => {
    page = semester();
    page.token = false;
    await expect(canvasSnapshot()).rejects.toThrow("Add your Canvas token in Settings");
    expect(page.requests).toHaveLength(0);
  });

  it("keeps all courses when none is in term, and fails whole when a course read fails", async () => {
    page = fakeCanvas({
      "/api/v1/users/self": {},
      "/api/v1/courses": [{ id: 21, name: "BIOL1001", term: { start_at: day(-300), end_at: day(-200) } }, { id: 22, name: "CHEM1001", term: { end_at: day(-100) } }],
      "/api/v1/courses/21/assignment_groups": [],
    });
    await expect(canvasSnapshot()).rejects.toThrow("Canvas returned 404 for courses/22/assignment_groups");
    page.route("/api/v1/courses/22/assignment_groups", []);
    const snap = await canvasSnapshot();
    expect(snap.me.name).toBe("Student");
    expect(snap.units.map((u) => u.code)).toEqual(["BIOL1001", "CHEM1001"]);
  });
});

describe("small helpers", () => {
  it.each([
    [87.5, 0, 88],
    [82.5, 0, 82],
    [40 / 3, 1, 13.3],
    [0.25, 1, 0.2],
    [-2.5, 0, -2],
    [2.6, 0, 3],
  ])("rounds %s to %s decimals as %s", (value, d, out) => {
    expect(bankersRound(value, d)).toBe(out);
  });

  it("reads Canvas HTML as text", () => {
    expect(htmlToText('<h2 class="x">Brief</h2><p>Write&nbsp;1,500 words &amp; cite.</p><p></p><p></p><div>Due <b>Friday</b><br/>late &#x2014; 5%/day</div><script>alert(1)</script>')).toBe(
      "Brief\nWrite\u00a01,500 words & cite.\n\nDue Friday\nlate — 5%/day\nalert(1)",
    );
    expect(htmlToText("<li>one</li><li>two</li>", 5)).toBe("one\nt…");
    expect(htmlToText("&unknown; &#0; &lt;b&gt;")).toBe("&unknown; \ufffd <b>");
  });

  it("cleans a course name of its code and a bracketed year", () => {
    expect(cleanCourseName("INFO1110 - Programming [2026 S1]", "INFO1110", "")).toBe("Programming");
    expect(cleanCourseName("COMP 2017: | ", "COMP2017", "COMP 2017")).toBe("COMP 2017");
    expect(cleanCourseName("", "ABC", "")).toBe("ABC");
  });

  it("knows the Canvas sites and hosts", () => {
    expect(DEFAULT_CANVAS_BASE).toBe("https://canvas.sydney.edu.au");
    expect(canvasSiteFor("https://CANVAS.UTS.edu.au/courses")?.id).toBe("uts");
    expect(canvasSiteFor("nonsense")).toBeNull();
    expect(["a.instructure.com", "lms.sydney.edu.au", "canvas.auckland.ac.nz"].every(isCanvasHost)).toBe(true);
    expect(["instructure.com", "xsydney.edu.au", "", "evil.com"].some(isCanvasHost)).toBe(false);
    expect(nextPage('<https://canvas.qut.edu.au/api/v1/x?a=1&b=%20c>;rel="next"')).toEqual({ path: "/api/v1/x", query: [["a", "1"], ["b", " c"]] });
  });
});
