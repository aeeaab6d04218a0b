// Test builds (the ones that answer the test-only command) let end-to-end tests find where the graph
// drew each note, so that a test can press one as a person would, and let the benchmark time the
// library and the graph in the real web view. A released program never does.
import { ARTIFACT_KINDS } from "../ai";
import { kindsOf, libraryNotes, loadNoteIndex, onShelf, orderNotes, searchIndex } from "../notes";
import { invoke, isDesktop } from "../shell";
import { readRecordingNote } from "../speech";
import { buildGraph, GraphLayout } from "./graph";
import { drawGraph, graphNodesOnPage, themeColours } from "./GraphView";

declare global {
  interface Window {
    __tuvoraBrain?: { graphNodes: typeof graphNodesOnPage; bench: typeof bench };
  }
}

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

// Figures of the current notes folder: classifying every note, filtering the list per keystroke of a
// typed query, building the graph, and settling it in 8 ms slices, one a frame, with the frames' lengths.
async function bench(query = "graph theory", slice = 8) {
  const index = await loadNoteIndex(true);
  let t = performance.now();
  const notes = libraryNotes(index, { readRecording: readRecordingNote, artifactKinds: ARTIFACT_KINDS });
  const classify = performance.now() - t;
  const keystrokes: number[] = [];
  const now = Date.now();
  for (let i = 1; i <= query.length; i++) {
    t = performance.now();
    const shelf = notes.filter((n) => onShelf(n, { kind: "shelf", name: "all" }, now));
    const typed = query.slice(0, i);
    const hits = typed.trim().length >= 2 ? new Set(searchIndex(index, typed, 600).map((h) => h.path)) : null;
    const list = orderNotes(hits ? shelf.filter((n) => hits.has(n.path)) : shelf, "newest");
    kindsOf(list);
    keystrokes.push(performance.now() - t);
  }
  t = performance.now();
  const graph = buildGraph(
    [...index.notes.values()].map((n) => ({ path: n.path, title: n.title, links: Object.values(n.links) })),
    [],
  );
  const build = performance.now() - t;
  const layout = new GraphLayout(graph);
  const frames: number[] = [];
  const slices: number[] = [];
  const started = performance.now();
  let last = await nextFrame();
  while (!layout.settled) {
    const s = performance.now();
    layout.runFor(slice);
    slices.push(performance.now() - s);
    const at = await nextFrame();
    frames.push(at - last);
    last = at;
  }
  const settle = performance.now() - started;
  // Panning: the settled graph drawn again each frame with the view moved a little.
  const canvas = document.createElement("canvas");
  const size = { width: 720, height: 460 };
  canvas.width = size.width * 2;
  canvas.height = size.height * 2;
  const ctx = canvas.getContext("2d")!;
  const colours = themeColours();
  const labelled = new Set(graph.nodes.slice(0, 26).map((n) => n.id));
  const panning: number[] = [];
  for (let i = 0; i < 60; i++) {
    const s = performance.now();
    drawGraph(ctx, layout, { scale: 0.6, x: 40 + i * 4, y: 20 + i * 2 }, size, 2, colours, null, null, labelled);
    ctx.getImageData(0, 0, 1, 1);
    panning.push(performance.now() - s);
    await nextFrame();
  }
  return { panning, notes: notes.length, nodes: graph.nodes.length, links: graph.links.length, omitted: graph.omitted, classify, keystrokes, build, settle, ticks: layout.ticks, frames, slices };
}

export async function exposeForTests(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("test_caller");
  } catch {
    return;
  }
  window.__tuvoraBrain = { graphNodes: graphNodesOnPage, bench };
}
