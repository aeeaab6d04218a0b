// The Connections diagram's drawing: the sources as boxes around Tuvora's hub, each joined to it by
// a curve, with how long a particle takes along each connected line.

export type DiagramState = "connected" | "attention" | "off" | "connecting";

export const WIDE_FROM = 600;
const NODE_W = 124;
const NODE_H = 34;
const HUB_W = 112;
const HUB_H = 46;
const GAP = 12;
const PAD = 16;
const GAP_TO_BOX = 6;
const PULL = 14;
const SPEED = 42;
const SAMPLES = 24;

export interface Box {
  name: string;
  state: DiagramState;
  x: number;
  y: number;
  w: number;
  h: number;
  hub?: boolean;
}

export interface Line {
  key: string;
  name: string;
  state: DiagramState;
  d: string;
  length: number;
  seconds: number;
}

type Point = [number, number];

function cubicAt(p0: Point, p1: Point, p2: Point, p3: Point, t: number): Point {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  return [a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0], a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1]];
}

// The length of a cubic curve, measured along 24 points of it.
export function curveLength(p0: Point, p1: Point, p2: Point, p3: Point): number {
  let length = 0;
  let last = p0;
  for (let i = 1; i <= SAMPLES; i++) {
    const next = cubicAt(p0, p1, p2, p3, i / SAMPLES);
    length += Math.hypot(next[0] - last[0], next[1] - last[1]);
    last = next;
  }
  return length;
}

// A particle's trip: the line's length at 42 px a second, between 2.6 and 5.6 seconds.
export const tripSeconds = (length: number) => Math.min(5.6, Math.max(2.6, length / SPEED));

const round = (n: number) => Math.round(n * 10) / 10;

export function diagramLayout(nodes: ReadonlyArray<{ name: string; state: DiagramState }>, width: number) {
  const wide = width >= WIDE_FROM;
  const w = Math.max(width, 2 * NODE_W + HUB_W + 4 * PAD);
  const half = Math.ceil(nodes.length / 2);
  const sides: Array<Array<{ name: string; state: DiagramState }>> = wide ? [nodes.slice(0, half), nodes.slice(half)] : [[...nodes], []];
  const tallest = Math.max(...sides.map((s) => s.length));
  const height = tallest * NODE_H + (tallest - 1) * GAP + 2 * PAD;
  const hub: Box = {
    name: "Tuvora",
    state: "connected",
    x: wide ? (w - HUB_W) / 2 : w - PAD - HUB_W - PULL,
    y: (height - HUB_H) / 2,
    w: HUB_W,
    h: HUB_H,
    hub: true,
  };
  const boxes: Box[] = [];
  const lines: Line[] = [];
  sides.forEach((side, s) => {
    const left = s === 0;
    const top = (height - (side.length * NODE_H + (side.length - 1) * GAP)) / 2;
    side.forEach((node, i) => {
      const pulled = node.state === "off" || node.state === "connecting" ? PULL : 0;
      const x = left ? PAD + PULL - pulled : w - PAD - PULL - NODE_W + pulled;
      const y = top + i * (NODE_H + GAP);
      boxes.push({ name: node.name, state: node.state, x, y, w: NODE_W, h: NODE_H });
      const start: Point = [left ? x + NODE_W + GAP_TO_BOX : x - GAP_TO_BOX, y + NODE_H / 2];
      const end: Point = [left ? hub.x - GAP_TO_BOX : hub.x + HUB_W + GAP_TO_BOX, hub.y + HUB_H / 2];
      const dx = end[0] - start[0];
      const c1: Point = [start[0] + dx * 0.55, start[1]];
      const c2: Point = [start[0] + dx * 0.45, end[1]];
      const length = curveLength(start, c1, c2, end);
      lines.push({
        key: node.name.toLowerCase().replace(/\s+/g, "-"),
        name: node.name,
        state: node.state,
        d: `M${round(start[0])},${round(start[1])} C${round(c1[0])},${round(c1[1])} ${round(c2[0])},${round(c2[1])} ${round(end[0])},${round(end[1])}`,
        length,
        seconds: round(tripSeconds(length)),
      });
    });
  });
  return { wide, width: w, height, boxes: [...boxes, hub], lines };
}

// When a source turns connected its line plays an arrival of 1.3 s; several at once start 140 ms
// apart, in the diagram's order. Nothing arrives on the first drawing.
export const ARRIVAL_SECONDS = 1.3;
export const ARRIVAL_STAGGER = 0.14;

export function arrivals(
  before: ReadonlyMap<string, DiagramState> | null,
  now: ReadonlyArray<{ name: string; state: DiagramState }>,
): Array<{ name: string; delay: number }> {
  if (!before) return [];
  const turned = now.filter((n) => n.state === "connected" && before.has(n.name) && before.get(n.name) !== "connected");
  return turned.map((n, i) => ({ name: n.name, delay: Math.round(i * ARRIVAL_STAGGER * 1000) / 1000 }));
}
