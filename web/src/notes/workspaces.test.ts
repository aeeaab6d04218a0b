import { afterEach, describe, expect, it } from "vitest";
import {
  addFileToWorkspace,
  createAssignmentWorkspace,
  installWorkspaceServices,
  listWorkspaces,
  parseWorkspaceState,
  readWorkspace,
  saveMarkingRun,
  snapshotDraft,
  studentDate,
  watchWorkspace,
  workspaceBatchMatters,
  writeDraft,
  writeWorkspaceRubric,
  writeWorkspaceState,
  type Rubric,
} from ".";
import { notesPages } from "./testing";

let undo: (() => void) | null = null;
const open = notesPages();
afterEach(() => {
  undo?.();
  undo = null;
});

const NOW = new Date("2026-03-02T00:00:00Z");
const DAY = studentDate(NOW);
const WS = "COMP2017/Assignments/Essay";

describe("workspace folders", () => {
  it("the same Canvas assessment re-opens its folder; another with the same name gets -2", async () => {
    const p = open();
    const a = await createAssignmentWorkspace("COMP2017", "Essay", { id: "11:22", name: "Essay", weight: 30, due: "2026-04-01T00:00:00Z", url: "https://canvas.example/x" }, NOW);
    expect(a).toMatchObject({ unit: "COMP2017", name: "Essay", dir: WS, canvasId: "22", canvasCourseId: "11", weight: 30, status: "todo", rubricCriteria: 0 });
    for (const f of ["_assignment.md", "brief.md", "rubric.md", "plan.md", "draft.md", "files", "_extracted", "versions", "marking"]) expect(p.has(`${WS}/${f}`)).toBe(true);
    expect(p.get(`${WS}/_assignment.md`)).toContain("| Weight | 30% |\n| Marked out of | - |");
    expect(p.get("COMP2017/_unit.md")).toContain('canvas_id: "11"');
    const again = await createAssignmentWorkspace("COMP2017", "Essay", { id: "11:22", name: "Essay" }, NOW);
    expect(again.dir).toBe(WS);
    const other = await createAssignmentWorkspace("COMP2017", "Essay", { id: "11:23", name: "Essay" }, NOW);
    expect(other.dir).toBe(`${WS}-2`);
    expect((await listWorkspaces()).map((w) => w.dir)).toEqual([WS, `${WS}-2`]);
  });

  it("a Canvas description needs the brief converter, and nothing is written without it", async () => {
    const p = open();
    await expect(createAssignmentWorkspace("COMP2017", "Essay", { id: "22", name: "Essay", description: "<p>Write</p>" })).rejects.toThrow(
      "Copying the brief from Canvas isn't available in this version of Tuvora yet.",
    );
    expect(p.has("COMP2017")).toBe(false);
    undo = installWorkspaceServices({ htmlToText: (html) => html.replace(/<[^>]+>/g, "") });
    await createAssignmentWorkspace("COMP2017", "Essay", { id: "22", name: "Essay", description: "<p>Write</p>" }, NOW);
    expect(p.get(`${WS}/brief.md`)).toMatch(/source: canvas\n[\s\S]*# Brief: Essay\n\n<!-- Text below is copied from Canvas\. .* -->\n\nWrite\n$/);
  });

  it.each([
    { name: "a file target with .. reads as null", state: { markTarget: { kind: "file", rel: "a/../b.md" } }, check: (s: ReturnType<typeof parseWorkspaceState>) => expect(s.markTarget).toBeNull() },
    { name: "61 outline entries are cut to 60", state: { outline: Array.from({ length: 61 }, (_, i) => ({ id: `o${i}`, title: "t" })) }, check: (s: ReturnType<typeof parseWorkspaceState>) => expect(s.outline).toHaveLength(60) },
    { name: "a target of 250,000 words becomes 100,000", state: { outline: [{ id: "a", title: "t", target: 250_000 }] }, check: (s: ReturnType<typeof parseWorkspaceState>) => expect(s.outline[0].target).toBe(100_000) },
    { name: "wrong types take defaults", state: { include: { "ok.md": true, "../x": true, "n.md": "yes" }, tasks: [{ id: "t", text: "x", due: "soon", done: 1 }], self: { c1: 3, "bad id": 1, c2: null } }, check: (s: ReturnType<typeof parseWorkspaceState>) => expect([s.include, s.tasks, s.self]).toEqual([{ "ok.md": true }, [{ id: "t", text: "x", due: "", done: false }], { c1: 3, c2: null }]) },
  ])("state: $name", ({ state, check }) => {
    check(parseWorkspaceState(JSON.stringify(state)));
  });

  it("state: invalid JSON reads as empty, and writing normalises", async () => {
    const p = open();
    expect(parseWorkspaceState("{").outline).toEqual([]);
    await createAssignmentWorkspace("COMP2017", "Essay", {}, NOW);
    await writeWorkspaceState(WS, { submission: "  a\u0001b ", outline: [{ id: "x", title: "y", target: 12.6 }] });
    const text = p.get(`${WS}/_workspace.json`);
    expect(text.startsWith('{\n  "v": 1,\n  "include": {}')).toBe(true);
    expect(JSON.parse(text)).toMatchObject({ submission: "a b", outline: [{ id: "x", title: "y", target: 13 }] });
  });

  it("snapshots: the day's name, then -2; an unchanged draft gives the existing one unless forced", async () => {
    open();
    await createAssignmentWorkspace("COMP2017", "Essay", {}, NOW);
    await writeDraft(WS, "one two three", { snapshot: false }, NOW);
    const first = await snapshotDraft(WS, {}, NOW);
    expect(first).toMatchObject({ created: true, path: `${WS}/versions/draft-${DAY}.md`, snapshot: { words: 3, seq: 1 } });
    expect(await snapshotDraft(WS, {}, NOW)).toMatchObject({ created: false, path: first.path });
    expect((await snapshotDraft(WS, { force: true }, NOW)).path).toBe(`${WS}/versions/draft-${DAY}-2.md`);
    const saved = await writeDraft(WS, "new words", {}, NOW);
    expect(saved).toEqual({ path: `${WS}/draft.md`, snapshot: `${WS}/versions/draft-${DAY}-2.md`, words: 2 });
    const read = await readWorkspace(WS);
    expect(read.snapshots.map((s) => s.name)).toEqual([`draft-${DAY}.md`, `draft-${DAY}-2.md`]);
    expect(read.draftWords).toBe(2);
  });

  it("a rubric written twice makes no version; a changed one keeps the old in versions", async () => {
    const p = open();
    undo = installWorkspaceServices({ writeRubricFile: (r: Rubric) => `# Rubric\n${r.criteria.map((c) => `## ${c.name}`).join("\n")}\n` });
    await createAssignmentWorkspace("COMP2017", "Essay", {}, NOW);
    const rubric: Rubric = { source: "manual", unit: "", totalPoints: 10, criteria: [{ id: "c1", name: "Argument", points: 10, bands: [] }] };
    await expect(writeWorkspaceRubric(WS, { ...rubric, criteria: [] })).rejects.toThrow("That rubric has no criteria");
    expect(await writeWorkspaceRubric(WS, rubric, NOW)).toEqual({ path: `${WS}/rubric.md`, snapshot: `${WS}/versions/rubric-${DAY}.md` });
    expect(await writeWorkspaceRubric(WS, rubric, NOW)).toEqual({ path: `${WS}/rubric.md`, snapshot: null });
    expect(p.get(`${WS}/versions/rubric-${DAY}.md`)).toContain("Canvas has no rubric for this assessment.");
  });

  it("the table form of a rubric file is read with its bands", async () => {
    const p = open();
    await createAssignmentWorkspace("COMP2017", "Essay", {}, NOW);
    p.put(`${WS}/rubric.md`, "---\npoints_possible: 20\n---\n## 1. Argument (10 pts)\n| Band | Points | Description |\n|---|---|---|\n| Pass | 5 | ok \\| fine |\n| HD | 10 | best |\n## 2. \n| - | 3 | x |\n");
    expect((await readWorkspace(WS)).rubricData).toEqual({
      source: "canvas",
      unit: "COMP2017",
      totalPoints: 20,
      criteria: [
        { id: "c1", name: "Argument", points: 10, bands: [{ label: "HD", points: 10, description: "best" }, { label: "Pass", points: 5, description: "ok | fine" }] },
        { id: "c2", name: "Criterion 2", points: 3, bands: [{ label: "Band 1", points: 3, description: "x" }] },
      ],
    });
  });

  it.each([false, true])("added files never overwrite: Report.pdf, Report-2.pdf, Report-3.pdf; too large is refused (plain plug-in: %s)", async (plainPlugin) => {
    const p = open({ plainPlugin });
    await createAssignmentWorkspace("COMP2017", "Essay", {}, NOW);
    const names = [];
    for (let i = 0; i < 3; i++) names.push((await addFileToWorkspace(WS, "C:\\docs\\Report.PDF", new Uint8Array([i + 1]))).name);
    expect(names).toEqual(["Report.pdf", "Report-2.pdf", "Report-3.pdf"]);
    expect([1, 2, 3].map((n) => p.get(`${WS}/files/Report${n === 1 ? "" : `-${n}`}.pdf`))).toEqual(["\u0001", "\u0002", "\u0003"]);
    await expect(addFileToWorkspace(WS, "a.pdf", { length: 210_000_000 } as Uint8Array)).rejects.toThrow("That file is larger than 200 MB");
    await expect(addFileToWorkspace(WS, "a.pdf", new Uint8Array())).rejects.toThrow("Nothing to add");
    expect((await readWorkspace(WS)).contextFiles).toEqual(["Report-2.pdf", "Report-3.pdf", "Report.pdf"]);
  });

  it("marking runs are numbered, written new and read back", async () => {
    const p = open();
    await createAssignmentWorkspace("COMP2017", "Essay", {}, NOW);
    const run = {
      total: 7,
      outOf: 10,
      band: "Credit",
      model: "m",
      criteria: [{ id: "c1", name: "Argument", band: "C | D", points: 7, outOf: 10, evidence: ["line one\nline two"], fix: "Cite more" }],
      priorities: ["Cite more"],
    };
    expect(await saveMarkingRun(WS, run, NOW)).toEqual({ path: `${WS}/marking/${DAY}-run1.md`, run: 1, date: DAY });
    expect(p.get(`${WS}/marking/${DAY}-run1.md`)).toContain(
      "# Estimated mark: run 1\n\nEstimated, not your mark. Marked as a strict Sydney marker; between bands, the lower band wins.\n\n| | |\n|---|---|\n| Estimated total | 7 / 10 |",
    );
    expect((await saveMarkingRun(WS, run, NOW)).run).toBe(2);
    const [first] = (await readWorkspace(WS)).markingRuns;
    expect(first).toMatchObject({ run: 1, total: 7, outOf: 10, percent: 70, band: "Credit", model: "m", priorities: ["Cite more"] });
    expect(first.criteria).toEqual([{ criterion: "Argument", criterionId: "c1", band: "C | D", points: 7, outOf: 10, evidence: ["line one line two"], missing: "", fix: "Cite more" }]);
    expect(first.savedAt).toEqual(expect.any(Number));
  });

  it.each([
    { paths: ["/w/_workspace.json"], matters: false },
    { paths: ["/w/_extracted/a.txt", "/w/files/_converted/b.pdf"], matters: false },
    { paths: ["/w/draft.md.part"], matters: false },
    { paths: ["/w/_workspace.json", "/w/draft.md"], matters: true },
  ])("a batch of $paths matters: $matters", ({ paths, matters }) => {
    expect(workspaceBatchMatters("/w", paths)).toBe(matters);
  });

  it("the watcher stays quiet for the state file and tells of the draft", async () => {
    const p = open();
    await createAssignmentWorkspace("COMP2017", "Essay", {}, NOW);
    let told = 0;
    const stop = await watchWorkspace(WS, () => told++, 0);
    await writeWorkspaceState(WS, {});
    // The change is reported at once and its batch closes on a zero timer, which runs before this one.
    await new Promise((r) => setTimeout(r, 0));
    expect(told).toBe(0);
    p.changed("modify", p.put(`${WS}/draft.md`, "x"));
    await expect.poll(() => told).toBe(1);
    stop();
  });

  it.each([
    ["COMP2017/Essay", "That isn't an assignment workspace path"],
    ["COMP2017/Assignments/Missing", "That assignment workspace isn't in your notes folder"],
  ])("the reference %s is refused", async (ref, message) => {
    open();
    await expect(readWorkspace(ref)).rejects.toThrow(message);
    await expect(readWorkspace({ unit: "COMP2017", name: "..." })).rejects.toThrow("Unknown assignment workspace");
  });
});
