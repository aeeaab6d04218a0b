import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AppDataProvider, emptyAppData, useApp, type Assessment } from "../../frame";
import { notesPages } from "../../notes/testing";
import { fakeCanvas } from "../../courses/testing";
import { readWorkspace, saveMarkingRun, type ListedFile } from "../../notes";
import { ConfirmSendHost, confirmSend } from "../confirmSend";
import type { TurnResult } from "../turn";
import { markableFiles, MarkTab, outBy, TOLD_KEY, totalsChart } from "./MarkTab";
import type { MarkingDeps } from "./markWork";
import { clearMarking } from "./runs";
import { canvasRubricSettings, markingWorkspace, rubricSettingsOf } from "./workspace";

const WS = "BIO101/Assignments/Essay";
const DRAFT = "Cells divide by mitosis in every tissue. Smith (2020) shows this clearly and cites the source.\n";
const bands = "| Band | Points | Description |\n|---|---|---|\n| HD | 20 | Clear |\n| D | 15 | Mostly clear |\n| C | 12 | Some |\n| P | 10 | Little |\n";
const RUBRIC = `---\npoints_possible: 40\n---\n## 1. Structure (20 pts)\n${bands}## 2. Referencing (20 pts)\n${bands}`;

const open = notesPages();
const reply = (c1: [string, number], c2: [string, number]) =>
  JSON.stringify({
    criteria: [
      { criterionId: "C1", level: c1[0], points: c1[1], quotes: ["Cells divide by mitosis in every tissue"], reason: "Sections are thin." },
      { criterionId: "C2", level: c2[0], points: c2[1], quotes: ["Smith (2020) shows this clearly"], nextLevel: "Is every claim cited?" },
    ],
  });
// Structure: D, D and C; Referencing: C, D and HD, one each.
const REPLIES = [reply(["D", 14], ["C", 12]), reply(["D", 15], ["D", 15]), reply(["C", 11], ["HD", 20])];

function fakeDeps(answer: (n: number, signal?: AbortSignal) => Promise<string>): MarkingDeps & { asked: number } {
  const deps = {
    asked: 0,
    route: async () => ({ kind: "own_key" }),
    askAssistant: async (request: { mode: string }, _e: undefined, signal?: AbortSignal): Promise<TurnResult> => {
      const text = await answer(deps.asked++, signal);
      return { text, trace: [], model: "gpt-6.1-sol", mode: request.mode as TurnResult["mode"], route: "own_key", provider: "openai", citations: [] };
    },
    readWorkspace: markingWorkspace,
    notesRoot: async () => null,
    readFileText: async () => ({ text: "" }),
  };
  return deps as unknown as MarkingDeps & { asked: number };
}

function Toast() {
  return <output aria-label="toast">{useApp().toastMessage}</output>;
}

type Live = { aiRoute: { kind: "own_key" | "trial" | "none"; trial: null; provider?: string }; models: { quick: string; deep: string } };
const OPENAI: Live = { aiRoute: { kind: "own_key", trial: null, provider: "openai" }, models: { quick: "gpt-6.1-sol", deep: "gpt-6.1-sol" } };

async function tab(options: { live?: Live; deps?: MarkingDeps; assessment?: Assessment | null; files?: Record<string, string>; canvas?: boolean } = {}) {
  const page = open();
  const assignment = options.canvas ? "canvas_id: 77\ncanvas_course_id: 11\n" : "";
  page.put(`${WS}/_assignment.md`, `---\ntitle: Essay\nunit: BIO101\n${assignment}---\n`);
  page.put(`${WS}/rubric.md`, RUBRIC);
  page.put(`${WS}/brief.md`, "Write 1500 words on cell division.");
  page.put(`${WS}/draft.md`, DRAFT);
  for (const [rel, text] of Object.entries(options.files ?? {})) page.put(`${WS}/${rel}`, text);
  const workspace = await readWorkspace(WS);
  const live = options.live ?? OPENAI;
  const data = { ...emptyAppData(new Date(2026, 2, 9, 10), true), live: { ...emptyAppData(new Date(), true).live, ai: live.aiRoute.kind !== "none", ...live } };
  const view = render(
    <AppDataProvider data={data}>
      <MarkTab workspace={workspace} draft={workspace.draft} assessment={options.assessment ?? null} deps={options.deps} />
      <ConfirmSendHost />
      <Toast />
    </AppDataProvider>,
  );
  return { page, view, workspace };
}

