// Where the aura's light gathers: piecewise-linear profiles of strength against distance, shared by
// the shader (as uniforms) and by the still fallback (as CSS mask gradients).

export type Point = readonly [number, number];
export type Profile = readonly Point[];

// Linear between neighbouring points, flat before the first and after the last. Where two points
// share a position the later one wins, so a profile may step.
export function sampleProfile(profile: Profile, x: number): number {
  if (profile.length === 0) return 0;
  if (x <= profile[0][0]) return profile[0][1];
  for (let i = 1; i < profile.length; i++) {
    const [x1, y1] = profile[i];
    if (x <= x1) {
      const [x0, y0] = profile[i - 1];
      if (x1 <= x0) return y1;
      return y0 + ((y1 - y0) * (x - x0)) / (x1 - x0);
    }
  }
  return profile[profile.length - 1][1];
}

// A side column of width x: strong along the window's edge, fading out past the column.
export function edgeProfile(x: number, tail: number): Profile {
  return [
    [0, 0.9],
    [0.45 * x, 0.8],
    [0.75 * x, 0.6],
    [x, tail],
    [x + 110, 0.6 * tail],
    [x + 230, 0.25 * tail],
    [x + 360, 0],
  ];
}

// Under the window's chrome: full strength, then gone a little below it.
export function topProfile(chrome: number): Profile {
  return [
    [0, 0.9],
    [Math.max(1, chrome - 10), 0.9],
    [chrome + 4, 0.4],
    [chrome + 24, 0],
  ];
}

// A multiplier by distance from the top of a stage of height h: the light drains away near the
// bottom of tall windows.
export function drainProfile(h: number): Profile {
  return [
    [Math.max(0, h - 560), 1],
    [Math.max(1, h - 400), 0.55],
    [Math.max(2, h - 250), 0],
  ];
}

// lit = 1 − (1 − left)(1 − right)(1 − top)(1 − floor): the light of any one source shows.
export function litAt(values: { left: number; right: number; top: number; floor: number }): number {
  return 1 - (1 - values.left) * (1 - values.right) * (1 - values.top) * (1 - values.floor);
}

const round = (n: number, places: number) => {
  const f = 10 ** places;
  const r = Math.round(n * f) / f;
  return Object.is(r, -0) ? 0 : r;
};

// A profile as a CSS mask: black stops whose alpha is the strength (3 decimals) at positions in px
// (0.1 px).
export function profileGradient(direction: string, profile: Profile): string {
  const stops = profile.map(([x, a]) => `rgba(0, 0, 0, ${round(a, 3)}) ${round(x, 1)}px`);
  return `linear-gradient(${direction}, ${stops.join(", ")})`;
}

export function flatGradient(alpha: number): string {
  const a = round(alpha, 3);
  return `linear-gradient(rgba(0, 0, 0, ${a}), rgba(0, 0, 0, ${a}))`;
}

export interface AuraGeometry {
  left: number;
  right: number;
  tail: number;
  chrome: number;
  floor: number;
  height: number;
}

// The still fallback's masks: the body by the four edge gradients (added together they give the
// same union as the shader's lit), the stage by the drain.
export function auraMasks(g: AuraGeometry): { body: string; stage: string } {
  const body = [
    profileGradient("to right", edgeProfile(g.left, g.tail)),
    profileGradient("to left", edgeProfile(g.right, g.tail)),
    profileGradient("to bottom", topProfile(g.chrome)),
    flatGradient(g.floor),
  ].join(", ");
  return { body, stage: profileGradient("to bottom", drainProfile(g.height)) };
}

// The canvas side for a CSS size: a fifth of the device resolution, 8..640 px.
export function canvasSide(css: number, dpr: number): number {
  const n = Math.ceil((css * dpr) / 5);
  return Math.min(640, Math.max(8, Number.isFinite(n) ? n : 8));
}

// The floor in use moves toward its target by min(1, dt / 0.2 s) of the gap each frame and snaps
// once within 0.002.
export function approachFloor(current: number, target: number, dtSeconds: number): number {
  const next = current + (target - current) * Math.min(1, Math.max(0, dtSeconds) / 0.2);
  return Math.abs(target - next) <= 0.002 ? target : next;
}
