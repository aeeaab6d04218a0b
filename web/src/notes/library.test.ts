import { describe, expect, it } from "vitest";
import { captureTarget, classifyNote, librarySnippet, parseShelf, placeNote, shelfCounts, type ClassifyOptions, type RecordingFacts } from "./library";
import { noteTags, noteTitle } from "./markdown";

const UNITS = new Set(["comp2017", "math1131"]);
const NOW = Date.UTC(2026, 2, 20);

function record(path: string, text = "# Something\n\nSome words.\n", mtimeMs = NOW) {
  return { path, title: noteTitle(text, path.split("/").pop()!), mtime: mtimeMs / 1000, tags: noteTags(text), text };
}

const readRecording = (text: string): RecordingFacts | null =>
  text.includes("kind: recording")
    ? { kind: /recording_kind: (\w+)/.exec(text)![1], unit: null, week: null, date: "2026-03-02", started: "2026-03-02T09:00:00Z", durationS: 754, recording: "r1", summary: "What was said.", lines: [] }
    : null;

const options: ClassifyOptions = { unitFolders: UNITS, readRecording, artifactKinds: ["document", "quiz"] };
const classify = (path: string, text?: string, mtimeMs?: number) => classifyNote(record(path, text, mtimeMs), options);

describe("placeNote", () => {
  it.each([
    { path: "Tuvora Inbox.md", unit: null, place: "inbox" },
    { path: "tuvora inbox.MD", unit: null, place: "inbox" },
    { path: "ideas.md", unit: null, place: "root" },
    { path: "comp2017/Lectures/Week 03/notes.md", unit: "COMP2017", place: "session" },
    { path: "COMP2017/Lectures/notes.md", unit: "COMP2017", place: "unit-other" },
    { path: "COMP2017/Notes/Imported/a.md", unit: "COMP2017", place: "imports" },
    { path: "COMP2017/Notes/a.md", unit: "COMP2017", place: "notes" },
    { path: "COMP2017/Revise/set.md", unit: "COMP2017", place: "revision" },
    { path: "COMP2017/Meetings/m.md", unit: "COMP2017", place: "meetings" },
    { path: "Meetings/m.md", unit: null, place: "meetings-root" },
    { path: "Recordings/r.md", unit: null, place: "recordings-root" },
    { path: "Notes/Imported/x/y.md", unit: null, place: "imports-root" },
    { path: "Notes/Imported.md", unit: null, place: "notes-root" },
    { path: "Wemi/a.md", unit: null, place: "wemi" },
    { path: "Chats/c.md", unit: null, place: "chats" },
    { path: "Memory/m.md", unit: null, place: "memory" },
    { path: "Projects/plan.md", unit: null, place: "folder" },
  ])("$path is $place", ({ path, unit, place }) => {
    expect(placeNote(path, UNITS)).toMatchObject({ unit, place });
  });
});

