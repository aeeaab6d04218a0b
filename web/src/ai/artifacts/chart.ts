// Chart artifacts: the model writes a small JSON description of a bar, line or scatter chart; it is
// checked strictly (each problem worded so the model can fix its data), cleaned, and laid out here
// by fixed rules. The view draws the geometry this module returns.

import { cleanField } from "../turn";
import { isObject, parseObject, requiredText } from "./text";

export type ChartType = "bar" | "line" | "scatter";
export type ChartX = string | number;

export interface ChartPoint {
  x: ChartX;
  y: number;
}

export interface ChartSeries {
  name: string;
  points: ChartPoint[];
}

export interface Chart {
  type: ChartType;
  title: string;
  x: { label: string };
  y: { label: string; unit: string | null };
  series: ChartSeries[];
}

export const CHART_HEIGHT = 280;
export const MAX_SERIES = 4;
export const MAX_POINTS = 60;
const MAX_MAGNITUDE = 1e15;

const CHART_FORMAT =
  'A chart artifact must be JSON: {"type":"bar","title":"...","x":{"label":"..."},"y":{"label":"...","unit":"..."},"series":[{"name":"...","points":[{"x":"A","y":1}]}]}, with type bar, line or scatter';

const q = (text: string): string => `"${text}"`;

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && Math.abs(v) <= MAX_MAGNITUDE;

export const xText = (x: ChartX): string => (typeof x === "number" ? String(x) : x);

// Checks a chart description: the cleaned chart, or the first problem in words for the model.
export function checkChart(content: unknown): Chart | string {
  const problem = (text: string): string => `${CHART_FORMAT}. Problem: ${text}`;
  const raw = parseObject(content);
  if (!raw) return problem("the content is not a JSON object.");
  const type = raw.type;
  if (type !== "bar" && type !== "line" && type !== "scatter") return problem('type must be "bar", "line" or "scatter".');
  const title = requiredText(raw.title, 120);
  if (title === "") return problem("title is missing.");
  const xLabel = isObject(raw.x) ? requiredText(raw.x.label, 60) : "";
  if (xLabel === "") return problem('x.label is missing: say what the x axis is, e.g. "x":{"label":"Week"}.');
  const yLabel = isObject(raw.y) ? requiredText(raw.y.label, 60) : "";
  if (yLabel === "" || !isObject(raw.y)) return problem('y.label is missing: say what the y axis is, e.g. "y":{"label":"Return","unit":"%"}.');
  const unit = requiredText(raw.y.unit, 16) || null;
  if (!Array.isArray(raw.series) || raw.series.length === 0) return problem("series must be a list with at least one series.");
  if (raw.series.length > MAX_SERIES) return problem(`there are ${raw.series.length} series; at most 4 are drawn.`);

  const series: ChartSeries[] = [];
  const names = new Set<string>();
  for (const [i, s] of raw.series.entries()) {
    const k = i + 1;
    if (!isObject(s)) return problem(`series ${k} is not an object with a name and points.`);
    const name = requiredText(s.name, 40);
    if (name === "") return problem(`series ${k} has no name.`);
    if (names.has(name)) return problem(`two series are called ${q(name)}; give each its own name.`);
    names.add(name);
    if (!Array.isArray(s.points) || s.points.length === 0) return problem(`series ${q(name)} has no points.`);
    if (s.points.length > MAX_POINTS) return problem(`series ${q(name)} has ${s.points.length} points; at most 60 are drawn. Sum or sample them.`);
    const points: ChartPoint[] = [];
    for (const [pi, p] of s.points.entries()) {
      const j = pi + 1;
      if (!isObject(p)) return problem(`series ${q(name)} point ${j} is not an object like {"x":"A","y":1}.`);
      let x: ChartX;
      if (finite(p.x)) x = p.x;
      else if (typeof p.x === "string" && cleanField(p.x, 40) !== "") x = cleanField(p.x, 40);
      else return problem(`series ${q(name)} point ${j} needs an x that is a short text or a number.`);
      if (!finite(p.y)) {
        const got = typeof p.y === "string" ? `the text ${q(cleanField(p.y, 20))}` : "missing or not finite";
        return problem(`series ${q(name)} point ${j} needs y to be a number, not ${got}.`);
      }
      points.push({ x, y: p.y });
    }
    series.push({ name, points });
  }

  if (type === "scatter") {
    for (const s of series) {
      const bad = s.points.find((p) => typeof p.x !== "number");
      if (bad) return problem(`a scatter chart needs a number for every x, and series ${q(s.name)} has ${q(xText(bad.x))}. Use a bar or line chart for categories.`);
    }
  }
  if (type === "line") {
    const kinds = new Set(series.flatMap((s) => s.points.map((p) => typeof p.x)));
    if (kinds.size > 1) return problem("a line chart's x values must be all numbers or all text, not a mix.");
  }
  if (type !== "scatter") {
    const all = new Set<string>();
    for (const s of series) {
      const seen = new Set<string>();
      for (const p of s.points) {
        const key = xText(p.x);
        if (seen.has(key)) return problem(`series ${q(s.name)} has x ${q(key)} more than once; each x may appear once per series in a ${type} chart.`);
        seen.add(key);
        all.add(key);
      }
    }
    if (all.size > MAX_POINTS) return problem(`there are ${all.size} different x values; at most 60 are drawn.`);
  }
  return { type, title, x: { label: xLabel }, y: { label: yLabel, unit }, series };
}

