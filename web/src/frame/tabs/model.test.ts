import { describe, expect, it } from "vitest";
import { redirectStoredPath, KNOWN_FEATURES } from "../routes";
import { dragIndex, newTabId, readStoredTabs, tabTitle, tabsReducer, type TabsAction, type TabsState } from "./model";

const tabs = (...paths: string[]) => paths.map((path, i) => ({ id: `t${i + 1}`, path }));
const state = (activeId: string | null, ...paths: string[]): TabsState => ({ tabs: tabs(...paths), activeId });
const ids = (s: TabsState) => s.tabs.map((t) => t.id).join(",");

describe("tabs reducer", () => {
  it.each<[string, TabsState, TabsAction, string, string | null]>([
    ["open goes right after the active tab and becomes active", state("t1", "/a", "/b"), { type: "open", id: "n", path: "/c", background: false }, "t1,n,t2", "n"],
    ["open in the background keeps the active tab", state("t1", "/a", "/b"), { type: "open", id: "n", path: "/c", background: true }, "t1,n,t2", "t1"],
    ["open with no active tab goes to the end", state(null, "/a", "/b"), { type: "open", id: "n", path: "/c", background: true }, "t1,t2,n", null],
    ["closing the last remaining tab is refused", state("t1", "/a"), { type: "close", id: "t1" }, "t1", "t1"],
    ["closing the active middle tab activates the one that took its place", state("t2", "/a", "/b", "/c"), { type: "close", id: "t2" }, "t1,t3", "t3"],
    ["closing the active last tab activates the new last tab", state("t3", "/a", "/b", "/c"), { type: "close", id: "t3" }, "t1,t2", "t2"],
    ["closing another tab keeps the active one", state("t3", "/a", "/b", "/c"), { type: "close", id: "t1" }, "t2,t3", "t3"],
    ["closing an unknown tab changes nothing", state("t1", "/a", "/b"), { type: "close", id: "x" }, "t1,t2", "t1"],
    ["select activates", state("t1", "/a", "/b"), { type: "select", id: "t2" }, "t1,t2", "t2"],
    ["select of an unknown tab changes nothing", state("t1", "/a", "/b"), { type: "select", id: "x" }, "t1,t2", "t1"],
    ["move to a later index", state("t1", "/a", "/b", "/c"), { type: "move", id: "t1", index: 2 }, "t2,t3,t1", "t1"],
    ["move is clamped to the list", state("t1", "/a", "/b", "/c"), { type: "move", id: "t3", index: -4 }, "t3,t1,t2", "t1"],
    ["move beyond the end lands last", state("t1", "/a", "/b", "/c"), { type: "move", id: "t1", index: 99 }, "t2,t3,t1", "t1"],
  ])("%s", (_name, before, action, order, active) => {
    const after = tabsReducer(before, action);
    expect(ids(after)).toBe(order);
    expect(after.activeId).toBe(active);
  });

  it("a visit changes the active tab's path only", () => {
    const after = tabsReducer(state("t2", "/a", "/b"), { type: "visit", path: "/deadlines?id=4" });
    expect(after.tabs).toEqual([
      { id: "t1", path: "/a" },
      { id: "t2", path: "/deadlines?id=4" },
    ]);
  });

  it.each<[string, TabsAction]>([
    ["a visit to the same path", { type: "visit", path: "/a" }],
    ["selecting the active tab", { type: "select", id: "t1" }],
    ["moving a tab to its own place", { type: "move", id: "t2", index: 1 }],
  ])("%s answers the same state", (_name, action) => {
    const before = state("t1", "/a", "/b");
    expect(tabsReducer(before, action)).toBe(before);
  });
});

describe("tab ids", () => {
  it.each([
    [0, () => 0, "tab:000000"],
    [1_700_000_000_000, () => 0.999999, "tab:loyw3v28zzzzz"],
    [35, () => 0.5, "tab:zii" + "iii"],
  ])("at %d ms", (now, random, expected) => {
    expect(newTabId(now, random)).toBe(expected);
  });

  it("has the time in base 36 and five random base-36 characters", () => {
    expect(newTabId()).toMatch(/^tab:[0-9a-z]+[0-9a-z]{5}$/);
  });
});

