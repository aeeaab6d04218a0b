import { describe, expect, it } from "vitest";
import { libraryNotes, loadNoteIndex } from "../notes";
import { notesPages } from "../notes/testing";
import { lastSort, LOG_FAILED, proposeSorts, readSortLog, runSort, undoLastSort, unitNamedIn, type SortContext } from "./sort";
import { SORT_UNITS, sortContext } from "./testing";

const open = notesPages();

async function proposals(extra: Partial<SortContext> = {}) {
  const index = await loadNoteIndex();
  return proposeSorts(libraryNotes(index, {}), sortContext(index, extra));
}

describe("the unit a text names", () => {
  it.each([
    ["Notes for COMP2017 week 3", null, { unit: "COMP2017", named: true }],
    ["COMP2017 and INFO1110 together", null, { unit: null, named: true }],
    ["about microeconomic markets", null, { unit: "ECON1001", named: true }],
    ["molecular biology of molecule", null, { unit: "BIOL1007", named: true }],
    ["an ecosystem walk", null, { unit: "BIOL1007", named: true }],
    ["programming in C", "INFO1110", { unit: "INFO1110", named: true }],
    ["programming in C", "BIOL1007", { unit: null, named: true }],
    ["an introduction to systems", "BIOL1007", { unit: "BIOL1007", named: false }],
    ["programmers everywhere", null, { unit: null, named: false }],
  ])("%j with fallback %s", (text, fallback, out) => {
    expect(unitNamedIn(text, SORT_UNITS, fallback)).toEqual(out);
  });
});

describe("proposals", () => {
  it("ticks a unit named by the file name, leaves a text-only clue unticked, and keeps taken names free", async () => {
    const p = open();
    p.put("Notes/COMP2017 quiz prep.md", "# Quiz prep\n");
    p.put("Notes/ideas.md", "# Ideas\n\nAsk about the COMP2017 tutorial.\n");
    p.put("COMP2017/_unit.md", "# COMP2017\n");
    p.put("COMP2017/Notes/ideas.md", "# Old ideas\n");
    p.put("Notes/loose.md", "# Loose\n\nNothing here.\n");
    const out = await proposals();
    expect(out.map(({ from, to, strong, why }) => ({ from, to, strong, why }))).toEqual([
      { from: "Notes/COMP2017 quiz prep.md", to: "COMP2017/Notes/COMP2017 quiz prep.md", strong: true, why: "Unit from the file name" },
      { from: "Notes/ideas.md", to: "COMP2017/Notes/ideas 2.md", strong: false, why: "Unit from the text" },
      { from: "Notes/loose.md", to: null, strong: false, why: "No unit of yours is named in it" },
    ]);
    const stays = await proposals({ tracked: (path) => path === "Notes/loose.md", units: null });
    expect(stays.find((s) => s.from === "Notes/loose.md")).toMatchObject({ stays: true, to: null });
    expect(stays.find((s) => s.from === "Notes/ideas.md")).toMatchObject({ why: "Your units have not loaded yet", to: null });
  });
});

describe("running and undoing", () => {
  it("moves a text note with its original, both numbered past taken names, and puts them back", async () => {
    const p = open();
    p.put("Notes/Imported/lecture 2.pdf.md", "# Lecture 2\n");
    p.put("Notes/Imported/lecture 2.pdf", "%PDF");
    p.put("COMP2017/Notes/Imported/lecture 2.pdf.md", "taken");
    p.put("COMP2017/Notes/Imported/lecture 2.pdf", "taken");
    const result = await runSort([{ from: "Notes/Imported/lecture 2.pdf.md", to: "COMP2017/Notes/Imported/lecture 2.pdf.md" }], Date.UTC(2026, 2, 2));
    expect(result.done.map((m) => m.to)).toEqual(["COMP2017/Notes/Imported/lecture 2 2.pdf.md", "COMP2017/Notes/Imported/lecture 2 2.pdf"]);
    expect(result.toast).toBe("Moved 1 note. Undo last sort puts them back");
    expect(p.get("COMP2017/Notes/Imported/lecture 2 2.pdf")).toBe("%PDF");
    expect(await lastSort()).toMatchObject({ moves: result.done });
    expect((await lastSort())?.pending).toBeUndefined();

    const undone = await undoLastSort();
    expect(undone?.toast).toBe("Put 1 note back");
    expect([p.has("Notes/Imported/lecture 2.pdf.md"), p.has("Notes/Imported/lecture 2.pdf")]).toEqual([true, true]);
    expect(p.get("COMP2017/Notes/Imported/lecture 2.pdf.md")).toBe("taken");
    expect(await lastSort()).toBeNull();
  });

  it("keeps the newest 20 sorts", async () => {
    const p = open();
    const old = Array.from({ length: 25 }, (_, i) => ({ id: `sort-${i}`, at: "2026-01-01T00:00:00.000Z", moves: [{ from: "a.md", to: "b.md" }] }));
    p.put("_tuvora/sort-log.json", JSON.stringify({ v: 1, sorts: old }));
    p.put("Notes/x.md", "x");
    await runSort([{ from: "Notes/x.md", to: "COMP2017/Notes/x.md" }], 1000);
    const log = await readSortLog();
    expect(log).toHaveLength(20);
    expect(log[0].id).toBe("sort-6");
    expect(log[19]).toEqual({ id: "sort-rs", at: "1970-01-01T00:00:01.000Z", moves: [{ from: "Notes/x.md", to: "COMP2017/Notes/x.md" }] });
    expect(p.get("_tuvora/sort-log.json").endsWith("}\n")).toBe(true);
  });

  it("moves nothing when the undo list cannot be saved", async () => {
    const p = open();
    p.put("Notes/x.md", "x");
    p.put("_tuvora/sort-log.json/in-the-way", "");
    const result = await runSort([{ from: "Notes/x.md", to: "COMP2017/Notes/x.md" }]);
    expect(result.problem).toBe(LOG_FAILED);
    expect(p.has("Notes/x.md")).toBe(true);
    expect(p.has("COMP2017/Notes/x.md")).toBe(false);
  });

  it("says how many had moved since when undoing after a deletion", async () => {
    const p = open();
    p.put("Notes/a COMP2017.md", "a");
    p.put("Notes/b COMP2017.md", "b");
    await runSort([
      { from: "Notes/a COMP2017.md", to: "COMP2017/Notes/a COMP2017.md" },
      { from: "Notes/b COMP2017.md", to: "COMP2017/Notes/b COMP2017.md" },
    ]);
    p.put("COMP2017/Notes/keep.md", "");
    (await import("node:fs")).rmSync(`${p.root}/COMP2017/Notes/b COMP2017.md`);
    const undone = await undoLastSort();
    expect(undone?.toast).toBe("Put 1 note back, 1 had moved since");
    expect(p.get("Notes/a COMP2017.md")).toBe("a");
  });
});
