import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { describe, expect, it } from "vitest";
import { studentDate } from "../notes";
import { notesPages } from "../notes/testing";
import { tinyDocx } from "./testing";
import {
  collectFolder,
  emptySkipped,
  fileImport,
  importText,
  placeFromPath,
  placeImport,
  runImport,
  screenBatch,
  skippedLines,
  summaryLine,
  type Candidate,
  type Choice,
  type ImportContext,
  type ImportEntry,
} from ".";

const open = notesPages();
const NOW = new Date("2026-03-02T22:30:00Z");

const ctx = (over: Partial<ImportContext> = {}): ImportContext => ({
  units: [{ code: "COMP2017" }, { code: "MATH1002" }],
  accepted: [],
  keepNames: false,
  weeks: 13,
  ...over,
});

const candidate = (path: string, size = 10, modified = 1): Candidate => ({ path, size, modified, source: { kind: "bytes", bytes: new Uint8Array(size) } });

let ids = 0;
const nextId = () => `n${++ids}`;

function entryOf(path: string, bytes: Uint8Array | string = "text"): ImportEntry {
  const data = typeof bytes === "string" ? new TextEncoder().encode(bytes) : bytes;
  const list = screenBatch([], [{ path, size: data.length, modified: 1, source: { kind: "bytes", bytes: data } }], emptySkipped(), nextId);
  if (list.length !== 1) throw new Error(`${path} was screened out`);
  return list[0]!;
}

const place = (path: string, c: ImportContext = ctx(), choice: Choice = {}, text?: string) => {
  const entry = entryOf(path);
  return placeImport(entry, placeFromPath(entry.path, c), choice, c, text);
};

describe("screening a batch", () => {
  it("counts hidden, package, cloud, unsupported, empty, big and unsafe files and keeps the rest", () => {
    const skipped = emptySkipped();
    const list = screenBatch(
      [],
      [
        candidate("Notes/~$draft.docx"),
        candidate("Notes/.DS_Store"),
        candidate("Notes/.git/config.md"),
        candidate("Notes/node_modules/x.md"),
        candidate("Notes/Talk.key/Data/a.png"),
        candidate("Notes/.Lecture.pdf.icloud"),
        candidate("Notes/song.mp3"),
        candidate("Notes/deck.apkg"),
        candidate("Notes/README"),
        candidate("Notes/empty.md", 0),
        candidate("Notes/huge.pdf", 65 * 1024 * 1024),
        candidate("Notes/../escape.md"),
        candidate("Notes/###.md"),
        candidate("Notes/kept.md"),
        candidate("Notes/kept.md"),
      ],
      skipped,
      nextId,
    );
    expect(list.map((e) => e.path)).toEqual(["Notes/kept.md"]);
    expect(skipped).toMatchObject({ hidden: 4, packages: 1, cloud: 1, types: { mp3: 1, apkg: 1, "": 1 }, empty: 1, big: ["huge.pdf"], unsafe: 2, repeats: 1, over: 0 });
    expect(skippedLines(skipped)).toEqual([
      "1 file is still in iCloud Drive and not on this computer. Open the folder in Files and choose Download Now, then bring them in again.",
      "3 files are kinds Tuvora does not bring in (1 with no extension, 1 .apkg, 1 .mp3).",
      "An Anki deck goes in through Add cards, under Or bring them from another app, because it becomes flashcards and not notes.",
      "1 file is over 64 MB: huge.pdf.",
      "1 file is inside a Keynote, Pages or Numbers package. Export the document as a PDF, or save it as a single file, and bring that in.",
      "4 system or hidden files were skipped (.DS_Store, .git, node_modules and the like).",
      "1 empty file was skipped.",
      "2 files have a name Tuvora will not write.",
    ]);
  });

  it("counts the 501st file over the limit with the limit sentence", () => {
    const skipped = emptySkipped();
    const list = screenBatch([], Array.from({ length: 501 }, (_, i) => candidate(`f/${i}.md`)), skipped, nextId);
    expect(list).toHaveLength(500);
    expect(skipped.over).toBe(1);
    expect(skippedLines(skipped)).toEqual([
      "Tuvora brings in 500 files at a time. 1 more was not added: import these, then choose the folder again for the rest. Files already imported are recognised and left alone.",
    ]);
  });
});

