import { describe, expect, it } from "vitest";
import { drawnPanelWidth, groupChats, isWide, panelMax, sidebarShows, storedPanelWidth } from "./pageLayout";
import type { ChatSummary } from "../chats";

describe("side pane width", () => {
  it.each([
    [null, 460],
    ["300", 460],
    ["abc", 460],
    ["", 460],
    ["340", 340],
    ["512.6", 513],
  ])("stored %s reads as %s", (stored, width) => expect(storedPanelWidth(stored)).toBe(width));

  it("is drawn at the maximum when wider, leaving the stored value alone", () => {
    const max = panelMax(1000, 260);
    expect(max).toBe(360);
    expect(drawnPanelWidth(700, max)).toBe(360);
    expect(panelMax(null, 260)).toBe(580);
    expect(panelMax(600, 260)).toBe(340);
  });

  it.each([
    [true, true, true, true],
    [true, false, true, false],
    [true, false, false, true],
    [false, true, false, false],
  ])("sidebar stored open %s, wide %s, pane %s shows %s", (open, wide, pane, shows) => expect(sidebarShows(open, wide, pane)).toBe(shows));

  it("counts an unmeasured page as wide", () => {
    expect(isWide(null)).toBe(true);
    expect(isWide(1179)).toBe(false);
  });
});

const chat = (id: string, updated: string, over: Partial<ChatSummary> = {}): ChatSummary => ({
  id,
  path: `Chats/${id}.md`,
  title: id,
  units: [],
  created: updated,
  updated,
  turns: 2,
  preview: "",
  project: null,
  projectFolder: null,
  pinned: false,
  named: false,
  ...over,
});

describe("sidebar groups", () => {
  it("puts pinned first, then projects and the rest by their newest chat", () => {
    const groups = groupChats(
      [
        chat("a", "2026-03-01", { project: "p1" }),
        chat("b", "2026-03-05"),
        chat("c", "2026-03-09", { project: "p1" }),
        chat("d", "2026-03-02", { pinned: true, project: "p1" }),
        chat("e", "2026-03-08", { project: "gone" }),
      ],
      [{ id: "p1", name: "Essay" }],
    );
    expect(groups.map((g) => [g.label, g.chats.map((c) => c.id)])).toEqual([
      ["Pinned", ["d"]],
      ["Essay", ["a", "c"]],
      ["Not in a project", ["b", "e"]],
    ]);
  });
});
