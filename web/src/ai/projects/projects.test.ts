import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { notesPages } from "../../notes/testing";
import type { FakeBridge } from "../../shell";

type Handler = Parameters<FakeBridge["on"]>[1];
import { setIncognito } from "../chats";
import {
  CHOOSE_ASSESSMENT_INSIDE,
  CHOOSE_UNIT,
  NEED_NAME,
  PROJECT_GONE,
  SAME_NAME,
  TOO_MANY,
  TOO_MANY_NAMES,
  addProjectFile,
  cleanInstructions,
  cleanLine,
  createProject,
  listProjectFiles,
  listProjects,
  projectFolderService,
  newProjectId,
  parseProjects,
  projectScope,
  removeProject,
  updateProject,
  validateProject,
  writeProjectsText,
  writeUniqueFile,
  type Project,
  type ProjectInput,
} from ".";

const open = notesPages();
afterEach(() => setIncognito(false));
const units = [{ code: "FINC3600", label: "FINC3600", name: "Corporate finance" }];
const now = new Date("2026-03-09T01:00:00Z");
const fixed = () => new Uint8Array([0xab, 0x0c]);

const project = (n: number, over: Partial<Project> = {}): Project => ({
  id: `p-project-${n}`,
  name: `Project ${n}`,
  description: "",
  instructions: "",
  folder: `Wemi/Projects/Project ${n}`,
  source: "new",
  unit: null,
  assessmentId: null,
  created: "",
  updated: "",
  ...over,
});

describe("cleaning and ids", () => {
  it.each([
    ["  Essay\u0007 plan\t\tweek  3 ", 60, "Essay plan week 3"],
    ["x".repeat(70), 60, "x".repeat(60)],
    ["\n\n", 60, ""],
  ])("a line %j", (raw, max, clean) => expect(cleanLine(raw, max)).toBe(clean));

  it("keeps the lines of instructions and drops other control characters", () => {
    expect(cleanInstructions("  Cite pages.\r\nUse\u0000 APA.\rTab\there  ")).toBe("Cite pages.\nUse APA.\nTab\there");
  });

  it.each([
    ["Crème brûlée: Part 2", "p-cre-me-bru-le-e-part-2-ab0c"],
    ["???", "p-project-ab0c"],
    ["A".repeat(50), `p-${"a".repeat(40)}-ab0c`],
  ])("the id of %j", (name, id) => expect(newProjectId(name, fixed)).toBe(id));
});

describe("reading the list", () => {
  it("reads the first 60 of 70 entries and keeps the first of two with one id", () => {
    const entries: unknown[] = Array.from({ length: 70 }, (_, i) => project(i + 1));
    entries[1] = { ...project(1), name: "Second with the first's id" };
    const read = parseProjects(JSON.stringify({ v: 1, projects: entries }));
    expect(read).toHaveLength(59);
    expect(read[0]!.name).toBe("Project 1");
    expect(read.at(-1)!.id).toBe("p-project-60");
  });

  it.each([
    ["not an object", "x"],
    ["a bad id", { ...project(1), id: "P-Upper" }],
    ["an empty name", { ...project(1), name: " \u0001 " }],
    ["a folder outside", { ...project(1), folder: "../elsewhere" }],
    ["a hidden folder", { ...project(1), folder: "Wemi/.secret" }],
  ])("drops an entry with %s", (_, entry) => {
    expect(parseProjects(JSON.stringify({ v: 1, projects: [entry, project(2)] })).map((p) => p.id)).toEqual(["p-project-2"]);
  });

  it.each([[null], ["not json"], ['{"v":1}'], ['{"projects":{}}']])("reads %j as no projects", (text) => expect(parseProjects(text)).toEqual([]));

  it("reads an unknown source as new and writes with one space and a final line break", () => {
    const [p] = parseProjects(JSON.stringify({ projects: [{ ...project(1), source: "elsewhere" }] }));
    expect(p!.source).toBe("new");
    const text = writeProjectsText([p!]);
    expect(text.endsWith("}\n")).toBe(true);
    expect(text.split("\n")[1]).toBe(' "v": 1,');
  });
});

