import { afterEach, describe, expect, it } from "vitest";
import { setIncognito } from "../chats";
import { installTurnServices } from "../turn";
import {
  applyArtifactOp,
  applyToSummary,
  artifactOp,
  artifactPhrase,
  artifactsSummary,
  readCards,
  readPlan,
  readQuiz,
  readTable,
  summaryEntries,
  type ArtifactRecord,
  type ArtifactSummaryEntry,
} from "./model";
import { cleanPage } from "./page";
import { noteName, noteText, saveArtifact, saveTarget } from "./save";

const entry = (id: string, version = 1, kind = "document"): ArtifactSummaryEntry => ({ id, kind, title: `T${id}`, version });
const record = (id: string, contents: string[], kind = "document"): ArtifactRecord => ({
  id,
  kind,
  title: `Title ${id}`,
  language: "",
  versions: contents.map((content, i) => ({ n: i + 1, content, at: "2026-03-09T10:00:00Z", turn: i })),
});
const bad = (fn: () => unknown): string => {
  try {
    fn();
  } catch (e) {
    return (e as Error).message;
  }
  return "no error";
};

describe("artifactOp", () => {
  const full = Array.from({ length: 24 }, (_, i) => entry(`a${i + 1}`));
  it.each([
    ["unknown kind", "create_artifact", { kind: "poem", title: "x", content: "y" }, [], "kind must be one of document, table, code, flashcards, quiz, study_plan, page, chart, diagram."],
    ["25th create", "create_artifact", { kind: "document", title: "x", content: "y" }, full, "This conversation already has 24 artifacts. Update one instead."],
    ["no title", "create_artifact", { kind: "document", title: " \n", content: "y" }, [], "Give the artifact a short title."],
    ["empty", "create_artifact", { kind: "document", title: "x", content: "  \r\n " }, [], "The content is empty."],
    ["60,001", "create_artifact", { kind: "document", title: "x", content: "y".repeat(60_001) }, [], "The content is longer than 60,000 characters. Split it into two artifacts."],
    ["unreadable table", "create_artifact", { kind: "table", title: "x", content: "just words" }, [], "A table artifact must be a markdown table with a header row and at least one row."],
    ["unknown id", "update_artifact", { id: " a9 ", content: "y" }, [entry("a1")], 'There is no artifact "a9". Use an id from the list you were given, or create a new one.'],
    ["version 20", "update_artifact", { id: "a1", content: "y" }, [entry("a1", 20)], "a1 already has 20 versions. Create a new artifact instead."],
    ["update checks its kind", "update_artifact", { id: "a1", content: "{}" }, [entry("a1", 1, "quiz")], 'A quiz artifact must be JSON: {"questions":[{"q":"...","options":["...","..."],"answer":0,"why":"..."}]}, with answer the index of the right option.'],
    ["other tool", "delete_artifact", {}, [], "Unknown artifact tool delete_artifact."],
  ])("%s is refused", (_, name, input, list, message) => expect(bad(() => artifactOp(name, input, list))).toBe(message));

  it("accepts 60,000 characters, continues ids from the highest and cleans the language", () => {
    const op = artifactOp("create_artifact", { kind: "code", title: " Sort\tit ", content: "x".repeat(60_000), language: " Python 3! " }, [entry("a1"), entry("a3")]);
    expect(op).toMatchObject({ op: "create", id: "a4", kind: "code", title: "Sort it", language: "python3" });
    expect(artifactOp("create_artifact", { kind: "document", title: "x", content: "y", language: "r" }, [])).toMatchObject({ id: "a1", language: null });
    expect(artifactOp("update_artifact", { id: "a1", content: "z\r\n", title: "  " }, [entry("a1", 19)])).toEqual({ op: "update", id: "a1", content: "z\n", title: null });
  });

  it("applies operations, keeping the last 20 versions, and ignores an unknown id", () => {
    let list: ArtifactRecord[] = [];
    list = applyArtifactOp(list, { op: "create", id: "a1", kind: "code", title: "Sort", language: null, content: "v1" }, 1, "t1");
    for (let i = 2; i <= 21; i++) list = applyArtifactOp(list, { op: "update", id: "a1", content: `v${i}`, title: i === 21 ? "Sorted" : null }, i, `t${i}`);
    expect(list[0].versions).toHaveLength(20);
    expect(list[0].versions[0].n).toBe(2);
    expect(list[0].versions[19]).toEqual({ n: 21, content: "v21", at: "t21", turn: 21 });
    expect(list[0].title).toBe("Sorted");
    expect(list[0].language).toBe("");
    expect(applyArtifactOp(list, { op: "update", id: "a7", content: "x", title: null }, 1, "t")).toEqual(list);
    const summary = summaryEntries(list);
    expect(applyToSummary({ op: "update", id: "a1", content: "x", title: null }, summary).confirmation).toBe(
      "Updated artifact a1 to version 22. The earlier versions are kept. It is open in the panel beside the chat. Nothing is saved to the student's folder until they press Save.",
    );
  });
});

