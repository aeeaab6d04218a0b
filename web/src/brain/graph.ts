// The note graph: notes as nodes, wikilinks as undirected links, grouped by their top folder; and
// its layout by a d3-force simulation that is stepped by hand, a slice at a time, so the page never
// stalls while a large folder settles.
import { forceCollide, forceLink, forceManyBody, forceSimulation, forceX, forceY, type Simulation, type SimulationLinkDatum } from "d3-force";

export interface GraphNote {
  path: string;
  title: string;
  // The note paths its wikilinks resolve to (unresolved links are left out).
  links: Iterable<string | null>;
}

export interface GraphNode {
  id: string;
  title: string;
  group: string;
  degree: number;
}

export interface NoteGraph {
  nodes: GraphNode[];
  links: { source: string; target: string }[];
  groups: { name: string; count: number }[];
  omitted: number;
}

export const MAX_NODES = 800;

export const nodeRadius = (degree: number) => Math.min(9, 3.2 + 1.5 * Math.sqrt(degree));

export function groupOf(path: string, unitCodes: ReadonlySet<string>): string {
  const slash = path.indexOf("/");
  if (slash < 0) return "Notes";
  const first = path.slice(0, slash);
  return unitCodes.has(first.toUpperCase()) ? first.toUpperCase() : first;
}

