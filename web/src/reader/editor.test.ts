import { describe, expect, it, vi } from "vitest";
import { loadNoteIndex, readLooseNotes } from "../notes";
import { notesPages } from "../notes/testing";
import { createNote, deleteDetail, deleteNoteAndAudio, followTitle, INCOGNITO_LOCK, LOCKS, noteLock, noteNameProblem, renameNote, renameWarnings } from "./editor";

const open = notesPages();

describe("note names", () => {
  it.each([
    ["Week 1.md", { name: "Week 1" }],
    ["  Reading   list  ", { name: "Reading list" }],
    ["", { problem: "Give the note a name." }],
    [".hidden", { problem: "A note name can't start with a full stop." }],
    ["a/b", { problem: 'A note name can\'t hold / \\ : * ? " < > or |.' }],
    ["tab\u0001", { problem: 'A note name can\'t hold / \\ : * ? " < > or |.' }],
    ["x".repeat(100), { name: "x".repeat(100) }],
    ["x".repeat(101), { problem: "Keep the name under 100 characters." }],
  ])("%j", (text, out) => {
    expect(noteNameProblem(text)).toEqual(out);
  });
});

describe("locks", () => {
  const free = { incognito: false, recording: null, tracked: () => false, isUnitCode: (t: string) => /^[A-Z]{4}\d{4}$/.test(t) };
  it.each([
    ["COMP2017/Lectures/Week 03/notes.md", LOCKS.session],
    ["COMP2017/Lectures/Week 03/my own.md", null],
    ["COMP2017/Meetings/standup.md", null],
    ["COMP2017/_unit.md", LOCKS.session],
    ["Notes/Imported/slides.pdf.md", LOCKS.beside],
    ["COMP2017/Notes/deck.pptx.md", LOCKS.beside],
    ["Memory/likes.md", LOCKS.memory],
    ["chats/2025-01-01.md", LOCKS.memory],
    ["_tuvora/anything.md", LOCKS.app],
    ["Tuvora Inbox.md", LOCKS.inbox],
    ["Notes/plan.md", null],
    ["Reading.md", null],
  ])("%s", (path, out) => {
    expect(noteLock(path, free)).toBe(out);
  });

  it("says why Study's notes and a live recording stay, and incognito locks everything", () => {
    const tracked = { ...free, tracked: (p: string) => p.endsWith("kept.md") };
    expect(noteLock("COMP2017/Notes/kept.md", tracked)).toBe(LOCKS.unitStudy);
    expect(noteLock("Notes/kept.md", tracked)).toBe(LOCKS.rootStudy);
    const live = { ...free, recording: { path: "Recordings/a.md", summarising: true } };
    expect(noteLock("Recordings/a.md", live)).toBe(LOCKS.summarising);
    expect(noteLock("Recordings/a.md", { ...live, recording: { path: "Recordings/a.md", summarising: false } })).toBe(LOCKS.recording);
    for (const p of ["Reading.md", "Memory/x.md", "COMP2017/Meetings/standup.md"]) expect(noteLock(p, { ...free, incognito: true })).toBe(INCOGNITO_LOCK);
  });
});

