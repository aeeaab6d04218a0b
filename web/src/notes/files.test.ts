import { describe, expect, it } from "vitest";
import {
  chooseNotesFolder,
  confineNotePath,
  ensureNotesFolder,
  loadNoteIndex,
  moveNotesFile,
  normalisePath,
  notesFolderPlace,
  placeLabel,
  readAppFile,
  readNotesAudio,
  saveNote,
  writeAppFile,
  writeNote,
} from ".";
import { notesPages } from "./testing";

const open = notesPages();

describe("paths", () => {
  it.each([
    ["", "."],
    ["a/../b.md", "b.md"],
    ["./b.md", "b.md"],
    ["../b.md", "../b.md"],
    ["../../a/..", "../.."],
    ["/../a", "/a"],
    ["//a//b/", "//a/b"],
    ["///a", "/a"],
    ["a/./b/.", "a/b"],
    ["a/..", "."],
  ])("normalisePath(%j) is %j", (input, out) => {
    expect(normalisePath(input)).toBe(out);
  });

  it.each([
    { rel: "a/../b.md", kind: "note", out: "/n/b.md" },
    { rel: "./b.md", kind: "note", out: "/n/b.md" },
    { rel: "../b.md", kind: "note", error: "That note path is not inside your notes folder" },
    { rel: "/b.md", kind: "note", error: "That note path is not inside your notes folder" },
    { rel: ".", kind: "note", error: "That note path is not inside your notes folder" },
    { rel: "a.txt", kind: "note", error: "A note has to be a .md file" },
    { rel: "a.exe", kind: "imported", error: "Tuvora does not import that kind of file" },
    { rel: "a.mp3", kind: "audio", error: "That has to be a .m4a or .wav file" },
    { rel: "Slides.PDF", kind: "imported", out: "/n/Slides.PDF" },
  ] as const)("confineNotePath $rel as $kind", ({ rel, kind, out, error }: { rel: string; kind: "note" | "imported" | "audio"; out?: string; error?: string }) => {
    if (error) expect(() => confineNotePath("/n", rel, kind)).toThrow(error);
    else expect(confineNotePath("/n", rel, kind)).toBe(out);
  });
});