const section = (name: string) => screen.getByRole("region", { name });
const toast = () => screen.getByLabelText("toast").textContent;
// Waits long enough for a busy machine.
const SLOW = { timeout: 8000 };

beforeEach(() => localStorage.clear());
afterEach(() => clearMarking(WS));

describe("the Mark tab", { timeout: 30_000 }, () => {
  it("asks before sending, marks, shows the estimate and saves the run into the history", async () => {
    const deps = fakeDeps(async (n) => REPLIES[n]);
    const { page } = await tab({ deps });
    const mark = section("Mark my work");
    expect(within(mark).getByText("2 criteria · rubric from Canvas")).toBeTruthy();
    expect(within(mark).getByText(/^Marking sends this work, the brief and the rubric to OpenAI's API\./)).toBeTruthy();
    expect(within(mark).getByLabelText("draft.md")).toHaveProperty("checked", true);

    fireEvent.click(within(mark).getByRole("button", { name: "Mark my work" }));
    const dialog = await screen.findByRole("dialog", {}, SLOW);
    expect(within(dialog).getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      `Your work · draft.md · ${DRAFT.trim().length} characters`,
      "Brief · brief.md · 34 characters",
      expect.stringMatching(/^Rubric · 2 criteria · \d+ characters$/),
    ]);
    expect(within(dialog).getByText("Mode: Quick")).toBeTruthy();
    expect(within(dialog).getByText(/^3 samples/)).toBeTruthy();
    expect(deps.asked).toBe(0);
    fireEvent.click(within(dialog).getByRole("button", { name: "Send" }));

    const estimate = await screen.findByRole("region", { name: "Estimate" }, SLOW);
    expect(deps.asked).toBe(3);
    expect(within(estimate).getByText("Estimated 26 to 31 of 40")).toBeTruthy();
    // Structure: D, D and C agree on D; Referencing: C, D and HD take C, the lowest average.
    expect(within(estimate).getByText((_, el) => el?.textContent?.startsWith("2 of 3 samples chose D.") === true && el.tagName === "P")).toBeTruthy();
    expect(within(estimate).getByText((_, el) => el?.textContent?.startsWith("Check this yourself. 1 of 3 samples chose C.") === true && el.tagName === "P")).toBeTruthy();
    expect(localStorage.getItem(TOLD_KEY)).toBe("1");
    expect(within(mark).queryByText(/^Marking sends this work/)).toBeNull();

    fireEvent.click(within(estimate).getByRole("button", { name: "Save this run" }));
    await waitFor(() => expect(within(estimate).getByRole("button", { name: "Saved" })).toHaveProperty("disabled", true), SLOW);
    const path = toast()!.replace(/^Run saved to /, "");
    expect(path).toMatch(new RegExp(`^${WS}/marking/\\d{4}-\\d\\d-\\d\\d-run1\\.md$`));
    expect(page.get(path)).toContain("| Estimated total | 29 / 40 |");
    const history = section("History");
    await waitFor(() => expect(within(history).getByText("Estimated 29 of 40")).toBeTruthy(), SLOW);
    expect(within(history).getByText(/ · first$/)).toBeTruthy();
  });

  it("sends nothing when the check is cancelled, and Stop ends a run without an error", async () => {
    const deps = fakeDeps(
      (_n, signal) =>
        new Promise((_, reject) => {
          signal?.addEventListener("abort", () => reject(new Error("aborted")));
        }),
    );
    await tab({ deps });
    const mark = section("Mark my work");
    fireEvent.click(within(mark).getByRole("button", { name: "Mark my work" }));
    fireEvent.click(within(await screen.findByRole("dialog", {}, SLOW)).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(within(mark).getByRole("button", { name: "Mark my work" })).toBeTruthy(), SLOW);
    expect(deps.asked).toBe(0);
    expect(localStorage.getItem(TOLD_KEY)).toBeNull();
    expect(within(mark).queryByRole("alert")).toBeNull();

    fireEvent.click(within(mark).getByRole("button", { name: "Mark my work" }));
    fireEvent.click(within(await screen.findByRole("dialog", {}, SLOW)).getByRole("button", { name: "Send" }));
    expect((await within(mark).findByRole("status", {}, SLOW)).textContent).toBe("0 of 3 samples back");
    fireEvent.click(within(mark).getByRole("button", { name: "Stop" }));
    await waitFor(() => expect(within(mark).getByRole("button", { name: "Mark my work" })).toBeTruthy(), SLOW);
    expect(within(mark).queryByRole("alert")).toBeNull();
    expect(screen.queryByRole("region", { name: "Estimate" })).toBeNull();
  });

  it.each([
    { route: OPENAI, sends: "to OpenAI's API.", deep: "Deep think marks on GPT-6.1 Sol and takes longer." },
    { route: { aiRoute: { kind: "own_key" as const, trial: null, provider: "gemini" }, models: { quick: "gemini-3.5-flash-lite", deep: "gemini-3.8-flash" } }, sends: "to Google's Gemini API.", deep: "Deep think marks on Gemini 3.8 Flash and takes longer." },
    { route: { aiRoute: { kind: "own_key" as const, trial: null, provider: "anthropic" }, models: { quick: "claude-sonnet-5", deep: "claude-opus-5" } }, sends: "to Anthropic's Claude API.", deep: "Deep think marks on Claude Opus 5 and takes longer." },
    { route: { aiRoute: { kind: "trial" as const, trial: null }, models: { quick: "claude-sonnet-5", deep: "claude-opus-5" } }, sends: "through Tuvora's server to Anthropic's Claude API.", deep: null },
  ])("names where the work goes and the deep model on $route.aiRoute.kind $route.aiRoute.provider", async ({ route, sends, deep }) => {
    await tab({ live: route });
    const mark = section("Mark my work");
    expect(within(mark).getByText((t) => t.startsWith("Marking sends this work") && t.includes(sends))).toBeTruthy();
    expect(within(mark).getByText(/Three samples on the quick model\.$/)).toBeTruthy();
    if (deep === null) {
      expect(within(mark).queryByLabelText("Deep think")).toBeNull();
      return;
    }
    fireEvent.click(within(mark).getByLabelText("Deep think"));
    expect(within(mark).getByText((t) => t.endsWith(deep))).toBeTruthy();
    expect(within(mark).queryByText(/Opus/)).toBe(route.aiRoute.provider === "anthropic" ? within(mark).getByText(/Opus/) : null);
  });

  it("keeps the student's own marks in the workspace state, in half points within the criterion", async () => {
    const { page } = await tab();
    const own = section("Mark it yourself");
    fireEvent.change(within(own).getByLabelText("Your mark for Structure"), { target: { value: "7.3" } });
    fireEvent.change(within(own).getByLabelText("Your mark for Referencing"), { target: { value: "99" } });
    expect(within(own).getByText("Your total 27.5 of 40")).toBeTruthy();
    expect(within(own).getByText("Your own marks are never sent to the marker, so they cannot pull its estimate towards them.")).toBeTruthy();
    await waitFor(() => expect(JSON.parse(page.get(`${WS}/_workspace.json`)).self).toEqual({ c1: 7.5, c2: 20 }), SLOW);
  });

  it("lists saved runs newest first with their change, copies one as Markdown and charts the totals", async () => {
    const page = open();
    page.put(`${WS}/_assignment.md`, "---\ntitle: Essay\nunit: BIO101\n---\n");
    page.put(`${WS}/rubric.md`, RUBRIC);
    const run = (a: number, b: number) => ({
      total: a + b,
      outOf: 40,
      band: "C",
      model: "m",
      criteria: [
        { id: "c1", name: "Structure", band: "D", points: a, outOf: 20, evidence: ["Cells divide by mitosis"], missing: "Thin", fix: "Add a map" },
        { id: "c2", name: "Referencing", band: "C", points: b, outOf: 20 },
      ],
      priorities: ["Add a map"],
    });
    await saveMarkingRun(WS, run(12, 12));
    await saveMarkingRun(WS, run(14, 12));
    const workspace = await readWorkspace(WS);
    const copied: string[] = [];
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async (t: string) => void copied.push(t) }, configurable: true });
    render(
      <AppDataProvider data={emptyAppData(new Date(2026, 2, 9, 10), true)}>
        <MarkTab workspace={workspace} draft="" assessment={null} />
        <Toast />
      </AppDataProvider>,
    );
    const history = section("History");
    const items = within(history).getAllByRole("listitem").filter((li) => li.classList.contains("mark-run"));
    expect(items.map((li) => li.querySelector("p")!.textContent)).toEqual(["Estimated 26 of 40", "Estimated 24 of 40"]);
    expect(items[0].textContent).toContain("Band C · +2");
    expect(items[1].textContent).toContain("Band C · first");
    expect(within(history).getByText("Priorities from the last run")).toBeTruthy();
    fireEvent.click(within(items[0]).getByRole("button", { name: "Copy" }));
    await waitFor(() => expect(toast()).toBe("Copied"), SLOW);
    expect(copied).toHaveLength(1);
    expect(copied[0]).toMatch(/^---\ngenerated_by: tuvora-ai\nestimated: true\nunit: BIO101\nworkspace: Essay\nassessment: Essay\nat: \S+\nestimated_total: 26\ntotal_points: 40\nband: \S+\n---\n\n# Estimated mark, /);
    expect(copied[0]).toContain('## c1 · D\n- points: 14\n- band: D\n- missing: Thin\n- fix: Add a map\n- evidence: "Cells divide by mitosis"\n');
    expect(copied[0]).toContain("## Priorities\n\n1. Add a map\n");
    expect(JSON.parse(totalsChart(workspace.markingRuns)).series[0].points).toEqual([
      { x: "Run 1", y: 24 },
      { x: "Run 2", y: 26 },
    ]);
    expect(section("Predicted versus actual").textContent).toContain("Nothing to compare against");
  });

  it("sets the estimate against the mark Canvas released", async () => {
    const { page } = await tab({ deps: fakeDeps(async (n) => REPLIES[n]), canvas: true });
    const canvas = fakeCanvas({}, { fake: page.fake, stores: new Map([["settings.json", page.settings]]) });
    const mark = section("Mark my work");
    fireEvent.click(within(mark).getByRole("button", { name: "Mark my work" }));
    fireEvent.click(within(await screen.findByRole("dialog", {}, SLOW)).getByRole("button", { name: "Send" }));
    await screen.findByRole("region", { name: "Estimate" }, SLOW);
    const versus = section("Predicted versus actual");

    canvas.route("/api/v1/courses/11/assignments/77/submissions/self", { workflow_state: "submitted" });
    fireEvent.click(within(versus).getByRole("button", { name: "Load my Canvas mark" }));
    await waitFor(() => expect(toast()).toBe("Canvas has no mark for this yet"), SLOW);

    canvas.route("/api/v1/courses/11/assignments/77/submissions/self", { workflow_state: "graded", score: 27, rubric_assessment: { c1: { points: 12, comments: "Needs a clearer map" } } });
    fireEvent.click(within(versus).getByRole("button", { name: "Load my Canvas mark" }));
    await waitFor(() => expect(toast()).toBe("Canvas mark loaded"), SLOW);
    const rows = within(versus).getAllByRole("row").map((r) => [...r.querySelectorAll("td")].map((td) => td.textContent));
    expect(rows.slice(1)).toEqual([
      ["Structure", "14", "12", "+2", "Needs a clearer map"],
      ["Referencing", "15", "not marked", "", ""],
      ["Total", "29", "12", "+17", ""],
    ]);
    expect(within(versus).getByRole("button", { name: "Refresh from Canvas" })).toBeTruthy();

    canvas.route("/api/v1/courses/11/assignments/77/submissions/self", { status: 500, body: { errors: [{ message: "down" }] } });
    fireEvent.click(within(versus).getByRole("button", { name: "Refresh from Canvas" }));
    await waitFor(() => expect(toast()).toMatch(/^Could not read the Canvas mark: /), SLOW);
    canvas.done();
  });

  it("without a rubric says so and offers no marking", async () => {
    const page = open();
    page.put(`${WS}/_assignment.md`, "---\ntitle: Essay\nunit: BIO101\n---\n");
    const workspace = await readWorkspace(WS);
    render(
      <AppDataProvider data={emptyAppData(new Date(), true)}>
        <MarkTab workspace={workspace} draft="Some words" assessment={null} />
      </AppDataProvider>,
    );
    expect(screen.getByText(/This project has no rubric with criteria yet\. Add one on the Brief tab first\./)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Mark my work" })).toBeNull();
  });
});

