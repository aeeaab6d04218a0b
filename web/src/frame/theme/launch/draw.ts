// Draws one frame of the launch scene. The same code runs in the worker and on the page's own
// thread, so it touches nothing but the 2D context it is given.
import { drawMark, traceMark } from "./mark";
import { BOX_H, BOX_W, type ScenePlan } from "./scene";
import { layerAt, MIN_ALPHA, pieceState, sheenAt, sheenPeak, type Layer } from "./timeline";

export type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export interface SceneImages {
  atlas: CanvasImageSource;
  word: CanvasImageSource;
  mark: CanvasImageSource;
}

const SHEEN_ANGLE = Math.PI / 6;

export function clearFrame(ctx: Context2D): void {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
}

// The finished mark as vectors, centred: the last frame, and the whole picture under reduced
// motion or when the scene cannot be built.
export function drawStaticMark(ctx: Context2D, width: number, height: number, pr: number, markHeight: number, dark: boolean): void {
  clearFrame(ctx);
  ctx.setTransform(pr, 0, 0, pr, 0, 0);
  drawMark(ctx, width / 2, height / 2, markHeight, dark);
}

function drawSheen(ctx: Context2D, plan: ScenePlan, s: number): void {
  const cx = plan.width / 2;
  const cy = plan.height / 2;
  const h = plan.markHeight;
  const centre = cx + (-0.9 + 1.8 * s) * h;
  const half = 0.22 * h;
  const dx = Math.cos(SHEEN_ANGLE);
  const dy = Math.sin(SHEEN_ANGLE);
  const peak = sheenPeak(s, plan.dark);
  ctx.save();
  traceMark(ctx, cx, cy, h);
  ctx.clip();
  const g = ctx.createLinearGradient(centre - half * dx, cy - half * dy, centre + half * dx, cy + half * dy);
  g.addColorStop(0, "rgba(255, 255, 255, 0)");
  g.addColorStop(0.5, `rgba(255, 255, 255, ${peak})`);
  g.addColorStop(1, "rgba(255, 255, 255, 0)");
  ctx.fillStyle = g;
  ctx.fillRect(cx - h, cy - h, 2 * h, 2 * h);
  ctx.restore();
}

// Draws the frame at t and answers whether the animation is done.
export function drawFrame(ctx: Context2D, plan: ScenePlan, images: SceneImages, t: number): boolean {
  const pr = plan.pr;
  clearFrame(ctx);
  const layer = layerAt(t, plan.landed);
  if (layer === "final") {
    drawStaticMark(ctx, plan.width, plan.height, pr, plan.markHeight, plan.dark);
    return true;
  }
  if (layer === "word" || layer === "mark") {
    ctx.setTransform(pr, 0, 0, pr, 0, 0);
    ctx.drawImage(layer === "word" ? images.word : images.mark, plan.boxX, plan.boxY, BOX_W, BOX_H);
    const s = layer === "mark" ? sheenAt(t) : null;
    if (s !== null) drawSheen(ctx, plan, s);
    return false;
  }
  for (const piece of plan.pieces) {
    const st = pieceState(piece, t);
    if (st.wordAlpha <= MIN_ALPHA && st.markAlpha <= MIN_ALPHA) continue;
    const k = pr * st.scale;
    const cos = Math.cos(st.rotation) * k;
    const sin = Math.sin(st.rotation) * k;
    ctx.setTransform(cos, sin, -sin, cos, st.x * pr, st.y * pr);
    if (st.wordAlpha > MIN_ALPHA) {
      const sp = plan.sprites[piece.word];
      ctx.globalAlpha = Math.min(1, st.wordAlpha);
      ctx.drawImage(images.atlas, sp.sx, sp.sy, sp.sw, sp.sh, sp.ox, sp.oy, sp.w, sp.h);
    }
    if (st.markAlpha > MIN_ALPHA) {
      const sp = plan.sprites[piece.mark];
      ctx.globalAlpha = Math.min(1, st.markAlpha);
      ctx.drawImage(images.atlas, sp.sx, sp.sy, sp.sw, sp.sh, sp.ox, sp.oy, sp.w, sp.h);
    }
  }
  ctx.globalAlpha = 1;
  return false;
}

// A rectangle of the canvas in device px: left, top, right, bottom.
export type DeviceRect = [number, number, number, number];

// Ink can spill this far (device px) past what the geometry says: smoothing, the mark's 0.5 px
// strokes and rounding of the piece transforms.
const INK_MARGIN = 2;