describe("placing a file", () => {
  it.each([
    { path: "COMP2017/Week 3/Lecture slides.pdf", dir: "COMP2017/Lectures/Week 03", name: "Imported - Lecture slides.pdf", why: "from the folder name" },
    { path: "COMP2017/Week 3/Lecture slides.pdf", keep: true, dir: "COMP2017/Lectures/Week 03", name: "Lecture slides.pdf" },
    { path: "Sem 1/comp2017 tut 4 answers.docx", dir: "COMP2017/Tutorials/Week 04", name: "Imported - comp2017 tut 4 answers.docx", why: "from the file name" },
    { path: "COMP2017/week 14/notes.md", dir: "COMP2017/Notes/Imported/week 14", name: "notes.md" },
    { path: "COMP2017/Week 2/notes.md", keep: true, dir: "COMP2017/Lectures/Week 02", name: "Imported - notes.md" },
    { path: "Uni/COMP2017/Labs/Lab 05.pdf", dir: "COMP2017/Tutorials/Week 05", name: "Imported - Lab 05.pdf" },
    { path: "Uni/COMP2017/Readings/Ch 1.pdf", dir: "COMP2017/Notes/Imported/Readings", name: "Ch 1.pdf" },
    { path: "tute 4 solutions.docx", preset: "MATH1002", dir: "MATH1002/Tutorials/Week 04", why: "added from MATH1002's page" },
    { path: "Misc/todo.md", choice: { unit: "none" } as Choice, state: "none", dir: "Notes/Imported/Misc", why: "no unit, as you chose" },
    { path: "COMP2017/MATH1002 overlap.md", state: "ask", why: "names more than one unit" },
    { path: "INFO1110/w2.md", state: "ask", why: "INFO1110 is not one of your units" },
    { path: "INFO1110/w2.md", accepted: ["INFO1110"], dir: "INFO1110/Lectures/Week 02" },
    { path: "random/thing.md", state: "ask", why: "no unit code in it" },
    { path: "random/thing.md", text: "Notes for MATH1002 revision", dir: "MATH1002/Notes/Imported/random", why: "from the text" },
    { path: "COMP2017/Week 3/Slides.pdf", choice: { week: null } as Choice, dir: "COMP2017/Notes/Imported/Week 3" },
    { path: "COMP2017/Week 3/Slides.pdf", choice: { week: 5, stream: "tutorial" } as Choice, dir: "COMP2017/Tutorials/Week 05" },
  ])("$path", ({ path, keep, preset, choice, accepted, text, state = "unit", dir, name, why }) => {
    const c = ctx({ keepNames: !!keep, presetUnit: preset, accepted: accepted ?? [] });
    const p = place(path, c, choice ?? {}, text);
    expect(p.state).toBe(state);
    if (dir) expect(p.dir).toBe(dir);
    if (name) expect(p.name).toBe(name);
    if (why) expect(p.why).toBe(why);
  });

  it("takes a code with a letter as the unit when the student has no units yet", () => {
    expect(place("BIOL1001/Week 1/a.md", ctx({ units: [] })).dir).toBe("BIOL1001/Lectures/Week 01");
  });
});

