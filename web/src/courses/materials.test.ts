import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { notesPage, type NotesPage } from "../notes/testing";
import { cleanFileName, courseOutline, courseTree, forgetCourseTrees, freeFileName, kindOf, saveMaterial, saveToWorkspace, unsavedFiles, weekInTitle, weeksOfModules } from "./materials";
import { fakeCanvas, type FakeCanvas } from "./testing";

describe("weeks and kinds", () => {
  it.each([
    [["Welcome", "Week 1", "Week 2", "Assessment information"], [null, 1, 2, null]],
    [["Intro", "Basics", "Advanced"], [1, 2, 3]],
    [["Week 14", "Topic 3"], [null, 3]],
    [["Unit outline", "Final exam revision", "Past papers", "Module 2"], [null, null, null, 2]],
  ])("%j gives weeks %j", (names, weeks) => {
    expect(weeksOfModules(names.map((name) => ({ name })), 13).map((w) => w.week)).toEqual(weeks);
  });

  it("reads the week in a title, the first kind of word deciding", () => {
    expect(weekInTitle("Wk_03 slides", false, 13)).toBe(3);
    expect(weekInTitle("Week 14 recap (topic 2)", false, 13)).toBeNull();
    expect(weekInTitle("Week 13", true, 12)).toBe(13);
    expect(weekInTitle("Week 13", false, 12)).toBeNull();
    expect(weekInTitle("Lecture 7", false, 13)).toBe(7);
  });

  it("lets the module's name decide the kind before the item's title", () => {
    expect(kindOf("Tutorials", "Week 3 slides")).toBe("Tutorials");
    expect(kindOf("Week 3", "Week 3 slides")).toBe("Lectures");
    expect(kindOf("Week 3", "Reading list")).toBe("Materials");
  });
});

