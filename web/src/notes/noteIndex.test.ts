import { describe, expect, it, vi } from "vitest";
import {
  captureToInbox,
  invalidateNoteIndex,
  listIndexedNotes,
  loadNoteIndex,
  notesSummary,
  read_note,
  readIndexedNote,
  resolveWikilink,
  search_notes,
  searchNotes,
  splitFrontMatter,
  noteTags,
  noteTitle,
  plainText,
} from ".";
import { notesPages } from "./testing";

const open = notesPages();

const paths = async () => [...(await loadNoteIndex(true)).notes.keys()].sort();

describe("reading a note", () => {
  it.each([
    { name: "front matter title, quotes removed", text: '---\ntitle: "Graphs"\n---\n# Heading\n', title: "Graphs" },
    { name: "first heading", text: "intro\n# Trees and forests\n", title: "Trees and forests" },
    { name: "file name", text: "no heading\n##Not one\n", title: "week" },
    { name: "empty front matter is not front matter", text: "---\n---\n# Real\n", title: "Real" },
  ])("title from $name", ({ text, title }) => {
    expect(noteTitle(text, "week.md")).toBe(title);
  });

  it("an empty front matter block is not found", () => {
    expect(splitFrontMatter("---\n---\nbody")).toEqual({ frontMatter: "", body: "---\n---\nbody", found: false });
    expect(splitFrontMatter("---\na: 1\n---\n\n\nbody")).toEqual({ frontMatter: "a: 1", body: "body", found: true });
  });

  it.each([
    { name: "bracketed list", text: "---\ntags: [a, 'b', , c]\n---\n", tags: ["a", "b", "c"] },
    { name: "hyphen list", text: "---\ntags:\n  - one\n  - \"two\"\n---\n", tags: ["one", "two"] },
    { name: "words", text: "---\ntags: x, y z\n---\n", tags: ["x", "y", "z"] },
    { name: "inline, not after a word or &", text: "#lead and a#no &#38; #ok/sub-1 #2no (#yes) #ok", tags: ["lead", "ok/sub-1", "yes", "ok"] },
    { name: "both, de-duplicated", text: "---\ntags: [a]\n---\n#a #b", tags: ["a", "b"] },
  ])("tags: $name", ({ text, tags }) => {
    expect(noteTags(text)).toEqual(tags);
  });

  it("plain text drops markup and a first line equal to the title", () => {
    const text = "---\na: 1\n---\n# Graphs\n<!-- hidden -->\n> quoted **bold** and _em_\n- [x] done [[Target|alias]] [[Plain]]\n| a | b |\n|---|---|\n---\n[link](http://x) `code`";
    expect(plainText(text, "graphs")).toBe("quoted bold and em done alias Plain a b link code");
  });
});

