// Colour and number reading for the aura and the launch overlay, which take their palette from the
// stylesheet's custom properties rather than keeping colours of their own.

export type Rgb = readonly [number, number, number];

// The dark crimson triple, used for any aura colour the stylesheet does not give in a readable form.
export const CRIMSON_FALLBACK: readonly [Rgb, Rgb, Rgb] = [
  [116 / 255, 29 / 255, 41 / 255],
  [112 / 255, 30 / 255, 58 / 255],
  [100 / 255, 48 / 255, 31 / 255],
];

const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;
const FUNC = /^rgba?\(\s*([^)]*)\)$/i;

// A three- or six-digit hex colour, or an rgb()/rgba() function (commas or spaces, channels 0..255
// or percentages), as channels 0..1. Anything else is null.
export function parseColour(text: string | null | undefined): Rgb | null {
  const value = (text ?? "").trim();
  const hex = HEX.exec(value);
  if (hex) {
    const h = hex[1];
    const digits = h.length === 3 ? [...h].map((c) => c + c) : [h.slice(0, 2), h.slice(2, 4), h.slice(4, 6)];
    const [r, g, b] = digits.map((d) => parseInt(d, 16) / 255);
    return [r, g, b];
  }
  const fn = FUNC.exec(value);
  if (!fn) return null;
  const parts = fn[1]
    .split(/[\s,/]+/)
    .filter(Boolean)
    .slice(0, 3);
  if (parts.length < 3) return null;
  const channels = parts.map((p) => {
    const percent = p.endsWith("%");
    const n = Number(percent ? p.slice(0, -1) : p);
    if (!Number.isFinite(n)) return NaN;
    return Math.min(1, Math.max(0, percent ? n / 100 : n / 255));
  });
  if (channels.some(Number.isNaN)) return null;
  return [channels[0], channels[1], channels[2]];
}

// The aura's three colours from --aura-1..3, each falling back to its crimson partner.
export function auraColours(read: (name: string) => string): [Rgb, Rgb, Rgb] {
  return [1, 2, 3].map((i) => parseColour(read(`--aura-${i}`)) ?? CRIMSON_FALLBACK[i - 1]) as [Rgb, Rgb, Rgb];
}

export interface AuraStrengths {
  floor: number;
  tail: number;
  home: number;
}

export const DEFAULT_STRENGTHS: AuraStrengths = { floor: 0.18, tail: 0.36, home: 0.26 };

// A strength from the stylesheet, clamped to 0..1; missing or unreadable means the default.
export function strength(text: string | null | undefined, fallback: number): number {
  const s = (text ?? "").trim();
  const n = s === "" ? NaN : Number(s);
  return Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : fallback;
}

export function auraStrengths(read: (name: string) => string): AuraStrengths {
  return {
    floor: strength(read("--aura-floor"), DEFAULT_STRENGTHS.floor),
    tail: strength(read("--aura-tail"), DEFAULT_STRENGTHS.tail),
    home: strength(read("--aura-home"), DEFAULT_STRENGTHS.home),
  };
}

// Whether a page ground colour is dark: only a six-digit hex colour decides (by its luma); anything
// else is null and the caller asks the platform's scheme instead.
export function groundIsDark(ground: string | null | undefined): boolean | null {
  const m = /^#([0-9a-f]{6})$/i.exec((ground ?? "").trim());
  if (!m) return null;
  const n = parseInt(m[1], 16);
  const r = (n >> 16) & 255;
  const g = (n >> 8) & 255;
  const b = n & 255;
  // In thousandths, so a grey of exactly 128 is not misread through rounding.
  return 299 * r + 587 * g + 114 * b < 128000;
}