// Draws the frames of one run on a canvas that keeps its pixels between frames. Each frame clears
// only the part of the canvas the last one drew on, and a frame that would repeat the picture
// already shown (the whole word while it rests, the whole mark once the sheen has crossed it) is
// not drawn again. What ends up on the canvas is the same as drawFrame's.
export class FramePainter {
  // The area the last drawn frame may have covered; null before the first frame.
  private inked: DeviceRect | null = null;
  // The still picture the canvas holds, when it holds one.
  private still: Layer | null = null;
  // Per sprite, the farthest any of its corners lies from the shard's centroid (CSS px).
  private readonly reach: number[];
  private readonly box: DeviceRect;
  // Draws made by the last frame, for the bench and the tests: 0 when it was skipped.
  lastDraws = 0;

  constructor(
    private readonly ctx: Context2D,
    private readonly plan: ScenePlan,
    private readonly images: SceneImages,
  ) {
    this.reach = plan.sprites.map((sp) =>
      Math.max(Math.hypot(sp.ox, sp.oy), Math.hypot(sp.ox + sp.w, sp.oy), Math.hypot(sp.ox, sp.oy + sp.h), Math.hypot(sp.ox + sp.w, sp.oy + sp.h)),
    );
    const pr = plan.pr;
    this.box = this.clamp([plan.boxX * pr, plan.boxY * pr, (plan.boxX + BOX_W) * pr, (plan.boxY + BOX_H) * pr]);
  }

  private clamp(r: DeviceRect): DeviceRect {
    const { width, height } = this.ctx.canvas;
    return [
      Math.max(0, Math.floor(r[0] - INK_MARGIN)),
      Math.max(0, Math.floor(r[1] - INK_MARGIN)),
      Math.min(width, Math.ceil(r[2] + INK_MARGIN)),
      Math.min(height, Math.ceil(r[3] + INK_MARGIN)),
    ];
  }

  private clear(): void {
    const ctx = this.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    // The first frame does not know what the canvas held before it.
    const r = this.inked ?? [0, 0, ctx.canvas.width, ctx.canvas.height];
    if (r[2] > r[0] && r[3] > r[1]) ctx.clearRect(r[0], r[1], r[2] - r[0], r[3] - r[1]);
  }

  // Draws the frame at t and answers whether the animation is done.
  paint(t: number): boolean {
    const { ctx, plan, images } = this;
    const pr = plan.pr;
    const layer = layerAt(t, plan.landed);
    const sheen = layer === "mark" ? sheenAt(t) : null;
    const still = layer === "final" || layer === "word" || (layer === "mark" && sheen === null) ? layer : null;
    if (still !== null && still === this.still) {
      this.lastDraws = 0;
      return layer === "final";
    }
    this.clear();
    this.still = still;
    if (layer === "final") {
      ctx.setTransform(pr, 0, 0, pr, 0, 0);
      drawMark(ctx, plan.width / 2, plan.height / 2, plan.markHeight, plan.dark);
      this.inked = this.box;
      this.lastDraws = 1;
      return true;
    }
    if (layer === "word" || layer === "mark") {
      ctx.setTransform(pr, 0, 0, pr, 0, 0);
      ctx.drawImage(layer === "word" ? images.word : images.mark, plan.boxX, plan.boxY, BOX_W, BOX_H);
      if (sheen !== null) drawSheen(ctx, plan, sheen);
      this.inked = this.box;
      this.lastDraws = sheen !== null ? 2 : 1;
      return false;
    }
    let left = Infinity;
    let top = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    let draws = 0;
    for (const piece of plan.pieces) {
      const st = pieceState(piece, t);
      const word = st.wordAlpha > MIN_ALPHA;
      const mark = st.markAlpha > MIN_ALPHA;
      if (!word && !mark) continue;
      const k = pr * st.scale;
      const cos = Math.cos(st.rotation) * k;
      const sin = Math.sin(st.rotation) * k;
      ctx.setTransform(cos, sin, -sin, cos, st.x * pr, st.y * pr);
      const r = Math.max(word ? this.reach[piece.word] : 0, mark ? this.reach[piece.mark] : 0) * k;
      left = Math.min(left, st.x * pr - r);
      top = Math.min(top, st.y * pr - r);
      right = Math.max(right, st.x * pr + r);
      bottom = Math.max(bottom, st.y * pr + r);
      if (word) {
        const sp = plan.sprites[piece.word];
        ctx.globalAlpha = Math.min(1, st.wordAlpha);
        ctx.drawImage(images.atlas, sp.sx, sp.sy, sp.sw, sp.sh, sp.ox, sp.oy, sp.w, sp.h);
        draws++;
      }
      if (mark) {
        const sp = plan.sprites[piece.mark];
        ctx.globalAlpha = Math.min(1, st.markAlpha);
        ctx.drawImage(images.atlas, sp.sx, sp.sy, sp.sw, sp.sh, sp.ox, sp.oy, sp.w, sp.h);
        draws++;
      }
    }
    ctx.globalAlpha = 1;
    this.inked = draws > 0 ? this.clamp([left, top, right, bottom]) : [0, 0, 0, 0];
    this.lastDraws = draws;
    return false;
  }
}
