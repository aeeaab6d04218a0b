// Draws one frame of the launch scene. The same code runs in the worker and on the page's own
// thread, so it touches nothing but the 2D context it is given.
import { drawMark, traceMark } from "./mark";
import { BOX_H, BOX_W, type ScenePlan } from "./scene";
import { layerAt, MIN_ALPHA, pieceState, sheenAt, sheenPeak } from "./timeline";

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
