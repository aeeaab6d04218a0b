// Paints the scene's pictures (the word mark and the product mark) and its atlas on the page's
// thread. The shards are cut from what was actually drawn, so they follow the font as rendered.
import { drawMark, WORD, WORD_ACCENT, WORD_FONT, WORD_INK, WORD_SPLIT } from "./mark";
import { ATLAS_WIDTH, BOX_H, BOX_W, MARK_HEIGHT, planScene, type ScenePlan } from "./scene";

export interface Scene {
  plan: ScenePlan;
  atlas: HTMLCanvasElement;
  word: HTMLCanvasElement;
  mark: HTMLCanvasElement;
}

export interface SceneRequest {
  width: number;
  height: number;
  pr: number;
  dark: boolean;
}

const FONT_WAIT_MS = 250;

// Waits for the word mark's font, but never long: a fallback face is better than a late start.
export function waitForFont(font: string, limitMs = FONT_WAIT_MS): Promise<void> {
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts || typeof fonts.load !== "function") return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, limitMs);
    fonts.load(font).then(
      () => {
        clearTimeout(timer);
        resolve();
      },
      () => {
        clearTimeout(timer);
        resolve();
      },
    );
  });
}

function canvas2d(width: number, height: number): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.ceil(width));
  canvas.height = Math.max(1, Math.ceil(height));
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("no 2D context for the launch pictures");
  return [canvas, ctx];
}

export async function buildScene(req: SceneRequest): Promise<Scene> {
  await waitForFont(WORD_FONT);
  const { pr, dark } = req;
  const tone = dark ? "dark" : "light";

  const [word, wctx] = canvas2d(BOX_W * pr, BOX_H * pr);
  wctx.setTransform(pr, 0, 0, pr, 0, 0);
  wctx.font = WORD_FONT;
  wctx.textBaseline = "middle";
  wctx.textAlign = "left";
  const head = WORD.slice(0, WORD_SPLIT);
  const whole = wctx.measureText(WORD).width;
  const x0 = BOX_W / 2 - whole / 2;
  wctx.fillStyle = WORD_INK[tone];
  wctx.fillText(head, x0, BOX_H / 2);
  wctx.fillStyle = WORD_ACCENT[tone];
  wctx.fillText(WORD.slice(WORD_SPLIT), x0 + wctx.measureText(head).width, BOX_H / 2);

  const [mark, mctx] = canvas2d(BOX_W * pr, BOX_H * pr);
  mctx.setTransform(pr, 0, 0, pr, 0, 0);
  drawMark(mctx, BOX_W / 2, BOX_H / 2, MARK_HEIGHT, dark);

  const plan = planScene({
    width: req.width,
    height: req.height,
    pr,
    dark,
    word: wctx.getImageData(0, 0, word.width, word.height),
    mark: mctx.getImageData(0, 0, mark.width, mark.height),
  });

  const [atlas, actx] = canvas2d(ATLAS_WIDTH, plan.atlasHeight);
  plan.cuts.forEach((cut, i) => {
    const sp = plan.sprites[i];
    const src = cut.picture === "word" ? word : mark;
    const c = cut.clip;
    actx.save();
    actx.setTransform(pr, 0, 0, pr, sp.sx - cut.x * pr, sp.sy - cut.y * pr);
    actx.beginPath();
    actx.moveTo(c[0], c[1]);
    actx.lineTo(c[2], c[3]);
    actx.lineTo(c[4], c[5]);
    actx.closePath();
    actx.clip();
    actx.drawImage(src, cut.x * pr, cut.y * pr, cut.w * pr, cut.h * pr, cut.x, cut.y, cut.w, cut.h);
    actx.restore();
  });
  return { plan, atlas, word, mark };
}