describe("validating", () => {
  const input = (over: Partial<ProjectInput> = {}): ProjectInput => ({ name: "Report", folder: { kind: "new" }, ...over });
  const sixty = Array.from({ length: 60 }, (_, i) => project(i + 1));
  it.each<[string, ProjectInput, Project[], string | null]>([
    ["a good project", input(), [], null],
    ["an empty name before anything else", input({ name: "  ", folder: { kind: "unit", unit: "NOPE" } }), sixty, NEED_NAME],
    ["a 61st project", input({ name: "Project 1" }), sixty, TOO_MANY],
    ["a name differing only in case", input({ name: "PROJECT 2" }), [project(2)], SAME_NAME],
    ["an unknown unit", input({ folder: { kind: "unit", unit: "NOPE" } }), [], CHOOSE_UNIT],
    ["a known unit", input({ folder: { kind: "unit", unit: "FINC3600" } }), [], null],
    ["an assessment folder outside", input({ folder: { kind: "assessment", dir: "~/x", unit: null, assessmentId: null } }), [], CHOOSE_ASSESSMENT_INSIDE],
  ])("%s", (_, given, list, message) => expect(validateProject(given, list, units)).toBe(message));
});

describe("the project scope", () => {
  it("scopes a chat to the folder with the project's id", () => {
    expect(projectScope(project(1, { unit: "FINC3600" }))).toEqual({ kind: "project", unit: "FINC3600", dir: "Wemi/Projects/Project 1", assessmentId: null, label: "Project 1", wemi: "p-project-1" });
  });
});

describe("projects on disk", () => {
  it("makes a folder of its own with safe, unique names and writes the list", async () => {
    const page = open();
    const a = await createProject({ name: "Q1: what/why?", instructions: "Be brief.", folder: { kind: "new" } }, units, now, fixed);
    expect(a.folder).toBe("Wemi/Projects/Q1- what-why-");
    expect(page.has(`${a.folder}/Knowledge`)).toBe(true);
    // A folder already there (made by hand) is never joined: the next name is taken.
    page.put("Wemi/Projects/Q2- what-why-/keep.md", "mine");
    const b = await createProject({ name: "Q2: what/why?", unit: "FINC3600", folder: { kind: "new" } }, units, now, fixed);
    expect(b.folder).toBe("Wemi/Projects/Q2- what-why- (2)");
    expect(b.unit).toBe("FINC3600");
    const text = page.get("Wemi/projects.json");
    expect(JSON.parse(text).projects.map((p: Project) => p.id)).toEqual([a.id, b.id]);
    expect(await listProjects()).toEqual([a, b]);
  });

  it("refuses a unit or assessment folder that is not there", async () => {
    open();
    await expect(createProject({ name: "Unit", folder: { kind: "unit", unit: "FINC3600" } }, units, now)).rejects.toThrow(
      "FINC3600 has no folder in your notes yet. Open the unit once to make it.",
    );
    await expect(createProject({ name: "A", folder: { kind: "assessment", dir: "FINC3600/Assignments/Gone", unit: "FINC3600", assessmentId: "9" } }, units, now)).rejects.toThrow(
      "That assessment folder is not in your notes folder any more.",
    );
  });

  it("renames with a case-only change, refuses another's name, and removes without touching the folder", async () => {
    const page = open();
    const a = await createProject({ name: "Report", folder: { kind: "new" } }, units, now, fixed);
    const b = await createProject({ name: "Essay", folder: { kind: "new" } }, units, now, () => new Uint8Array([1, 2]));
    expect((await updateProject(a.id, { name: "REPORT", description: "x" })).name).toBe("REPORT");
    await expect(updateProject(b.id, { name: "report" })).rejects.toThrow(SAME_NAME);
    await expect(updateProject(b.id, { name: " " })).rejects.toThrow(NEED_NAME);
    await removeProject(a.id);
    await expect(updateProject(a.id, { name: "Back" })).rejects.toThrow(PROJECT_GONE);
    expect((await listProjects()).map((p) => p.id)).toEqual([b.id]);
    expect(page.has(`${a.folder}/Knowledge`)).toBe(true);
  });

  it("keeps an unreadable list aside before writing a new one", async () => {
    const page = open();
    page.put("Wemi/projects.json", '{"v":1,"projects":[{"id":"p-a-0000", broken');
    expect(await listProjects()).toEqual([]);
    await createProject({ name: "Fresh", folder: { kind: "new" } }, units, now, fixed);
    const copies = nodeFs.readdirSync(nodePath.join(page.root, "Wemi")).filter((n) => n.startsWith("projects.json.unreadable-"));
    expect(copies).toEqual(["projects.json.unreadable-20260309T010000Z"]);
    expect(page.get(`Wemi/${copies[0]}`)).toContain("broken");
    expect((await listProjects()).map((p) => p.name)).toEqual(["Fresh"]);
  });

  it("writes the list while incognito, as the student asked", async () => {
    open();
    setIncognito(true);
    await createProject({ name: "Quiet", folder: { kind: "new" } }, units, now, fixed);
    expect((await listProjects()).map((p) => p.name)).toEqual(["Quiet"]);
  });
});

