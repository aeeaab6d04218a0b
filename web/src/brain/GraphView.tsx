// The Graph section: the notes drawn on a canvas as the layout settles, with dragging, panning and
// zooming, its caption and clusters, and the "Most linked" list beside it.
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type WheelEvent as ReactWheelEvent } from "react";
import { Button, Card, EmptyState, motionAllowed, useApp } from "../frame";
import type { LibraryData } from "./data";
import { buildGraph, cutTitle, fitView, GraphLayout, mostLinked, nodeAt, zoomAt, DEFAULT_SIZE, LAYOUT, type NoteGraph, type SimNode, type View } from "./graph";

const SLICE_MS = 8;
const LABELLED = 26;

interface Colours {
  ground: string;
  line: string;
  surface: string;
  ink: string;
  ink2: string;
  ink3: string;
  mono: string;
  sans: string;
}

const LIGHT: Colours = { ground: "#f6f4ef", line: "#dedad2", surface: "#ffffff", ink: "#1d1c1a", ink2: "#5b5851", ink3: "#8d897f", mono: "monospace", sans: "sans-serif" };

export function themeColours(): Colours {
  const style = getComputedStyle(document.documentElement);
  const v = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    ground: v("--ground", LIGHT.ground),
    line: v("--line", LIGHT.line),
    surface: v("--surface", LIGHT.surface),
    ink: v("--ink", LIGHT.ink),
    ink2: v("--ink-2", LIGHT.ink2),
    ink3: v("--ink-3", LIGHT.ink3),
    mono: v("--font-mono", LIGHT.mono),
    sans: v("--font-sans", LIGHT.sans),
  };
}

// Where the drawn nodes sit on the page, for the end-to-end tests of test builds.
let drawnNodes: () => { id: string; x: number; y: number }[] = () => [];
export const graphNodesOnPage = () => drawnNodes();

export function drawGraph(ctx: CanvasRenderingContext2D, layout: GraphLayout, view: View, size: { width: number; height: number }, ratio: number, c: Colours, hovered: SimNode | null, open: string | null, labelled: ReadonlySet<string>) {
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = c.ground;
  ctx.fillRect(0, 0, size.width, size.height);
  const sx = (x: number) => view.x + x * view.scale;
  const sy = (y: number) => view.y + y * view.scale;
  // One path for the plain links and one for those touching the hovered node: a stroke per link
  // would cost a frame on a large graph.
  for (const hot of [false, true]) {
    ctx.beginPath();
    for (const { source, target } of layout.links) {
      if ((hovered !== null && (source === hovered || target === hovered)) !== hot) continue;
      ctx.moveTo(sx(source.x), sy(source.y));
      ctx.lineTo(sx(target.x), sy(target.y));
    }
    ctx.strokeStyle = hot ? c.ink2 : c.line;
    ctx.lineWidth = hot ? 1.6 : 1;
    ctx.stroke();
  }
  const groups = new Map<string, SimNode[]>();
  for (const n of layout.nodes) {
    const list = groups.get(n.group);
    if (list) list.push(n);
    else groups.set(n.group, [n]);
  }
  ctx.font = `13px ${c.mono}`;
  ctx.fillStyle = c.ink3;
  ctx.textAlign = "center";
  for (const [name, nodes] of groups) {
    if (nodes.length < 2) continue;
    const x = nodes.reduce((s, n) => s + n.x, 0) / nodes.length;
    const top = Math.min(...nodes.map((n) => n.y - n.r));
    ctx.fillText(name.toUpperCase(), sx(x), sy(top) - 10);
  }
  for (const big of [false, true]) {
    ctx.beginPath();
    for (const n of layout.nodes) {
      if ((n === hovered || n.id === open) !== big) continue;
      const r = (n.r + (big ? 2 : 0)) * view.scale;
      ctx.moveTo(sx(n.x) + r, sy(n.y));
      ctx.arc(sx(n.x), sy(n.y), r, 0, Math.PI * 2);
    }
    ctx.fillStyle = big ? c.ink : c.ink2;
    ctx.fill();
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = c.surface;
    ctx.stroke();
  }
  ctx.font = `12px ${c.sans}`;
  ctx.fillStyle = c.ink;
  for (const n of layout.nodes) {
    if (!(n === hovered || n.id === open || (view.scale > 0.55 && labelled.has(n.id)))) continue;
    ctx.fillText(cutTitle(n.title), sx(n.x), sy(n.y) + (n.r + 2) * view.scale + 13);
  }
}

