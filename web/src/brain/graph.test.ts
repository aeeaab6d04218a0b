import { describe, expect, it } from "vitest";
import { buildGraph, fitView, GraphLayout, mostLinked, nodeAt, nodeRadius, zoomAt, type GraphNote } from "./graph";

const note = (path: string, ...links: (string | null)[]): GraphNote => ({ path, title: path.replace(/\.md$/, ""), links });

describe("buildGraph", () => {
  it("counts a link in both directions once, and a link to a missing note or to itself not at all", () => {
    const g = buildGraph([note("a.md", "b.md", "gone.md", "a.md", null), note("b.md", "a.md"), note("c.md")], []);
    expect(g.links).toHaveLength(1);
    expect(g.nodes.map((n) => [n.id, n.degree])).toEqual([["a.md", 1], ["b.md", 1], ["c.md", 0]]);
  });

  it("keeps the 800 most linked of 1,000 notes and counts the rest as left out", () => {
    const notes = Array.from({ length: 1000 }, (_, i) => note(`n${i}.md`, ...(i >= 700 && i < 850 ? [`n${i + 150}.md`] : [])));
    const g = buildGraph(notes, []);
    expect(g.nodes).toHaveLength(800);
    expect(g.omitted).toBe(200);
    expect(g.links).toHaveLength(150);
    expect(g.nodes.filter((n) => n.degree === 1)).toHaveLength(300);
  });

  it("groups top-level notes as Notes and a lower-case unit folder under its upper-case code, most notes first", () => {
    const g = buildGraph([note("top.md"), note("comp2017/a.md"), note("COMP2017/b.md"), note("Projects/p.md")], ["COMP2017"]);
    expect(g.nodes.map((n) => n.group)).toEqual(["Notes", "COMP2017", "COMP2017", "Projects"]);
    expect(g.groups).toEqual([
      { name: "COMP2017", count: 2 },
      { name: "Notes", count: 1 },
      { name: "Projects", count: 1 },
    ]);
  });

  it("lists the most linked notes, ties by title", () => {
    const g = buildGraph([note("hub.md", "b.md", "a.md"), note("a.md"), note("b.md"), note("lone.md")], []);
    expect(mostLinked(g).map((n) => n.id)).toEqual(["hub.md", "a.md", "b.md"]);
  });
});

describe("layout and view", () => {
  it("a node's radius grows with its links up to 9", () => {
    expect([0, 1, 4, 100].map(nodeRadius)).toEqual([3.2, 4.7, 6.2, 9]);
  });

  it("settles below the minimum alpha and keeps a pinned node where it is held", () => {
    const g = buildGraph([note("a.md", "b.md"), note("b.md", "c.md"), note("c.md")], []);
    const layout = new GraphLayout(g);
    layout.nodes[0].fx = 10;
    layout.nodes[0].fy = 20;
    let turns = 0;
    while (!layout.runFor(8) && turns < 1000) turns++;
    expect(layout.settled).toBe(true);
    expect(layout.ticks).toBe(Math.ceil(Math.log(0.02) / Math.log(1 - 0.035)));
    expect([layout.nodes[0].x, layout.nodes[0].y]).toEqual([10, 20]);
    layout.reheat();
    expect(layout.alpha).toBe(0.12);
  });

  it.each([
    { name: "a small cluster is zoomed in no further than 1.4", nodes: [{ x: 0, y: 0, r: 3 }, { x: 10, y: 0, r: 3 }], expected: 1.4 },
    { name: "a wide one is zoomed out no further than 0.3", nodes: [{ x: 0, y: 0, r: 3 }, { x: 100_000, y: 0, r: 3 }], expected: 0.3 },
    { name: "in between it fits the box less 88", nodes: [{ x: 0, y: 0, r: 0 }, { x: 632, y: 0, r: 0 }], expected: 1 },
  ])("fit: $name", ({ nodes, expected }) => {
    const view = fitView(nodes, 720, 460);
    expect(view.scale).toBeCloseTo(expected);
    const cx = (Math.min(...nodes.map((n) => n.x - n.r)) + Math.max(...nodes.map((n) => n.x + n.r))) / 2;
    expect(view.x + cx * view.scale).toBeCloseTo(360);
  });

  it("the node under the pointer is the nearest within its radius and 5 more", () => {
    const nodes = [
      { id: "a", x: 0, y: 0, r: 4 },
      { id: "b", x: 12, y: 0, r: 4 },
    ];
    expect(nodeAt(nodes, -9, 0)?.id).toBe("a");
    expect(nodeAt(nodes, 7, 0)?.id).toBe("b");
    expect(nodeAt(nodes, 0, 9.5)).toBeNull();
  });

  it("zooms around the pointer between 0.25 and 4", () => {
    const v = zoomAt({ scale: 1, x: 0, y: 0 }, 1, 100, 100);
    expect(v.scale).toBeCloseTo(1.12);
    expect(v.x).toBeCloseTo(100 - 100 * 1.12);
    expect(zoomAt({ scale: 3.9, x: 0, y: 0 }, 5, 0, 0).scale).toBe(4);
    expect(zoomAt({ scale: 0.3, x: 0, y: 0 }, -5, 0, 0).scale).toBe(0.25);
  });
});
