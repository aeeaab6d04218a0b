import { describe, expect, it, vi } from "vitest";
import type { RubricCriterion } from "../../notes";
import {
  aboutContent,
  aggregate,
  deliverablesPrompt,
  markingFile,
  markingPrompt,
  assessmentOfWorkspace,
  clearMarking,
  markingDestination,
  markingScope,
  markingState,
  markWork,
  normaliseForQuotes,
  startMarking,
  stopMarking,
  workspaceOfAssessment,
  parseMarking,
  quoteFound,
  rubricPrompt,
  thinkPrompt,
  NotSent,
  type MarkingDeps,
  type MarkingWorkspace,
  type SampleSet,
} from ".";

const bands = (max: number) => [
  { label: "HD", points: max, description: "Outstanding" },
  { label: "C", points: max * 0.65, description: "" },
  { label: "F", points: 0, description: "Missing" },
];
const criteria: RubricCriterion[] = [
  { id: "struct", name: "Structure", description: "Clear sections", points: 10, bands: bands(10) },
  { id: "refs", name: "Referencing", points: 5, bands: bands(5) },
  { id: "arg", name: "Critical argument", points: 5, bands: bands(5) },
];
const keys = { C1: "struct", C2: "refs", C3: "arg" };

describe("workspace prompts", () => {
  const material = {
    unit: "BIO101",
    assessment: "Essay",
    brief: "Write 1500 words.",
    rubric: { criteria, totalPoints: 20 },
    draft: "",
    files: [{ name: "notes.pdf", label: "Reading", text: "Cells divide." }],
  };

  it("fences the workspace and leaves empty blocks out", () => {
    const p = deliverablesPrompt(material);
    expect(p).toMatch(/^Unit BIO101\. Assessment: Essay\.\n\n/);
    expect(p).toMatch(/<<<BRIEF (\S+)\nWrite 1500 words\.\nBRIEF \1>>>/);
    expect(p).toContain("Total 20 points, 3 criteria.\nStructure (10 points)\n  Clear sections\n  HD at 10: Outstanding");
    expect(p).not.toContain("FILE");
    const think = thinkPrompt(material, "counter");
    expect(think).toContain("FILE Reading: notes.pdf");
    expect(think).not.toContain("DRAFT");
    expect(think.endsWith("one line on how to answer it.")).toBe(true);
    expect(rubricPrompt("BIO101", "rubric.pdf", "Criteria…")).toContain("The student pasted a file in the assignment folder that should contain a marking rubric.");
  });

  it("keys criteria and lists levels highest first", () => {
    const p = markingPrompt({ unit: "BIO101", assessment: "Essay", brief: "b", criteria, workName: "draft.md", work: "w" });
    expect(p.keys).toEqual(keys);
    expect(p.material).toContain("C2. Referencing (5 points)\n  Levels, highest first:\n  - HD, 5 points: Outstanding\n  - C, 3.25 points: no descriptor given\n  - F, 0 points: Missing");
    expect(p.head).toContain(p.nonce);
  });
});

describe("reading replies", () => {
  it.each([
    { name: "fenced json in prose", reply: 'Here you go:\n```json\n{"criteria":[{"criterionId":"c1","level":"hd","points":12}]}\n```\nThanks', want: { struct: { level: "HD", points: 10 } } },
    { name: "names for keys, band for level", reply: '[{"name":" referencing ","band":"C"}]', want: { refs: { level: "C", points: 3.25 } } },
    { name: "points as text", reply: '{"criteria":[{"id":"arg","points":"2.26","evidence":[" a  b "]}]}', want: { arg: { level: "F", points: 2.3, quotes: ["a b"] } } },
    { name: "negative clamps to 0, repeats skipped", reply: '{"criteria":[{"criterionId":"C1","points":-3},{"criterionId":"C1","points":9},{"criterionId":"C9","points":1}]}', want: { struct: { level: "F", points: 0 } } },
  ])("$name", ({ reply, want }) => {
    expect(parseMarking(reply, criteria, keys)).toMatchObject(want);
  });

  it("gives nothing for an unreadable reply", () => {
    expect(parseMarking("I cannot mark this.", criteria, keys)).toBeNull();
  });
});

describe("quote check", () => {
  const work = normaliseForQuotes("The “mitochondria” is the power\u00adhouse of the cell. It uses oxy-\ngen to make ATP — every day.");
  it.each([
    ["\u201cthe \"mitochondria\" is the powerhouse", true],
    ["'It uses oxygen to make ATP'", true],
    ["the cell ... make ATP every day", true],
    ["Mitochondria power cells using oxygen", false],
    ["the cell", false],
  ])("%j found: %j", (quote, found) => {
    expect(quoteFound(quote, work)).toBe(found);
  });
});

