import { describe, expect, it } from "vitest";
import { calendarDaysBetween } from "../../frame";
import { searchChats, type ChatSummary } from "../chats";
import {
  drawnPanelWidth,
  firstPaneView,
  groupChats,
  isWide,
  matchesWording,
  nextPaneView,
  pageSearch,
  panelMax,
  sidebarShows,
  storedPanelWidth,
  updatedWording,
  validPaneView,
  type PaneChange,
  type PaneView,
} from "./pageLayout";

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

describe("side pane view selection", () => {
  const art: PaneView = { kind: "artifact", id: "a1" };
  const doc: PaneView = { kind: "doc" };
  const file: PaneView = { kind: "file", name: "a.pdf", path: "P/a.pdf" };
  const proj: PaneView = { kind: "project" };
  const wideProject = { project: true, wide: true, artifact: null };
  it.each<[string, PaneView, PaneChange, { project: boolean; wide: boolean; artifact: string | null }, PaneView]>([
    ["a new chat turns an artifact into the project", art, "conversation", wideProject, proj],
    ["a new chat on a narrow page empties the pane", doc, "conversation", { ...wideProject, wide: false }, null],
    ["a new chat outside a project empties it", art, "conversation", { ...wideProject, project: false }, null],
    ["a new chat leaves a file open", file, "conversation", wideProject, file],
    ["a new project keeps an artifact", art, "project", wideProject, art],
    ["a new project turns a file into the project", file, "project", wideProject, proj],
    ["a new project on a narrow page empties a file", file, "project", { ...wideProject, wide: false }, null],
    ["leaving a project closes its view", proj, "project", { ...wideProject, project: false }, null],
    ["leaving a project keeps a document", doc, "project", { ...wideProject, project: false }, doc],
    ["an opened document shows", proj, "doc", wideProject, doc],
    ["an opened artifact shows", doc, "artifact", { ...wideProject, artifact: "a2" }, { kind: "artifact", id: "a2" }],
  ])("%s", (_, view, change, at, next) => expect(nextPaneView(view, change, at)).toEqual(next));

  it("opens on the artifact, else the document, else the project on a wide page", () => {
    expect(firstPaneView({ artifact: "a1", doc: true, project: true, wide: true })).toEqual(art);
    expect(firstPaneView({ artifact: null, doc: true, project: true, wide: true })).toEqual(doc);
    expect(firstPaneView({ artifact: null, doc: false, project: true, wide: true })).toEqual(proj);
    expect(firstPaneView({ artifact: null, doc: false, project: true, wide: false })).toBeNull();
  });

  it("shows a view only while what it shows is there", () => {
    expect(validPaneView(art, { artifacts: [{ id: "a2" }], doc: true, project: true })).toBeNull();
    expect(validPaneView(art, { artifacts: [{ id: "a1" }], doc: false, project: false })).toEqual(art);
    expect(validPaneView(file, { artifacts: [], doc: true, project: false })).toBeNull();
    expect(validPaneView(doc, { artifacts: [], doc: false, project: true })).toBeNull();
  });
});

describe("searching chats and projects", () => {
  const chat = (n: number, over: Partial<ChatSummary> = {}): ChatSummary => ({
    id: `c${n}`, path: "", title: `Essay plan ${n}`, units: [], created: "", updated: "2026-03-09T01:00:00Z", turns: 2, preview: "", project: null, projectFolder: null, pinned: false, named: false, ...over,
  });
  const projects = [
    { id: "p-a", name: "Essay draft", description: "Part 2 report", unit: "FINC3600", updated: "2026-03-01T00:00:00Z" },
    { id: "p-b", name: "Lab", description: "", unit: null, updated: "" },
  ];
  it("needs two characters and takes 8 chats then 3 projects", () => {
    const chats = Array.from({ length: 10 }, (_, i) => chat(i, i === 0 ? { project: "p-a" } : {}));
    expect(pageSearch(" e ", chats, projects, searchChats)).toBeNull();
    const hits = pageSearch("ESSAY  ", chats, projects, searchChats)!;
    expect(hits.map((h) => h.kind)).toEqual([...Array(8).fill("chat"), "project"]);
    expect(hits[0]!.below).toBe("Essay draft");
    expect(hits[1]!.below).toBe("Not in a project");
    expect(hits[8]).toMatchObject({ id: "p-a", below: "Project" });
    expect(pageSearch("finc3600 report", chats, projects, searchChats)!.map((h) => h.id)).toEqual(["p-a"]);
  });

  it.each([
    ["2026-03-09T09:00:00", "Today"],
    ["2026-03-08T23:00:00", "Yesterday"],
    ["2026-03-04T10:00:00", "Wed"],
    ["2026-03-02T10:00:00", "2 Mar"],
    ["2025-12-30T10:00:00", "30 Dec 2025"],
  ])("%s reads %s", (iso, words) => expect(updatedWording(iso, new Date(2026, 2, 9, 10, 0), calendarDaysBetween)).toBe(words));

  it.each([
    [0, "No chat or project matches that search."],
    [1, "1 match"],
    [4, "4 matches"],
  ])("%i results read %s", (n, words) => expect(matchesWording(n)).toBe(words));
});
