import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  addAiUse,
  aiStatement,
  logLines,
  makeAiUseEntry,
  modelDisplayName,
  newLogText,
  parseLog,
  purposePhrase,
  readAiUse,
  resetAiUseMemory,
  STATEMENT_END,
  STATEMENT_START,
  writeAiStatement,
  type AiUseEntry,
} from "./aiUse";
import { installAiNotes, notesPath, NotesFolderError, NO_NOTES_FOLDER } from "./notes";

const at = (y: number, m: number, d: number, h = 10, min = 0) => new Date(y, m - 1, d, h, min).toISOString();
const use = (when: string, model: string, purpose: string, excerpt?: string): AiUseEntry => makeAiUseEntry({ when, model, purpose, excerpt });

// A notes folder in memory, as the notes layer answers it.
function notesFolder() {
  const files = new Map<string, string>();
  const undo = installAiNotes({
    summary: async () => ({ name: "Notes", notes: files.size }),
    readText: async (p) => files.get(notesPath(p)) ?? null,
    writeText: async (p, t) => void files.set(notesPath(p), t),
  });
  return { files, undo };
}

describe("entries", () => {
  it("refuses a use without purpose or model and clips texts to one line", () => {
    expect(() => makeAiUseEntry({ model: "claude-opus-5", purpose: "  " })).toThrow("Say what the AI was used for");
    expect(() => makeAiUseEntry({ model: "\n", purpose: "x" })).toThrow("Say which model was used");
    const e = makeAiUseEntry({ when: "nonsense", model: "gpt-6-luna", purpose: "Check\tmy\n\nessay", excerpt: "x".repeat(700) });
    expect(e.purpose).toBe("Check my essay");
    expect(e.excerpt).toHaveLength(600);
    expect(e.excerpt!.endsWith("…")).toBe(true);
    expect(Object.keys(e)).toEqual(["when", "tool", "model", "publisher", "url", "provider", "purpose", "excerpt"]);
    expect(e).toMatchObject({ tool: "GPT", publisher: "OpenAI", provider: "openai" });
  });

  it("writes a line that reads back equal, whatever the excerpt holds", () => {
    const e = use(at(2026, 3, 3, 14, 5), "claude-opus-5", "Explain the rubric <!-- here", "ends --> early? <!-- no");
    const text = newLogText("Essay 1") + logLines(e);
    expect(text.split("\n").slice(0, 7)).toEqual([
      "---",
      "tags: [tuvora, ai-use]",
      "---",
      "# AI use: Essay 1",
      "",
      "Tuvora adds a line here each time AI helps with this assessment. Your AI acknowledgement is written from these lines.",
      "",
    ]);
    const line = logLines(e).split("\n")[0];
    expect(line.startsWith("- 3 March 2026, 14:05. Claude Opus 5. Explain the rubric &lt;!-- here. <!-- tuvora-ai-use {")).toBe(true);
    expect(line.indexOf("-->")).toBe(line.length - 3);
    expect(logLines(e).split("\n")[1]).toBe("  > ends --> early? &lt;!-- no");
    expect(parseLog(text)).toEqual([e]);
  });

  it.each([
    ["claude-opus-5", "Claude Opus 5"],
    ["claude-sonnet-4-5-20250929", "Claude Sonnet 4.5"],
    ["claude-3-5-haiku", "Claude 3.5 Haiku"],
    [" claude ", "Claude"],
    ["gemini-3.8-flash", "Gemini 3.8 Flash"],
    ["mystery-7", "mystery-7"],
  ])("%s reads %s", (id, name) => expect(modelDisplayName(id)).toBe(name));
});

describe("logs", () => {
  let notes: ReturnType<typeof notesFolder> | null = null;
  beforeEach(() => resetAiUseMemory());
  afterEach(() => {
    notes?.undo();
    notes = null;
  });

  it("a refused workspace path or a missing notes folder moves the entry to app data", async () => {
    const without = await addAiUse({ id: "101:7", name: "Essay", workspaceDir: "COMP1511/Essay" }, { model: "claude-opus-5", purpose: "Plan" });
    expect(without).toMatchObject({ where: "app-data", path: "ai-use/101_7.json" });
    notes = notesFolder();
    const outside = await addAiUse({ id: "101:7", workspaceDir: "../elsewhere" }, { model: "claude-opus-5", purpose: "Check" });
    expect(outside.where).toBe("app-data");
    expect(notes.files.size).toBe(0);
    expect((await readAiUse({ id: "101:7" })).map((e) => e.purpose)).toEqual(["Plan", "Check"]);
  });

  it("a failure other than the notes folder's goes to the caller", async () => {
    installAiNotes({ summary: async () => null, readText: async () => null, writeText: async () => Promise.reject(new Error("disk full")) });
    await expect(addAiUse({ id: "a", workspaceDir: "W" }, { model: "m", purpose: "p" })).rejects.toThrow("disk full");
    installAiNotes({ summary: async () => null, readText: async () => null, writeText: async () => Promise.reject(new NotesFolderError(NO_NOTES_FOLDER)) });
    expect((await addAiUse({ id: "a", workspaceDir: "W" }, { model: "m", purpose: "p" })).where).toBe("app-data");
    notesFolder().undo();
  });

  it("one use held by both logs is listed once; writes to one log keep every entry", async () => {
    notes = notesFolder();
    const when = at(2026, 3, 3);
    await addAiUse({ id: "x" }, { when, model: "claude-opus-5", purpose: "Plan the essay" });
    await Promise.all(
      ["PLAN THE ESSAY", "Check sources", "Find gaps"].map((purpose) => addAiUse({ id: "x", name: "Essay", workspaceDir: "U/Essay/" }, { when, model: "claude-opus-5", purpose })),
    );
    expect(notes.files.get("U/Essay/ai-use.md")!.match(/tuvora-ai-use/g)).toHaveLength(3);
    expect((await readAiUse({ id: "x", workspaceDir: "U/Essay" })).map((e) => e.purpose)).toEqual(["Plan the essay", "Check sources", "Find gaps"]);
  });
});

