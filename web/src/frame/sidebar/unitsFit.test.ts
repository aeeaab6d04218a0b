import { describe, expect, it } from "vitest";
import { badgesPerRow, fitUnits, rowsHeight, stripHeight } from "./unitsFit";

describe("units section fit", () => {
  it.each([
    { name: "no units: only the spacer", input: { count: 0, limit: 100, open: true, width: 204 }, expected: { mode: "empty" } },
    {
      name: "no limit (drawer): every unit as a row with its heading",
      input: { count: 14, limit: null, open: true, width: null },
      expected: { mode: "rows", shown: 14, more: 0, heading: "label", spacer: true },
    },
    {
      name: "collapsed, everything fits",
      input: { count: 3, limit: 15 + 100 + 12, open: false, width: 56 },
      expected: { mode: "rows", shown: 3, more: 0, heading: "rail", spacer: true },
    },
    {
      name: "collapsed, one pixel short folds the last two into +2",
      input: { count: 3, limit: 15 + 100 + 11, open: false, width: 56 },
      expected: { mode: "rows", shown: 2, more: 1, heading: "rail", spacer: false },
    },
    {
      name: "collapsed, 14 units in a short window",
      input: { count: 14, limit: 15 + rowsHeight(6), open: false, width: 56 },
      expected: { mode: "rows", shown: 5, more: 9, heading: "rail", spacer: false },
    },
    {
      name: "collapsed, room for the +N row only",
      input: { count: 14, limit: 15 + 32, open: false, width: 56 },
      expected: { mode: "rows", shown: 0, more: 14, heading: "rail", spacer: false },
    },
    { name: "collapsed, no room at all", input: { count: 14, limit: 46, open: false, width: 56 }, expected: { mode: "none" } },
    {
      name: "open, all rows fit",
      input: { count: 4, limit: 33 + rowsHeight(4) + 12, open: true, width: 204 },
      expected: { mode: "rows", shown: 4, more: 0, heading: "label", spacer: true },
    },
    {
      name: "open, badges with their heading",
      input: { count: 14, limit: 33 + stripHeight(3), open: true, width: 204 },
      expected: { mode: "badges", shown: 14, more: 0, heading: "label", perRow: 6 },
    },
    {
      name: "open, badges under a bare heading",
      input: { count: 14, limit: 9 + stripHeight(3), open: true, width: 204 },
      expected: { mode: "badges", shown: 14, more: 0, heading: "bare", perRow: 6 },
    },
    {
      name: "open, two strip rows: 11 badges and +3",
      input: { count: 14, limit: 9 + stripHeight(2), open: true, width: 204 },
      expected: { mode: "badges", shown: 11, more: 3, heading: "bare", perRow: 6 },
    },
    { name: "open, not even one strip row", input: { count: 14, limit: 9 + stripHeight(1) - 1, open: true, width: 204 }, expected: { mode: "none" } },
    {
      name: "open, unknown width counts as 196",
      input: { count: 14, limit: 9 + stripHeight(3), open: true, width: null },
      expected: { mode: "badges", shown: 14, more: 0, heading: "bare", perRow: 6 },
    },
  ])("$name", ({ input, expected }) => {
    expect(fitUnits(input)).toEqual(expected);
  });

  it("a +N entry always makes the total the number of units", () => {
    for (let limit = 40; limit < 600; limit += 7) {
      for (const open of [true, false]) {
        const fit = fitUnits({ count: 14, limit, open, width: 120 });
        if (fit.mode === "rows" || fit.mode === "badges") expect(fit.shown + fit.more).toBe(14);
      }
    }
  });

  it.each([
    [null, 6],
    [204, 6],
    [40, 1],
    [8, 1],
    [300, 9],
  ])("a section %s px wide holds %i badges a row", (width, perRow) => {
    expect(badgesPerRow(width)).toBe(perRow);
  });
});
