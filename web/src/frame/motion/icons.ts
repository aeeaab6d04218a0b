import { motionAllowed } from "./reduced";
import type { Spring } from "./springs";

// Small, springy icon gestures played when the pointer reaches an icon's link or button. Each icon
// names which of its drawn parts move and how; the motion is a spring curve sampled every 10 ms and
// turned into linear keyframes once per icon name.

export type Curve = "pulse" | "step";

export interface PartMotion {
  part: "root" | number;
  x?: number;
  y?: number;
  rotate?: number;
  scale?: number;
  scaleX?: number;
  scaleY?: number;
  opacity?: number;
  origin?: string;
  delay?: number;
  curve?: Curve;
  spring?: Spring;
}

const DEFAULT_SPRING: Spring = { damping: 0.7, response: 0.25 };
const STEP_MS = 10;
const PULSE_LAG_MS = 70;
const HORIZON_MS = 2000;
const SETTLED = 0.01;

// Step response of a spring with damping ratio ζ and response T at time t (seconds).
export function stepResponse({ damping: z, response }: Spring, t: number): number {
  if (t <= 0) return 0;
  const w = (2 * Math.PI) / response;
  if (z >= 1) return 1 - Math.exp(-w * t) * (1 + w * t);
  const wd = w * Math.sqrt(1 - z * z);
  return 1 - Math.exp(-z * w * t) * (Math.cos(wd * t) + ((z * w) / wd) * Math.sin(wd * t));
}

// The curve's samples until it settles, ending with one frame exactly at rest (1 for a step,
// 0 for a pulse). A pulse is the step response minus itself 70 ms later, scaled to peak at 1.
export function curveSamples(curve: Curve, spring: Spring): number[] {
  const count = HORIZON_MS / STEP_MS + 1;
  const raw: number[] = [];
  for (let i = 0; i < count; i++) {
    const t = (i * STEP_MS) / 1000;
    const step = stepResponse(spring, t);
    raw.push(curve === "step" ? step : step - stepResponse(spring, t - PULSE_LAG_MS / 1000));
  }
  const rest = curve === "step" ? 1 : 0;
  const peak = curve === "pulse" ? Math.max(...raw) : 1;
  const values = raw.map((v) => (peak > 0 ? v / peak : v));
  let last = 0;
  values.forEach((v, i) => {
    if (Math.abs(v - rest) > SETTLED) last = i;
  });
  return [...values.slice(0, last + 1), rest];
}

const round4 = (n: number) => Math.round(n * 10_000) / 10_000 + 0;

export interface PartKeyframes {
  part: "root" | number;
  origin?: string;
  delay: number;
  duration: number;
  frames: Keyframe[];
}

export function partKeyframes(m: PartMotion): PartKeyframes {
  const samples = curveSamples(m.curve ?? "pulse", m.spring ?? DEFAULT_SPRING);
  const sx = (m.scale ?? 0) + (m.scaleX ?? 0);
  const sy = (m.scale ?? 0) + (m.scaleY ?? 0);
  const frames = samples.map((v) => {
    const parts: string[] = [];
    if (m.x || m.y) parts.push(`translate(${round4((m.x ?? 0) * v)}px, ${round4((m.y ?? 0) * v)}px)`);
    if (m.rotate) parts.push(`rotate(${round4(m.rotate * v)}deg)`);
    if (sx || sy) parts.push(`scale(${round4(1 + sx * v)}, ${round4(1 + sy * v)})`);
    const frame: Keyframe = { transform: parts.join(" ") || "none" };
    if (m.opacity) frame.opacity = round4(Math.min(1, Math.max(0, 1 + m.opacity * v)));
    return frame;
  });
  return { part: m.part, origin: m.origin, delay: m.delay ?? 0, duration: frames.length * STEP_MS, frames };
}

const at = (x: number, y: number) => `${x}px ${y}px`;
const CENTRE = "center";
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