describe("classifying notes", () => {
  it.each([
    { name: "week 3 lecture notes", path: "COMP2017/Lectures/Week 03/notes.md", expected: { shelf: "unit", unit: "COMP2017", week: 3, kind: "lecture", word: "Lecture notes", stream: "lecture", part: null } },
    { name: "the same file under Tutorials", path: "COMP2017/Tutorials/Week 03/notes.md", expected: { shelf: "unit", week: 3, kind: "tutorial", word: "Tutorial notes", stream: "tutorial" } },
    { name: "cards of a session", path: "COMP2017/Lectures/Week 04/cards.md", expected: { kind: "flashcards", week: 4 } },
    { name: "a second recap", path: "COMP2017/Lectures/Week 04/recap 2.md", expected: { kind: "recap", word: "Spoken recap" } },
    { name: "a talk", path: "COMP2017/Lectures/Week 04/talk-2026-03-04-1530.md", expected: { kind: "talk", date: new Date(2026, 2, 4, 15, 30).getTime() } },
    { name: "a top-level readme", path: "README.md", expected: { shelf: "everything", kind: "note" } },
    { name: "another top-level note", path: "ideas.md", expected: { shelf: "sort" } },
    { name: "a note straight in Notes", path: "Notes/loose.md", expected: { shelf: "sort" } },
    { name: "a note of a folder of one's own", path: "Projects/plan.md", expected: { shelf: "everything" } },
    { name: "the Inbox", path: "Tuvora Inbox.md", expected: { shelf: "captures", kind: "capture", word: "Capture" } },
    { name: "a chat", path: "Chats/c.md", expected: { shelf: "wemi", kind: "chat" } },
    { name: "a unit's Notes note", path: "MATH1131/Notes/idea.md", expected: { shelf: "unit", unit: "MATH1131", part: "notes" } },
    { name: "an imported unit note", path: "MATH1131/Notes/Imported/old.md", expected: { kind: "imported", part: "imported" } },
    { name: "a revision set with cards", path: "MATH1131/Revise/set.md", text: "# Set\n\n## Cards\n\nQ: a\n", expected: { kind: "flashcards", part: "revision" } },
    { name: "a revision set without", path: "MATH1131/Revise/set.md", expected: { kind: "set", part: "revision" } },
    { name: "a meeting at the top", path: "Meetings/2026-03-02 0900.md", expected: { shelf: "meetings", kind: "meeting" } },
    { name: "a front-matter unit and week", path: "ideas.md", text: "---\nunit: comp2017\nweek: 5\n---\n# Idea\n", expected: { shelf: "unit", unit: "COMP2017", week: 5 } },
    { name: "a pinned note at the top", path: "ideas.md", text: "---\npinned: true\n---\n# Idea\n", expected: { shelf: "everything", pinned: true } },
    {
      name: "a recording",
      path: "COMP2017/Lectures/Week 02/recording-2026-03-02-0900.md",
      text: "---\nkind: recording\nrecording_kind: lecture\n---\n# Rec\n",
      expected: { kind: "recording", word: "Recording · 12 min", durationS: 754, date: Date.parse("2026-03-02T09:00:00Z"), snippet: "What was said.", audio: true, stream: "lecture" },
    },
    {
      name: "a saved artifact",
      path: "Notes/plan.md",
      text: "---\nkind: quiz\ngenerated_by: tuvora-ai\n---\n# Quiz\n",
      expected: { shelf: "wemi", kind: "quiz", artifact: true, ai: true, word: "Wemi" },
    },
  ])("$name", ({ path, text, expected }) => {
    expect(classify(path, text)).toMatchObject(expected);
  });

  it.each([
    { name: "a version copy of a week", path: "COMP2017/Lectures/Week 03/versions/notes-2026-03-02.md" },
    { name: "a workspace's version copy", path: "COMP2017/Assignments/Essay/versions/draft-2026-03-02.md" },
    { name: "a unit hub", path: "COMP2017/_unit.md" },
    { name: "the app's own folder", path: "_tuvora/x.md" },
    { name: "extracted text", path: "COMP2017/Lectures/Week 03/_extracted/slides.md" },
    { name: "a placeholder-only session file", path: "COMP2017/Tutorials/Week 03/attempt.md", text: "---\nkind: tutorial\n---\n\n# COMP2017 Week 03: My attempt\n\nWork the questions here before you look at the solution.\n" },
    { name: "an empty session file", path: "COMP2017/Lectures/Week 03/summary.md", text: "# Summary\n" },
  ])("$name is hidden", ({ path, text }) => {
    expect(classify(path, text).shelf).toBe("hidden");
  });

  it("a session file with the student's own words is kept", () => {
    expect(classify("COMP2017/Tutorials/Week 03/attempt.md", "# My attempt\n\nQuestion 1 went fine.\n").shelf).toBe("unit");
  });
});