export function readChart(content: unknown): Chart | null {
  const out = checkChart(content);
  return typeof out === "string" ? null : out;
}

// Number texts, in Australian English.

const plainFormat = new Intl.NumberFormat("en-AU", { maximumSignificantDigits: 6 });
const compactFormat = new Intl.NumberFormat("en-AU", { notation: "compact", maximumFractionDigits: 1 });
const CURRENCY = /^[A-Z]{0,2}[$£€¥]$/;

export const numberText = (v: number): string => plainFormat.format(v === 0 ? 0 : v);

export function valueText(v: number, unit: string | null): string {
  if (!unit) return numberText(v);
  if (unit === "%") return `${numberText(v)}%`;
  if (CURRENCY.test(unit)) return v < 0 ? `-${unit}${numberText(-v)}` : `${unit}${numberText(v)}`;
  return `${numberText(v)} ${unit}`;
}

const tickFormats = new Map<number, Intl.NumberFormat>();
export function tickText(v: number, step: number): string {
  if (Math.abs(v) >= 100000) return compactFormat.format(v);
  const decimals = Math.min(6, Math.max(0, -Math.floor(Math.log10(step))));
  let format = tickFormats.get(decimals);
  if (!format) {
    format = new Intl.NumberFormat("en-AU", { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
    tickFormats.set(decimals, format);
  }
  return format.format(v === 0 ? 0 : v);
}

export interface NiceAxis {
  low: number;
  high: number;
  step: number;
  ticks: number[];
}

// A readable axis over [low, high]: a step of 1, 2 or 5 times a power of ten, about `target` steps.
export function niceAxis(low: number, high: number, target: number): NiceAxis {
  if (!(high > low)) {
    const pad = low === 0 ? 1 : Math.abs(low) / 10;
    low -= pad;
    high += pad;
  }
  const raw = (high - low) / Math.max(1, target);
  const m = 10 ** Math.floor(Math.log10(raw));
  const ratio = raw / m;
  const step = m * ([1, 2, 5, 10].find((f) => f >= ratio - 1e-9) ?? 10);
  const first = Math.floor(low / step + 1e-9);
  const last = Math.ceil(high / step - 1e-9);
  const decimals = Math.min(12, Math.max(0, 1 - Math.floor(Math.log10(step))));
  const ticks: number[] = [];
  for (let i = first; i <= last; i++) {
    const t = Number((i * step).toFixed(decimals));
    ticks.push(t === 0 ? 0 : t);
  }
  return { low: ticks[0], high: ticks[ticks.length - 1], step, ticks };
}

// Layout.

export interface Tick {
  value: number;
  at: number;
  text: string;
}

export interface GuideRow {
  series: number;
  name: string;
  value: number;
  text: string;
  title: string;
}

export interface Guide {
  x: number;
  label: string;
  rows: GuideRow[];
}

export interface Bar {
  series: number;
  category: number;
  x: number;
  y: number;
  width: number;
  height: number;
  negative: boolean;
  title: string;
}

export interface Dot {
  series: number;
  x: number;
  y: number;
  title: string;
}

export interface LinePath {
  series: number;
  points: [number, number][];
  area: string;
  dash: string | null;
}

export interface ChartLayout {
  width: number;
  height: number;
  plot: { left: number; top: number; right: number; bottom: number };
  yTicks: Tick[];
  xTicks: Tick[];
  categories: { label: string; at: number; shown: boolean }[];
  zeroY: number | null;
  yCaption: string;
  bars: Bar[];
  dots: Dot[];
  lines: LinePath[];
  guides: Guide[];
}

const DASHES: (string | null)[] = [null, "6 3", "2 3", "8 3 2 3"];

export const seriesDash = (index: number): string | null => DASHES[index % DASHES.length];

export function layoutChart(chart: Chart, width: number, height: number, visible: readonly boolean[]): ChartLayout {
  let shown = chart.series.map((_, i) => visible[i] !== false);
  if (!shown.some(Boolean)) shown = chart.series.map(() => true);
  const live = chart.series.map((s, i) => ({ s, i })).filter(({ i }) => shown[i]);
  const several = chart.series.length > 1;
  const prefix = (i: number): string => (several ? `${chart.series[i].name}, ` : "");
  const unit = chart.y.unit;

  const values = live.flatMap(({ s }) => s.points.map((p) => p.y));
  let low = Math.min(...values);
  let high = Math.max(...values);
  if (chart.type === "bar") {
    low = Math.min(0, low);
    high = Math.max(0, high);
    if (low === 0 && high === 0) high = 1;
  }
  const yAxis = niceAxis(low, high, 5);
  const yTexts = yAxis.ticks.map((t) => tickText(t, yAxis.step));
  const left = 12 + 7 * Math.max(...yTexts.map((t) => t.length));
  const top = 24;
  const right = Math.max(left + 60, width - 14);
  const bottom = height - 40;
  const yOf = (v: number): number => bottom - ((v - yAxis.low) / (yAxis.high - yAxis.low)) * (bottom - top);
  const zero = yOf(0);
  const zeroY = 0 >= yAxis.low && 0 <= yAxis.high && Math.abs(bottom - zero) > 0.5 ? zero : null;

  const out: ChartLayout = {
    width,
    height,
    plot: { left, top, right, bottom },
    yTicks: yAxis.ticks.map((value, i) => ({ value, at: yOf(value), text: yTexts[i] })),
    xTicks: [],
    categories: [],
    zeroY,
    yCaption: unit ? `${chart.y.label} (${unit})` : chart.y.label,
    bars: [],
    dots: [],
    lines: [],
    guides: [],
  };

  const numericX = chart.type === "scatter" || chart.series.every((s) => s.points.every((p) => typeof p.x === "number"));
  if (numericX) {
    const xs = chart.series.flatMap((s) => s.points.map((p) => p.x as number));
    const xAxis = niceAxis(Math.min(...xs), Math.max(...xs), 6);
    const xOf = (v: number): number => left + ((v - xAxis.low) / (xAxis.high - xAxis.low)) * (right - left);
    out.xTicks = xAxis.ticks.map((value) => ({ value, at: xOf(value), text: tickText(value, xAxis.step) }));
    for (const { s, i } of live) {
      const sorted = [...s.points].sort((a, b) => (a.x as number) - (b.x as number));
      const pts = sorted.map((p) => [xOf(p.x as number), yOf(p.y)] as [number, number]);
      if (chart.type === "scatter") {
        sorted.forEach((p, j) =>
          out.dots.push({ series: i, x: pts[j][0], y: pts[j][1], title: `${prefix(i)}(${numberText(p.x as number)}, ${valueText(p.y, unit)})` }),
        );
      } else {
        out.lines.push(linePath(i, pts, bottom));
      }
    }
    if (chart.type === "line") {
      const distinct = [...new Set(live.flatMap(({ s }) => s.points.map((p) => p.x as number)))].sort((a, b) => a - b);
      out.guides = distinct.map((x) => guideAt(numberText(x), xOf(x), live, (p) => p.x === x, unit, prefix));
    }
    return out;
  }

  const labels: string[] = [];
  for (const s of chart.series) for (const p of s.points) if (!labels.includes(xText(p.x))) labels.push(xText(p.x));
  const band = (right - left) / labels.length;
  const centre = (c: number): number => left + band * (c + 0.5);
  const longest = Math.max(...labels.map((l) => Array.from(l).length));
  const every = Math.max(1, Math.ceil((Math.min(14, longest) * 6.6 + 8) / band));
  out.categories = labels.map((label, c) => ({ label: cleanField(label, 14), at: centre(c), shown: c % every === 0 }));
  out.guides = labels.map((label, c) => guideAt(label, centre(c), live, (p) => xText(p.x) === label, unit, prefix));

  if (chart.type === "bar") {
    const n = live.length;
    const group = Math.min(0.72 * band, 56 * n + 3 * (n - 1));
    const barWidth = (group - 3 * (n - 1)) / n;
    live.forEach(({ s, i }, slot) => {
      for (const p of s.points) {
        const c = labels.indexOf(xText(p.x));
        const y = yOf(p.y);
        out.bars.push({
          series: i,
          category: c,
          x: centre(c) - group / 2 + slot * (barWidth + 3),
          y: Math.min(y, zero),
          width: barWidth,
          height: Math.abs(zero - y),
          negative: p.y < 0,
          title: `${prefix(i)}${xText(p.x)}: ${valueText(p.y, unit)}`,
        });
      }
    });
  } else {
    for (const { s, i } of live) {
      const pts = s.points.map((p) => [centre(labels.indexOf(xText(p.x))), yOf(p.y)] as [number, number]);
      out.lines.push(linePath(i, pts, bottom));
    }
  }
  return out;
}

function guideAt(
  label: string,
  x: number,
  live: { s: ChartSeries; i: number }[],
  match: (p: ChartPoint) => boolean,
  unit: string | null,
  prefix: (i: number) => string,
): Guide {
  const rows: GuideRow[] = [];
  for (const { s, i } of live) {
    const p = s.points.find(match);
    if (p) rows.push({ series: i, name: s.name, value: p.y, text: valueText(p.y, unit), title: `${prefix(i)}${label}: ${valueText(p.y, unit)}` });
  }
  return { x, label, rows };
}

function linePath(series: number, points: [number, number][], bottom: number): LinePath {
  const line = points.map(([x, y], i) => `${i === 0 ? "M" : "L"}${x},${y}`).join(" ");
  const area = points.length > 1 ? `${line} L${points[points.length - 1][0]},${bottom} L${points[0][0]},${bottom} Z` : "";
  return { series, points, area, dash: seriesDash(series) };
}

// What the chart's picture says to a screen reader.
export function chartLabel(chart: Chart): string {
  const kind = chart.type === "bar" ? "Bar" : chart.type === "line" ? "Line" : "Scatter";
  const points = chart.series.reduce((n, s) => n + s.points.length, 0);
  const n = chart.series.length;
  return `${kind} chart: ${chart.title}. ${chart.y.label} by ${chart.x.label}, ${n} series, ${points} ${points === 1 ? "point" : "points"}.`;
}

// "The numbers": the chart's data as a table.
export function chartTable(chart: Chart): { head: string[]; rows: string[][] } {
  const unit = chart.y.unit;
  if (chart.type === "scatter") {
    return {
      head: ["Series", chart.x.label, chart.y.label],
      rows: chart.series.flatMap((s) => s.points.map((p) => [s.name, numberText(p.x as number), valueText(p.y, unit)])),
    };
  }
  const numeric = chart.series.every((s) => s.points.every((p) => typeof p.x === "number"));
  const xs: ChartX[] = [];
  for (const s of chart.series) for (const p of s.points) if (!xs.some((x) => xText(x) === xText(p.x))) xs.push(p.x);
  if (numeric) xs.sort((a, b) => (a as number) - (b as number));
  return {
    head: [chart.x.label, ...chart.series.map((s) => s.name)],
    rows: xs.map((x) => [
      typeof x === "number" ? numberText(x) : x,
      ...chart.series.map((s) => {
        const p = s.points.find((pp) => xText(pp.x) === xText(x));
        return p ? valueText(p.y, unit) : "";
      }),
    ]),
  };
}
