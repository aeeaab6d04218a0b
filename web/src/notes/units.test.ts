import { describe, expect, it } from "vitest";
import {
  createSession,
  ensureUnitLayout,
  fileKindOf,
  fileNameSlug,
  readFrontmatter,
  sanitiseSegment,
  setFrontmatterKey,
  setSessionFrontmatter,
  unitFolder,
  weekFolder,
  writeSessionText,
} from ".";
import { notesPages } from "./testing";

const open = notesPages();

describe("names", () => {
  it.each([
    ["Week 3: Intro/Overview?", undefined, "Week 3- Intro-Overview-"],
    ["CON", undefined, "_CON"],
    ["lpt3", undefined, "_lpt3"],
    ["", undefined, "Untitled"],
    ["...", "x", "x"],
    ["  ..a..b.  ", undefined, "a.b"],
    ["a\u0007b  #c[1]", undefined, "a b -c-1-"],
    ["x".repeat(79) + " .y", undefined, "x".repeat(79)],
  ])("sanitiseSegment(%j) is %j", (value, fallback, out) => {
    expect(sanitiseSegment(value, fallback)).toBe(out);
  });

  it.each([
    ["COMP2017", "COMP2017"],
    ["Chats", '"Chats" is not a unit folder'],
    ["memory", '"memory" is not a unit folder'],
    ["!!!", "Unknown unit"],
  ])("unitFolder(%j)", (code, out) => {
    if (out.includes(" ")) expect(() => unitFolder(code)).toThrow(out);
    else expect(unitFolder(code)).toBe(out);
  });

  it.each([
    [0, { week: "00", dir: "Week 00" }],
    [" 07 ", { week: "07", dir: "Week 07" }],
    [100, null],
    [-1, null],
    [2.5, null],
    ["", null],
  ])("weekFolder(%j)", (week, out) => {
    if (out) expect(weekFolder(week)).toEqual(out);
    else expect(() => weekFolder(week)).toThrow("Week must be a number between 0 and 99");
  });

  it.each([
    ["Crème brûlée’s Notes!", "creme-brulees-notes"],
    ["  --Already--  ", "already"],
    ["a".repeat(59) + " b", "a".repeat(59)],
    ["日本", "note-2026-03-02"],
  ])("fileNameSlug(%j) is %j", (text, out) => {
    expect(fileNameSlug(text, new Date("2026-03-02T23:00:00Z"))).toBe(out);
  });

  it.each([
    ["a.PDF", "pdf"],
    ["x.docm", "docx"],
    ["t.tsv", "sheet"],
    ["n.mkd", "markdown"],
    ["d.json", "text"],
    ["p.webp", "image"],
    ["k.key", "unsupported"],
    [".md", "unsupported"],
    ["x.constructor", "unsupported"],
  ])("fileKindOf(%j) is %j", (name, kind) => {
    expect(fileKindOf(name)).toBe(kind);
  });
});

describe("front matter", () => {
  it.each([
    { name: "replace", text: "---\na: 1\nkey : old\n---\nbody", value: "new", out: "---\na: 1\nkey: new\n---\nbody" },
    { name: "append", text: "---\na: 1\n---\n\nbody", value: "v", out: "---\na: 1\nkey: v\n---\n\nbody" },
    { name: "prepend", text: "body\r\n", value: "v", out: "---\nkey: v\n---\n\nbody\n" },
    { name: "none without front matter", text: "body", value: null, out: "body" },
    { name: "remove one of two", text: "---\nkey: x\na: 1\n---\nbody", value: null, out: "---\na: 1\n---\nbody" },
    { name: "remove the only key", text: "---\nkey: x\n---\n\nbody", value: null, out: "body" },
  ])("setFrontmatterKey: $name", ({ text, value, out }) => {
    expect(setFrontmatterKey(text, "key", value)).toBe(out);
  });

  it("refuses a key that is not one", () => {
    expect(() => setFrontmatterKey("", "a-b", "x")).toThrow("That is not a frontmatter key");
  });

  it("reads keys, the first of each winning, quotes unescaped", () => {
    expect(readFrontmatter('---\na: "x \\"y\\" \\\\"\nb:\t\'z\'\na: later\n9x: no\n---\n')).toEqual({ a: 'x "y" \\', b: "z" });
  });
});

describe("unit folders on a real folder", () => {
  it("lays a unit out once; a blank hub is written again, an edited one never", async () => {
    const p = (open({ makeRoot: false }));
    const now = new Date("2026-03-02T00:00:00Z");
    const first = await ensureUnitLayout("COMP2017", { title: "Systems", canvasId: "123x" }, now);
    expect(first.created).toEqual(["COMP2017", "COMP2017/Lectures", "COMP2017/Tutorials", "COMP2017/Assignments", "COMP2017/Exam", "COMP2017/_unit.md"]);
    expect(p.get("COMP2017/_unit.md")).toBe(
      '---\ntags: [tuvora, unit]\ncode: "COMP2017"\ntitle: "Systems"\ncanvas_id: ""\nterm: ""\nai_lane: ""\ncreated: "2026-03-02T00:00:00.000Z"\n---\n\n# COMP2017: Systems\n\nUnit hub. Lectures and tutorials sit in `Lectures/` and `Tutorials/` by week, assignment workspaces in `Assignments/`, exam prep in `Exam/`.\n',
    );
    p.put("COMP2017/_unit.md", "edited");
    expect(await ensureUnitLayout("COMP2017")).toMatchObject({ created: [], skipped: ["COMP2017/_unit.md"] });
    expect(p.get("COMP2017/_unit.md")).toBe("edited");
    p.put("COMP2017/_unit.md", "  \n");
    expect((await ensureUnitLayout("COMP2017")).created).toEqual(["COMP2017/_unit.md"]);
  });

  it("a file where a folder belongs is refused", async () => {
    const p = (open());
    p.put("MATH1/Lectures", "a file");
    await expect(ensureUnitLayout("MATH1")).rejects.toThrow("A file is already at MATH1/Lectures");
  });

  it("a session gets its files, and its text is rewritten under the kept heading", async () => {
    const p = (open());
    await expect(createSession("MATH1", "seminar", 1)).rejects.toThrow("A session is either a lecture or a tutorial");
    const s = await createSession("MATH1", "lecture", "3", new Date("2026-03-02T00:00:00Z"));
    expect(s).toMatchObject({ unit: "MATH1", kind: "lecture", week: 3, dir: "MATH1/Lectures/Week 03", created: ["MATH1/Lectures/Week 03", "MATH1/Lectures/Week 03/notes.md", "MATH1/Lectures/Week 03/transcript.md"] });
    expect(p.get("MATH1/Lectures/Week 03/transcript.md")).toBe(
      '---\ntags: [tuvora, lecture, transcript]\nunit: "MATH1"\nweek: 3\nkind: lecture\ncreated: "2026-03-02T00:00:00.000Z"\ngenerated_by: tuvora-ai\n---\n\n# MATH1 Week 03: Transcript\n\nNothing recorded yet.\n',
    );
    await writeSessionText(s.dir, "notes.md", "   ", "(nothing yet)");
    expect(p.get("MATH1/Lectures/Week 03/notes.md")).toMatch(/\n---\n\n# MATH1 Week 03: Lecture notes\n\n\(nothing yet\)\n$/);
    await setSessionFrontmatter(s.dir, "notes.md", "week", null);
    expect(p.get("MATH1/Lectures/Week 03/notes.md")).not.toContain("week:");
  });
});
