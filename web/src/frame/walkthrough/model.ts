// The walkthrough's script and the arithmetic of its keyframes. Everything here is pure: the player
// measures the scene and writes styles; this module only says where things are at a given time.

// "center" (the stage's middle), a point on the 960 by 600 stage, or a part name with an optional
// anchor fraction ("token:0.2,0.5"; the part's centre when none is given).
export type Target = "center" | readonly [number, number] | string;

export interface CursorKey {
  t: number;
  target: Target;
  d: number;
}
export interface CamKey {
  t: number;
  scale: number;
  target: Target;
  d: number;
}
export interface ScrollKey {
  t: number;
  y: number;
  d: number;
}
export interface Chapter {
  at: number;
  // The moment shown for the chapter when motion is reduced.
  still: number;
  caption: string;
}
export interface TypeItem {
  t: number;
  part: string;
  text: string;
  // Characters per second; 0 shows the whole text at once.
  rate: number;
}
export interface RingSpan {
  from: number;
  to: number;
  target: Target;
}
export interface KeyPress {
  t: number;
  label: string;
}
export type Interval = readonly [number, number];

export interface WalkthroughContext {
  expiry: string;
  units: readonly string[];
  host: string;
  term: string;
}

export interface Flow {
  id: FlowId;
  title: string;
  end: number;
  chapters: readonly Chapter[];
  cursor: readonly CursorKey[];
  clicks: readonly number[];
  rings: readonly RingSpan[];
  cam: readonly CamKey[];
  // "part.class" toggles the class on that part; a plain name toggles "on-{name}" on the root.
  flags: Readonly<Record<string, readonly Interval[]>>;
  scroll: Readonly<Record<string, readonly ScrollKey[]>>;
  type(ctx: WalkthroughContext): TypeItem[];
  keys: readonly KeyPress[];
  scene(ctx: WalkthroughContext): string;
}

export const FLOW_IDS = ["notes-folder", "canvas-token", "claude-key", "timetable-ics"] as const;
export type FlowId = (typeof FLOW_IDS)[number];

export const STAGE_W = 960;
export const STAGE_H = 600;
// Stands for "until the end" in flag intervals.
export const FOREVER = 1_000_000_000;
export const BADGE_SECONDS = 1.3;
export const RIPPLE_SECONDS = 0.6;

export const clamp01 = (x: number) => (x < 0 ? 0 : x > 1 ? 1 : x);
export const easeInOutCubic = (p: number) => (p < 0.5 ? 4 * p * p * p : 1 - Math.pow(-2 * p + 2, 3) / 2);
export const easeOutCubic = (p: number) => 1 - Math.pow(1 - p, 3);
export const easeCosine = (p: number) => (1 - Math.cos(Math.PI * p)) / 2;
export const lerp = (a: number, b: number, p: number) => a + (b - a) * p;

export interface KeySpan<K> {
  from: K;
  to: K;
  // 0 to 1 through the blend from `from` to `to`; 1 when a key's value simply holds.
  p: number;
}

// Which keys hold or blend at `time`. Before the first key its value holds; each later key blends
// in over its duration, ending at its own time, and holds after it until the next one starts.
export function keyframeAt<K extends { t: number; d: number }>(keys: readonly K[], time: number): KeySpan<K> | null {
  if (keys.length === 0) return null;
  let current = keys[0]!;
  for (let i = 1; i < keys.length; i++) {
    const key = keys[i]!;
    const start = key.t - key.d;
    if (time < start) break;
    if (time < key.t && key.d > 0) return { from: current, to: key, p: (time - start) / key.d };
    current = key;
  }
  return { from: current, to: current, p: 1 };
}

// A scroll pane's offset at `time`, eased and rounded to a tenth of a pixel.
export function scrollAt(keys: readonly ScrollKey[], time: number): number {
  const span = keyframeAt(keys, time);
  if (!span) return 0;
  return Math.round(lerp(span.from.y, span.to.y, easeInOutCubic(span.p)) * 10) / 10;
}

