// Diagram artifacts: boxes and arrows the model describes as JSON, checked strictly and laid out in
// layers by fixed rules (cycles broken by a depth-first search, longest-path layers, barycentre
// ordering, least-squares cross positions, spread ports and lanes, orthogonal routes).

import { cleanField } from "../turn";
import { isObject, optionalText, parseObject, requiredText, wrapText } from "./text";

export type DiagramRole = "start" | "step" | "cause" | "effect" | "outcome" | "risk" | "note";
export type DiagramDirection = "down" | "right";

export const ROLES: readonly DiagramRole[] = ["start", "step", "cause", "effect", "outcome", "risk", "note"];
export const ROLE_NAMES: Record<DiagramRole, string> = {
  start: "Start",
  step: "Step",
  cause: "Cause",
  effect: "Effect",
  outcome: "Outcome",
  risk: "Risk",
  note: "Aside",
};

export interface DiagramNode {
  id: string;
  label: string;
  note: string | null;
  role: DiagramRole | null;
}

export interface DiagramEdge {
  from: string;
  to: string;
  label: string | null;
}

export interface Diagram {
  title: string;
  direction: DiagramDirection;
  nodes: DiagramNode[];
  edges: DiagramEdge[];
}

const DIAGRAM_FORMAT =
  'A diagram artifact must be JSON: {"title":"...","direction":"down","nodes":[{"id":"a","label":"...","note":"...","role":"cause"}],"edges":[{"from":"a","to":"b","label":"..."}]}, with direction down or right, node ids of letters, digits, - and _, an optional role of start, step, cause, effect, outcome, risk or note, and every edge between two node ids';

const ID = /^[A-Za-z0-9_-]{1,32}$/;

const q = (text: string): string => `"${text}"`;

export function checkDiagram(content: unknown): Diagram | string {
  const problem = (text: string): string => `${DIAGRAM_FORMAT}. Problem: ${text}`;
  const raw = parseObject(content);
  if (!raw) return problem("the content is not a JSON object.");
  const title = requiredText(raw.title, 120);
  if (title === "") return problem("title is missing.");
  const direction = raw.direction === undefined || raw.direction === null ? "down" : raw.direction;
  if (direction !== "down" && direction !== "right") return problem('direction must be "down" or "right".');
  if (!Array.isArray(raw.nodes) || raw.nodes.length === 0) return problem("nodes must be a list with at least one node.");
  if (raw.nodes.length > 24) return problem(`there are ${raw.nodes.length} nodes; at most 24 are drawn. Group steps together.`);
  const nodes: DiagramNode[] = [];
  const ids = new Set<string>();
  for (const [i, n] of raw.nodes.entries()) {
    const k = i + 1;
    if (!isObject(n)) return problem(`node ${k} is not an object like {"id":"a","label":"..."}.`);
    const id = typeof n.id === "string" ? n.id.trim() : "";
    if (!ID.test(id)) {
      const got = typeof n.id === "string" ? cleanField(n.id, 40) : n.id === undefined ? "" : cleanField(JSON.stringify(n.id) ?? "", 40);
      return problem(`node ${k} needs an id of 1 to 32 letters, digits, - or _ (got ${JSON.stringify(got)}).`);
    }
    if (ids.has(id)) return problem(`two nodes have the id ${q(id)}; ids must be unique.`);
    ids.add(id);
    const label = requiredText(n.label, 60);
    if (label === "") return problem(`node ${q(id)} has no label.`);
    const roleText = typeof n.role === "string" ? n.role.trim().toLowerCase() : "";
    const role = (ROLES as readonly string[]).includes(roleText) ? (roleText as DiagramRole) : null;
    nodes.push({ id, label, note: optionalText(n.note, 120), role });
  }
  const rawEdges = raw.edges === undefined || raw.edges === null ? [] : raw.edges;
  if (!Array.isArray(rawEdges)) return problem("edges must be a list.");
  if (rawEdges.length > 40) return problem(`there are ${rawEdges.length} edges; at most 40 are drawn.`);
  const edges: DiagramEdge[] = [];
  const pairs = new Set<string>();
  const idList = nodes.map((n) => n.id).join(", ");
  for (const [i, e] of rawEdges.entries()) {
    const k = i + 1;
    if (!isObject(e)) return problem(`edge ${k} is not an object like {"from":"a","to":"b"}.`);
    const from = typeof e.from === "string" ? e.from.trim() : "";
    const to = typeof e.to === "string" ? e.to.trim() : "";
    if (!ids.has(from)) return problem(`edge ${k} from ${JSON.stringify(endText(e.from))}, which is not a node id. The ids are ${idList}.`);
    if (!ids.has(to)) return problem(`edge ${k} to ${JSON.stringify(endText(e.to))}, which is not a node id. The ids are ${idList}.`);
    if (from === to) return problem(`edge ${k} goes from ${q(from)} to itself.`);
    const pair = JSON.stringify([from, to]);
    if (pairs.has(pair)) return problem(`there are two edges from ${q(from)} to ${q(to)}; keep one.`);
    pairs.add(pair);
    edges.push({ from, to, label: optionalText(e.label, 40) });
  }
  return { title, direction, nodes, edges };
}

