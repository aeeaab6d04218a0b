// The motion vocabulary. Springs are written as a damping ratio and a response time (seconds), the
// way designers tune them, and handed to the animation library as a physics transition.

export interface Spring {
  damping: number;
  response: number;
}

export const SPRINGS = {
  move: { damping: 1, response: 0.4 },
  snappy: { damping: 1, response: 0.25 },
  panel: { damping: 1, response: 0.35 },
  drawer: { damping: 0.8, response: 0.3 },
  sheet: { damping: 0.8, response: 0.3 },
  drop: { damping: 0.8, response: 0.35 },
  toast: { damping: 1, response: 0.35 },
  rotate: { damping: 0.8, response: 0.4 },
} as const satisfies Record<string, Spring>;

export type SpringName = keyof typeof SPRINGS;

export interface SpringTransition {
  type: "spring";
  bounce: number;
  duration: number;
  velocity?: number;
}

// bounce = 1 − damping, clamped to 0..1 and rounded to 3 decimals; duration = response. A release
// velocity is passed on only when it is not zero.
export function springTransition(spring: Spring | SpringName, velocity = 0): SpringTransition {
  const s = typeof spring === "string" ? SPRINGS[spring] : spring;
  const bounce = Math.round(Math.min(1, Math.max(0, 1 - s.damping)) * 1000) / 1000;
  const t: SpringTransition = { type: "spring", bounce, duration: s.response };
  if (velocity !== 0 && Number.isFinite(velocity)) t.velocity = velocity;
  return t;
}

export const TWEENS = {
  reduced: { duration: 0.12, ease: "easeOut" },
  none: { duration: 0 },
  panel: { duration: 0.15, ease: [0.16, 1, 0.3, 1] },
  palette: { duration: 0.18, ease: [0.2, 0, 0, 1] },
  standard: { duration: 0.15, ease: [0.4, 0, 0.2, 1] },
} as const;

export const PRESS_SCALE = 0.99;
export const MATERIAL_ENTRY_SCALE = 0.96;