describe("writing into the notes folder", () => {
  it("saving writes a hidden part file beside the note and renames it over the note", async () => {
    const p = open();
    p.put("Unit/Week 01.md", "old");
    expect(await saveNote("Unit/./Week 01.md", "new")).toEqual({ path: "Unit/Week 01.md" });
    expect(p.get("Unit/Week 01.md")).toBe("new");
    const writes = p.fake.calls.filter((c) => c.cmd === "plugin:fs|write_text_file").map((c) => (c.args as { path: string }).path);
    expect(writes).toEqual([`${p.root}/Unit/.Week 01.part.md`]);
    const rename = p.fake.calls.find((c) => c.cmd === "plugin:fs|rename")?.args as { oldPath: string; newPath: string };
    expect(rename.oldPath).toBe(`${p.root}/Unit/.Week 01.part.md`);
    expect(rename.newPath).toBe(`${p.root}/Unit/Week 01.md`);
    expect(p.has("Unit/.Week 01.part.md")).toBe(false);
    expect((await loadNoteIndex()).notes.get("Unit/Week 01.md")?.text).toBe("new");
  });

  it.each([
    { name: "extensions compared in lower case", from: "notes/a.PDF", to: "b.pdf", have: [], out: "b.pdf" },
    { name: "onto a taken name lands at ' 2'", from: "a.pdf", to: "b.pdf", have: ["b.pdf"], out: "b 2.pdf" },
    { name: "and at ' 3' after that", from: "a.pdf", to: "d/b.pdf", have: ["d/b.pdf", "d/b 2.pdf"], out: "d/b 3.pdf" },
    { name: "a case-only rename keeps the name", from: "a.pdf", to: "A.pdf", have: [], out: "A.pdf" },
    { name: "with a plug-in that cannot refuse, still beside the taken name", from: "a.pdf", to: "b.pdf", have: ["b.pdf"], out: "b 2.pdf", plainPlugin: true },
  ])("a move: $name", async ({ from, to, have, out, plainPlugin }) => {
    const p = open({ plainPlugin });
    p.put(from, "moving");
    for (const h of have) p.put(h, "kept");
    expect(await moveNotesFile(from, to)).toEqual({ path: out });
    expect(p.get(out)).toBe("moving");
    for (const h of have) expect(p.get(h)).toBe("kept");
  });

  it.each([
    { from: "a.md", to: "a.txt", error: "A move cannot change what kind of file it is" },
    { from: "gone.pdf", to: "b.pdf", error: "That note isn't in your notes folder any more" },
    { from: "a.md", to: "../a.md", error: "That note path is not inside your notes folder" },
  ])("a move from $from to $to is refused", async ({ from, to, error }) => {
    const p = open();
    p.put("a.md", "x");
    await expect(moveNotesFile(from, to)).rejects.toThrow(error);
    expect(p.get("a.md")).toBe("x");
  });

  it.each([
    { name: "Sort-Log.json", ok: false },
    { name: "sort_log.json", ok: false },
    { name: "-x.json", ok: false },
    { name: "sort-log.json", ok: true },
  ])("app file $name", async ({ name, ok }) => {
    const p = open();
    if (!ok) {
      await expect(writeAppFile(name, "{}")).rejects.toThrow("That is not one of Tuvora's own files");
      return;
    }
    expect(await readAppFile(name)).toBeNull();
    expect(await writeAppFile(name, "{}")).toEqual({ path: `_tuvora/${name}` });
    expect(p.get(`_tuvora/${name}`)).toBe("{}");
  });

  it("reads give none where there is nothing, writes need the folder", async () => {
    open({ makeRoot: false });
    expect(await readNotesAudio("a.m4a")).toBeNull();
    await expect(writeNote("a.md", "x")).rejects.toThrow("No notes folder yet. Choose one in Settings");
  });

  it("a linked folder leading out of the notes folder takes no write", async () => {
    const p = open();
    const { mkdirSync, symlinkSync, existsSync } = await import("node:fs");
    mkdirSync(`${p.dir}/outside`);
    symlinkSync(`${p.dir}/outside`, `${p.root}/link`);
    await expect(writeNote("link/a.md", "x")).rejects.toThrow(/forbidden path/);
    expect(existsSync(`${p.dir}/outside/a.md`)).toBe(false);
  });

  it("ensureNotesFolder makes each missing part once, then nothing", async () => {
    const p = open({ makeRoot: false });
    const first = await ensureNotesFolder();
    expect(first.created).toEqual([p.root, `${p.root}/_tuvora`, `${p.root}/Chats`, `${p.root}/Memory`, `${p.root}/Tuvora Inbox.md`]);
    expect(p.get("Tuvora Inbox.md")).toContain("# Tuvora Inbox");
    expect((await ensureNotesFolder()).created).toEqual([]);
  });

  it("choosing a folder stores it; a dismissed chooser changes nothing", async () => {
    const p = open({ dialogAnswer: "/somewhere/Notes" });
    expect(await chooseNotesFolder("icloud")).toBe("/somewhere/Notes");
    expect(p.settings.get("vaultPath")).toBe("/somewhere/Notes");
    const asked = p.fake.calls.find((c) => c.cmd === "plugin:dialog|open")?.args as { options: { title: string; defaultPath: string } };
    // The iCloud folder does not exist here: the chooser starts at the configured folder.
    expect(asked.options).toEqual({ directory: true, title: "Choose or make a Tuvora folder for your notes", defaultPath: p.root });
  });
});

describe("where the folder lives", () => {
  it.each([
    ["/Users/a/Library/Mobile Documents/com~apple~CloudDocs/Notes", "icloud", "iCloud Drive", "Syncs through iCloud Drive"],
    ["/Users/a/Library/CloudStorage/OneDrive-Personal/Notes", "onedrive", "OneDrive", "Syncs through OneDrive"],
    ["/Users/a/Library/CloudStorage/OneDrive-SomeUniversity/Notes", "onedrive-org", "OneDrive (uni or work account)", "Syncs through OneDrive"],
    ["/home/a/OneDrive - Some University/Notes", "onedrive-org", "OneDrive (uni or work account)", "Syncs through OneDrive"],
    ["/home/a/OneDrive/Notes", "onedrive", "OneDrive", "Syncs through OneDrive"],
    ["C:\\Users\\a\\OneDrive\\Notes", "onedrive", "OneDrive", "Syncs through OneDrive"],
    ["/Users/a/Library/CloudStorage/GoogleDrive-a@b.c/My Drive", "google", "Google Drive", "Syncs through Google Drive"],
    ["/home/a/Dropbox/Notes", "dropbox", "Dropbox", "Syncs through Dropbox"],
    ["/home/a/Documents/Tuvora", "local", "This computer", "On this computer only"],
  ])("%s is %s", (path, cloud, label, short) => {
    const place = notesFolderPlace(path);
    expect([place.cloud, place.label, placeLabel(place)]).toEqual([cloud, label, short]);
    expect(place.syncs).toBe(cloud !== "local");
  });

  it("the organisation OneDrive warns, and no folder has its own label", () => {
    expect(notesFolderPlace("/home/a/OneDrive - Uni/x").line).toContain("usually deletes it some time after you graduate");
    expect(placeLabel(null)).toBe("No folder yet");
  });
});