const endText = (v: unknown): string => (typeof v === "string" ? cleanField(v, 40) : v === undefined ? "" : cleanField(JSON.stringify(v) ?? "", 40));

export function readDiagram(content: unknown): Diagram | null {
  const out = checkDiagram(content);
  return typeof out === "string" ? null : out;
}

// Layout.

export const BOX_WIDTH = 168;
const DUMMY_CROSS = 14;
const BOX_GAP = 28;
const DUMMY_GAP = 14;

export interface DiagramBox {
  index: number;
  id: string;
  layer: number;
  x: number;
  y: number;
  width: number;
  height: number;
  labelLines: string[];
  noteLines: string[];
  labelY: number[];
  noteY: number[];
  title: string;
}

export interface DiagramRoute {
  edge: number;
  from: number;
  to: number;
  reversed: boolean;
  points: [number, number][];
  label: { text: string; x: number; y: number; anchor: "start" | "middle" } | null;
  title: string;
}

export interface DiagramLayout {
  width: number;
  height: number;
  layers: number;
  // Node indexes of each layer in their drawn order.
  order: number[][];
  boxes: DiagramBox[];
  routes: DiagramRoute[];
  // Gap between two neighbours of a layer (by item), exposed so the gap rule can be checked.
  minGap: (layer: number, i: number) => number;
  crossOf: (layer: number, i: number) => number;
  itemCount: (layer: number) => number;
}

interface Item {
  node: number | null; // null for a dummy
  edge: number; // the edge a dummy carries (or -1)
  layer: number;
  cross: number; // size across the flow
  thick: number; // size along the flow
  pos: number; // cross position of its centre
  preds: Item[];
  succs: Item[];
}

const mean = (xs: number[]): number => xs.reduce((a, b) => a + b, 0) / xs.length;

// The closest order-preserving placement to `wish` keeping at least `gap[i]` between items i and
// i + 1, in the least-squares sense: shift out the gaps, pool adjacent violators, shift back.
export function placeWithGaps(wish: number[], gap: number[]): number[] {
  const offset: number[] = [0];
  for (let i = 1; i < wish.length; i++) offset.push(offset[i - 1] + gap[i - 1]);
  const blocks: { sum: number; count: number }[] = [];
  for (let i = 0; i < wish.length; i++) {
    blocks.push({ sum: wish[i] - offset[i], count: 1 });
    while (blocks.length > 1) {
      const b = blocks[blocks.length - 1];
      const a = blocks[blocks.length - 2];
      if (a.sum / a.count <= b.sum / b.count) break;
      blocks.pop();
      a.sum += b.sum;
      a.count += b.count;
    }
  }
  const out: number[] = [];
  for (const b of blocks) for (let k = 0; k < b.count; k++) out.push(b.sum / b.count + offset[out.length]);
  return out;
}