describe("aggregate", () => {
  const sample = (level: string, points: number, quotes: string[] = []): SampleSet => ({ refs: { criterionId: "refs", level, points, quotes, reason: `${level} reason`, nextLevel: "" } });

  it("takes the least-awarded of tied levels, with a third agreement and low confidence", () => {
    const { criteria: out, total } = aggregate(criteria, [sample("HD", 5, ["Smith 2020 says cells divide"]), sample("C", 3), sample("F", 1)], "As Smith 2020 says cells divide.", 20);
    const refs = out.find((c) => c.id === "refs");
    expect(refs).toMatchObject({ level: "F", agreement: 1 / 3, low: 1, median: 3, high: 5, lowConfidence: true, missing: "F reason" });
    expect(refs?.evidence).toEqual([{ quote: "Smith 2020 says cells divide", verified: true }]);
    expect(out[0]).toMatchObject({ level: "Not marked", high: 10, lowConfidence: true });
    expect(total).toEqual({ low: 1, median: 3, high: 20, outOf: 20 });
  });

  it("flags content criteria by prefix in name or description", () => {
    expect(aboutContent({ name: "Critical argument" })).toBe(true);
    expect(aboutContent({ name: "Style", description: "Evaluates sources" })).toBe(true);
    expect(aboutContent({ name: "Referencing" })).toBe(false);
  });
});

describe("markWork", () => {
  const workspace: MarkingWorkspace = { unit: "BIO101", name: "Essay", dir: "BIO101/Assignments/Essay", weight: 40, brief: "Write.", draft: "Cells divide by mitosis in every tissue.", rubric: { source: "text", unit: "BIO101", totalPoints: 20, criteria } };
  const reply = JSON.stringify({ criteria: [{ criterionId: "C1", level: "HD", points: 10, quotes: ["Cells divide by mitosis"] }] });

  function deps(answer: (i: number) => Promise<string> = async () => reply) {
    let calls = 0;
    let inFlight = 0;
    let most = 0;
    const d: MarkingDeps & { calls: () => number; most: () => number } = {
      route: async () => ({ kind: "own_key" }),
      readWorkspace: async () => workspace,
      notesRoot: async () => "/notes",
      readFileText: async () => ({ text: "" }),
      askAssistant: async (req) => {
        const i = calls++;
        inFlight++;
        most = Math.max(most, inFlight);
        expect(req.messages).toHaveLength(1);
        try {
          return { text: await answer(i), trace: [], model: "m1", mode: "quick", route: "own_key", provider: "anthropic", citations: [] };
        } finally {
          inFlight--;
        }
      },
      calls: () => calls,
      most: () => most,
    };
    return d;
  }

  it("runs 9 asked as 5: one alone, then four at once", async () => {
    const d = deps(async () => {
      await Promise.resolve();
      return reply;
    });
    const progress: string[] = [];
    const result = await markWork({ workspaceDir: workspace.dir, target: { kind: "draft" }, samples: 9 }, { onProgress: (p) => progress.push(`${p.stage} ${p.done}/${p.total}`) }, d);
    expect(d.calls()).toBe(5);
    expect(d.most()).toBe(4);
    expect(progress[0]).toBe("reading 0/5");
    expect(progress.at(-1)).toBe("sampling 5/5");
    expect(result).toMatchObject({ samples: 5, model: "m1", scale: { denominator: 20, unitWeight: 40, percentConvertible: true } });
    const one = deps();
    await markWork({ workspaceDir: workspace.dir, target: { kind: "draft" }, samples: 1 }, {}, one);
    expect(one.most()).toBe(1);
  });

  it("stops, declines, and refuses a rubric Canvas ignores entirely", async () => {
    const controller = new AbortController();
    const d = deps(async () => {
      controller.abort();
      throw new Error("aborted");
    });
    await expect(markWork({ workspaceDir: workspace.dir, target: { kind: "draft" } }, {}, d, controller.signal)).rejects.toThrow("Marking stopped");
    await expect(markWork({ workspaceDir: workspace.dir, target: { kind: "draft" } }, { consent: async () => false }, deps())).rejects.toBeInstanceOf(NotSent);
    await expect(markWork({ workspaceDir: workspace.dir, target: { kind: "draft" } }, { canvas: { ignoredCriteria: ["struct", "refs", "arg"] } }, deps())).rejects.toThrow(
      "This project has no rubric with criteria yet. Add one on the Brief tab first.",
    );
    await expect(markWork({ workspaceDir: workspace.dir, target: { kind: "file", path: "../x.txt" } }, {}, deps())).rejects.toThrow("That file is not in this project folder.");
    await expect(markWork({ workspaceDir: workspace.dir, target: { kind: "draft" } }, {}, deps(async () => "no json"))).rejects.toThrow("None of the marker's replies could be read. Try again.");
  });

  it("writes the marking file", async () => {
    const result = await markWork({ workspaceDir: workspace.dir, target: { kind: "draft" }, samples: 1 }, {}, deps());
    const text = markingFile({ unit: "BIO101", id: "essay", name: "Essay" }, { ...result, generatedAt: "2026-03-09T01:00:00.000Z" }, new Date(2026, 2, 9, 12));
    expect(text.split("\n").slice(0, 22)).toEqual([
      "---",
      "generated_by: tuvora-ai",
      "estimated: true",
      "unit: BIO101",
      "workspace: essay",
      "assessment: Essay",
      `at: ${new Date(2026, 2, 9, 12).toISOString()}`,
      "estimated_total: 10",
      "total_points: 20",
      "band: P",
      "---",
      "",
      "# Estimated mark, 9 Mar 2026",
      "",
      "Estimated 10 of 20, band P. Wemi's read of the rubric, not a mark.",
      "",
      "## struct · HD",
      "- points: 10",
      "- band: HD",
      "- missing: ",
      "- fix: ",
      '- evidence: "Cells divide by mitosis"',
    ]);
    expect(text).toContain("## Priorities\n\n1. No sample scored this criterion.\n2. No sample scored this criterion.\n3. \n");
  });
});

