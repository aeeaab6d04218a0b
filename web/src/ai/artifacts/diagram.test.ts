import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { boxLabel, checkDiagram, diagramLabel, layoutDiagram, placeWithGaps, readDiagram, type Diagram } from "./diagram";
import { wrapText } from "./text";

const diagram = (over: Record<string, unknown> = {}): string =>
  JSON.stringify({
    title: "Photosynthesis",
    nodes: [
      { id: "a", label: "Light" },
      { id: "b", label: "Sugar" },
    ],
    edges: [{ from: "a", to: "b" }],
    ...over,
  });

const nodes = (n: number): { id: string; label: string }[] => Array.from({ length: n }, (_, i) => ({ id: `n${i}`, label: `Node ${i}` }));

describe("diagram check", () => {
  it.each([
    ["not JSON", "boxes", "the content is not a JSON object."],
    ["no title", diagram({ title: "" }), "title is missing."],
    ["bad direction", diagram({ direction: "up" }), 'direction must be "down" or "right".'],
    ["no nodes", diagram({ nodes: [] }), "nodes must be a list with at least one node."],
    ["25 nodes", diagram({ nodes: nodes(25) }), "there are 25 nodes; at most 24 are drawn. Group steps together."],
    ["node not object", diagram({ nodes: [1] }), 'node 1 is not an object like {"id":"a","label":"..."}.'],
    ["bad id", diagram({ nodes: [{ id: "a b", label: "x" }] }), 'node 1 needs an id of 1 to 32 letters, digits, - or _ (got "a b").'],
    ["same id", diagram({ nodes: [{ id: "a", label: "x" }, { id: " a ", label: "y" }] }), 'two nodes have the id "a"; ids must be unique.'],
    ["no label", diagram({ nodes: [{ id: "a" }] }), 'node "a" has no label.'],
    ["edges not list", diagram({ edges: {} }), "edges must be a list."],
    ["41 edges", diagram({ edges: Array.from({ length: 41 }, () => ({})) }), "there are 41 edges; at most 40 are drawn."],
    ["edge not object", diagram({ edges: ["a"] }), 'edge 1 is not an object like {"from":"a","to":"b"}.'],
    ["unknown from", diagram({ edges: [{ from: "c", to: "a" }] }), 'edge 1 from "c", which is not a node id. The ids are a, b.'],
    ["unknown to", diagram({ edges: [{ from: "a", to: "z" }] }), 'edge 1 to "z", which is not a node id. The ids are a, b.'],
    ["self edge", diagram({ edges: [{ from: "a", to: "a" }] }), 'edge 1 goes from "a" to itself.'],
    ["two edges", diagram({ edges: [{ from: "a", to: "b" }, { from: "a", to: "b", label: "again" }] }), 'there are two edges from "a" to "b"; keep one.'],
  ])("%s", (_, content, message) => {
    const out = checkDiagram(content) as string;
    expect(out.startsWith('A diagram artifact must be JSON: {"title":"...","direction":"down"')).toBe(true);
    expect(out.split("every edge between two node ids. Problem: ")[1]).toBe(message);
  });

  it("cleans roles, notes and a missing direction", () => {
    const out = readDiagram(diagram({ nodes: [{ id: " a ", label: "L", role: " Cause ", note: " " }, { id: "b", label: "M", role: "villain" }] })) as Diagram;
    expect(out.direction).toBe("down");
    expect(out.nodes).toEqual([
      { id: "a", label: "L", note: null, role: "cause" },
      { id: "b", label: "M", note: null, role: null },
    ]);
    expect(diagramLabel(out)).toBe("Diagram: Photosynthesis. 2 boxes and 1 arrow, running top to bottom.");
    expect(boxLabel(out, 0)).toBe("L. Cause. Leads to M");
  });
});

describe("wrapping", () => {
  it.each([
    ["short", "Light reactions", 19, 3, ["Light reactions"]],
    ["words", "The light reactions make ATP and NADPH", 19, 3, ["The light reactions", "make ATP and NADPH"]],
    ["long word split", "Photophosphorylation", 19, 3, ["Photophosphorylatio", "n"]],
    ["too many lines", "one two three four five six seven eight", 9, 2, ["one two", "three fo…"]],
  ])("%s", (_, text, width, max, lines) => expect(wrapText(text, width, max)).toEqual(lines));
});

