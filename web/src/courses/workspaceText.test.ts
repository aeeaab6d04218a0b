import { describe, expect, it } from "vitest";
import { DIFF_LIMIT, lineDiff, wordsByHeading } from "./workspaceText";

describe("words by heading", () => {
  it.each([
    { name: "a draft that starts with a heading lists no Opening", draft: "# Intro\none two", rows: [["Intro", 2, null]] },
    { name: "text before the first heading is the Opening", draft: "Hello there\n# Intro\none", rows: [["Opening", 2, null], ["Intro", 1, null]] },
    { name: "an empty heading is Untitled", draft: "#\nword", rows: [["Untitled", 1, null]] },
    { name: "the front matter counts for nothing", draft: "---\ntags: [tuvora, draft]\n---\n\n# Report\none", rows: [["Report", 1, null]] },
  ])("$name", ({ draft, rows }) => {
    expect(wordsByHeading(draft, []).map((r) => [r.title, r.words, r.target])).toEqual(rows);
  });

  it("two Method sections: the first heading takes the first, a second heading the second, none left unstarted", () => {
    const outline = [
      { id: "s1", title: "Method", target: 300 },
      { id: "s2", title: "method:", target: 200 },
      { id: "s3", title: "Results", target: 500 },
    ];
    const rows = wordsByHeading("## Method\na b\n## Method\nc", outline);
    expect(rows.map((r) => [r.title, r.words, r.target, r.notStarted ?? false])).toEqual([
      ["Method", 2, 300, false],
      ["Method", 1, 200, false],
      ["Results", 0, 500, true],
    ]);
  });
});

describe("the draft diff", () => {
  it("shows changes with two lines of context and counts the rest", () => {
    const before = ["a", "b", "c", "d", "e", "f", "g"].join("\n");
    const after = ["a", "b", "c", "d", "e", "F", "g"].join("\n");
    const { lines, added, removed } = lineDiff(before, after);
    expect([added, removed]).toEqual([1, 1]);
    expect(lines).toEqual([
      { kind: "gap", count: 3 },
      { kind: "same", text: "d" },
      { kind: "same", text: "e" },
      { kind: "removed", text: "f" },
      { kind: "added", text: "F" },
      { kind: "same", text: "g" },
    ]);
  });

  it("falls back to all removed and all added past the line limit", () => {
    const long = Array.from({ length: DIFF_LIMIT + 1 }, (_, i) => `line ${i}`).join("\n");
    const { added, removed } = lineDiff(long, "short");
    expect([added, removed]).toEqual([1, DIFF_LIMIT + 1]);
  });
});