describe("workspace glue", () => {
  const workspaces = [
    { name: "Essay", dir: "BIO101/Assignments/Essay", canvasId: null },
    { name: "Lab report", dir: "BIO101/Assignments/Lab", canvasId: "77" },
  ];
  it("matches workspaces and assessments by Canvas id, then by name", () => {
    expect(workspaceOfAssessment(workspaces, { id: "12:77", name: "Other" })?.dir).toBe("BIO101/Assignments/Lab");
    expect(workspaceOfAssessment(workspaces, { id: "x", name: " essay " })?.dir).toBe("BIO101/Assignments/Essay");
    expect(workspaceOfAssessment(workspaces, { id: "x", name: "lab" })?.dir).toBe("BIO101/Assignments/Lab");
    expect(assessmentOfWorkspace([{ id: "12:77", name: "Q" }], workspaces[1])?.id).toBe("12:77");
    expect(assessmentOfWorkspace([{ id: "own:1", name: "Essay" }], workspaces[0])?.id).toBe("own:1");
    expect(assessmentOfWorkspace([{ id: "own:1", name: "Quiz" }], workspaces[0])).toBeNull();
    expect(markingScope({ unit: "BIO101", name: "Essay", dir: "d" }, null).target).toEqual({ id: "folder-d", name: "Essay", workspaceDir: "d" });
  });

  it("names where marking goes on the route used", () => {
    expect(markingDestination({ kind: "own_key", provider: "gemini" })).toMatch(/^Marking sends this work, the brief and the rubric to Google's Gemini API\. Nothing is kept/);
    expect(markingDestination({ kind: "own_key", provider: "openai" })).toMatch(/ to OpenAI's API\./);
    expect(markingDestination({ kind: "own_key", provider: "xai" })).toMatch(/ to xAI's Grok API\./);
    expect(markingDestination({ kind: "trial" })).toMatch(/ through Tuvora's server to Anthropic's Claude API\. Tuvora keeps only what each request cost/);
  });

  it("keeps one run per workspace and stops without an error", async () => {
    let release: (v: string) => void = () => {};
    const d = {
      route: async () => ({ kind: "own_key" }),
      readWorkspace: async () => ({ unit: "U", name: "E", dir: "d", weight: null, brief: "", draft: "Some text here.", rubric: { source: "text", unit: "U", totalPoints: 5, criteria: [criteria[1]] } }),
      notesRoot: async () => null,
      readFileText: async () => ({ text: "" }),
      askAssistant: (_r: unknown, _e: undefined, signal?: AbortSignal) =>
        new Promise<never>((_, reject) => {
          release = () => reject(new Error("cut"));
          signal?.addEventListener("abort", () => reject(new Error("aborted")));
        }),
    } as unknown as MarkingDeps;
    startMarking("k", { workspaceDir: "d", target: { kind: "draft" }, samples: 1 }, {}, d);
    startMarking("k", { workspaceDir: "d", target: { kind: "draft" }, samples: 1 }, {}, d);
    expect(markingState("k")).toMatchObject({ running: true, targetName: "draft.md" });
    await vi.waitFor(() => expect(markingState("k").progress?.stage).toBe("sampling"));
    stopMarking("k");
    await vi.waitFor(() => expect(markingState("k").running).toBe(false));
    expect(markingState("k").error).toBeNull();
    release("");
    clearMarking("k");
    expect(markingState("k").running).toBe(false);
  });
});