describe("diagram layout", { timeout: 30_000 }, () => {
  it("a cycle a→b→c→a lays out in three layers with one reversed route drawn from c to a", () => {
    const d = readDiagram(
      diagram({
        nodes: [
          { id: "a", label: "A" },
          { id: "b", label: "B" },
          { id: "c", label: "C" },
        ],
        edges: [
          { from: "a", to: "b" },
          { from: "b", to: "c" },
          { from: "c", to: "a" },
        ],
      }),
    ) as Diagram;
    const layout = layoutDiagram(d);
    expect(layout.layers).toBe(3);
    expect(layout.boxes.map((b) => b.layer)).toEqual([0, 1, 2]);
    expect(layout.routes.map((r) => r.reversed)).toEqual([false, false, true]);
    const back = layout.routes[2];
    const c = layout.boxes[2];
    const a = layout.boxes[0];
    // Starts at c's top side and ends at a's bottom side, so the arrowhead points at a.
    expect(back.points[0][1]).toBeCloseTo(c.y, 9);
    expect(back.points[back.points.length - 1][1]).toBeCloseTo(a.y + a.height, 9);
    expect(back.title).toBe("C to A");
  });

  it("sizes boxes and places layers along the flow", () => {
    const d = readDiagram(diagram({ nodes: [{ id: "a", label: "Light", note: "From the sun" }, { id: "b", label: "Sugar" }] })) as Diagram;
    const layout = layoutDiagram(d);
    const [a, b] = layout.boxes;
    expect([a.width, a.height, b.height]).toEqual([168, 12 + 18 + 4 + 15 + 12, 42]);
    expect(a.y).toBe(20);
    expect(b.y).toBe(20 + a.height + 56);
    expect(Math.min(a.x, b.x)).toBe(20);
    expect(layout.width).toBe(168 + 40);
    expect(layout.height).toBe(b.y + 42 + 20);
    expect(a.labelY).toEqual([25]);
    expect(a.noteY).toEqual([12 + 18 + 4 + 11]);
    // A single straight route from a's bottom to b's top.
    expect(layout.routes[0].points).toEqual([
      [a.x + 84, a.y + a.height],
      [b.x + 84, b.y],
    ]);
  });

  it("a right-flowing diagram with labels leaves 128 between layers", () => {
    const d = readDiagram(diagram({ direction: "right", edges: [{ from: "a", to: "b", label: "becomes" }] })) as Diagram;
    const layout = layoutDiagram(d);
    expect(layout.boxes[1].x - (layout.boxes[0].x + 168)).toBe(128);
    expect(layout.routes[0].label?.text).toBe("becomes");
  });

  it("places with gaps by least squares", () => {
    expect(placeWithGaps([0, 0], [10])).toEqual([-5, 5]);
    expect(placeWithGaps([0, 100], [10])).toEqual([0, 100]);
    expect(placeWithGaps([5, 0, 0], [10, 10])).toEqual([-8.333333333333334, 1.6666666666666661, 11.666666666666666]);
  });

  it("no two items of a layer are closer than their gap", () => {
    const graph = fc
      .integer({ min: 1, max: 24 })
      .chain((n) =>
        fc.record({
          n: fc.constant(n),
          edges: fc.uniqueArray(fc.tuple(fc.nat(n - 1), fc.nat(n - 1)), { maxLength: 40, selector: ([a, b]) => `${a}-${b}` }),
          right: fc.boolean(),
          notes: fc.array(fc.boolean(), { minLength: n, maxLength: n }),
        }),
      );
    fc.assert(
      fc.property(graph, ({ n, edges, right, notes }) => {
        const d: Diagram = {
          title: "T",
          direction: right ? "right" : "down",
          nodes: Array.from({ length: n }, (_, i) => ({ id: `n${i}`, label: `Box ${i}`, note: notes[i] ? "a note that wraps onto two lines here" : null, role: null })),
          edges: edges.filter(([a, b]) => a !== b).map(([a, b]) => ({ from: `n${a}`, to: `n${b}`, label: null })),
        };
        const layout = layoutDiagram(d);
        for (let l = 0; l < layout.layers; l++) {
          for (let i = 0; i + 1 < layout.itemCount(l); i++) {
            expect(layout.crossOf(l, i + 1) - layout.crossOf(l, i)).toBeGreaterThanOrEqual(layout.minGap(l, i) - 1e-6);
          }
        }
        for (const b of layout.boxes) {
          expect(b.x).toBeGreaterThanOrEqual(20 - 1e-6);
          expect(b.x + b.width).toBeLessThanOrEqual(layout.width - 20 + 1e-6);
        }
      }),
      { numRuns: 100 },
    );
  });
});