describe("summary", () => {
  it("lists newest first and shares a 24,000 character budget", () => {
    const list = [record("a1", ["x".repeat(20_000)]), record("a2", ["y".repeat(10_000)], "chart"), record("a3", ["z"])];
    const { text, length } = artifactsSummary(list);
    expect(length).toBe(text.length);
    const lines = text.split("\n");
    expect(lines.slice(0, 4)).toEqual([
      "Artifacts already in this conversation (update one with update_artifact and its id):",
      '- a3: "Title a3" (document, version 1)',
      '- a2: "Title a2" (chart, version 1)',
      '- a1: "Title a1" (document, version 1)',
    ]);
    expect(text).toContain(`a2:\n${"y".repeat(10_000)}\na1:\n${"x".repeat(23_999 - 10_000)}\n[cut]`);
    expect(artifactsSummary([])).toEqual({ text: "", length: 0 });
    expect(artifactPhrase([{ id: "a2" }, { id: "a9" }], list)).toBe("a chart");
  });
});

describe("readers", () => {
  it.each([
    ["pipes with escaped bars", "| A | B |\n|---|:-:|\n| x \\| y | 2 |", { head: ["A", "B"], rows: [["x | y", "2"]] }],
    ["short rows padded", "|A|B|C|\n|1|", { head: ["A", "B", "C"], rows: [["1", "", ""]] }],
    ["CSV fallback", 'Name,Note\n"Smith, J","said ""hi"""', { head: ["Name", "Note"], rows: [["Smith, J", 'said "hi"']] }],
    ["one line", "| A |", null],
  ])("table: %s", (_, content, table) => expect(readTable(content)).toEqual(table));

  it("reads cards, skipping repeats and stopping at 40", () => {
    expect(readCards("- **Q:** What is ATP?\nA. Energy\ncarrier\n\nq: what is atp?\nA: again\n\nQ: No answer\n\n1. Q: Two\n2) A: 2")).toEqual([
      { front: "What is ATP?", back: "Energy\ncarrier" },
      { front: "Two", back: "2" },
    ]);
    const many = Array.from({ length: 41 }, (_, i) => `Q: q${i}\nA: a${i}`).join("\n\n");
    expect(readCards(many)).toHaveLength(40);
  });

  it("reads a quiz in a fence and skips invalid questions", () => {
    const quiz = '```json\n{"questions":[{"q":"2+2?","options":["3","4"],"answer":1.2,"why":"sum"},{"q":"bad","options":["only"],"answer":0},{"question":"Sky?","options":["blue","red","x"],"answer":5}]}\n```';
    expect(readQuiz(quiz)).toEqual([{ q: "2+2?", options: ["3", "4"], answer: 1, why: "sum" }]);
    expect(readQuiz('[{"q":"a","options":["b","c"],"answer":0,"explanation":"e"}]')[0].why).toBe("e");
  });

  it("reads a study plan, dropping impossible dates and blocks that end at their start", () => {
    const plan = JSON.stringify({
      blocks: [
        { date: "2025-03-02", start: "10:00", end: "11:00", unit: "bio101", title: "Read" },
        { date: "2025-02-30", start: "09:00", end: "10:00", title: "Ghost" },
        { date: "2025-03-01", start: "09:00", end: "09:00", title: "Zero" },
        { date: "2025-03-01", start: "14:00", end: "15:30", unit: "XYZ999", title: "Quiz", why: "practice" },
      ],
    });
    expect(readPlan(plan, (u) => u === "BIO101")).toEqual([
      { date: "2025-03-01", start: "14:00", end: "15:30", unit: null, title: "Quiz", why: "practice" },
      { date: "2025-03-02", start: "10:00", end: "11:00", unit: "BIO101", title: "Read", why: null },
    ]);
    expect(bad(() => artifactOp("create_artifact", { kind: "study_plan", title: "x", content: '[{"date":"2025-02-30","start":"09:00","end":"10:00","title":"a"}]' }, []))).toMatch(/^A study_plan artifact must be JSON/);
  });
});