describe("project files", () => {
  it("names added files uniquely, moving on when a name is taken between tries", async () => {
    const page = open();
    page.put("P/Knowledge/notes.md", "first");
    // Another program takes "notes (2).md" right after the first name is found taken.
    const handlers = (page.fake as unknown as { handlers: Map<string, Handler> }).handlers;
    const write = handlers.get("plugin:fs|write_file")!;
    let raced = false;
    page.fake.on("plugin:fs|write_file", async (a, ctx) => {
      try {
        return await write(a, ctx);
      } catch (error) {
        if (!raced && String((ctx.meta as { path: string }).path).endsWith("/notes.md")) {
          raced = true;
          page.put("P/Knowledge/notes (2).md", "theirs");
        }
        throw error;
      }
    });
    const bytes = new TextEncoder().encode("mine");
    expect(await addProjectFile("P", { name: "Notes.MD", bytes })).toBe("P/Knowledge/Notes.md");
    expect(await addProjectFile("P", { name: "notes.md", bytes })).toBe("P/Knowledge/notes (3).md");
    expect(page.get("P/Knowledge/notes (2).md")).toBe("theirs");
    expect(page.get("P/Knowledge/notes (3).md")).toBe("mine");
    expect(await writeUniqueFile("P", "a:b?.weirdextension1", bytes)).toBe("P/a-b-.weirdextension1");
  });

  it.each([
    [{ name: "run.exe", bytes: new Uint8Array(1) }, "run.exe is not a kind of file Wemi can read. PDF, Word, PowerPoint, Excel, CSV, text, markdown and pictures are."],
    [{ name: "big.pdf", bytes: new Uint8Array(31_457_281) }, "big.pdf is larger than 30 MB."],
  ])("refuses %#", async (file, message) => {
    open();
    await expect(addProjectFile("P", file)).rejects.toThrow(message);
  });

  it("stops after 200 names", async () => {
    const page = open();
    for (let n = 1; n <= 200; n++) page.put(`P/${n === 1 ? "a.md" : `a (${n}).md`}`, "x");
    await expect(writeUniqueFile("P", "a.md", new Uint8Array(1))).rejects.toThrow(TOO_MANY_NAMES);
  });

  it("walks the folder in name order, leaving out hidden, own, partial and linked entries", async () => {
    const page = open();
    for (const rel of ["P/b.md", "P/A.pdf", "P/.hidden.md", "P/_draft.md", "P/x.part", "P/Wemi/memory.md", "P/_extracted/a.txt", "P/Knowledge/deep/1/2/3/4/six.md", "P/Knowledge/deep/1/2/3/4/5/seven.md"])
      page.put(rel, "12345");
    nodeFs.symlinkSync(nodePath.join(page.root, "P/b.md"), nodePath.join(page.root, "P/linked.md"));
    const files = await listProjectFiles("P");
    expect(files.map((f) => f.rel)).toEqual(["A.pdf", "Knowledge/deep/1/2/3/4/six.md", "b.md"]);
    expect(files[2]).toMatchObject({ path: "P/b.md", name: "b.md", kind: "markdown", size: 5 });
    expect(typeof files[2]!.mtime).toBe("number");
    await expect(listProjectFiles("../out")).rejects.toThrow("That folder is not inside your notes folder");
  });
});

describe("the project folder the model's tools read", () => {
  it("lists a project's own files and hands any other folder to the workspace listing", async () => {
    const page = open();
    const p = await createProject({ name: "Report", folder: { kind: "new" } }, units, now, fixed);
    page.put(`${p.folder}/Knowledge/a.md`, "abc");
    const service = projectFolderService({ list: async (dir) => [{ path: `workspace of ${dir}`, kind: "x", size: 0, modified: null }] });
    expect(await service.list(p.folder)).toEqual([{ path: "Knowledge/a.md", kind: "markdown", size: 3, modified: expect.stringMatching(/^\d{4}-/) }]);
    expect((await service.list("FINC3600/Assignments/Essay"))[0]!.path).toBe("workspace of FINC3600/Assignments/Essay");
  });
});
