import { afterEach, describe, expect, it } from "vitest";
import { notesPages } from "../../notes/testing";
import {
  addProjectPoints,
  citedMemoryIds,
  distilChat,
  distilMessage,
  editMemory,
  isClaim,
  isOpenThread,
  listMemories,
  parseMemoryFile,
  projectPoints,
  removeMemory,
  saveMemory,
  sentences,
  setIncognito,
  stripMemoryTags,
  writeMemoryFile,
  type ChatTurn,
} from ".";

const open = notesPages();
afterEach(() => setIncognito(false));
const now = new Date("2026-03-09T01:00:00Z");
const zone = "Australia/Sydney";

describe("sentence rules", () => {
  it.each([
    ["Sure, the essay is due Friday 14 March.", false, false],
    ["Here's what the brief requires from you all.", false, false],
    ["The essay is due on Friday 14 March at 5pm.", true, false],
    ["Your report counts for 40% of the BIOL1001 grade.", true, false],
    ["Is the essay due on Friday 14 March?", false, false],
    ["The word limit for the report is still unconfirmed by staff.", true, true],
    ["short one.", false, false],
  ])("%j: claim %j, open thread %j", (s, claim, thread) => {
    expect(isClaim(s)).toBe(claim);
    expect(isOpenThread(s)).toBe(thread);
  });

  it("keeps 3.5 inside one sentence", () => {
    expect(sentences("The weight is 3.5 points. Next **one**!")).toEqual(["The weight is 3.5 points.", "Next one!"]);
  });
});

describe("distilling", () => {
  const turns: ChatTurn[] = [
    { role: "user", text: "When is the BIO101 essay due?" },
    { role: "assistant", text: "Sure thing. The BIO101 essay is due on Friday 14 March. The word limit is not confirmed yet." },
    { role: "user", text: "Which referencing style should I use?" },
  ];

  it("takes claims, open threads and the unanswered question", () => {
    const note = distilChat({ turns, unitCodes: ["BIO101", "CHEM2"], conversationId: "c1", now, zone });
    expect(note).toEqual({
      id: "2026-03-09-the-bio101-essay-due",
      topic: "The BIO101 essay due",
      units: ["BIO101"],
      conversationId: "c1",
      turns: 3,
      established: ["The BIO101 essay is due on Friday 14 March."],
      openThreads: ["The word limit is not confirmed yet.", "Which referencing style should I use?"],
    });
  });

  it("remembers one message without its tags", () => {
    const note = distilMessage({ text: "Ok. Tutorials run weekly [[memory:m-1]].", question: "How often are tutorials?", unitCodes: [], conversationId: null, now, zone });
    expect(note).toMatchObject({ topic: "How often are tutorials", established: ["Tutorials run weekly."], turns: 1, openThreads: [] });
  });

  it("strips tags, mapping positions, and lists cited notes", () => {
    const tagged = "Due Friday [[memory:m-1]]. Also  here.";
    const { text, at } = stripMemoryTags(tagged);
    expect(text).toBe("Due Friday. Also here.");
    expect(at(tagged.indexOf("[[") + 3)).toBe(10);
    expect(at(tagged.indexOf("Also"))).toBe(text.indexOf("Also"));
    expect(at(tagged.length)).toBe(text.length);
    expect(citedMemoryIds(["a [[memory:m-1]] b [[memory:x]] [[memory:m-1]]", "[[memory:m-2]]"], ["m-1", "m-2"])).toEqual(["m-1", "m-2"]);
  });
});

describe("memory store", () => {
  it("writes, merges across a stop word, edits and removes", async () => {
    const page = open();
    const draft = { id: "2026-03-09-essay-plan", topic: "Essay plan", units: ["BIO101"], conversationId: "c1", turns: 2, established: ["The plan has three parts."], openThreads: [] };
    const saved = await saveMemory(draft, now);
    expect(page.get(saved.path)).toBe(
      [
        "---",
        "tags: [memory, vrelmast, bio101]",
        'topic: "Essay plan"',
        "units: [BIO101]",
        "conversation: c1",
        "turns: 2",
        "created: 2026-03-09T01:00:00.000Z",
        "updated: 2026-03-09T01:00:00.000Z",
        "generated_by: tuvora-ai",
        "---",
        "",
        "# Essay plan",
        "",
        "## What was established",
        "",
        "- The plan has three parts.",
        "",
      ].join("\n"),
    );
    const later = new Date("2026-03-10T01:00:00Z");
    const merged = await saveMemory({ ...draft, id: "2026-03-10-the-essay-plan", topic: "The essay plan", units: ["CHEM2"], conversationId: null, established: ["Part two is the method."], openThreads: ["Length is unclear."] }, later);
    expect(merged).toMatchObject({ id: draft.id, turns: 4, units: ["BIO101", "CHEM2"], conversationId: "c1", established: ["Part two is the method.", "The plan has three parts."], openThreads: ["Length is unclear."] });
    const listed = await listMemories();
    expect(listed).toHaveLength(1);
    expect(listed[0]).toEqual(merged);
    const edited = await editMemory({ ...merged, topic: "", established: ["", "One"] }, later);
    expect(parseMemoryFile(draft.id, page.get(edited.path))).toMatchObject({ topic: draft.id, established: ["One"] });
    setIncognito(true);
    await expect(removeMemory(draft.id)).rejects.toThrow("Incognito is on, so nothing is saved to your notes");
    setIncognito(false);
    await removeMemory(draft.id);
    expect(await listMemories()).toEqual([]);
    expect(parseMemoryFile("x", writeMemoryFile({ ...merged, established: [] })).established).toEqual(["Nothing was settled in this conversation."]);
  });

  it("keeps a project's 24 newest distinct points", async () => {
    const page = open();
    const project = { name: "Essay", folder: "Wemi/Projects/Essay" };
    const old = Array.from({ length: 24 }, (_, i) => `Fact${i} alpha${i} beta${i}`);
    await addProjectPoints(project, old, now);
    const kept = await addProjectPoints(project, ["New point about alpha", "Fact3 alpha3 beta3", "  "], now);
    expect(kept).toHaveLength(24);
    expect(kept[0]).toBe("New point about alpha");
    expect(kept[1]).toBe("Fact3 alpha3 beta3");
    expect(kept).not.toContain("Fact23 alpha23 beta23");
    expect(await projectPoints(project)).toEqual(kept);
    expect(page.get("Wemi/Projects/Essay/Wemi/memory.md")).toContain("## What Wemi remembers\n\n- New point about alpha\n");
  });
});
