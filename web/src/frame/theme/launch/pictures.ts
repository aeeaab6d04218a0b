// Paints the scene's pictures (the word mark and the product mark) and its atlas on the page's
// thread. The shards are cut from what was actually drawn, so they follow the font as rendered.
import { drawMark, WORD, WORD_ACCENT, WORD_FONT, WORD_INK, WORD_SPLIT } from "./mark";
import { ATLAS_WIDTH, BOX_H, BOX_W, copySprites, MARK_HEIGHT, planScene, type ScenePlan } from "./scene";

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

function canvas2d(width: number, height: number, readBack = false): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.ceil(width));
  canvas.height = Math.max(1, Math.ceil(height));
  // The pictures are read back for the shard test; keeping those in memory makes that cheap.
  const ctx = canvas.getContext("2d", { willReadFrequently: readBack });
  if (!ctx) throw new Error("no 2D context for the launch pictures");
  return [canvas, ctx];
}

// Lets the page's own work run between the stages of the build, so no stage holds its thread for
// long.
const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// `stages`, when given, receives the time (ms) each stage kept the page's thread busy.
export async function buildScene(req: SceneRequest, stages?: number[]): Promise<Scene> {
  await waitForFont(WORD_FONT);
  let began = performance.now();
  const stage = async () => {
    stages?.push(performance.now() - began);
    await yieldToPage();
    began = performance.now();
  };
  const { pr, dark } = req;
  const tone = dark ? "dark" : "light";

  const [word, wctx] = canvas2d(BOX_W * pr, BOX_H * pr, true);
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

  const [mark, mctx] = canvas2d(BOX_W * pr, BOX_H * pr, true);
  mctx.setTransform(pr, 0, 0, pr, 0, 0);
  drawMark(mctx, BOX_W / 2, BOX_H / 2, MARK_HEIGHT, dark);

  await stage();

  const wordPixels = wctx.getImageData(0, 0, word.width, word.height);
  const markPixels = mctx.getImageData(0, 0, mark.width, mark.height);
  const plan = planScene({
    width: req.width,
    height: req.height,
    pr,
    dark,
    word: wordPixels,
    mark: markPixels,
  });

  await stage();

  // Every sprite's rectangle is copied in memory first; one fill of all the grown triangles then
  // keeps only what lies inside them. That is one image write and one path fill for the whole atlas
  // instead of a clip and a draw per shard.
  const [atlas, actx] = canvas2d(ATLAS_WIDTH, plan.atlasHeight);
  const pixels = copySprites(plan, wordPixels, markPixels);
  actx.putImageData(new ImageData(pixels, ATLAS_WIDTH, Math.max(1, plan.atlasHeight)), 0, 0);

  await stage();

  actx.globalCompositeOperation = "destination-in";
  actx.beginPath();
  plan.cuts.forEach((cut, i) => {
    const sp = plan.sprites[i];
    const c = cut.clip;
    const at = (k: number) => [sp.sx + (c[k] - cut.x) * pr, sp.sy + (c[k + 1] - cut.y) * pr] as const;
    actx.moveTo(...at(0));
    actx.lineTo(...at(2));
    actx.lineTo(...at(4));
    actx.closePath();
  });
  actx.fillStyle = "#000";
  actx.fill();
  actx.globalCompositeOperation = "source-over";
  stages?.push(performance.now() - began);
  return { plan, atlas, word, mark };
}
