import { describe, expect, it } from "vitest";
import { askMode, composerImages, decisionsOf, pageContextPart, questionText, rulesList } from "./ask";
import { pagesWording, sizeEstimate } from "./attachments";

describe("the ask flow's parts", () => {
  it("lists limited and forbidden rules once, outline rules after", () => {
    const rules = rulesList(
      [
        { unit: "ECON1001", name: "Quiz", rule: "not-allowed" },
        { unit: "ECON1001", name: "Essay", ai: "limited" },
        { unit: "ECON1001", name: "Report", ai: "ok" },
      ],
      [
        { unit: "ECON1001", name: "Quiz", ai: "no" },
        { unit: "STAT1021", name: "Exam", ai: "no" },
        { unit: "STAT1021", name: "Lab", ai: "ok" },
      ],
    );
    expect(rules).toEqual([
      { unit: "ECON1001", name: "Quiz", ai: "not-allowed" },
      { unit: "ECON1001", name: "Essay", ai: "limited" },
      { unit: "STAT1021", name: "Exam", ai: "not-allowed" },
    ]);
  });

  it("counts a picture offer declined once the student wrote again", () => {
    expect(
      decisionsOf([
        { title: "File a note called Ideas?", state: "done" },
        { title: "Chart GDP?", state: "pending", visual: true, answeredLater: true },
        { title: "Start lecture notes for X week 1?", state: "pending" },
        { title: "Put it in a table?", state: "dismissed" },
      ]),
    ).toEqual([
      { answer: "accepted", what: "File a note called Ideas" },
      { answer: "declined", what: "Chart GDP" },
      { answer: "declined", what: "Put it in a table" },
    ]);
  });

  it("writes the page context, and nothing for an empty one", () => {
    expect(pageContextPart({ unit: "ECON1001", week: 3, page: 14, text: "Demand curves", notesExcerpt: " " })).toEqual({
      name: "What I'm looking at",
      kind: "text",
      mediaType: "text/plain",
      source: { unit: "ECON1001", week: 3, page: 14 },
      text: "Unit: ECON1001\nWeek: 3\nPage or slide: 14\n\nText on that page:\nDemand curves",
    });
    expect(pageContextPart({})).toBeNull();
  });

  it.each([
    [{ hosted: true, explicit: "deep" as const }, "quick"],
    [{ hosted: false, explicit: "deep" as const }, "deep"],
    [{ hosted: false, point: true, stored: "deep" }, "quick"],
    [{ hosted: false, stored: "deep" }, "deep"],
    [{ hosted: false, stored: "whatever" }, "auto"],
  ] as const)("chooses the ask's mode %o", (o, mode) => {
    expect(askMode(o, () => "auto" as never)).toBe(mode);
  });

  it("keeps four picture data URLs and asks about attachments alone", () => {
    const png = "data:image/png;base64,AAAA";
    // The first four are taken, then only pictures kept.
    expect(composerImages([png, "data:text/html;base64,AA", png, png, png, png])).toHaveLength(3);
    expect(questionText("  ", 1)).toBe("What's in this?");
    expect(questionText("  ", 0)).toBeNull();
  });

  it("estimates the size of included files", () => {
    const e = sizeEstimate(
      [
        { include: true, kind: "image", chars: 0 },
        { include: true, kind: "pdf", chars: 0, scanned: true },
        { include: true, kind: "docx", chars: 4001 },
        { include: false, kind: "docx", chars: 999_999 },
      ],
      { brief: "abcd", draft: "abcde" },
    );
    expect(e).toMatchObject({ included: 3, total: 4, fileTokens: 1600 + 1001, baseTokens: 3, noText: 1, images: 1, over: false });
    expect([0, 500, 600, 1000, 75_000].map(pagesWording)).toEqual(["nothing yet", "under a page", "about 1 page", "about 1 page", "about 100 pages"]);
  });
});

describe("memory for a turn", () => {
  it("leaves out notes of units with AI off, keeps 12, and none in No-AI mode", async () => {
    const { setUnitAi, setNoAi, resetAiPolicyCache } = await import("../policy");
    const { memoryForTurn } = await import("./ask");
    localStorage.clear();
    resetAiPolicyCache();
    const notes = Array.from({ length: 15 }, (_, i) => ({ id: `m${i}`, units: i === 0 ? ["STAT1021"] : [] }));
    setUnitAi("STAT1021", false);
    expect(memoryForTurn(notes).map((n) => n.id)).toEqual(notes.slice(1, 13).map((n) => n.id));
    setNoAi(true);
    expect(memoryForTurn(notes)).toEqual([]);
  });
});