export function flagOn(intervals: readonly Interval[], time: number): boolean {
  return intervals.some(([from, to]) => time >= from && time < to);
}

// What a typed part shows at `time`, or null before its first item (the part keeps its initial text).
export function typedText(items: readonly TypeItem[], part: string, time: number): string | null {
  let latest: TypeItem | null = null;
  for (const item of items) if (item.part === part && item.t <= time && (!latest || item.t >= latest.t)) latest = item;
  if (!latest) return null;
  if (latest.rate <= 0) return latest.text;
  return latest.text.slice(0, Math.floor((time - latest.t) * latest.rate));
}

// The index of the chapter shown at `time`: the last one that has started (the first before any).
export function chapterAt(chapters: readonly Chapter[], time: number): number {
  let index = 0;
  chapters.forEach((c, i) => {
    if (c.at <= time) index = i;
  });
  return index;
}

// How full each chapter's dot is: earlier ones full, later ones empty, the current one by its
// progress towards the next chapter's start (full when motion is reduced).
export function dotFills(chapters: readonly Chapter[], end: number, time: number, reduced: boolean): number[] {
  const current = chapterAt(chapters, time);
  return chapters.map((c, i) => {
    if (i < current) return 1;
    if (i > current) return 0;
    if (reduced) return 1;
    const next = chapters[i + 1]?.at ?? end;
    return next > c.at ? clamp01((time - c.at) / (next - c.at)) : 1;
  });
}

// The strongest highlight ring at `time`, with its opacity and scale, or null.
export function ringAt(rings: readonly RingSpan[], time: number): { ring: RingSpan; strength: number; scale: number } | null {
  let best: { ring: RingSpan; strength: number; scale: number } | null = null;
  for (const ring of rings) {
    const strength = Math.min(clamp01((time - ring.from) / 0.28), clamp01((ring.to - time) / 0.25));
    if (strength <= 0 || (best && strength <= best.strength)) continue;
    best = { ring, strength, scale: 1 + 0.1 * (1 - easeOutCubic(clamp01((time - ring.from) / 0.45))) };
  }
  return best;
}

// The key badge shown at `time`, its opacity and how far below its place it still is.
export function badgeAt(keys: readonly KeyPress[], time: number): { key: KeyPress; opacity: number; rise: number } | null {
  let latest: KeyPress | null = null;
  for (const key of keys) if (key.t <= time && time < key.t + BADGE_SECONDS && (!latest || key.t >= latest.t)) latest = key;
  if (!latest) return null;
  const opacity = Math.min(clamp01((time - latest.t) / 0.15), clamp01((latest.t + BADGE_SECONDS - time) / 0.2));
  return { key: latest, opacity, rise: 8 * (1 - clamp01((time - latest.t) / 0.15)) };
}

// The latest click less than the ripple's length ago, and how far through the ripple it is.
export function rippleAt(clicks: readonly number[], time: number): { click: number; scale: number; opacity: number } | null {
  let latest: number | null = null;
  for (const c of clicks) if (c <= time && time - c < RIPPLE_SECONDS && (latest === null || c >= latest)) latest = c;
  if (latest === null) return null;
  const p = (time - latest) / RIPPLE_SECONDS;
  return { click: latest, scale: 0.35 + 1.25 * easeOutCubic(p), opacity: 0.5 * (1 - p) };
}

// How much the pointer shrinks around clicks: up to 14 %, over the 0.08 s before a click and the
// 0.2 s after it.
export function pointerScale(clicks: readonly number[], time: number): number {
  let dip = 0;
  for (const c of clicks) {
    if (time >= c - 0.08 && time < c) dip = Math.max(dip, (time - (c - 0.08)) / 0.08);
    else if (time >= c && time < c + 0.2) dip = Math.max(dip, 1 - (time - c) / 0.2);
  }
  return 1 - 0.14 * dip;
}