describe("what can be marked", () => {
  const f = (rel: string, kind: ListedFile["kind"]): ListedFile => ({ path: `${WS}/${rel}`, rel, name: rel.split("/").pop()!, kind, size: 1, mtime: null });
  it.each([
    [f("files/report.pdf", "pdf"), true],
    [f("files/report.docx", "docx"), true],
    [f("notes.md", "markdown"), true],
    [f("files/notes.txt", "text"), true],
    [f("files/slides.pptx", "pptx"), false],
    [f("files/photo.png", "image"), false],
    [f("draft.md", "markdown"), false],
    [f("brief.md", "markdown"), false],
    [f("marking/2026-03-09-run1.md", "markdown"), false],
    [f("versions/draft-2026-03-09.md", "markdown"), false],
    [f("files/_extracted/report.txt", "text"), false],
  ])("%o: %s", (file, markable) => {
    expect(markableFiles([file]).length === 1).toBe(markable);
  });

  it("signs the difference from the estimate's side", () => {
    expect([outBy(14, 12), outBy(10, 12.26), outBy(5, 5), outBy(null, 3)]).toEqual(["+2", "-2.3", "0", ""]);
  });
});

describe("confirmSend", () => {
  it("answers false when no host can show it, and a newer question cancels an open one", async () => {
    expect(await confirmSend([{ kind: "Brief", label: "brief.md", chars: 10 }], "quick", 3)).toBe(false);
    render(<ConfirmSendHost />);
    const first = confirmSend([{ kind: "Brief", label: "brief.md", chars: 1 }], "quick", 1);
    const second = confirmSend([{ kind: "Your work", label: "draft.md", chars: 12345 }], "deep", 5, "Marking sends this work to xAI's Grok API.");
    expect(await first).toBe(false);
    const dialog = await screen.findByRole("dialog", {}, SLOW);
    expect(within(dialog).getByText("· draft.md ·", { exact: false }).textContent).toBe("Your work · draft.md · 12,345 characters");
    expect(within(dialog).getByText("Mode: Deep think")).toBeTruthy();
    expect(within(dialog).getByText(/^5 samples/)).toBeTruthy();
    expect(within(dialog).getByText("Marking sends this work to xAI's Grok API.")).toBeTruthy();
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Send" })));
    expect(await second).toBe(true);
  });
});