describe("saving course files", () => {
  let notes: NotesPage;
  let canvas: FakeCanvas;
  let downloads: number;
  beforeEach(() => {
    forgetCourseTrees();
    notes = notesPage();
    canvas = fakeCanvas(
      {
        "/api/v1/users/self": { name: "Mia" },
        "/api/v1/courses": [{ id: 11, name: "INFO1110 Programming", term: {} }],
        "/api/v1/courses/11/assignment_groups": [],
        "/api/v1/courses/11/modules": [
          { id: 1, name: "Week 1", items: [{ id: 10, type: "File", title: "Week 1 slides", content_id: 501 }, { id: 11, type: "Page", title: "Intro", page_url: "intro" }] },
          { id: 2, name: "Tutorials", items: [{ id: 12, type: "File", title: "Sheet", content_id: 502 }, { id: 13, type: "Page", title: "No address" }] },
        ],
        "/api/v1/courses/11/pages/intro": { body: '<a href="/courses/11/files/503">brief</a>' },
        "/api/v1/files/501": { url: "https://x/501", size: 5, "content-type": "application/pdf", display_name: "slides.pdf" },
        "/api/v1/files/502": { url: "https://x/502", size: 3, content_type: "text/plain", display_name: "sheet.txt" },
        "/api/v1/files/503": { locked: true },
      },
      { fake: notes.fake },
    );
    downloads = 0;
    notes.fake.on("canvas_download", async (args) => {
      const { fileId, destDir } = args as { fileId: number; destDir: string };
      downloads++;
      const name = fileId === 501 ? "slides.pdf" : "sheet.txt";
      const bytes = fileId === 501 ? 5 : 3;
      // Both saves are in flight together, so neither finishes before the other has started.
      await new Promise((r) => setTimeout(r, 5));
      nodeFs.mkdirSync(destDir, { recursive: true });
      nodeFs.writeFileSync(nodePath.join(destDir, name), "x".repeat(bytes));
      return { path: nodePath.join(destDir, name), bytes, content_type: fileId === 501 ? "application/pdf" : null };
    });
  });
  afterEach(() => {
    canvas.done();
    notes.done();
  });

  it("reads the module tree with weeks, kinds and page files", async () => {
    const tree = await courseTree("info1110");
    expect(tree.modules.map((m) => [m.name, m.week])).toEqual([["Week 1", 1], ["Tutorials", null]]);
    expect(tree.modules[0]!.items.map((i) => [i.type, i.kind, i.fileIds])).toEqual([["File", "Lectures", ["501"]], ["Page", "Materials", ["503"]]]);
    expect(tree.modules[1]!.items[1]!.fileIdsError).toBe("That page has no address in Canvas");
    expect([tree.fileItemCount, tree.pageFileCount]).toEqual([2, 1]);
    expect((await unsavedFiles("INFO1110", { tree })).map((f) => [f.fileId, f.kind, f.via, f.week])).toEqual([
      ["501", "Lectures", "file-item", 1],
      ["503", "Materials", "page", 1],
      ["502", "Tutorials", "file-item", null],
    ]);
    expect((await courseOutline("INFO1110"))[0]!.items).toEqual([
      { type: "File", title: "Week 1 slides", contentId: "501", position: 1 },
      { type: "Page", title: "Intro", contentId: "intro", position: 2, embeddedFileIds: ["503"] },
    ]);
  });

  it("keeps both entries of two saves at once, and skips a copy of the same size", async () => {
    const [a, b] = await Promise.all([saveMaterial("501", "INFO1110", "Lectures"), saveMaterial(" 502 ", "info1110", "Tutorials", { subdir: "Week 3 notes" })]);
    expect(a).toMatchObject({ relativePath: "INFO1110/Lectures/slides.pdf", skipped: false, contentType: "application/pdf" });
    expect(b).toMatchObject({ relativePath: "INFO1110/Tutorials/Week 3 notes/sheet.txt", contentType: "text/plain" });
    const text = notes.get("_tuvora/materials.json");
    expect(text.endsWith("}\n")).toBe(true);
    expect(text).toContain('\n  "version": 1,');
    expect(Object.keys(JSON.parse(text).files)).toEqual(expect.arrayContaining(["INFO1110:501", "INFO1110:502"]));
    expect(await saveMaterial("501", "INFO1110", "Lectures")).toMatchObject({ skipped: true, size: 5 });
    expect(downloads).toBe(2);
    notes.put("INFO1110/Lectures/slides.pdf", "xx");
    expect(await saveMaterial("501", "INFO1110", "Lectures")).toMatchObject({ skipped: false });
    expect(downloads).toBe(3);
    expect(await unsavedFiles("INFO1110")).toEqual([expect.objectContaining({ fileId: "503" })]);
  });

  it.each([
    ["../x", 'Unusable folder name: "../x"'],
    ["a".repeat(41), `Unusable folder name: "${"a".repeat(41)}"`],
  ])("refuses the subfolder %s", async (subdir, message) => {
    await expect(saveMaterial("501", "INFO1110", "Lectures", { subdir })).rejects.toThrow(message);
  });

  it("refuses bad ids, folders and locked files", async () => {
    await expect(saveMaterial("5x", "INFO1110", "Lectures")).rejects.toThrow("Unknown file id");
    await expect(saveMaterial("501", "INFO1110", "Notes")).rejects.toThrow('Unknown materials folder: "Notes"');
    await expect(saveMaterial("503", "INFO1110", "Materials")).rejects.toThrow("That file is locked in Canvas");
  });

  it("answers an empty outline without a Canvas token", async () => {
    canvas.token = false;
    expect(await courseOutline("INFO1110")).toEqual([]);
  });

  it("saves into a workspace under a name not taken there", async () => {
    notes.put("INFO1110/Assignments/Essay/files/Brief.pdf", "old");
    canvas.route("/api/v1/files/600", { url: "https://x/600", display_name: "brief.pdf" });
    let asked: unknown = null;
    notes.fake.on("canvas_download", (args) => {
      asked = args;
      const { destDir, filename } = args as { destDir: string; filename: string };
      return { path: nodePath.join(destDir, filename), bytes: 1 };
    });
    expect(await saveToWorkspace("INFO1110/Assignments/Essay", "600")).toEqual({ path: "INFO1110/Assignments/Essay/files/brief-2.pdf", name: "brief-2.pdf" });
    expect(asked).toMatchObject({ fileId: 600, filename: "brief-2.pdf", destDir: nodePath.join(notes.root, "INFO1110/Assignments/Essay/files") });
  });
});

describe("workspace file names", () => {
  it.each([
    ["a/b\\c\u0001.pdf", "abc.pdf"],
    ["..report...final..pdf ", "report.final.pdf"],
    [" . ", "file"],
  ])("cleans %j to %j", (raw, clean) => {
    expect(cleanFileName(raw)).toBe(clean);
  });

  it("numbers a taken name before its extension", () => {
    expect(freeFileName("notes", ["NOTES", "notes-2"])).toBe("notes-3");
    expect(freeFileName(".env", [".env"])).toBe(".env-2");
    expect(freeFileName("a.pdf", ["a.pdf", ...Array.from({ length: 98 }, (_, i) => `a-${i + 2}.pdf`)], 7)).toBe("a-7.pdf");
  });
});