export interface Point {
  x: number;
  y: number;
}

// The pointer between two points: eased along the straight line, bulging sideways by
// sin(π·p) × min(60, 8 % of the distance), always towards the top of the stage.
export function arcPoint(a: Point, b: Point, p: number): Point {
  const e = easeInOutCubic(clamp01(p));
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const dist = Math.hypot(dx, dy);
  const x = lerp(a.x, b.x, e);
  const y = lerp(a.y, b.y, e);
  if (dist === 0) return { x, y };
  let nx = -dy / dist;
  let ny = dx / dist;
  if (ny > 0 || (ny === 0 && nx > 0)) {
    nx = -nx;
    ny = -ny;
  }
  const bulge = Math.sin(Math.PI * clamp01(p)) * Math.min(60, 0.08 * dist);
  return { x: x + nx * bulge, y: y + ny * bulge };
}

// The camera's zoom factor for a viewport width: small players zoom further in.
export function zoomFactor(viewportWidth: number): number {
  if (viewportWidth < 440) return 1.6;
  if (viewportWidth < 600) return 1.25;
  return 1;
}

// The stage's offset that puts the target in the middle at zoom z, kept within the stage.
export function cameraOffset(target: Point, zoom: number): Point {
  const clampTo = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
  return {
    x: clampTo(STAGE_W / 2 - target.x * zoom, Math.min(0, STAGE_W - STAGE_W * zoom), 0),
    y: clampTo(STAGE_H / 2 - target.y * zoom, Math.min(0, STAGE_H - STAGE_H * zoom), 0),
  };
}

// A target's parts: a point, or a part name with its anchor fraction.
export function parseTarget(target: Target): { point: Point } | { part: string; ax: number; ay: number } {
  if (target === "center") return { point: { x: STAGE_W / 2, y: STAGE_H / 2 } };
  if (typeof target !== "string") return { point: { x: target[0], y: target[1] } };
  const colon = target.indexOf(":");
  if (colon < 0) return { part: target, ax: 0.5, ay: 0.5 };
  const [ax, ay] = target
    .slice(colon + 1)
    .split(",")
    .map((s) => Number(s));
  return {
    part: target.slice(0, colon),
    ax: Number.isFinite(ax) ? ax! : 0.5,
    ay: Number.isFinite(ay) ? ay! : 0.5,
  };
}

const SAMPLE_UNITS = ["COMP1511", "MATH1131", "PSYC1001", "ECON1101", "ARTS1090", "PHYS1121"] as const;
export const DEFAULT_HOST = "canvas.university.edu";
export const DEFAULT_TERM = "Semester 2, 2026";
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export interface ContextOptions {
  host?: string | null;
  units?: readonly string[] | null;
  term?: string | null;
}

// The scene's context from what the embedding screen gives, each value checked: anything that does
// not pass falls back to a built-in value, so a scene never carries outside text it cannot show.
export function walkthroughContext(options: ContextOptions = {}, today: Date = new Date()): WalkthroughContext {
  const expiryDay = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 90);
  const units = options.units;
  const unitsOk = !!units && units.length >= 6 && units.every((u) => typeof u === "string" && /^[A-Za-z0-9]{1,12}$/.test(u));
  const host = options.host;
  const term = options.term;
  return {
    expiry: `${expiryDay.getDate()} ${MONTHS[expiryDay.getMonth()]} ${expiryDay.getFullYear()}`,
    units: unitsOk ? units.slice(0, 6) : [...SAMPLE_UNITS],
    host: typeof host === "string" && /^[A-Za-z0-9.-]+$/.test(host) ? host : DEFAULT_HOST,
    term: typeof term === "string" && /^[A-Za-z0-9 ,]{1,24}$/.test(term) ? term : DEFAULT_TERM,
  };
}

// Text for a scene's HTML.
export function esc(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