describe("filing into the notes folder", () => {
  it("files a folder, then finds every file already there on the second run", async () => {
    const p = open();
    const docx = tinyDocx("Stacks and heaps\nA heap is a tree.");
    const src = nodePath.join(p.dir, "Uni", "COMP2017");
    for (const [rel, data] of [
      ["Week 3/Lecture slides.docx", docx],
      ["Week 3/summary.txt", "Stacks and queues."],
      ["Readings/photo.png", new Uint8Array([1, 2, 3])],
      ["Readings/.DS_Store", "x"],
    ] as const) {
      nodeFs.mkdirSync(nodePath.dirname(nodePath.join(src, rel)), { recursive: true });
      nodeFs.writeFileSync(nodePath.join(src, rel), data);
    }
    const run = async () => {
      const skipped = emptySkipped();
      const list = screenBatch([], await collectFolder(src, skipped), skipped, nextId);
      const c = ctx();
      const items = list.map((entry) => ({ entry, placement: placeImport(entry, placeFromPath(entry.path, c), {}, c) }));
      return { skipped, ...(await runImport(items, { now: NOW })) };
    };
    const first = await run();
    expect(first.skipped.hidden).toBe(1);
    expect(first.outcomes.map((o) => o.result?.status)).toEqual(["filed", "filed", "filed"]);
    expect(p.has("COMP2017/Notes/Imported/Readings/photo.png")).toBe(true);
    expect(p.has("COMP2017/Lectures/Week 03/Imported - Lecture slides.docx")).toBe(true);
    const note = p.get("COMP2017/Lectures/Week 03/Imported - Lecture slides.docx.md");
    // The date is the student's own day, not UTC's.
    expect(note.startsWith(
      `---\ntags: [note, vrelmast, import, comp2017]\nsource: "COMP2017/Week 3/Lecture slides.docx"\nimported: ${studentDate(NOW)}\nunit: COMP2017\nweek: 3\n---\n\n# Lecture slides\n\n`,
    )).toBe(true);
    // A text file becomes a note and is not copied.
    expect(p.get("COMP2017/Lectures/Week 03/Imported - summary.md")).toContain("# summary\n\nStacks and queues.\n");
    expect(p.has("COMP2017/Lectures/Week 03/Imported - summary.txt")).toBe(false);
    expect(p.has("COMP2017/_unit.md")).toBe(true);

    const writes = () => p.fake.calls.filter((c) => /write_(text_)?file/.test(c.cmd)).length;
    const before = writes();
    const second = await run();
    expect(second.outcomes.map((o) => o.result?.status)).toEqual(["there", "there", "there"]);
    expect(writes()).toBe(before);
    expect(summaryLine({ intoUnits: 0, units: 0, noUnit: 0, intoWeeks: 0, there: 3, failed: 0 })).toBe("3 already there");
  });

  it("numbers a different file with the same name, and a gone file fails with its sentence", async () => {
    const p = open();
    p.put("Notes/Imported/a.md", "something else");
    const c = ctx();
    const entry = entryOf("a.md", "mine");
    const placement = placeImport(entry, placeFromPath(entry.path, c), { unit: "none" }, c);
    expect(await fileImport(entry, placement, null)).toEqual({ status: "filed", main: "Notes/Imported/a-2.md", written: ["Notes/Imported/a-2.md"], noText: false, text: "mine" });
    expect(p.get("Notes/Imported/a-2.md")).toBe("mine");

    const gone = { ...entry, source: { kind: "path" as const, full: nodePath.join(p.dir, "nowhere.md") } };
    const { outcomes } = await runImport([{ entry: gone, placement }]);
    expect(outcomes).toEqual([{ id: entry.id, error: "That file is no longer there" }]);
  });

  it("keeps the copy alone when a document has no text", async () => {
    const p = open();
    const c = ctx();
    const entry = entryOf("COMP2017/scan.docx", tinyDocx(""));
    const placement = placeImport(entry, placeFromPath(entry.path, c), {}, c);
    expect((await importText(entry, "read")).text).toBeNull();
    const result = await fileImport(entry, placement, null);
    expect(result).toMatchObject({ status: "filed", main: "COMP2017/Notes/Imported/scan.docx", noText: true });
    expect(p.has("COMP2017/Notes/Imported/scan.docx.md")).toBe(false);
  });

  it("stops after the current file", async () => {
    open();
    const c = ctx();
    const items = ["a.md", "b.md", "c.md"].map((n) => {
      const entry = entryOf(n, n);
      return { entry, placement: placeImport(entry, placeFromPath(entry.path, c), { unit: "none" }, c) };
    });
    let done = 0;
    const run = await runImport(items, { progress: (d) => (done = d), stopped: () => done >= 1 });
    expect(run.stopped).toBe(true);
    expect(run.outcomes).toHaveLength(2);
  });
});