describe("page cleaner", () => {
  const page = (html: string) => new DOMParser().parseFromString(cleanPage(html), "text/html");

  it("puts the charset and its policy first", () => {
    const out = cleanPage('<html><head><meta http-equiv="refresh" content="0;url=https://x"><title>T</title></head><body>Hi</body></html>');
    expect(out.startsWith('<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="default-src \'none\'; img-src data:; style-src \'unsafe-inline\'; font-src data:"><title>T</title>')).toBe(true);
    expect(out).not.toContain("refresh");
  });

  it.each([
    ["a script", "<p>a</p><script>alert(1)</script>", (d: Document) => d.querySelector("script") === null],
    ["an inline handler", '<img onload="alert(1)" alt="x">', (d: Document) => !d.querySelector("img")?.hasAttribute("onload")],
    ["an outside picture", '<img src="http://evil.test/a.png">', (d: Document) => !d.querySelector("img")?.hasAttribute("src")],
    ["an svg data picture", '<img src="data:image/svg+xml;base64,PHN2Zz4=">', (d: Document) => !d.querySelector("img")?.hasAttribute("src")],
    ["a CSS url to the web", '<div style="background: url(http://evil.test/x.png)">x</div>', (d: Document) => !d.querySelector("div")?.getAttribute("style")?.includes("http")],
    ["an escaped CSS url", '<div style="background: u\\72l(https://evil.test)">x</div>', (d: Document) => !/evil/.test(d.querySelector("div")?.getAttribute("style") ?? "")],
    ["a style element import", "<style>@import 'https://evil.test/a.css'; p{color:red}</style>", (d: Document) => d.querySelector("style")?.textContent === " p{color:red}"],
    ["a link out", '<a href="https://evil.test" target="_blank">x</a><a href="#top">y</a>', (d: Document) => !d.querySelectorAll("a")[0].hasAttribute("href") && !d.querySelectorAll("a")[0].hasAttribute("target") && d.querySelectorAll("a")[1].getAttribute("href") === "#top"],
    ["a form", '<form action="https://evil.test"><input name="q"></form><p>kept</p>', (d: Document) => d.querySelector("form") === null && d.querySelector("p")?.textContent === "kept"],
    ["an svg use", '<svg><use href="https://evil.test#x"/><circle r="4" fill="url(#g)"/></svg>', (d: Document) => d.querySelector("use") === null && d.querySelector("circle")?.getAttribute("fill") === "url(#g)"],
  ])("removes %s", (_, html, ok) => expect(ok(page(html))).toBe(true));

  it("keeps inline pictures", () => {
    const d = page('<img src="data:image/png;base64,AAAA"><div style="background-image:url(\'data:image/gif;base64,R0\')">x</div>');
    expect(d.querySelector("img")?.getAttribute("src")).toBe("data:image/png;base64,AAAA");
    expect(d.querySelector("div")?.getAttribute("style")).toContain("url('data:image/gif;base64,R0')");
  });
});

describe("saving as a note", () => {
  afterEach(() => setIncognito(false));

  it.each([
    ["Week 7: Photosynthesis / light", "Notes", "Week 7 - Photosynthesis - light"],
    ["week-7", "Notes", "week-7 (Wemi)"],
    ["week-7", "BIO101/Notes", "week-7 (Wemi)"],
    ["week-7", "Wemi/Projects/Essay", "week-7"],
    ["...Dots..and #tags?...", "Notes", "Dots.and -tags-"],
    [" \u0007 ", "Notes", "Wemi artifact"],
  ])("%s in %s is named %s", (title, folder, name) => expect(noteName(title, folder)).toBe(name));

  it("writes front matter and the body, and takes the next free name", async () => {
    const written = new Map<string, string>([["BIO101/Notes/Light (Wemi).md", "taken"]]);
    const restore = installTurnServices({
      notesFiles: {
        exists: async () => true,
        read: async () => null,
        writeNew: async (path, bytes) => {
          if (written.has(path)) throw new Error("File exists");
          written.set(path, new TextDecoder().decode(bytes));
        },
      },
    });
    try {
      const chart = JSON.stringify({ type: "bar", title: "Light", x: { label: "Hour" }, y: { label: "Sugar" }, series: [{ name: "Leaf", points: [{ x: "9am", y: 1 }] }] });
      const a: ArtifactRecord = { ...record("a1", [chart], "chart"), title: "Light" };
      const target = saveTarget(null, { code: "BIO101", name: "Biology" });
      expect(target.label).toBe("Save to Biology notes");
      const saved = await saveArtifact(a, 1, target);
      expect(saved).toEqual({ path: "BIO101/Notes/Light (Wemi) (2).md", name: "Light (Wemi) (2).md" });
      const text = written.get(saved.path) as string;
      expect(text.split("\n").slice(0, 12)).toEqual([
        "---",
        'title: "Light"',
        "tags: [note, vrelmast, bio101]",
        "kind: chart",
        "version: 1",
        "unit: BIO101",
        "created: 2026-03-09T10:00:00Z",
        "generated_by: tuvora-ai",
        "---",
        "",
        "# Light",
        "",
      ]);
      expect(text).toContain("A bar chart of Sugar against Hour (1 series, 1 point).\n\n```json\n");
      expect(text.endsWith("```\n")).toBe(true);
      setIncognito(true);
      await expect(saveArtifact(a, 1, target)).rejects.toThrow("Incognito is on");
    } finally {
      restore();
    }
  });

  it("breaks fences in code and keeps a project's name", () => {
    const a: ArtifactRecord = { ...record("a1", ["print('```')"], "code"), language: "python" };
    const text = noteText(a, 1, saveTarget({ name: 'Essay "draft"', folder: "Wemi/Projects/Essay" }, null));
    expect(text).toContain('project: "Essay \\"draft\\""');
    expect(text).toContain("```python\nprint('``\u200b`')\n```\n");
  });
});
