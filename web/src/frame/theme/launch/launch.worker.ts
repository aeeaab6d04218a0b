// Plays the launch animation off the page's thread, so the application's own start-up work does
// not stall it. The page sends the canvas (its control transferred) and the scene with its three
// pictures as image bitmaps; the worker answers once: {failed} without a 2D context, {done} after
// the last frame, with what its frames cost.
import { FramePainter, type SceneImages } from "./draw";
import type { ScenePlan } from "./scene";
import { FrameLog, LaunchClock } from "./timeline";

interface Start {
  canvas: OffscreenCanvas;
  scene: ScenePlan & SceneImages;
}

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<Start>) => void) | null;
  postMessage(message: unknown): void;
  requestAnimationFrame?: (fn: (now: number) => void) => number;
};

const nextFrame = (fn: (now: number) => void) => {
  if (typeof scope.requestAnimationFrame === "function") scope.requestAnimationFrame(fn);
  else setTimeout(() => fn(performance.now()), 1000 / 60);
};

scope.onmessage = (e) => {
  const { canvas, scene } = e.data;
  const ctx = canvas.getContext("2d");
  if (!ctx) {
    scope.postMessage({ failed: true });
    return;
  }
  const clock = new LaunchClock();
  const log = new FrameLog();
  const painter = new FramePainter(ctx, scene, scene);
  const frame = (now: number) => {
    const began = performance.now();
    const last = painter.paint(clock.tick(now));
    log.add(now, performance.now() - began);
    if (last) {
      // The pictures are not needed past the last frame; the page ends the worker on this answer.
      for (const picture of [scene.atlas, scene.word, scene.mark]) (picture as Partial<ImageBitmap>).close?.();
      scope.postMessage({ done: true, frames: log.times });
    } else nextFrame(frame);
  };
  nextFrame(frame);
};
