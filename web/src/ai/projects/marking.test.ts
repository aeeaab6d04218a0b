import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { resetAiPolicyCache, setAssessmentAiRule, setNoAi, setUnitAi } from "../policy";
import { closedFileReason, markingFiles, markingItems, projectFolderService, type ClosedFileSources } from ".";

describe("the files offered for marking", () => {
  it("leaves out the folder's own working files, ignoring case, and sorts by path", () => {
    const paths = [
      "notes/evidence.md",
      "draft.md",
      "Brief.md",
      "brief.md.bak",
      "RUBRIC.md",
      "plan.md",
      "ai-use.md",
      "ai-statement.md",
      "_assignment.md",
      "_workspace.json",
      "_extracted/draft.txt",
      "_Converted/slides.pdf",
      "versions/draft-1.md",
      "Marking/run-1.md",
      "markings.md",
      "files/data.csv",
      "Appendix.pdf",
    ];
    expect(markingFiles(paths.map((path) => ({ path }))).map((f) => f.path)).toEqual(["Appendix.pdf", "ai-statement.md", "draft.md", "files/data.csv", "markings.md", "notes/evidence.md"]);
  });
});

describe("what the AI-use check lists before marking", () => {
  const criteria = [
    { name: "Structure", description: "Is it ordered", bands: [{ label: "HD", description: "Clear" }, { label: "P", description: "" }] },
    { name: "Refs", bands: [{ label: "HD", description: "Full" }] },
  ];
  // "Structure" 9 + "Is it ordered" 13 + "HD" 2 + "Clear" 5 + "P" 1; "Refs" 4 + "HD" 2 + "Full" 4.
  const RUBRIC_CHARS = 40;

  it.each([
    [
      "the draft, trimmed, with the brief and the rubric",
      { work: { kind: "draft" as const, draft: "  Cells divide.\n\n" }, workspaceName: "Essay", brief: "Write 1500 words.", criteria },
      [
        { kind: "draft", label: "draft.md", chars: 13 },
        { kind: "context", label: "Essay brief", chars: 17 },
        { kind: "rubric", label: "Rubric", chars: RUBRIC_CHARS },
      ],
    ],
    [
      "a file whose text could not be read, a blank brief, no criteria left",
      { work: { kind: "file" as const, label: "report.pdf", text: null }, workspaceName: "Essay", brief: " \n", criteria: [] },
      [{ kind: "file", label: "report.pdf", chars: 0 }],
    ],
    [
      "a file with its text, and a workspace without a name",
      { work: { kind: "file" as const, label: "evidence.md", text: " Twelve chars" }, workspaceName: " ", brief: "Brief", criteria: criteria.slice(1) },
      [
        { kind: "file", label: "evidence.md", chars: 13 },
        { kind: "context", label: "Assessment brief", chars: 5 },
        { kind: "rubric", label: "Rubric", chars: 10 },
      ],
    ],
  ])("%s", (_name, given, items) => {
    expect(markingItems(given)).toEqual(items);
  });
});

describe("files that the AI-use policy keeps from Wemi", () => {
  beforeEach(() => {
    localStorage.clear();
    resetAiPolicyCache();
  });
  afterEach(() => {
    localStorage.clear();
    resetAiPolicyCache();
  });

  const ASSESSMENTS = [
    { id: "manual:essay", name: "Essay", unit: "BIO101" },
    { id: "1200:345", name: "Lab report", unit: "bio101" },
    { id: "manual:other", name: "Essay", unit: "CHEM200" },
  ];
  function sources(records: Record<string, { title: string; canvasId: string | null }> = {}) {
    const read: string[] = [];
    const s: ClosedFileSources & { read: string[] } = {
      read,
      assessments: () => ASSESSMENTS,
      folderRecord: async (dir) => {
        read.push(dir);
        return records[dir] ?? { title: "", canvasId: null };
      },
    };
    return s;
  }

  it("leaves files outside assignment folders open, and reads nothing while no assessment of the unit is closed", async () => {
    const s = sources();
    setAssessmentAiRule("manual:other", "not-allowed");
    expect(await closedFileReason("BIO101/Notes/week 1.md", s)).toBeNull();
    expect(await closedFileReason("BIO101/Assignments/Essay/draft.md", s)).toBeNull();
    expect(s.read).toEqual([]);
  });

  it("closes a unit's assignment folders when AI is off for the unit or everywhere", async () => {
    setUnitAi("BIO101", false);
    expect(await closedFileReason("bio101/Assignments/Essay/files/a.pdf", sources())).toBe("AI is turned off for this unit.");
    expect(await closedFileReason("BIO101/Notes/a.md", sources())).toBeNull();
    setNoAi(true);
    expect(await closedFileReason("BIO101/Assignments/Essay/draft.md", sources())).toBe("No-AI mode is on. Turn it off in Settings to use AI.");
  });

  it.each([
    ["by the folder's name", "BIO101/Assignments/Essay", {}, "manual:essay", true],
    ["by the title its note gives", "BIO101/Assignments/A1", { "BIO101/Assignments/A1": { title: "essay ", canvasId: null } }, "manual:essay", true],
    ["by its Canvas assignment id", "BIO101/Assignments/Lab", { "BIO101/Assignments/Lab": { title: "Prac", canvasId: "345" } }, "1200:345", true],
    ["not when another assessment of the unit is closed", "BIO101/Assignments/Lab", { "BIO101/Assignments/Lab": { title: "Prac", canvasId: "345" } }, "manual:essay", false],
    ["not by an assessment of another unit", "CHEM200/Assignments/Poster", {}, "manual:other", false],
  ])("closes the folder of an assessment that allows no AI, found %s", async (_how, dir, records, closedId, closed) => {
    setAssessmentAiRule(closedId, "not-allowed");
    setAssessmentAiRule("manual:other", "limited");
    const s = sources(records);
    expect(await closedFileReason(`${dir}/files/source.pdf`, s)).toBe(closed ? "This assessment does not allow AI." : null);
  });
});

describe("the project tools' folder", () => {
  afterEach(() => {
    localStorage.clear();
    resetAiPolicyCache();
  });

  it("hides files of closed assignment folders by the policy unless the listing brings its own check", async () => {
    const list = async () => [];
    setUnitAi("FINC3600", false);
    const service = projectFolderService({ list });
    expect(await service.allowed!("FINC3600/Assignments/Essay/draft.md")).toBe(false);
    expect(await service.allowed!("FINC3600/Notes/week 1.md")).toBe(true);
    expect(await service.allowed!("Wemi/Projects/Report/Knowledge/a.md")).toBe(true);
    expect(await projectFolderService({ list, allowed: async () => true }).allowed!("FINC3600/Assignments/Essay/draft.md")).toBe(true);
  });
});