function GraphCanvas({ graph, open, onOpen, onSettling }: { graph: NoteGraph; open: string | null; onOpen: (path: string) => void; onSettling: (busy: boolean) => void }) {
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [hoverTitle, setHoverTitle] = useState<string | null>(null);
  const state = useRef({ size: { ...DEFAULT_SIZE }, view: { scale: 1, x: 0, y: 0 } as View, fitted: false, hovered: null as SimNode | null, colours: LIGHT, running: false });
  const labelled = useMemo(() => new Set(mostLinked(graph, LABELLED).map((n) => n.id)), [graph]);
  const openRef = useRef(open);
  openRef.current = open;

  const layout = useMemo(() => {
    const measured = box.current?.getBoundingClientRect();
    const size = measured && measured.width > 0 ? { width: measured.width, height: measured.height } : DEFAULT_SIZE;
    return new GraphLayout(graph, size);
  }, [graph]);

  const paint = useRef<() => void>(() => {});
  const start = useRef<() => void>(() => {});

  useEffect(() => {
    const s = state.current;
    s.fitted = false;
    s.colours = themeColours();
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let gone = false;
    const ratio = Math.min(2, window.devicePixelRatio || 1);
    const size = () => {
      const el = canvas.current;
      const rect = box.current?.getBoundingClientRect();
      if (!el || !rect || rect.width === 0) return;
      s.size = { width: rect.width, height: rect.height };
      el.width = Math.round(rect.width * ratio);
      el.height = Math.round(rect.height * ratio);
    };
    paint.current = () => {
      const ctx = canvas.current?.getContext("2d");
      if (ctx) drawGraph(ctx, layout, s.view, s.size, ratio, s.colours, s.hovered, openRef.current, labelled);
    };
    drawnNodes = () => {
      const rect = canvas.current?.getBoundingClientRect();
      if (!rect || s.running) return [];
      return layout.nodes.map((n) => ({ id: n.id, x: rect.left + s.view.x + n.x * s.view.scale, y: rect.top + s.view.y + n.y * s.view.scale }));
    };
    const settle = () => {
      s.running = false;
      onSettling(false);
      if (!s.fitted) {
        s.view = fitView(layout.nodes, s.size.width, s.size.height);
        s.fitted = true;
      }
      paint.current();
      if (canvas.current) canvas.current.dataset.settled = "true";
    };
    const step = () => {
      if (gone) return;
      const done = layout.runFor(SLICE_MS);
      if (done) return settle();
      if (motionAllowed()) {
        if (!s.fitted) s.view = fitView(layout.nodes, s.size.width, s.size.height);
        paint.current();
        frame = requestAnimationFrame(step);
      } else timer = setTimeout(step, 0);
    };
    start.current = () => {
      if (s.running) return;
      s.running = true;
      if (canvas.current) delete canvas.current.dataset.settled;
      onSettling(true);
      if (motionAllowed()) frame = requestAnimationFrame(step);
      else timer = setTimeout(step, 0);
    };
    size();
    start.current();
    const resize = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => {
      size();
      paint.current();
    });
    if (box.current) resize?.observe(box.current);
    const recolour = () => {
      s.colours = themeColours();
      paint.current();
    };
    const themeWatch = new MutationObserver(recolour);
    themeWatch.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme", "class", "style"] });
    const scheme = window.matchMedia?.("(prefers-color-scheme: dark)");
    scheme?.addEventListener?.("change", recolour);
    return () => {
      gone = true;
      cancelAnimationFrame(frame);
      if (timer) clearTimeout(timer);
      resize?.disconnect();
      themeWatch.disconnect();
      scheme?.removeEventListener?.("change", recolour);
      drawnNodes = () => [];
    };
  }, [layout, labelled, onSettling]);

  useEffect(() => paint.current(), [open]);

  const press = useRef<{ x: number; y: number; node: SimNode | null; view: View; moved: boolean } | null>(null);
  const local = (e: { clientX: number; clientY: number }) => {
    const rect = canvas.current!.getBoundingClientRect();
    const v = state.current.view;
    const px = e.clientX - rect.left;
    const py = e.clientY - rect.top;
    return { px, py, x: (px - v.x) / v.scale, y: (py - v.y) / v.scale };
  };
  const onDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const p = local(e);
    const node = nodeAt(layout.nodes, p.x, p.y);
    press.current = { x: e.clientX, y: e.clientY, node, view: state.current.view, moved: false };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const p = local(e);
    const s = state.current;
    const drag = press.current;
    if (drag) {
      if (Math.hypot(e.clientX - drag.x, e.clientY - drag.y) >= 3) drag.moved = true;
      if (!drag.moved) return;
      if (drag.node) {
        drag.node.fx = p.x;
        drag.node.fy = p.y;
        layout.reheat(LAYOUT.reheat);
        start.current();
      } else s.view = { ...drag.view, x: drag.view.x + e.clientX - drag.x, y: drag.view.y + e.clientY - drag.y };
      paint.current();
      return;
    }
    const node = nodeAt(layout.nodes, p.x, p.y);
    if (node !== s.hovered) {
      s.hovered = node;
      setHoverTitle(node?.title ?? null);
      paint.current();
    }
  };
  const onUp = () => {
    const drag = press.current;
    press.current = null;
    if (!drag) return;
    if (drag.node) {
      drag.node.fx = null;
      drag.node.fy = null;
      if (!drag.moved) onOpen(drag.node.id);
    }
  };
  const onWheel = (e: ReactWheelEvent<HTMLCanvasElement>) => {
    const p = local(e);
    state.current.view = zoomAt(state.current.view, -Math.sign(e.deltaY), p.px, p.py);
    paint.current();
  };

  const clusters = graph.groups.length;
  return (
    <div className="brain-graph-box" ref={box}>
      <canvas
        ref={canvas}
        className="brain-graph-canvas"
        role="img"
        aria-label={`Note graph: ${graph.nodes.length} notes, ${graph.links.length} links, ${clusters} clusters`}
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerLeave={() => {
          if (!press.current && state.current.hovered) {
            state.current.hovered = null;
            setHoverTitle(null);
            paint.current();
          }
        }}
        onWheel={onWheel}
      />
      {hoverTitle && <div className="brain-graph-hover type-small">{hoverTitle}</div>}
    </div>
  );
}