export function layoutDiagram(diagram: Diagram): DiagramLayout {
  const down = diagram.direction === "down";
  const n = diagram.nodes.length;
  const index = new Map(diagram.nodes.map((node, i) => [node.id, i]));
  const edges = diagram.edges.map((e) => ({ from: index.get(e.from) ?? 0, to: index.get(e.to) ?? 0, label: e.label }));

  // Box sizes.
  const sizes = diagram.nodes.map((node) => {
    const labelLines = wrapText(node.label, 19, 3);
    const noteLines = node.note ? wrapText(node.note, 22, 2) : [];
    const height = Math.max(40, 12 + 18 * labelLines.length + (node.note ? 4 + 15 * noteLines.length : 0) + 12);
    return { labelLines, noteLines, width: BOX_WIDTH, height };
  });

  // Back edges: a depth-first search from each unvisited node, in node order.
  const out: number[][] = diagram.nodes.map(() => []);
  edges.forEach((e, k) => out[e.from].push(k));
  const state = new Array<number>(n).fill(0); // 0 unseen, 1 on the path, 2 done
  const back = new Array<boolean>(edges.length).fill(false);
  for (let start = 0; start < n; start++) {
    if (state[start] !== 0) continue;
    const stack: { node: number; next: number }[] = [{ node: start, next: 0 }];
    state[start] = 1;
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      if (top.next >= out[top.node].length) {
        state[top.node] = 2;
        stack.pop();
        continue;
      }
      const k = out[top.node][top.next++];
      const to = edges[k].to;
      if (state[to] === 1) back[k] = true;
      else if (state[to] === 0) {
        state[to] = 1;
        stack.push({ node: to, next: 0 });
      }
    }
  }
  const flow = edges.map((e, k) => (back[k] ? { from: e.to, to: e.from } : { from: e.from, to: e.to }));

  // Layers: longest path from the sources.
  const layerOf = new Array<number>(n).fill(-1);
  const incoming: number[][] = diagram.nodes.map(() => []);
  flow.forEach((e) => incoming[e.to].push(e.from));
  const settle = (v: number): number => {
    if (layerOf[v] >= 0) return layerOf[v];
    layerOf[v] = 0; // the flow has no cycles once back edges are reversed
    layerOf[v] = incoming[v].length === 0 ? 0 : 1 + Math.max(...incoming[v].map(settle));
    return layerOf[v];
  };
  for (let v = 0; v < n; v++) settle(v);
  const layerCount = Math.max(...layerOf) + 1;

  // Items: boxes in node order, then one dummy per layer crossed by a long edge.
  const crossOfBox = (v: number): number => (down ? sizes[v].width : sizes[v].height);
  const thickOfBox = (v: number): number => (down ? sizes[v].height : sizes[v].width);
  const layers: Item[][] = Array.from({ length: layerCount }, () => []);
  const boxItems: Item[] = diagram.nodes.map((_, v) => {
    const item: Item = { node: v, edge: -1, layer: layerOf[v], cross: crossOfBox(v), thick: thickOfBox(v), pos: 0, preds: [], succs: [] };
    layers[layerOf[v]].push(item);
    return item;
  });
  const chains: Item[][] = flow.map((e, k) => {
    const chain: Item[] = [boxItems[e.from]];
    for (let l = layerOf[e.from] + 1; l < layerOf[e.to]; l++) {
      const dummy: Item = { node: null, edge: k, layer: l, cross: DUMMY_CROSS, thick: 0, pos: 0, preds: [], succs: [] };
      layers[l].push(dummy);
      chain.push(dummy);
    }
    chain.push(boxItems[e.to]);
    for (let i = 0; i + 1 < chain.length; i++) {
      chain[i].succs.push(chain[i + 1]);
      chain[i + 1].preds.push(chain[i]);
    }
    return chain;
  });

  // Order within layers: four rounds of barycentre sweeps down and up.
  const position = new Map<Item, number>();
  const number = (layer: Item[]): void => layer.forEach((item, i) => position.set(item, i));
  layers.forEach(number);
  const sortBy = (layer: Item[], neighbours: (item: Item) => Item[]): void => {
    const keyed = layer.map((item) => {
      const ns = neighbours(item);
      const own = position.get(item) ?? 0;
      return { item, own, key: ns.length === 0 ? own : mean(ns.map((x) => position.get(x) ?? 0)) };
    });
    keyed.sort((a, b) => a.key - b.key || a.own - b.own);
    keyed.forEach((k, i) => (layer[i] = k.item));
    number(layer);
  };
  for (let round = 0; round < 4; round++) {
    for (let l = 1; l < layerCount; l++) sortBy(layers[l], (item) => item.preds);
    for (let l = layerCount - 2; l >= 0; l--) sortBy(layers[l], (item) => item.succs);
  }

  // Cross positions: pack and centre, then eight rounds of least-squares placement.
  const gapBetween = (a: Item, b: Item): number => (a.cross + b.cross) / 2 + (a.node === null || b.node === null ? DUMMY_GAP : BOX_GAP);
  const gapsOf = (layer: Item[]): number[] => layer.slice(1).map((item, i) => gapBetween(layer[i], item));
  for (const layer of layers) {
    const gaps = gapsOf(layer);
    let at = 0;
    layer.forEach((item, i) => {
      if (i > 0) at += gaps[i - 1];
      item.pos = at;
    });
    if (layer.length > 0) {
      const first = layer[0];
      const last = layer[layer.length - 1];
      const mid = (first.pos - first.cross / 2 + last.pos + last.cross / 2) / 2;
      for (const item of layer) item.pos -= mid;
    }
  }
  for (let round = 0; round < 8; round++) {
    for (const layer of layers) {
      const wish = layer.map((item) => {
        const ns = [...item.preds, ...item.succs];
        return ns.length === 0 ? item.pos : mean(ns.map((x) => x.pos));
      });
      const placed = placeWithGaps(wish, gapsOf(layer));
      layer.forEach((item, i) => (item.pos = placed[i]));
    }
  }

  // Along positions.
  const anyLabel = edges.some((e) => e.label !== null);
  const gap = down ? 56 : anyLabel ? 128 : 64;
  const layerStart: number[] = [];
  const layerThick = layers.map((layer) => Math.max(0, ...layer.map((item) => item.thick)));
  for (let l = 0; l < layerCount; l++) layerStart.push(l === 0 ? 20 : layerStart[l - 1] + layerThick[l - 1] + gap);
  const all = layers.flat();
  const minEdge = Math.min(...all.map((item) => item.pos - item.cross / 2));
  const maxEdge = Math.max(...all.map((item) => item.pos + item.cross / 2));
  const shift = 20 - minEdge;
  for (const item of all) item.pos += shift;
  const crossExtent = maxEdge - minEdge + 40;
  const alongExtent = layerStart[layerCount - 1] + layerThick[layerCount - 1] + 20;

  const alongStart = (item: Item): number => layerStart[item.layer] + (layerThick[item.layer] - item.thick) / 2;
  const crossStart = (item: Item): number => item.pos - item.cross / 2;
  const xy = (cross: number, along: number): [number, number] => (down ? [cross, along] : [along, cross]);

  // Ports: routes leaving (or entering) one box are spread along its side.
  const exitPort = new Map<number, number>();
  const entryPort = new Map<number, number>();
  const spread = (box: Item, ks: number[], other: (k: number) => Item, ports: Map<number, number>): void => {
    const sorted = [...ks].sort((a, b) => other(a).pos - other(b).pos || a - b);
    sorted.forEach((k, i) => ports.set(k, crossStart(box) + 12 + ((i + 1) / (sorted.length + 1)) * (box.cross - 24)));
  };
  for (const box of boxItems) {
    const v = box.node as number;
    const leaving = flow.map((e, k) => (e.from === v ? k : -1)).filter((k) => k >= 0);
    const entering = flow.map((e, k) => (e.to === v ? k : -1)).filter((k) => k >= 0);
    spread(box, leaving, (k) => chains[k][1], exitPort);
    spread(box, entering, (k) => chains[k][chains[k].length - 2], entryPort);
  }
  const crossAt = (k: number, i: number): number => {
    const chain = chains[k];
    if (i === 0) return exitPort.get(k) ?? chain[0].pos;
    if (i === chain.length - 1) return entryPort.get(k) ?? chain[i].pos;
    return chain[i].pos;
  };

  // Lanes: routes crossing the gap after each layer, sorted by where they leave it.
  const lane = new Map<string, number>();
  for (let l = 0; l + 1 < layerCount; l++) {
    const crossing: { k: number; i: number; at: number }[] = [];
    chains.forEach((chain, k) => chain.forEach((item, i) => item.layer === l && i + 1 < chain.length && crossing.push({ k, i, at: crossAt(k, i) })));
    crossing.sort((a, b) => a.at - b.at || a.k - b.k);
    const spacing = Math.min(5, (gap / 2 - 10) / Math.max(1, crossing.length));
    const middle = layerStart[l] + layerThick[l] + gap / 2;
    crossing.forEach((c, j) => lane.set(`${c.k}:${c.i}`, middle + (j - (crossing.length - 1) / 2) * spacing));
  }

  const boxes: DiagramBox[] = boxItems.map((item) => {
    const v = item.node as number;
    const node = diagram.nodes[v];
    const s = sizes[v];
    const [x, y] = xy(crossStart(item), alongStart(item));
    const noteTop = 12 + 18 * s.labelLines.length + 4 + 11;
    return {
      index: v,
      id: node.id,
      layer: item.layer,
      x,
      y,
      width: s.width,
      height: s.height,
      labelLines: s.labelLines,
      noteLines: s.noteLines,
      labelY: s.labelLines.map((_, i) => 25 + 18 * i),
      noteY: s.noteLines.map((_, i) => noteTop + 15 * i),
      title: node.note ? `${node.label}: ${node.note}` : node.label,
    };
  });

  const routes: DiagramRoute[] = edges.map((e, k) => {
    const chain = chains[k];
    const pts: [number, number][] = [];
    const push = (cross: number, along: number): void => {
      const p = xy(cross, along);
      const last = pts[pts.length - 1];
      if (last && Math.abs(last[0] - p[0]) < 1e-9 && Math.abs(last[1] - p[1]) < 1e-9) return;
      pts.push(p);
    };
    const first = chain[0];
    push(crossAt(k, 0), alongStart(first) + first.thick);
    let labelAt: DiagramRoute["label"] = null;
    for (let i = 0; i + 1 < chain.length; i++) {
      const laneAt = lane.get(`${k}:${i}`) ?? 0;
      const fromCross = crossAt(k, i);
      const toCross = crossAt(k, i + 1);
      push(fromCross, laneAt);
      push(toCross, laneAt);
      if (i === 0 && e.label) {
        const text = cleanField(e.label, 18);
        if (Math.abs(fromCross - toCross) < 0.5) {
          const [x, y] = down ? [fromCross + 6, laneAt + 4] : [laneAt, fromCross - 6];
          labelAt = { text, x, y, anchor: down ? "start" : "middle" };
        } else {
          const mid = (fromCross + toCross) / 2;
          const [x, y] = down ? [mid, laneAt + 4] : [laneAt, mid];
          labelAt = { text, x, y, anchor: "middle" };
        }
      }
      const next = chain[i + 1];
      if (i + 1 < chain.length - 1) push(toCross, layerStart[next.layer] + layerThick[next.layer]);
      else push(toCross, alongStart(next));
    }
    const points = back[k] ? pts.reverse() : pts;
    // Drop middle points that lie on a straight line.
    const clean = points.filter((p, i) => {
      if (i === 0 || i === points.length - 1) return true;
      const a = points[i - 1];
      const b = points[i + 1];
      return !((a[0] === p[0] && p[0] === b[0]) || (a[1] === p[1] && p[1] === b[1]));
    });
    const fromLabel = diagram.nodes[e.from].label;
    const toLabel = diagram.nodes[e.to].label;
    return {
      edge: k,
      from: e.from,
      to: e.to,
      reversed: back[k],
      points: clean,
      label: labelAt,
      title: `${fromLabel} to ${toLabel}${e.label ? `: ${e.label}` : ""}`,
    };
  });

  return {
    width: down ? crossExtent : alongExtent,
    height: down ? alongExtent : crossExtent,
    layers: layerCount,
    order: layers.map((layer) => layer.filter((item) => item.node !== null).map((item) => item.node as number)),
    boxes,
    routes,
    minGap: (l, i) => gapBetween(layers[l][i], layers[l][i + 1]),
    crossOf: (l, i) => layers[l][i].pos,
    itemCount: (l) => layers[l].length,
  };
}

