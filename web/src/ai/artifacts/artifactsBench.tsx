import type { Artifact } from "../chats";
import { listProjectFiles } from "../projects";
import { CHART_HEIGHT, checkChart, layoutChart } from "./chart";
import { checkDiagram, layoutDiagram } from "./diagram";
import { artifactsSummary, summaryEntries } from "./model";
import { cleanPage } from "./page";

// Figures of Wemi's artifacts in the real web view, for the benchmark run: a diagram checked and
// laid out, a chart laid out, a page cleaned, the artifact summary sent with each turn, and a
// project's files walked through the file plug-in. The page's clock is coarse, so a call that takes
// well under a millisecond is timed as the mean of a batch of calls long enough for the clock.

declare global {
  interface Window {
    __tuvoraArtifactsBench?: typeof hooks;
  }
}

export interface Figure {
  // The first call, as the page makes it once per content (also the least of the clock's grain).
  first: number;
  median: number;
  least: number;
  runs: number;
  // Calls in each timed run.
  batch: number;
}

const RUNS = 7;
const round = (ms: number): number => Math.round(ms * 1000) / 1000;

function time(fn: () => unknown, runs = RUNS): Figure {
  let t0 = performance.now();
  fn();
  const first = performance.now() - t0;
  let batch = 1;
  for (;;) {
    t0 = performance.now();
    for (let i = 0; i < batch; i++) fn();
    if (performance.now() - t0 >= 20 || batch >= 4096) break;
    batch *= 2;
  }
  const each: number[] = [];
  for (let r = 0; r < runs; r++) {
    t0 = performance.now();
    for (let i = 0; i < batch; i++) fn();
    each.push((performance.now() - t0) / batch);
  }
  each.sort((a, b) => a - b);
  return { first: round(first), median: round(each[runs >> 1]), least: round(each[0]), runs, batch };
}

function diagram(text: string) {
  const checked = checkDiagram(text);
  if (typeof checked === "string") throw new Error(checked);
  const layout = layoutDiagram(checked);
  const figure = time(() => {
    const d = checkDiagram(text);
    if (typeof d !== "string") layoutDiagram(d);
  });
  return { ...figure, nodes: checked.nodes.length, edges: checked.edges.length, layers: layout.layers, routes: layout.routes.length, width: layout.width, height: layout.height };
}

function chart(text: string, width: number) {
  const checked = checkChart(text);
  if (typeof checked === "string") throw new Error(checked);
  const visible = checked.series.map(() => true);
  const layout = layoutChart(checked, width, CHART_HEIGHT, visible);
  const check = time(() => checkChart(text));
  const figure = time(() => layoutChart(checked, width, CHART_HEIGHT, visible));
  return {
    ...figure,
    checkMedian: check.median,
    series: checked.series.length,
    points: checked.series.reduce((n, s) => n + s.points.length, 0),
    bars: layout.bars.length,
    dots: layout.dots.length,
    guides: layout.guides.length,
  };
}

function page(html: string) {
  const cleaned = cleanPage(html);
  return { ...time(() => cleanPage(html)), inChars: html.length, outChars: cleaned.length, scripts: (cleaned.match(/<script/gi) ?? []).length };
}

function summary(list: Artifact[]) {
  const { length } = artifactsSummary(list);
  return { ...time(() => (summaryEntries(list), artifactsSummary(list))), artifacts: list.length, length };
}

// The walk goes through the file plug-in, so each run is long enough for the clock on its own.
async function walk(folder: string, runs = 5) {
  let t0 = performance.now();
  let files = await listProjectFiles(folder);
  const first = performance.now() - t0;
  const each: number[] = [];
  for (let r = 0; r < runs; r++) {
    t0 = performance.now();
    files = await listProjectFiles(folder);
    each.push(performance.now() - t0);
  }
  each.sort((a, b) => a - b);
  return { first: round(first), median: round(each[runs >> 1]), least: round(each[0]), runs, batch: 1, files: files.length, folders: new Set(files.map((f) => f.rel.slice(0, f.rel.lastIndexOf("/")))).size };
}

const hooks = { diagram, chart, page, summary, walk };

export function ArtifactsBench() {
  window.__tuvoraArtifactsBench = hooks;
  return <p>Artifacts bench</p>;
}