export const ICON_MOTIONS: Record<string, PartMotion[]> = {
  today: [
    { part: 1, scaleY: 0.1, origin: at(12, 21) },
    { part: "root", y: -1, delay: 30, origin: "center bottom" },
  ],
  calendar: [
    { part: 0, y: 1.5 },
    { part: 1, y: 1.5, delay: 30 },
    ...range(4, 9).map((part, i) => ({ part, y: 1.2, opacity: -0.75, delay: 45 + i * 10, spring: { damping: 0.7, response: 0.22 } })),
  ],
  planner: [
    { part: 1, scale: 0.15, origin: at(5, 9) },
    { part: 0, scale: 0.15, origin: at(5, 19), delay: 40 },
    ...[2, 3, 4].map((part, i) => ({ part, scaleX: -0.3, origin: at(13, 12), delay: 60 + i * 20 })),
  ],
  deadlines: [0, 1, 2].map((part) => ({ part, scaleX: -0.45, origin: at(3, 12), delay: part * 45 })),
  study: [
    { part: 0, y: -2, rotate: -4, origin: at(12, 8) },
    { part: 2, y: 1, delay: 30 },
    { part: 1, rotate: 12, origin: at(22, 10), delay: 50 },
  ],
  units: [
    { part: 0, scaleY: -0.07, origin: at(12, 21) },
    { part: 1, scaleX: 0.12, scaleY: -0.07, origin: at(12, 21) },
  ],
  revise: [
    { part: 0, y: -2.2 },
    { part: 1, y: -1.1, delay: 30 },
  ],
  brain: [{ part: "root", scale: 0.08, rotate: -7, origin: CENTRE, spring: { damping: 0.72, response: 0.3 } }],
  wemi: [{ part: "root", scale: 0.12, origin: CENTRE, spring: { damping: 0.78, response: 0.32 } }],
  ask: [
    { part: "root", scale: 0.1, origin: "15% 90%" },
    { part: 1, rotate: 14, origin: at(12, 17), delay: 70 },
    { part: 2, rotate: 14, origin: at(12, 17), delay: 70 },
  ],
  settings: [{ part: 0, rotate: 60, origin: at(12, 12), curve: "step", spring: { damping: 0.72, response: 0.34 } }],
  dot: [{ part: "root", scale: 0.12, origin: CENTRE }],
  avatar: [{ part: "root", y: -1.5, scale: 0.06, origin: "50% 60%", spring: { damping: 0.74, response: 0.3 } }],
};

export type IconMotionName = keyof typeof ICON_MOTIONS;

const cache = new Map<string, PartKeyframes[]>();

export function iconKeyframes(name: string): PartKeyframes[] {
  let frames = cache.get(name);
  if (!frames) {
    frames = (ICON_MOTIONS[name] ?? []).map(partKeyframes);
    cache.set(name, frames);
  }
  return frames;
}

const running = new WeakSet<Element>();

// Plays an icon's gesture on its drawn SVG, unless one is already running there or the student
// asked for reduced motion. Answers whether it started.
export function playIconMotion(svg: SVGSVGElement, name: string): boolean {
  if (!motionAllowed() || running.has(svg) || typeof svg.animate !== "function") return false;
  const parts = iconKeyframes(name);
  if (parts.length === 0) return false;
  const animations: Animation[] = [];
  for (const p of parts) {
    const el = p.part === "root" ? svg : (svg.children[p.part] as SVGElement | undefined);
    if (!el) continue;
    if (p.origin) {
      // Origins in px are in the icon's own 24-unit drawing space; the rest are relative to the part.
      el.style.transformBox = p.part === "root" || !p.origin.endsWith("px") ? "fill-box" : "view-box";
      el.style.transformOrigin = p.origin;
    }
    animations.push(el.animate(p.frames, { duration: p.duration, delay: p.delay, easing: "linear" }));
  }
  if (animations.length === 0) return false;
  running.add(svg);
  void Promise.allSettled(animations.map((a) => a.finished)).then(() => running.delete(svg));
  return true;
}