describe("the snippet", () => {
  it("drops the title line, marks headings and cuts at a blank before 170 characters", () => {
    const words = Array.from({ length: 40 }, (_, i) => `word${i}`).join(" ");
    const snippet = librarySnippet(`# Title\n\n## Intro\n\n- [ ] a **bold** [[Other|link]]\n\n${words}\n`, "Title");
    expect(snippet.startsWith("Intro: a bold link word0")).toBe(true);
    expect(snippet.endsWith("…")).toBe(true);
    expect(snippet.length).toBeLessThanOrEqual(171);
    expect(snippet.slice(0, -1)).toBe(snippet.slice(0, -1).trimEnd());
    expect(librarySnippet("# T\n\nShort.\n", "T")).toBe("Short.");
  });
});

describe("shelves", () => {
  it.each([
    { value: "unit:comp2017:w3", expected: { kind: "unit", unit: "COMP2017", week: 3 } },
    { value: "unit:COMP2017:revision", expected: { kind: "unit", unit: "COMP2017", part: "revision" } },
    { value: "unit:COMP2017", expected: { kind: "unit", unit: "COMP2017" } },
    { value: "sort", expected: { kind: "shelf", name: "sort" } },
    { value: "nonsense", expected: { kind: "shelf", name: "all" } },
    { value: "unit:COMP2017:zz", expected: { kind: "shelf", name: "all" } },
  ])("the shelf parameter $value", ({ value, expected }) => {
    expect(parseShelf(value)).toEqual(expected);
  });

  it("counts each shelf and lists the student's units first, with weeks latest first and parts in order", () => {
    const notes = [
      classify("COMP2017/Lectures/Week 03/notes.md"),
      classify("COMP2017/Lectures/Week 05/notes.md", undefined, NOW - 20 * 86_400_000),
      classify("COMP2017/Notes/a.md"),
      classify("MATH1131/Revise/set.md"),
      classify("ideas.md"),
      classify("Tuvora Inbox.md"),
      classify("COMP2017/_unit.md"),
    ];
    const counts = shelfCounts(notes, ["MATH1131", "INFO1110"], NOW);
    expect(Object.fromEntries(counts.shelves.map((s) => [s.name, s.count]))).toEqual({ all: 6, recent: 5, sort: 1, meetings: 0, recordings: 0, wemi: 0, captures: 1, everything: 0 });
    expect(counts.units.map((u) => [u.unit, u.count])).toEqual([["MATH1131", 1], ["INFO1110", 0], ["COMP2017", 3]]);
    expect(counts.units[2].weeks).toEqual([{ week: 5, count: 1 }, { week: 3, count: 1 }]);
    expect(counts.units[2].parts).toEqual([{ part: "notes", label: "Notes", count: 1 }]);
  });
});

describe("quick capture", () => {
  it.each([
    { name: "a unit shelf", input: { shelfUnit: "COMP2017", classUnit: "MATH1131" }, expected: { to: "unit", unit: "COMP2017", hint: "Filed in COMP2017 notes, from the shelf you have open" } },
    { name: "the class on now", input: { shelfUnit: null, classUnit: "MATH1131" }, expected: { to: "unit", unit: "MATH1131", hint: "Filed in MATH1131 notes, from the class on now" } },
    { name: "the Inbox", input: { shelfUnit: null, classUnit: null }, expected: { to: "inbox", hint: "Filed in Tuvora Inbox in your notes" } },
    { name: "incognito", input: { shelfUnit: "COMP2017", classUnit: null, incognito: true }, expected: { to: "none", hint: "Incognito is on, so capture is paused", refusal: "Incognito is on, so nothing is written to your notes" } },
    { name: "no notes folder", input: { shelfUnit: null, classUnit: null, hasFolder: false }, expected: { to: "none", refusal: "Choose your notes folder in Settings to capture a note" } },
  ])("files to $name", ({ input, expected }) => {
    expect(captureTarget({ incognito: false, hasFolder: true, ...input })).toMatchObject(expected);
  });
});