describe("statement", () => {
  it.each([
    ["To check my draft.", "check my draft"],
    ["Summarise readings!?", "summarise readings"],
    ["AI ethics questions", "AI ethics questions"],
    ["A first outline", "a first outline"],
  ])("purpose %j reads %j", (purpose, phrase) => expect(purposePhrase(purpose)).toBe(phrase));

  it.each([
    ["days across months", [at(2026, 3, 3), at(2026, 3, 5), at(2026, 4, 2)], "3 March, 5 March and 2 April 2026"],
    ["days in one month", [at(2026, 3, 3), at(2026, 3, 5), at(2026, 3, 5, 18)], "3 and 5 March 2026"],
    ["days across years", [at(2025, 12, 30), at(2026, 1, 2)], "30 December 2025 and 2 January 2026"],
  ])("%s", (_, whens, dates) => {
    const text = aiStatement({}, whens.map((w) => use(w, "claude-opus-5", "to plan")));
    expect(text).toBe(`I acknowledge the use of Claude, version Claude Opus 5 (claude-opus-5), published by Anthropic (https://claude.ai). I used it to plan (${dates}).`);
  });

  it("two Claude models and a Gemini one: two tools, them and versions, with the unit's name", () => {
    const text = aiStatement({ name: "Essay 1", unit: "COMP1511", unitName: "Programming" }, [
      use(at(2026, 3, 3), "claude-opus-5", "Plan the essay."),
      use(at(2026, 3, 4), "gemini-3.8-flash", "Check sources"),
      use(at(2026, 3, 5), "claude-sonnet-5", "plan the essay"),
    ]);
    expect(text).toBe(
      "I acknowledge the use of Claude, versions Claude Opus 5 (claude-opus-5) and Claude Sonnet 5 (claude-sonnet-5), published by Anthropic (https://claude.ai) " +
        "and Gemini, version Gemini 3.8 Flash (gemini-3.8-flash), published by Google (https://gemini.google.com), in preparing Essay 1 (Programming). " +
        "I used them to plan the essay (3 and 5 March 2026) and to check sources (4 March 2026).",
    );
  });

  it("the appendix lists each use with its excerpt", () => {
    const text = aiStatement({}, [use(at(2026, 3, 3, 9, 7), "claude-opus-5", "Plan", "An outline")], { appendix: true });
    expect(text.split("\n\n").slice(1)).toEqual(["Appendix: record of AI use", '1. 3 March 2026, 09:07. Claude Opus 5: plan.\n   Excerpt: "An outline"']);
  });

  it("updates its own file in place and writes beside one the student edited", async () => {
    const notes = notesFolder();
    try {
      const first = [use(at(2026, 3, 3), "claude-opus-5", "Plan")];
      expect(await writeAiStatement("U/Essay/", { name: "Essay" }, first)).toEqual({ path: "U/Essay/ai-statement.md", how: "written" });
      notes.files.set("U/Essay/ai-statement.md", "Kept above\n" + notes.files.get("U/Essay/ai-statement.md") + "Kept below\n");
      const second = [...first, use(at(2026, 3, 4), "claude-opus-5", "Check")];
      expect(await writeAiStatement("U/Essay", { name: "Essay" }, second)).toEqual({ path: "U/Essay/ai-statement.md", how: "updated" });
      const updated = notes.files.get("U/Essay/ai-statement.md")!;
      expect(updated.startsWith("Kept above\n# AI acknowledgement\n\n" + STATEMENT_START + "\nI acknowledge")).toBe(true);
      expect(updated.endsWith(STATEMENT_END + "\nKept below\n")).toBe(true);
      expect(updated).toContain("to check (4 March 2026)");
      notes.files.set("U/Essay/ai-statement.md", updated.replace("I used it", "I, the student, used it"));
      const third = [...second, use(at(2026, 3, 5), "claude-opus-5", "Proofread")];
      expect(await writeAiStatement("U/Essay", { name: "Essay" }, third)).toEqual({ path: "U/Essay/ai-statement 2.md", how: "beside" });
      expect(notes.files.get("U/Essay/ai-statement.md")).toContain("I, the student, used it");
      expect(await writeAiStatement("U/Essay", { name: "Essay" }, [])).toBeNull();
    } finally {
      notes.undo();
    }
  });
});