describe("stored tabs", () => {
  it.each<[string, unknown, TabsState | null]>([
    ["nothing stored", undefined, null],
    ["not an object", "tabs", null],
    ["an empty list", { tabs: [], activeId: null }, null],
    ["tabs not a list", { tabs: { id: "a", path: "/today" } }, null],
    ["no usable entry", { tabs: [{ id: 3, path: "/today" }, { id: "b" }, null] }, null],
    [
      "bad entries dropped",
      { tabs: [{ id: "a", path: "/today" }, { id: 1, path: "/x" }, { id: "b", path: 7 }, { id: "c", path: "/calendar" }], activeId: "c" },
      { tabs: [{ id: "a", path: "/today" }, { id: "c", path: "/calendar" }], activeId: "c" },
    ],
    [
      "an unknown active id falls back to the first tab",
      { tabs: [{ id: "a", path: "/today" }, { id: "b", path: "/units" }], activeId: "zz" },
      { tabs: [{ id: "a", path: "/today" }, { id: "b", path: "/units" }], activeId: "a" },
    ],
    [
      "old paths are redirected: /assistant opens /wemi",
      { tabs: [{ id: "a", path: "/today" }, { id: "b", path: "/assistant" }], activeId: "b" },
      { tabs: [{ id: "a", path: "/today" }, { id: "b", path: "/wemi" }], activeId: "b" },
    ],
    [
      "a repeated id is kept once",
      { tabs: [{ id: "a", path: "/today" }, { id: "a", path: "/units" }], activeId: "a" },
      { tabs: [{ id: "a", path: "/today" }], activeId: "a" },
    ],
  ])("%s", (_name, stored, expected) => {
    expect(readStoredTabs(stored, redirectStoredPath)).toEqual(expected);
  });

  it("reads at most 200 entries", () => {
    const many = Array.from({ length: 250 }, (_, i) => ({ id: `t${i}`, path: "/today" }));
    expect(readStoredTabs({ tabs: many, activeId: "t240" }, (p) => p)?.tabs).toHaveLength(200);
  });
});

describe("tab titles", () => {
  it.each([
    ["/units/COMP1511/weeks/3", "COMP1511 Week 3"],
    ["/units/comp1511", "COMP1511"],
    ["/units/COMP1511/weeks", "COMP1511 Weeks"],
    ["/units/COMP1511/notes?note=a.md", "COMP1511 Notes"],
    ["/units/COMP1511/assessments", "COMP1511 Assessments"],
    ["/units/COMP1511/assessments/102%3A1", "COMP1511 Assessments"],
    ["/units/COMP1511/files", "COMP1511 Files"],
    ["/units/COMP1511/files/lecture-1.pdf", "COMP1511 Files"],
    ["/study/MATH1131", "Study MATH1131"],
    ["/study/MATH1131?week=2", "Study MATH1131"],
    ["/units/NOTACODE", "Units"],
    ["/study", "Study"],
    ["/calendar/", "Calendar"],
    ["/deadlines?id=4#x", "Deadlines"],
    ["/settings/connections", "Settings"],
    ["/settings/ai", "Settings"],
    ["/wemi", "Wemi"],
    ["/brain/graph", "Brain"],
    ["/foo/bar", "Foo"],
    ["/FOO", "Foo"],
    ["/", "Tuvora"],
  ])("%s is titled %s", (path, title) => {
    expect(tabTitle(path, KNOWN_FEATURES)).toBe(title);
  });

  it("the longest matching prefix wins", () => {
    const features = [
      { label: "Outer", path: "/a" },
      { label: "Inner", path: "/x", activeFor: ["/a/b"] },
    ];
    expect(tabTitle("/a/b/c", features)).toBe("Inner");
    expect(tabTitle("/a/bc", features)).toBe("Outer");
  });
});

describe("drag position", () => {
  // Four tabs 100 px wide: resting centres at 50, 150, 250, 350.
  const centres = [50, 150, 250, 350];
  it.each([
    ["stays before the neighbour's centre", 0, 149, 0],
    ["passes the next centre", 0, 151, 1],
    ["passes two centres at once", 0, 260, 2],
    ["moves left past a centre", 3, 240, 2],
    ["stops at the first place", 2, -500, 0],
    ["stops at the last place", 1, 9000, 3],
  ])("%s", (_name, index, centre, expected) => {
    expect(dragIndex(index, centre, centres)).toBe(expected);
  });
});