describe("the note index on a real folder", () => {
  it("a quoted vaultPath is used without its quotes", async () => {
    const p = open();
    p.settings.set("vaultPath", `"${p.root}"`);
    p.put("a.md", "# A");
    expect(await paths()).toEqual(["a.md"]);
    expect(await notesSummary()).toEqual({ name: "Tuvora", notes: 1 });
  });

  it("skipped folders are not entered at any depth and README.MD is not a note", async () => {
    const p = open();
    for (const rel of ["a.md", "build/b.md", "x/build/c.md", ".hidden/d.md", "x/.git/e.md", "x/node_modules/f.md", "README.MD", "x/.dot.md", "x/g.md"]) p.put(rel, "t");
    expect(await paths()).toEqual(["a.md", "x/g.md"]);
  });

  it("the include filter keeps its folders, the app's folders and unit folders, and warns of a missing one", async () => {
    const p = open({ settings: { vaultInclude: "Units/COMP2017/**, Missing" } });
    for (const rel of ["Units/COMP2017/a.md", "Units/Other/b.md", "Tuvora Inbox.md", "_tuvora/c.md", "Chats/d.md", "Memory/e.md", "Wemi/f.md", "MATH1/_unit.md", "MATH1/Lectures/g.md", "loose.md"])
      p.put(rel, "t");
    const index = await loadNoteIndex(true);
    expect([...index.notes.keys()].sort()).toEqual(
      ["Chats/d.md", "MATH1/Lectures/g.md", "MATH1/_unit.md", "Memory/e.md", "Tuvora Inbox.md", "Units/COMP2017/a.md", "Wemi/f.md", "_tuvora/c.md"].sort(),
    );
    expect(index.includeWarning).toBe('Folders to index: "Missing" is not a folder in your notes folder, so it was skipped.');
  });

  it("a filter naming only missing folders says none of the student's notes are indexed", async () => {
    const p = open({ settings: { vaultInclude: "Nope, Gone/*" } });
    p.put("a.md", "t");
    const [text, status] = await search_notes({ query: "zz" });
    expect(text).toBe('[]\n\nvault_filter: Folders to index: "Nope", "Gone/*" are not folders in your notes folder, so none of your own notes are indexed. Fix or clear that setting.');
    expect(status).toBe("0 notes, folder filter matches nothing");
  });

  it.each([
    { name: "beside the source", have: ["Unit/Lectures/Week 3.md", "Week 3.md", "x/Week 3.md"], want: "Unit/Lectures/Week 3.md" },
    { name: "from the root", have: ["Week 3.md", "x/Week 3.md"], want: "Week 3.md" },
    { name: "shortest path ending in the target", have: ["long/deep/Week 3.md", "x/Week 3.md"], want: "x/Week 3.md" },
    { name: "same length: the first in index order", have: ["b/Week 3.md", "a/Week 3.md"], want: "b/Week 3.md" },
    { name: "file name of a path target", have: ["zz/week 3.md"], target: "Other/Week 3", want: "zz/week 3.md" },
    { name: "suffix with folders", have: ["a/Lectures/Week 3.md", "Lectures/x/Week 3.md"], target: "Lectures/Week 3", want: "a/Lectures/Week 3.md" },
    { name: "alias, heading and .md dropped", have: ["Week 3.md"], target: "Week 3.MD#Intro|see", want: "Week 3.md" },
    { name: "empty: its own note", have: ["Week 3.md"], target: "#Intro", want: "Unit/Lectures/src.md" },
    { name: "unresolved", have: ["Week 4.md"], want: null },
  ])("[[…]] resolves $name", ({ have, target, want }) => {
    expect(resolveWikilink(target ?? "Week 3", "Unit/Lectures/src.md", have)).toBe(want);
  });

  it("backlinks: one per source, none to itself, newest source first, with the line as context", async () => {
    const p = open();
    p.put("t.md", "# Target\n[[t]] self");
    p.put("old.md", "first [[t]]\nagain [[t|x]]");
    p.put("new.md", "line one\n  embed ![[t]]  ");
    const { utimesSync } = await import("node:fs");
    utimesSync(`${p.root}/old.md`, 1000, 1000);
    const note = await readIndexedNote("/t.md");
    expect(note.backlinks).toEqual([
      { path: "new.md", title: "new", context: "embed ![[t]]" },
      { path: "old.md", title: "old", context: "first [[t]]" },
    ]);
    expect(note.links).toEqual({ t: "t.md" });
    await expect(readIndexedNote("missing.md")).rejects.toThrow("That note isn't in your notes");
  });

  it("search needs two characters and every word, and scores title, path and text", async () => {
    const p = open();
    p.put("graph.md", "# Graph theory\ngraph graph theory");
    p.put("theory/notes.md", "only theory here");
    p.put("both.md", "a graph and its theory");
    expect(await searchNotes("g")).toEqual([]);
    const hits = await searchNotes("Graph  THEORY");
    expect(hits.map((h) => [h.path, h.score])).toEqual([
      ["graph.md", 10 + 4 + 3 + 10 + 2],
      ["both.md", 1 + 1],
    ]);
    expect(hits[0].snippet).toBe("graph graph theory");
  });

  it("a snippet starts after a space before the hit and ends at a space, with ellipses", async () => {
    const p = open();
    const words = Array.from({ length: 80 }, (_, i) => `w${i}`).join(" ");
    p.put("long.md", `${words} needle ${words}`);
    const [hit] = await searchNotes("needle");
    expect(hit.snippet.startsWith("…")).toBe(true);
    expect(hit.snippet.endsWith("…")).toBe(true);
    expect(hit.snippet).toMatch(/^…w\d+ .* needle .* w\d+…$/);
  });

  it("capture makes the Inbox with its front matter, appends a dated line and refuses too much", async () => {
    const p = open();
    await expect(captureToInbox("  \n ")).rejects.toThrow("Nothing to capture");
    await expect(captureToInbox("x".repeat(4001))).rejects.toThrow("That capture is too long");
    expect(p.has("Tuvora Inbox.md")).toBe(false);
    expect(await captureToInbox("buy   milk\n now", new Date("2026-03-02T01:05:00Z"))).toEqual({ path: "Tuvora Inbox.md" });
    expect(p.get("Tuvora Inbox.md")).toMatch(
      /^---\ntags: \[inbox, vrelmast\]\n---\n\n# Tuvora Inbox\n\nQuick captures from Tuvora\. File them into the right note when you review\.\n- \d{4}-\d\d-\d\d \d\d:\d\d buy milk now\n$/,
    );
    expect((await listIndexedNotes()).notes.map((n) => n.path)).toEqual(["Tuvora Inbox.md"]);
  });

  it("concurrent loads share one walk, and a change seen by the watch re-reads that note alone", async () => {
    const p = open();
    p.put("a.md", "alpha [[b]]");
    p.put("b.md", "beta");
    const [one, two] = await Promise.all([loadNoteIndex(), loadNoteIndex()]);
    expect(one).toBe(two);
    const walks = () => p.fake.calls.filter((c) => c.cmd === "plugin:fs|read_dir").length;
    const reads = () => p.fake.calls.filter((c) => c.cmd === "plugin:fs|read_text_file").length;
    expect(walks()).toBe(1);
    expect(await loadNoteIndex()).toBe(one);
    const readsBefore = reads();
    invalidateNoteIndex([p.put("a.md", "alpha changed")]);
    const after = await loadNoteIndex();
    expect(after.notes.get("a.md")?.text).toBe("alpha changed");
    expect(after.backlinks.get("b.md")).toBeUndefined();
    expect(walks()).toBe(1);
    expect(reads() - readsBefore).toBe(1);
    // A new note changes the set, so every link is resolved again.
    p.put("c.md", "gamma");
    invalidateNoteIndex([`${p.root}/c.md`]);
    p.put("b.md", "[[c]]");
    invalidateNoteIndex([`${p.root}/b.md`]);
    expect((await loadNoteIndex()).notes.get("b.md")?.links).toEqual({ c: "c.md" });
    // A new folder walks again.
    p.put("d/e.md", "in a new folder");
    invalidateNoteIndex([`${p.root}/d`]);
    expect([...(await loadNoteIndex()).notes.keys()].sort()).toEqual(["a.md", "b.md", "c.md", "d/e.md"]);
    expect(walks()).toBe(3);
  });

  it("a load after the whole index is invalidated does not join the walk already under way", async () => {
    const p = open();
    p.put("a.md", "alpha");
    // The first walk lists the folder and then waits, so a note written meanwhile is one it cannot see.
    const list = (p.fake as unknown as { handlers: Map<string, (a: unknown, c: unknown) => unknown> }).handlers.get("plugin:fs|read_dir")!;
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    let first = true;
    p.fake.on("plugin:fs|read_dir", async (a, c) => {
      const listed = list(a, c);
      if (first) {
        first = false;
        await gate;
      }
      return listed;
    });
    const early = loadNoteIndex();
    await vi.waitFor(() => expect(first).toBe(false), { interval: 1 });
    p.put("b.md", "beta");
    invalidateNoteIndex();
    // The later load reads its settings while the first walk still waits.
    const gets = () => p.fake.calls.filter((c) => c.cmd === "plugin:store|get").length;
    const before = gets();
    const pending = loadNoteIndex();
    await vi.waitFor(() => expect(gets()).toBeGreaterThanOrEqual(before + 2), { interval: 1 });
    await new Promise((r) => setTimeout(r, 0));
    release();
    const late = await pending;
    expect([...late.notes.keys()].sort()).toEqual(["a.md", "b.md"]);
    await early;
    // The earlier walk is not kept over the later one.
    expect(await loadNoteIndex()).toBe(late);
  });

  it("the assistant's tools answer JSON and a status line", async () => {
    const p = open();
    p.put("n.md", "# Note\n[[m]] [[m|again]] [[nowhere]]\n" + "z".repeat(12_100));
    p.put("m.md", "m");
    const [text, status] = await read_note({ path: "n.md" });
    const parsed = JSON.parse(text);
    expect(status).toBe("Note");
    expect(parsed.links_to).toEqual(["m.md"]);
    expect(parsed.content.length).toBe(12_001);
    expect(parsed.content.endsWith("…")).toBe(true);
    const [found, line] = await search_notes({ query: "note" });
    expect(JSON.parse(found)).toEqual([{ path: "n.md", title: "Note", snippet: expect.any(String) }]);
    expect(line).toBe("1 notes");
  });

  it("outside the desktop program and without a folder the layer says so", async () => {
    const p = open({ makeRoot: false });
    await expect(loadNoteIndex()).rejects.toThrow("No notes folder yet. Choose one in Settings");
    expect(await notesSummary()).toBeNull();
    p.done();
    await expect(loadNoteIndex()).rejects.toThrow("Your notes are only available in the Tuvora desktop app");
  });
});