export function buildGraph(notes: readonly GraphNote[], unitCodes: readonly string[]): NoteGraph {
  const codes = new Set(unitCodes.map((c) => c.toUpperCase()));
  const known = new Set(notes.map((n) => n.path));
  const degree = new Map<string, number>();
  const pairs = new Map<string, { source: string; target: string }>();
  for (const note of notes) {
    for (const target of note.links) {
      if (!target || target === note.path || !known.has(target)) continue;
      const [a, b] = note.path < target ? [note.path, target] : [target, note.path];
      const key = `${a}\n${b}`;
      if (pairs.has(key)) continue;
      pairs.set(key, { source: note.path, target });
      degree.set(a, (degree.get(a) ?? 0) + 1);
      degree.set(b, (degree.get(b) ?? 0) + 1);
    }
  }
  let nodes = notes.map((n) => ({ id: n.path, title: n.title, group: groupOf(n.path, codes), degree: degree.get(n.path) ?? 0 }));
  let omitted = 0;
  if (nodes.length > MAX_NODES) {
    // A stable sort keeps folder order among notes with equally many links.
    nodes = [...nodes].sort((a, b) => b.degree - a.degree).slice(0, MAX_NODES);
    omitted = notes.length - MAX_NODES;
  }
  const kept = new Set(nodes.map((n) => n.id));
  const links = [...pairs.values()].filter((l) => kept.has(l.source) && kept.has(l.target));
  const counts = new Map<string, number>();
  for (const n of nodes) counts.set(n.group, (counts.get(n.group) ?? 0) + 1);
  const groups = [...counts].map(([name, count]) => ({ name, count })).sort((a, b) => b.count - a.count || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  return { nodes, links, groups, omitted };
}

// The most linked notes, ties by title.
export function mostLinked(graph: NoteGraph, count = 14): GraphNode[] {
  return graph.nodes
    .filter((n) => n.degree > 0)
    .sort((a, b) => b.degree - a.degree || a.title.localeCompare(b.title))
    .slice(0, count);
}

export function cutTitle(title: string): string {
  return title.length > 28 ? `${title.slice(0, 27)}…` : title;
}

// Layout

export interface SimNode extends GraphNode {
  index: number;
  x: number;
  y: number;
  vx: number;
  vy: number;
  // Where a dragged node is held; null when free.
  fx: number | null;
  fy: number | null;
  anchorX: number;
  anchorY: number;
  r: number;
}

export const LAYOUT = {
  linkDistance: 46,
  linkStrength: 0.5,
  charge: -130,
  chargeMax: 340,
  collidePad: 3,
  anchorStrength: 0.11,
  alphaDecay: 0.035,
  alphaMin: 0.02,
  velocityKeep: 0.6,
  reheat: 0.12,
} as const;

export const DEFAULT_SIZE = { width: 720, height: 460 };

export class GraphLayout {
  readonly nodes: SimNode[];
  readonly links: { source: SimNode; target: SimNode }[];
  private readonly sim: Simulation<SimNode, SimulationLinkDatum<SimNode>>;

  constructor(graph: NoteGraph, size: { width: number; height: number } = DEFAULT_SIZE) {
    const cx = size.width / 2;
    const cy = size.height / 2;
    const ring = Math.max(120, 0.72 * Math.min(size.width / 2, size.height / 2));
    const order = new Map(graph.groups.map((g, i) => [g.name, i]));
    const seen = new Map<string, number>();
    this.nodes = graph.nodes.map((n, index) => {
      const g = order.get(n.group) ?? 0;
      const angle = -Math.PI / 2 + (2 * Math.PI * g) / Math.max(1, graph.groups.length);
      const anchorX = graph.groups.length > 1 ? cx + ring * Math.cos(angle) : cx;
      const anchorY = graph.groups.length > 1 ? cy + ring * Math.sin(angle) : cy;
      const i = seen.get(n.group) ?? 0;
      seen.set(n.group, i + 1);
      const size = graph.groups.find((x) => x.name === n.group)?.count ?? 1;
      const spread = (2 * Math.PI * i) / Math.max(1, size);
      return { ...n, index, x: anchorX + 24 * Math.cos(spread), y: anchorY + 24 * Math.sin(spread), vx: 0, vy: 0, fx: null, fy: null, anchorX, anchorY, r: nodeRadius(n.degree) };
    });
    const byId = new Map(this.nodes.map((n) => [n.id, n]));
    this.links = graph.links.map((l) => ({ source: byId.get(l.source)!, target: byId.get(l.target)! }));
    // Stepped by hand (`tick`), never by the simulation's own timer.
    this.sim = forceSimulation(this.nodes)
      .stop()
      .alphaDecay(LAYOUT.alphaDecay)
      .alphaMin(LAYOUT.alphaMin)
      .velocityDecay(1 - LAYOUT.velocityKeep)
      .force("link", forceLink<SimNode, SimulationLinkDatum<SimNode>>(this.links).distance(LAYOUT.linkDistance).strength(LAYOUT.linkStrength))
      .force("charge", forceManyBody<SimNode>().strength(LAYOUT.charge).distanceMax(LAYOUT.chargeMax))
      .force("collide", forceCollide<SimNode>((n) => n.r + LAYOUT.collidePad))
      .force("x", forceX<SimNode>((n) => n.anchorX).strength(LAYOUT.anchorStrength))
      .force("y", forceY<SimNode>((n) => n.anchorY).strength(LAYOUT.anchorStrength));
  }

  ticks = 0;

  get alpha(): number {
    return this.sim.alpha();
  }

  get settled(): boolean {
    return this.sim.alpha() < LAYOUT.alphaMin;
  }

  reheat(to: number = LAYOUT.reheat): void {
    this.sim.alpha(Math.max(this.sim.alpha(), to));
  }

  tick(): void {
    this.sim.tick();
    this.ticks++;
  }

  // Ticks until the slice's time is used or the layout settles; answers whether it has settled.
  runFor(budgetMs: number, clock: () => number = () => performance.now()): boolean {
    const until = clock() + budgetMs;
    while (!this.settled) {
      this.tick();
      if (clock() >= until) break;
    }
    return this.settled;
  }
}

export interface View {
  scale: number;
  x: number;
  y: number;
}

export const FIT_MARGIN = 88;

// The view that shows every node: the scale kept within 0.3 and 1.4, centred on the nodes.
export function fitView(nodes: readonly { x: number; y: number; r: number }[], width: number, height: number): View {
  if (nodes.length === 0) return { scale: 1, x: 0, y: 0 };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const n of nodes) {
    minX = Math.min(minX, n.x - n.r);
    minY = Math.min(minY, n.y - n.r);
    maxX = Math.max(maxX, n.x + n.r);
    maxY = Math.max(maxY, n.y + n.r);
  }
  const w = Math.max(1, maxX - minX);
  const h = Math.max(1, maxY - minY);
  const scale = Math.min(1.4, Math.max(0.3, Math.min((width - FIT_MARGIN) / w, (height - FIT_MARGIN) / h)));
  return { scale, x: width / 2 - ((minX + maxX) / 2) * scale, y: height / 2 - ((minY + maxY) / 2) * scale };
}

export const HIT_SLOP = 5;

// The node under a point of the graph's own space: the nearest whose centre lies within its radius + 5.
export function nodeAt<T extends { x: number; y: number; r: number }>(nodes: readonly T[], x: number, y: number): T | null {
  let best: T | null = null;
  let bestD = Infinity;
  for (const n of nodes) {
    const d = Math.hypot(n.x - x, n.y - y);
    if (d <= n.r + HIT_SLOP && d < bestD) {
      best = n;
      bestD = d;
    }
  }
  return best;
}

export const ZOOM_STEP = 1.12;
export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 4;

// The view zoomed by wheel steps around a point of the canvas.
export function zoomAt(view: View, steps: number, px: number, py: number): View {
  const scale = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, view.scale * Math.pow(ZOOM_STEP, steps)));
  const k = scale / view.scale;
  return { scale, x: px - (px - view.x) * k, y: py - (py - view.y) * k };
}
