import { describe, expect, it } from "vitest";
import { SCHEMES } from "./universities";
import {
  amountText,
  contextMeter,
  deliverablesFromReply,
  handCriterion,
  letterBands,
  meterLines,
  moveSection,
  newListId,
  NO_RUBRIC_IN_REPLY,
  pastedFileName,
  rubricFromReply,
  sortTasks,
  targetTotal,
  type MeterFile,
} from "./workspaceModel";

const standard = SCHEMES.standard!;
const none = { brief: "", rubric: "", draft: "" };
const file = (over: Partial<MeterFile>): MeterFile => ({ kind: "text", include: true, extraction: "done", chars: 0, ...over });

describe("what the assistant is sent", () => {
  it.each([
    ["the brief, rubric and draft always count, each rounded up", { brief: "x".repeat(5), rubric: "x", draft: "x".repeat(8) }, [], 2 + 1 + 2],
    ["an included text file counts its characters over four", none, [file({ chars: 4001 })], 1001],
    ["a file left out counts nothing", none, [file({ chars: 4000, include: false })], 0],
    ["an included image counts 1600 whatever its size", none, [file({ kind: "image", chars: 0, extraction: "idle" })], 1600],
    ["a scanned file counts nothing", none, [file({ kind: "scanned", chars: 0 })], 0],
    ["a file still being read counts nothing yet", none, [file({ extraction: "pending", chars: 9000 })], 0],
  ])("%s", (_case, always, files, tokens) => {
    expect(contextMeter(always, files).tokens).toBe(tokens);
  });

  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1.0k"],
    [1550, "1.5k"],
    [9999, "9.9k"],
    [10_000, "10k"],
    [150_000, "150k"],
    [200_000, "200k"],
  ])("writes %i tokens as %s", (tokens, text) => {
    expect(amountText(tokens)).toBe(text);
  });

  it.each([
    [150_000, "fine", "The bar fills as you include more. Full is 200k."],
    [150_001, "warning", "Past 150k. A long request costs more and answers get vaguer. Turn off what this question does not need."],
    [200_000, "warning", "Past 150k. A long request costs more and answers get vaguer. Turn off what this question does not need."],
    [200_001, "over", "Too much to send in one question. Turn some files off or it will not fit."],
  ])("at %i tokens the meter is %s", (tokens, level, line) => {
    const m = contextMeter(none, [file({ chars: tokens * 4 })]);
    expect(m.level).toBe(level);
    expect(meterLines(m)[0]).toBe(line);
  });

  it.each([
    [[file({ kind: "scanned" })], "1 included file carry no text, so it add nothing to the request."],
    [[file({ kind: "pdf", chars: 0 }), file({ extraction: "failed" })], "2 included files carry no text, so they add nothing to the request."],
    [[file({ kind: "image" })], "1 image go as a vision block, counted at a flat estimate."],
    [[file({ kind: "image" }), file({ kind: "image", include: false }), file({ kind: "image" })], "2 images go as a vision block, counted at a flat estimate."],
  ])("notes files that add no text and images", (files, line) => {
    expect(meterLines(contextMeter(none, files))).toContain(line);
  });
});

describe("the plan's lists", () => {
  const s = (id: string, target = 0) => ({ id, title: id, target });
  it.each([
    [1, -1, ["b", "a", "c"]],
    [0, 1, ["b", "a", "c"]],
    [0, -1, ["a", "b", "c"]],
    [2, 1, ["a", "b", "c"]],
  ] as const)("moves section %i by %i", (index, by, order) => {
    expect(moveSection([s("a"), s("b"), s("c")], index, by).map((x) => x.id)).toEqual(order);
  });

  it("totals the targets", () => {
    expect(targetTotal([s("a", 300), s("b", 0), s("c", 1200)])).toBe(1500);
  });

  it("sorts tasks undone first, then by date with the undated last", () => {
    const t = (id: string, due: string, done = false) => ({ id, text: id, due, done });
    const sorted = sortTasks([t("late", "2026-05-02"), t("undated", ""), t("done", "2026-01-01", true), t("soon", "2026-04-01"), t("undated-2", "")]);
    expect(sorted.map((x) => x.id)).toEqual(["soon", "late", "undated", "undated-2", "done"]);
  });

  it("gives new entries unique ids with their prefix", () => {
    const ids = [newListId("s", 1000), newListId("s", 1000), newListId("t", 1000)];
    expect(new Set(ids).size).toBe(3);
    expect(ids[0]).toMatch(/^s-rs[0-9a-z]+$/);
    expect(ids[2]).toMatch(/^t-/);
  });

  it("names pasted text for the local minute", () => {
    expect(pastedFileName(new Date(2026, 2, 9, 7, 5))).toBe("Pasted 2026-03-09 0705.md");
  });
});

