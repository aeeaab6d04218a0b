// Where every piece is, and how much of it shows, at a moment of the animation clock (ms). First the
// pieces gather from scattered starts into the word; then each folds from its word shard into its
// mark shard; then the whole mark is drawn, a sheen crosses it, and the vector mark ends the scene.
import type { Piece } from "./scene";

export const GATHER_MS = 820;
export const GATHER_END = 1450;
export const WORD_FROM = 1080;
export const MORPH_MS = 680;
export const MARK_FROM = 2350;
export const SHEEN_MS = 520;
export const DONE_AT = 2890;
// Below this a side is not drawn at all.
export const MIN_ALPHA = 0.002;
// Each frame adds its elapsed time but never more than this, so a stalled frame slows the
// animation rather than skipping part of it.
export const MAX_FRAME_MS = 34;

const clamp01 = (n: number) => Math.min(1, Math.max(0, n));

export const easeOutQuad = (n: number) => 1 - (1 - n) * (1 - n);
export const easeInOutCubic = (n: number) => (n < 0.5 ? 4 * n * n * n : 1 - Math.pow(-2 * n + 2, 3) / 2);

export interface PieceState {
  x: number;
  y: number;
  scale: number;
  rotation: number;
  wordAlpha: number;
  markAlpha: number;
}

export function pieceState(p: Piece, t: number): PieceState {
  if (t < GATHER_END) {
    const n = clamp01((t - p.gatherDelay) / GATHER_MS);
    const e = easeOutQuad(n);
    const fadeIn = Math.min(1, n / 0.08);
    return {
      x: p.sx + (p.wx - p.sx) * e,
      y: p.sy + (p.wy - p.sy) * e,
      scale: 2.2 - 1.2 * e,
      rotation: p.turn * (1 - e),
      wordAlpha: p.ownsWord ? fadeIn : fadeIn * (1 - e),
      markAlpha: 0,
    };
  }
  const n = clamp01((t - GATHER_END - p.morphDelay) / MORPH_MS);
  const e = easeInOutCubic(n);
  const h = Math.sin(Math.PI * e);
  const a = clamp01((n - 0.25) / 0.5);
  return {
    x: p.wx + (p.mx - p.wx) * e,
    y: p.wy + (p.my - p.wy) * e - h * p.lift,
    scale: 1 - 0.3 * h,
    rotation: 0.5 * p.turn * h,
    wordAlpha: (p.ownsWord ? 1 : Math.min(1, n / 0.2)) * (1 - a),
    markAlpha: (p.ownsMark ? 1 : 1 - clamp01((n - 0.8) / 0.2)) * a,
  };
}

export type Layer = "pieces" | "word" | "mark" | "final";

// What a frame at t shows: the pieces, the whole word picture (once every piece has landed), the
// whole mark picture (with the sheen until 2870), or the finished vector mark.
export function layerAt(t: number, landed: number): Layer {
  if (t >= DONE_AT) return "final";
  if (t >= MARK_FROM) return "mark";
  if (t >= WORD_FROM && t < GATHER_END && t >= landed) return "word";
  return "pieces";
}

// The sheen's progress 0..1 while it crosses the mark, or null outside its time.
export function sheenAt(t: number): number | null {
  if (t < MARK_FROM || t > MARK_FROM + SHEEN_MS) return null;
  return (t - MARK_FROM) / SHEEN_MS;
}

export const sheenPeak = (s: number, dark: boolean) => Math.sin(Math.PI * s) * (dark ? 0.5 : 0.38);

// The animation clock: real elapsed time, each frame's share capped.
export class LaunchClock {
  t = 0;
  private last: number | null = null;

  tick(now: number): number {
    if (this.last !== null) this.t += Math.min(MAX_FRAME_MS, Math.max(0, now - this.last));
    this.last = now;
    return this.t;
  }
}

// What the frames of one run cost: the time between frames (what the clock sees) and the time each
// draw took, in ms. The page publishes it as the "tuvora-launch" performance mark once the animation
// has ended, where the start-up bench reads it.
export interface FrameTimes {
  gaps: number[];
  draws: number[];
  // Where the frames were drawn: the launch worker, or the page's own thread.
  thread?: "worker" | "page";
  // How a worker that drew no frames ended: it had no 2D context, or its script failed.
  ended?: "failed" | "error";
}

export class FrameLog {
  readonly times: FrameTimes = { gaps: [], draws: [] };
  private last: number | null = null;

  add(now: number, drawMs: number): void {
    if (this.last !== null) this.times.gaps.push(now - this.last);
    this.last = now;
    this.times.draws.push(drawMs);
  }
}
