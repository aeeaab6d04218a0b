import { describe, expect, it } from "vitest";
import { notesPages } from "../notes/testing";
import { unitStudyTexts, weekStudyText } from "./texts";

const open = notesPages();

describe("the unit's study texts", () => {
  it("lists the student's own lecture and tutorial files by week and path, and joins one week's", async () => {
    const page = open();
    page.put("COMP2017/_unit.md", "---\nunit: COMP2017\n---\n");
    page.put("MATH1002/_unit.md", "---\nunit: MATH1002\n---\n");
    page.put("COMP2017/Lectures/Week 03/notes.md", "---\nunit: COMP2017\n---\n# Heaps\nA heap is a tree.\n");
    page.put("COMP2017/Tutorials/Week 03/attempt.md", "Sift down from the root.\n");
    page.put("COMP2017/Lectures/Week 03/cards.md", "## Cards\nQ: x\n");
    page.put("COMP2017/Lectures/Week 03/summary.md", "---\ngenerated_by: tuvora-ai\n---\nWritten for you.\n");
    page.put("COMP2017/Lectures/Week 01/notes.md", "Week one.\n");
    page.put("MATH1002/Lectures/Week 03/notes.md", "Other unit.\n");
    const texts = await unitStudyTexts("comp2017");
    expect(texts).toEqual([
      { week: 1, name: "Week 1 lecture notes.md", path: "COMP2017/Lectures/Week 01/notes.md", text: "Week one." },
      { week: 3, name: "Week 3 lecture notes.md", path: "COMP2017/Lectures/Week 03/notes.md", text: "# Heaps\nA heap is a tree." },
      { week: 3, name: "Week 3 tutorial attempt.md", path: "COMP2017/Tutorials/Week 03/attempt.md", text: "Sift down from the root." },
    ]);
    expect(await weekStudyText("COMP2017", 3)).toBe("# Heaps\nA heap is a tree.\n\nSift down from the root.");
  });

  it("answers nothing without a notes folder", async () => {
    open({ settings: { vaultPath: null }, makeRoot: false });
    expect(await unitStudyTexts("COMP2017")).toEqual([]);
  });
});