describe("deliverables drafted from a reply", () => {
  it("drops bullets, numbers, short lines and lines already listed, and keeps at most 12", () => {
    const reply = ["- A 1500-word report", "2. Reference list", "* ok", "  ", "1) a 1500-word REPORT", "• Lab notebook scan", ...Array.from({ length: 15 }, (_, i) => `Extra ${i + 1}`)].join("\n");
    const out = deliverablesFromReply(reply, ["Lab notebook scan"]);
    expect(out.slice(0, 3)).toEqual(["A 1500-word report", "Reference list", "Extra 1"]);
    expect(out).toHaveLength(12);
  });
});

describe("a rubric read from the assistant's reply", () => {
  it("reads the JSON between the first { and the last }, numbering criteria and keeping their bands", () => {
    const reply = 'Here it is: {"totalPoints": 0, "criteria": [{"name": "Argument", "points": 12.34, "bands": [{"label": "HD", "points": 11}, {"label": "", "points": 3}, {"label": "Too high", "points": 13}]}, {"name": "  ", "points": 4}, {"name": "Style", "points": 8}]} thanks';
    const r = rubricFromReply(reply, "BIO101", "pasted", standard);
    expect(r.criteria.map((c) => [c.id, c.name, c.points])).toEqual([
      ["c1", "Argument", 12.3],
      ["c2", "Style", 8],
    ]);
    expect(r.criteria[0]!.bands).toEqual([{ label: "HD", points: 11, description: "" }]);
    // A criterion without usable bands takes the letter table's.
    expect(r.criteria[1]!.bands.map((b) => [b.label, b.points])).toEqual([
      ["HD", 6.8],
      ["D", 6],
      ["CR", 5.2],
      ["P", 4],
      ["F", 0],
    ]);
    expect(r.totalPoints).toBe(20.3);
    expect(r.source).toBe("pasted");
  });

  it.each([
    ["a stated total above 0 wins", '{"totalPoints": 50, "criteria": [{"name": "A", "points": 10}]}', 50],
    ["a negative criterion is dropped", '{"criteria": [{"name": "A", "points": -1}, {"name": "B", "points": 3}]}', 3],
  ])("%s", (_case, reply, total) => {
    expect(rubricFromReply(reply, "X", "extracted", standard).totalPoints).toBe(total);
  });

  it("keeps at most 20 criteria and 10 bands each", () => {
    const bands = Array.from({ length: 14 }, (_, i) => ({ label: `B${i}`, points: i % 5 }));
    const criteria = Array.from({ length: 25 }, (_, i) => ({ name: `C${i}`, points: 5, bands }));
    const r = rubricFromReply(JSON.stringify({ criteria }), "X", "pasted", standard);
    expect(r.criteria).toHaveLength(20);
    expect(r.criteria[19]!.id).toBe("c20");
    expect(r.criteria.every((c) => c.bands.length === 10)).toBe(true);
  });

  it.each([["no JSON at all"], ['{"criteria": "none"}'], ['{"criteria": [{"name": "", "points": 2}]}'], ["{ broken"]])("finds nothing usable in %s", (reply) => {
    expect(() => rubricFromReply(reply, "X", "pasted", standard)).toThrow(NO_RUBRIC_IN_REPLY);
  });
});

describe("criteria built by hand", () => {
  it.each([
    ["Method", "10", 10],
    ["  Method  ", "7.25", 7.3],
    ["", "10", null],
    ["Method", "0", null],
    ["Method", "-2", null],
    ["Method", "ten", null],
  ])("%j with %j points", (name, points, expected) => {
    const c = handCriterion(name, points, standard);
    expect(c?.points ?? null).toBe(expected);
    if (c) expect(c.bands).toEqual(letterBands(expected!, standard));
  });

  it("bands each take the criterion's points times the floor, to one decimal", () => {
    expect(letterBands(7, standard).map((b) => b.points)).toEqual([6, 5.3, 4.6, 3.5, 0]);
  });
});
