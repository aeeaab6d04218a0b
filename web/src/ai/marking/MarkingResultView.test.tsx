import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { MarkingResultView, MarkingTotal, ScoreRing, bandNames, criteriaOrder, reasonsToCheck, SAME_TOTAL } from "./MarkingResultView";
import { REASON_CONTENT, REASON_DISAGREED, REASON_NO_QUOTE, type AggregatedCriterion } from "./engine";
import type { MarkingResult } from "./markWork";

const criterion = (over: Partial<AggregatedCriterion>): AggregatedCriterion => ({
  id: "c",
  name: "Referencing",
  outOf: 10,
  low: 6,
  median: 7,
  high: 8,
  level: "Credit",
  agreement: 1,
  evidence: [{ quote: "as Smith (2020) shows", verified: true }],
  missing: "",
  nextLevel: "",
  lowConfidence: false,
  reasons: [],
  ...over,
});

const result = (over: Partial<MarkingResult> = {}): MarkingResult => ({
  criteria: [
    criterion({ id: "a", name: "Structure", median: 8 }),
    criterion({ id: "b", name: "Referencing", median: 5 }),
    criterion({ id: "c", name: "Style", median: 8 }),
  ],
  total: { low: 18, median: 21, high: 24, outOf: 30 },
  priorities: [],
  scale: { denominator: 30, source: "rubric", percentConvertible: true, hidePoints: false },
  samples: 3,
  rubricSource: "rubric.md",
  generatedAt: "2026-03-09T10:00:00.000Z",
  model: "claude-sonnet-5",
  route: "own_key",
  ...over,
});

describe("reasons to check", () => {
  it.each([
    ["Critical analysis", 1, true, [REASON_CONTENT]],
    ["Referencing", 1, true, []],
    ["Referencing", 2 / 3, true, []],
    ["Referencing", 0.6, true, [REASON_DISAGREED]],
    ["Referencing", 1, false, [REASON_NO_QUOTE]],
  ])("%s with agreement %d and a verified quote %s", (name, agreement, verified, reasons) => {
    expect(reasonsToCheck(criterion({ name, agreement, evidence: [{ quote: "q", verified }] }))).toEqual(reasons);
  });

  it("keeps the marking run's content reason, which also reads the description", () => {
    expect(reasonsToCheck(criterion({ name: "Use of sources", reasons: [REASON_CONTENT] }))).toEqual([REASON_CONTENT]);
  });
});

describe("the marking result", () => {
  it("orders by gap, ties in rubric order, and counts the samples that chose the level", () => {
    expect(criteriaOrder(result()).map((c) => c.id)).toEqual(["b", "a", "c"]);
    render(<MarkingResultView result={result({ criteria: [criterion({ agreement: 2 / 3, evidence: [] })] })} />);
    expect(screen.getByText(/2 of 3 samples chose Credit\./)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "What it found in your work" }));
    expect(screen.getByText(REASON_NO_QUOTE)).toBeTruthy();
    expect(screen.queryByText(REASON_DISAGREED)).toBeNull();
    expect(screen.getByText("No quote the marker gave could be found in the work, so none is shown.")).toBeTruthy();
  });

  it("keeps the rubric's order and shows levels, never ranges, when points are hidden", () => {
    const hidden = result({ scale: { denominator: 30, source: "rubric", percentConvertible: false, hidePoints: true } });
    render(<MarkingResultView result={hidden} defaultBand />);
    expect(screen.getByRole("heading", { name: "By criterion" })).toBeTruthy();
    expect(screen.getAllByRole("heading", { level: 4 }).map((h) => h.textContent)).toEqual(["Structure", "Referencing", "Style"]);
    expect(screen.queryByText(/ to .* of 10/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Hide the estimated band" }));
    expect(screen.getByRole("button", { name: "Show the estimated levels" })).toBeTruthy();
  });

  it("draws an empty ring and no band names for 0 of 0", () => {
    const zero = result({ total: { low: 0, median: 0, high: 0, outOf: 0 } });
    const { container } = render(<ScoreRing result={zero} />);
    expect(container.querySelector('[data-part="low"], [data-part="span"]')).toBeNull();
    expect(bandNames(0, 0, 0)).toBeNull();
  });

  it("says every sample agreed only when there was more than one", () => {
    const same = { total: { low: 20, median: 20, high: 20, outOf: 30 } };
    const { rerender } = render(<MarkingTotal result={result({ ...same, samples: 1 })} />);
    expect(screen.queryByText(SAME_TOTAL)).toBeNull();
    rerender(<MarkingTotal result={result({ ...same, samples: 3, route: "trial" })} />);
    expect(screen.getByText(SAME_TOTAL)).toBeTruthy();
    expect(screen.getByText("Marked with the quick model on Tuvora access, so treat the range as wider.")).toBeTruthy();
  });

  it("shows the ring with ticks at the band floors beside the total when the band is on", () => {
    const { container } = render(<MarkingResultView result={result()} />);
    fireEvent.click(screen.getByRole("button", { name: "Show the estimated band" }));
    const ring = screen.getByRole("img", { name: "Estimated 18 to 24 of 30" });
    expect(within(container).getAllByText("Estimated 18 to 24 of 30").length).toBeGreaterThan(0);
    expect(ring.querySelectorAll('[data-part="tick"]').length).toBeGreaterThan(0);
  });
});
