import { rmSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { LOOSE_NOTES_KEY, newLooseNoteId, readLooseNotes, removeLooseNote, saveLooseNote, splitNote, type LooseNote } from ".";
import { notesPages } from "./testing";

const open = notesPages();
const NOW = Date.UTC(2026, 2, 2, 9, 0);
const note = (over: Partial<LooseNote> = {}): LooseNote => ({ id: newLooseNoteId(NOW), unit: "COMP2017", title: "Tutor said", text: "Read chapter 3", createdAt: NOW, updatedAt: NOW, path: null, ...over });

describe("typed notes", () => {
  it("cuts a long first line at a word for the title and keeps the whole line in the text", () => {
    const line = Array.from({ length: 40 }, (_, i) => `word${i}`).join(" ").slice(0, 200);
    const { title, text } = splitNote(`\n\n${line}\nmore`);
    expect(title.length).toBeLessThanOrEqual(120);
    expect(line.startsWith(title + " ")).toBe(true);
    expect(text).toBe(`${line}\nmore`);
    expect(splitNote("Title\r\n\r\nBody  \n")).toEqual({ title: "Title", text: "Body" });
  });

  it("drops malformed entries of the store and fills what is missing", () => {
    localStorage.setItem(
      LOOSE_NOTES_KEY,
      JSON.stringify({ a: { id: "a", title: "T", text: "x", unit: 5, path: 7 }, b: { id: "b", title: 3, text: "x" }, c: "junk", d: { title: "no id", text: "" } }),
    );
    expect(readLooseNotes(NOW)).toEqual({ a: { id: "a", unit: null, title: "T", text: "x", createdAt: NOW, updatedAt: NOW, path: null } });
    localStorage.setItem(LOOSE_NOTES_KEY, "{not json");
    expect(readLooseNotes(NOW)).toEqual({});
  });
});

describe("saving", () => {
  it("names two notes of one title stem and stem-2, and writes the file the store describes", async () => {
    const p = open();
    const first = await saveLooseNote(note(), NOW);
    const second = await saveLooseNote(note({ id: "n:second" }), NOW);
    expect([first.note.path, second.note.path]).toEqual(["COMP2017/Notes/tutor-said.md", "COMP2017/Notes/tutor-said-2.md"]);
    expect(p.get("COMP2017/Notes/tutor-said.md")).toBe(
      "---\ntags: [note, vrelmast, comp2017]\ncreated: 2026-03-02T09:00:00.000Z\nunit: COMP2017\n---\n\n# Tutor said\n\nRead chapter 3\n",
    );
    // Saving the first again keeps its name.
    expect((await saveLooseNote(first.note, NOW + 1)).note.path).toBe("COMP2017/Notes/tutor-said.md");
    await removeLooseNote(second.note.id);
    expect(p.has("COMP2017/Notes/tutor-said-2.md")).toBe(false);
    expect(Object.keys(readLooseNotes())).toEqual([first.note.id]);
  });

  it("writes the new file before removing the old, and a failed write keeps the old one", async () => {
    const p = open();
    const saved = (await saveLooseNote(note({ unit: null }), NOW)).note;
    expect(saved.path).toBe("Notes/tutor-said.md");
    p.fake.calls.length = 0;
    const renamed = await saveLooseNote({ ...saved, title: "Reading" }, NOW + 5);
    expect(renamed).toMatchObject({ error: null, note: { path: "Notes/reading.md", updatedAt: NOW + 5 } });
    expect([p.has("Notes/reading.md"), p.has("Notes/tutor-said.md")]).toEqual([true, false]);
    const at = (cmd: string, end: string) => p.fake.calls.findIndex((c) => c.cmd === cmd && JSON.stringify(c.args).includes(end));
    expect(at("plugin:fs|rename", "reading.md")).toBeGreaterThanOrEqual(0);
    expect(at("plugin:fs|rename", "reading.md")).toBeLessThan(at("plugin:fs|remove", "tutor-said.md"));

    // A write that fails leaves the old file and the stored path as they were.
    p.fake.on("plugin:fs|write_text_file", () => {
      throw "No space left on device";
    });
    const failed = await saveLooseNote({ ...renamed.note, title: "Plan" }, NOW + 9);
    expect(failed.error).toContain("No space left on device");
    expect(p.get("Notes/reading.md")).toContain("# Reading");
    expect(readLooseNotes()[saved.id]).toMatchObject({ title: "Plan", path: "Notes/reading.md" });
    expect(failed.note.path).toBe("Notes/reading.md");
  });

  it("removes the entry of a filed note once its notes folder is gone", async () => {
    const p = open();
    const saved = (await saveLooseNote(note(), NOW)).note;
    expect(saved.path).toBe("COMP2017/Notes/tutor-said.md");
    rmSync(p.root, { recursive: true, force: true });
    await removeLooseNote(saved.id);
    expect(readLooseNotes()).toEqual({});
  });
});
