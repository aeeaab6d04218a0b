// The product mark: a faceted "T" of twelve triangles, eight in the ink's shades for the bar and the
// stem and four in the accent for the point. Coordinates are in the mark's design space, about 100
// units wide, 74.22 tall, centred on (50, 39.89).

export type Vec = readonly [number, number];
export type Triangle = readonly [Vec, Vec, Vec];

const TOP = 2.78;
const BOTTOM = 77.0;
const BAR = 28;

const A: Vec = [6, TOP];
const B: Vec = [38, TOP];
const C: Vec = [62, TOP];
const D: Vec = [94, TOP];
const E: Vec = [16, BAR];
const F: Vec = [39, BAR];
const G: Vec = [61, BAR];
const H: Vec = [84, BAR];
const I: Vec = [41, 52];
const J: Vec = [59, 52];
const M: Vec = [50, 52];
const L: Vec = [50, 61];
const K: Vec = [50, BOTTOM];

export const MARK_TRIANGLES: readonly Triangle[] = [
  [A, B, F],
  [A, F, E],
  [B, C, G],
  [B, G, F],
  [C, D, H],
  [C, H, G],
  [F, G, J],
  [F, J, I],
  [I, M, L],
  [M, J, L],
  [I, L, K],
  [L, J, K],
];

export const MARK_CENTRE: Vec = [50, 39.89];
export const MARK_DESIGN_HEIGHT = 74.22;

export const MARK_COLOURS = {
  light: ["#2F3039", "#1F2128", "#1C1D24", "#2B2D35", "#31323C", "#1D1F26", "#23242C", "#363741", "#D83B4E", "#B72D3E", "#BC2F41", "#DB3D50"],
  dark: ["#E3E4E8", "#D4D4DA", "#D0D1D8", "#E0E0E5", "#E5E6E9", "#D2D2D9", "#D7D8DE", "#EAEBEE", "#EA5366", "#CD3F52", "#D24255", "#EC5468"],
} as const;

// The word mark: the first three letters in the ink, the rest in the accent.
export const WORD = "Tuvora";
export const WORD_SPLIT = 3;
export const WORD_FONT = '600 64px Geist, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
export const WORD_INK = { light: "#1B1D29", dark: "#F2F3F7" } as const;
export const WORD_ACCENT = { light: "#C0182F", dark: "#E0263F" } as const;

// The mark's triangles placed at (cx, cy) with the given height, in the target's units.
export function placeMark(cx: number, cy: number, height: number): Triangle[] {
  const s = height / MARK_DESIGN_HEIGHT;
  const at = ([x, y]: Vec): Vec => [cx + (x - MARK_CENTRE[0]) * s, cy + (y - MARK_CENTRE[1]) * s];
  return MARK_TRIANGLES.map(([a, b, c]) => [at(a), at(b), at(c)] as Triangle);
}

interface PathTarget {
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  closePath(): void;
  fill(): void;
  stroke(): void;
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  lineJoin: CanvasLineJoin;
}

// Draws the mark filled and stroked in each triangle's own colour, so no seam shows between
// neighbouring triangles. Coordinates are in the context's current units (CSS px).
export function drawMark(ctx: PathTarget, cx: number, cy: number, height: number, dark: boolean): void {
  const colours = dark ? MARK_COLOURS.dark : MARK_COLOURS.light;
  ctx.lineWidth = 0.5;
  ctx.lineJoin = "round";
  placeMark(cx, cy, height).forEach(([a, b, c], i) => {
    ctx.beginPath();
    ctx.moveTo(a[0], a[1]);
    ctx.lineTo(b[0], b[1]);
    ctx.lineTo(c[0], c[1]);
    ctx.closePath();
    ctx.fillStyle = colours[i];
    ctx.strokeStyle = colours[i];
    ctx.fill();
    ctx.stroke();
  });
}

// The mark's outline as one path, for clipping the sheen.
export function traceMark(ctx: Pick<PathTarget, "beginPath" | "moveTo" | "lineTo" | "closePath">, cx: number, cy: number, height: number): void {
  ctx.beginPath();
  for (const [a, b, c] of placeMark(cx, cy, height)) {
    ctx.moveTo(a[0], a[1]);
    ctx.lineTo(b[0], b[1]);
    ctx.lineTo(c[0], c[1]);
    ctx.closePath();
  }
}