// What the diagram's picture says to a screen reader.
export function diagramLabel(diagram: Diagram): string {
  const boxes = diagram.nodes.length;
  const arrows = diagram.edges.length;
  const way = diagram.direction === "down" ? "top to bottom" : "left to right";
  return `Diagram: ${diagram.title}. ${boxes} ${boxes === 1 ? "box" : "boxes"} and ${arrows} ${arrows === 1 ? "arrow" : "arrows"}, running ${way}.`;
}

// "a", "a and b", "a, b and c".
export function listText(items: string[]): string {
  if (items.length <= 1) return items.join("");
  return `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
}

// A box's spoken label: label, role, note, what leads into it and what it leads to.
export function boxLabel(diagram: Diagram, index: number): string {
  const node = diagram.nodes[index];
  const follows = diagram.edges.filter((e) => e.to === node.id).map((e) => labelOf(diagram, e.from));
  const leads = diagram.edges.filter((e) => e.from === node.id).map((e) => labelOf(diagram, e.to));
  const parts = [node.label];
  if (node.role) parts.push(ROLE_NAMES[node.role]);
  if (node.note) parts.push(node.note);
  if (follows.length > 0) parts.push(`Follows ${listText(follows)}`);
  if (leads.length > 0) parts.push(`Leads to ${listText(leads)}`);
  return parts.join(". ");
}

const labelOf = (diagram: Diagram, id: string): string => diagram.nodes.find((n) => n.id === id)?.label ?? id;