export function GraphSection({ data, open, onOpen }: { data: LibraryData; open: string | null; onOpen: (path: string) => void }) {
  const { units } = useApp();
  const [round, setRound] = useState(0);
  const [settling, setSettling] = useState(false);
  const built = useMemo((): { graph: NoteGraph } | { error: true } => {
    try {
      // Each Retry is a new round, and builds again.
      void round;
      const notes = [...data.index.notes.values()].map((n) => ({ path: n.path, title: n.title, links: Object.values(n.links) }));
      return { graph: buildGraph(notes, units.map((u) => u.code)) };
    } catch {
      return { error: true };
    }
  }, [data, units, round]);
  if ("error" in built)
    return <EmptyState title="The graph could not be built" action={<Button size="sm" variant="outline" onClick={() => setRound((r) => r + 1)}>Retry</Button>} />;
  const { graph } = built;
  const connected = graph.nodes.filter((n) => n.degree > 0).length;
  const top = mostLinked(graph);
  const mostLinkedCard = (
    <Card title="Most linked" meta={`${graph.groups.length} clusters`}>
      {top.length === 0 ? (
        <EmptyState title="Nothing linked yet" body="Your most linked notes appear here once your notes link to each other." />
      ) : (
        <ol className="brain-most-linked">
          {top.map((n) => (
            <li key={n.id}>
              <button type="button" className="brain-note" onClick={() => onOpen(n.id)}>
                <span className="brain-note-title type-body-strong">{n.title}</span>
                <span className="brain-note-meta type-small num">{`${n.group} · ${n.degree}`}</span>
              </button>
            </li>
          ))}
        </ol>
      )}
    </Card>
  );
  if (graph.links.length === 0)
    return (
      <div className="brain-graph">
        <EmptyState title="Nothing linked yet" body="Add a wikilink between two of your notes and they show up here." />
        {mostLinkedCard}
      </div>
    );
  const caption =
    `${graph.nodes.length} notes, ${graph.links.length} links, ${connected} connected. Click a note to open it, drag to move it, scroll to zoom.` +
    (graph.omitted > 0 ? ` ${graph.omitted} least linked notes are not shown.` : "") +
    (settling ? " Settling…" : "");
  return (
    <div className="brain-graph">
      <div className="brain-graph-main">
        <GraphCanvas graph={graph} open={open} onOpen={onOpen} onSettling={setSettling} />
        <p className="type-small brain-graph-caption num">{caption}</p>
        <div className="brain-clusters type-small" aria-label="Clusters">
          <span>Clusters</span>
          {graph.groups.slice(0, 10).map((g) => (
            <span key={g.name} className="brain-cluster num">{`${g.name} ${g.count}`}</span>
          ))}
        </div>
      </div>
      {mostLinkedCard}
    </div>
  );
}