describe("the Canvas rubric settings marking reads", () => {
  it("drops criteria that do not count and keeps hidden points, grading type and points possible", () => {
    const canvas = {
      pointsPossible: 30,
      gradingType: "letter_grade",
      rubric: [
        { id: "a", description: "A", long_description: null, points: 10, criterion_use_range: false, ignore_for_scoring: false, ratings: [] },
        { id: "b", description: "B", long_description: null, points: 5, criterion_use_range: false, ignore_for_scoring: true, ratings: [] },
      ],
      rubricSettings: { id: 1, title: "R", points_possible: 15, free_form_criterion_comments: false, hide_score_total: false, hide_points: true },
    };
    expect(rubricSettingsOf(canvas)).toEqual({ ignoredCriteria: ["b"], hidePoints: true, gradingType: "letter_grade", pointsPossible: 30 });
    expect(rubricSettingsOf({ ...canvas, rubricSettings: null }).hidePoints).toBe(false);
  });

  it("reads them from Canvas only for a workspace linked to an assignment", async () => {
    const page = open();
    const canvas = fakeCanvas({}, { fake: page.fake, stores: new Map([["settings.json", page.settings]]) });
    canvas.route("/api/v1/courses/11/assignments/77", { name: "Essay", points_possible: 20, grading_type: "points", rubric: [{ id: "x", points: 5, ignore_for_scoring: true }] });
    const base = { unit: "BIO101", name: "Essay", dir: WS, weight: null, rubric: null, brief: "", draft: "" };
    expect(await canvasRubricSettings(base)).toBeNull();
    expect(canvas.requests).toEqual([]);
    expect(await canvasRubricSettings({ ...base, canvasCourseId: "11", canvasAssignmentId: "77" })).toEqual({ ignoredCriteria: ["x"], hidePoints: false, gradingType: "points", pointsPossible: 20 });
    canvas.done();
  });
});