describe("renaming", () => {
  it("follows a heading that was the file name and leaves another title alone, with its warning", async () => {
    const p = open();
    p.put("Week 1.md", "# Week 1\n\nBody\n");
    p.put("Intro.md", "# Introduction\n\nBody\n");
    p.put("Links.md", "See [[Intro]].\n");
    expect(await renameNote("Week 1.md", "Week One")).toMatchObject({ path: "Week One.md", titleKept: false, toast: "Renamed to Week One" });
    expect(p.has("Week 1.md")).toBe(false);
    expect(p.get("Week One.md")).toBe("# Week One\n\nBody\n");

    const index = await loadNoteIndex();
    const intro = { path: "Intro.md", markdown: index.notes.get("Intro.md")!.text, backlinks: [...(index.backlinks.get("Intro.md") ?? [])] };
    expect(renameWarnings(intro)).toEqual([
      "1 note links to this one by name. Those links stop working until you update them.",
      "This note's title, Introduction, is written inside it and stays as it is. Only the file name changes.",
    ]);
    await renameNote("Intro.md", "Start");
    expect(p.get("Start.md")).toBe("# Introduction\n\nBody\n");
  });

  it.each([
    ["title: Week 1", "New: name", 'title: "New: name"'],
    ["title: Week 1", "Plain", "title: Plain"],
    ["title: Week 1", "- list", 'title: "- list"'],
    ["title: Week 1", "a #tag", 'title: "a #tag"'],
    ["title: 'Week 1'", "It's", "title: 'It''s'"],
    ['title: "Week 1"', 'Say "hi" \\', 'title: "Say \\"hi\\" \\\\"'],
    ["title: Other", "New", "title: Other"],
  ])("front matter %s renamed to %j", (line, name, out) => {
    expect(followTitle(`---\n${line}\n---\n\n# Week 1\n`, "Week 1", name)).toBe(`---\n${out}\n---\n\n# ${line.endsWith("Other") ? name : name}\n`);
  });

  it("refuses a case-only rename onto a separate file and does it when the file is alone", async () => {
    const p = open();
    p.put("Unit/notes.md", "mine\n");
    p.put("Unit/Notes.md", "another\n");
    await expect(renameNote("Unit/notes.md", "Notes")).rejects.toThrow("A note with that name is already in this folder.");
    expect(p.get("Unit/Notes.md")).toBe("another\n");
    expect(p.get("Unit/notes.md")).toBe("mine\n");

    p.put("Alone/notes.md", "# notes\n");
    expect((await renameNote("Alone/notes.md", "Notes")).path).toBe("Alone/Notes.md");
    expect(p.get("Alone/Notes.md")).toBe("# Notes\n");
  });

  it("refuses a name another note has, and a bad name, changing nothing", async () => {
    const p = open();
    p.put("a.md", "a");
    p.put("b.md", "b");
    await expect(renameNote("a.md", "b")).rejects.toThrow("A note with that name is already in this folder.");
    await expect(renameNote("a.md", ".x")).rejects.toThrow("A note name can't start with a full stop.");
    expect([p.get("a.md"), p.get("b.md")]).toEqual(["a", "b"]);
  });
});

describe("creating and deleting", () => {
  it("makes a root note with its heading, and a unit note through the loose-notes store", async () => {
    const p = open();
    expect(await createNote("Reading list", null)).toEqual({ path: "Reading list.md", name: "Reading list" });
    expect(p.get("Reading list.md")).toBe("# Reading list\n\n");
    await expect(createNote("Reading list", null)).rejects.toThrow("A note with that name is already in this folder.");
    const made = await createNote("Group plan", "COMP2017");
    expect(made.path).toBe("COMP2017/Notes/group-plan.md");
    expect(p.get(made.path)).toContain("# Group plan");
    expect(p.has("COMP2017/_unit.md")).toBe(true);
    expect(Object.values(readLooseNotes()).map((n) => n.path)).toEqual([made.path]);
  });

  it("deletes a recording note's audio too, and a failing audio delete does not stop it", async () => {
    const p = open();
    p.put("Recordings/r.md", "---\nkind: recording\nrecording: rec-1\n---\n\n# R\n");
    const deleteAudio = vi.fn(async () => {
      throw new Error("gone");
    });
    const recordingOf = (text: string) => (text.includes("kind: recording") ? { recording: "rec-1" } : null);
    await deleteNoteAndAudio("Recordings/r.md", { recordingOf, deleteAudio });
    expect(p.has("Recordings/r.md")).toBe(false);
    expect(deleteAudio).toHaveBeenCalledWith("rec-1");
    expect(deleteDetail("Recordings/r.md", 2, true)).toBe(
      "The file Recordings/r.md is removed from your notes folder. 2 notes link to it and will show a link that goes nowhere. This also deletes its audio. This can't be undone.",
    );
  });
});
