// What a question in a Wemi project carries: the project's file list and the text of its Knowledge
// folder, newest first, within the material's budget, read from a real notes folder.
import * as nodeFs from "node:fs";
import { afterEach, describe, expect, it } from "vitest";
import { assistantNoteServices } from "../../notes";
import { notesPages } from "../../notes/testing";
import { installTurnServices, scopeMaterial } from "../turn";
import { createProject, projectFolderService, projectScope, type Project } from ".";

const open = notesPages();
let undo: (() => void) | null = null;
afterEach(() => {
  undo?.();
  undo = null;
});

const units = [{ code: "FINC3600", label: "FINC3600", name: "Corporate finance" }];
const at = (page: ReturnType<typeof open>, rel: string, text: string, minutesAgo: number) => {
  const path = page.put(rel, text);
  const when = new Date(Date.UTC(2026, 2, 9, 12) - minutesAgo * 60_000);
  nodeFs.utimesSync(path, when, when);
};

// The services a turn runs with in the program, with an AI-use check that closes the paths given.
function services(closed: readonly string[] = []) {
  const notes = assistantNoteServices();
  const folder = projectFolderService(notes.projectFolder);
  undo = installTurnServices({ ...notes, projectFolder: { ...folder, allowed: async (path: string) => !closed.some((c) => path.startsWith(c)) } });
}

async function project(name: string, folder: Project["folder"] | null = null): Promise<Project> {
  if (folder === null) return createProject({ name, unit: "FINC3600", folder: { kind: "new" } }, units);
  return createProject({ name, folder: { kind: "assessment", dir: folder, unit: "FINC3600", assessmentId: "1:2" } }, units);
}

describe("a project's material", () => {
  it("lists the folder and carries the Knowledge files newest first, leaving out what the policy closes", async () => {
    const page = open();
    services(["Wemi/Projects/Valuation/Knowledge/closed"]);
    const p = await project("Valuation");
    at(page, `${p.folder}/Knowledge/old notes.md`, "Old: discount at 8%.", 30);
    at(page, `${p.folder}/Knowledge/new notes.md`, "New: discount at 9%.", 1);
    at(page, `${p.folder}/Knowledge/closed/secret.md`, "Hidden brief text.", 0);
    at(page, `${p.folder}/outline.txt`, "x".repeat(2048), 5);
    at(page, `${p.folder}/Wemi/memory.md`, "- remembered", 0);

    const m = (await scopeMaterial(projectScope(p)))!;
    const paras = m.text.split("\n\n");
    expect(paras[0]).toBe("The student is working in their project Valuation, whose folder is Wemi/Projects/Valuation in unit FINC3600.");
    expect(paras[1]).toBe(
      "Two read-only tools reach that folder: list_project_files lists it, and read_project_file reads one file's text by the path the list gives. They cannot write, move or delete anything. When an answer uses a file, name the file and the page.",
    );
    expect(m.text).toMatch(/<<<FILES [0-9a-f]{16}\n- Knowledge\/new notes\.md \(markdown, 20 B\)\n- Knowledge\/old notes\.md \(markdown, 20 B\)\n- outline\.txt \(text, 2 KB\)\nFILES [0-9a-f]{16}>>>/);
    expect(m.text.indexOf("FILE Knowledge/new notes.md")).toBeLessThan(m.text.indexOf("FILE Knowledge/old notes.md"));
    expect(m.text).toContain("New: discount at 9%.");
    expect(m.text).not.toContain("secret");
    expect(m.text).not.toContain("Hidden brief text.");
    expect(m.text).not.toContain("memory.md");
    // The outline is listed, not read: only what was added to Knowledge goes in whole.
    expect(m.text).not.toContain("xxxx");
    expect(m.items).toEqual([
      { kind: "context", label: "Valuation", chars: expect.any(Number) },
      { kind: "file", label: "Knowledge/new notes.md", chars: 20 },
      { kind: "file", label: "Knowledge/old notes.md", chars: 20 },
    ]);
  });

  it("says an empty folder has no files, and reads no more than eight Knowledge files within the budget", async () => {
    const page = open();
    services();
    const empty = await project("Empty");
    const none = (await scopeMaterial(projectScope(empty)))!;
    expect(none.text.split("\n\n")[3]).toBe("The folder has no files yet.");
    expect(none.items).toEqual([]);

    const full = await project("Full");
    for (let i = 1; i <= 10; i++) at(page, `${full.folder}/Knowledge/part ${String(i).padStart(2, "0")}.md`, "ab ".repeat(i === 1 ? 2_500 : 1_300), i);
    const m = (await scopeMaterial(projectScope(full)))!;
    const files = m.items.filter((x) => x.kind === "file");
    expect(files.map((f) => f.label)).toEqual([1, 2, 3, 4, 5, 6, 7, 8].map((i) => `Knowledge/part ${String(i).padStart(2, "0")}.md`));
    // A file is cut at 6,000 characters.
    expect(m.text).toContain("[cut at 6,000 characters]");

    // Files share what is left of 40,000: once under 500 remain, no further file goes in.
    const big = await project("Big");
    for (let i = 1; i <= 8; i++) at(page, `${big.folder}/Knowledge/chapter ${i}.md`, "cd ".repeat(3_000), i);
    const b = (await scopeMaterial(projectScope(big)))!;
    expect(b.items.filter((x) => x.kind === "file")).toHaveLength(7);
    expect(b.text.length).toBeLessThanOrEqual(40_000);
  });

  it("puts an assignment folder's own material first, then the project's Knowledge files", async () => {
    const page = open();
    services();
    const dir = "FINC3600/Assignments/Report";
    page.put(`${dir}/_assignment.md`, "---\nunit: FINC3600\ntitle: Report\n---\n");
    page.put(`${dir}/brief.md`, "Write a valuation report.");
    const p = await project("Report", dir);
    at(page, `${dir}/Knowledge/reading.md`, "A reading on WACC.", 1);
    const m = (await scopeMaterial(projectScope(p)))!;
    expect(m.text).toMatch(/^The student has scoped this conversation to one assignment project folder, FINC3600\/Assignments\/Report, for unit FINC3600 and the assessment Report\./);
    expect(m.text.indexOf("Write a valuation report.")).toBeLessThan(m.text.indexOf("FILE Knowledge/reading.md"));
    expect(m.items.map((x) => [x.kind, x.label])).toEqual([
      ["context", "Brief"],
      ["file", "Knowledge/reading.md"],
    ]);
  });

  it("goes without material when the folder cannot be read", async () => {
    open();
    services();
    const gone: Project = { ...(await project("Gone")), folder: "Wemi/Projects/Nowhere" };
    const m = await scopeMaterial(projectScope(gone));
    expect(m?.text ?? "").not.toContain("FILE ");
  });
});
