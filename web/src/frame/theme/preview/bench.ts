// Measurements of the launch animation and the aura in the real web view, for the benchmark script
// under web/bench/. Only the test-build preview page installs them.
import { browserHost, AuraLoop, createAuraRenderer, CONTEXT_ATTRIBUTES, drainProfile, edgeProfile, topProfile, canvasSide } from "../aura";
import { CRIMSON_FALLBACK } from "../colour";
import { drawFrame, FramePainter, buildScene, waitForFont, WORD_FONT, scenePixelRatio, DONE_AT, type Context2D } from "../launch";

function stats(samples: number[]) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))] ?? 0;
  const round = (n: number) => Math.round(n * 1000) / 1000;
  return { count: s.length, median: round(at(0.5)), p95: round(at(0.95)), max: round(s[s.length - 1] ?? 0) };
}

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Builds the scene and draws every frame of the timeline (60 a second) on this thread, timing each:
// what the page's thread pays when no worker can take the animation. Each measurement is repeated
// and the least time kept, so other work on a busy machine does not count.
async function launch(width = window.innerWidth, height = window.innerHeight, runs = 5) {
  const pr = scenePixelRatio(window.devicePixelRatio || 1);
  // The font is waited for first, so the build's time is its own work on this thread.
  await waitForFont(WORD_FONT);
  let best: number[] | null = null;
  let scene = null;
  for (let r = 0; r < runs; r++) {
    const stages: number[] = [];
    scene = await buildScene({ width, height, pr, dark: true }, stages);
    best = best ? best.map((ms, i) => Math.min(ms, stages[i])) : stages;
  }
  const s = scene!;
  const canvas = document.createElement("canvas");
  canvas.width = Math.ceil(s.plan.width * pr);
  canvas.height = Math.ceil(s.plan.height * pr);
  const ctx = canvas.getContext("2d") as Context2D;
  const times: number[] = [];
  for (let t = 0; t <= DONE_AT; t += 1000 / 60) times.push(t);
  const least = times.map(() => Infinity);
  for (let r = 0; r < runs; r++) {
    times.forEach((t, i) => {
      const a = performance.now();
      drawFrame(ctx, s.plan, s, t);
      // Reading one pixel makes the engine finish the frame's drawing inside the measurement.
      ctx.getImageData(0, 0, 1, 1);
      least[i] = Math.min(least[i], performance.now() - a);
    });
  }
  // The same frames as the player draws them: a painter that clears only what the last frame drew
  // and skips a still picture already shown. Its frames depend on the ones before, so each run
  // draws the whole sequence on a fresh canvas.
  const painted = times.map(() => Infinity);
  let paintedDraws = 0;
  for (let r = 0; r < runs; r++) {
    const target = document.createElement("canvas");
    target.width = canvas.width;
    target.height = canvas.height;
    const tctx = target.getContext("2d") as Context2D;
    const painter = new FramePainter(tctx, s.plan, s);
    paintedDraws = 0;
    times.forEach((t, i) => {
      const a = performance.now();
      painter.paint(t);
      tctx.getImageData(0, 0, 1, 1);
      painted[i] = Math.min(painted[i], performance.now() - a);
      paintedDraws += painter.lastDraws;
    });
  }
  const slowest = times.map((t, i) => [Math.round(t), Math.round(least[i] * 10) / 10]).sort((x, y) => y[1] - x[1]);
  const sum = (xs: number[]) => Math.round(xs.reduce((a, b) => a + b, 0) * 10) / 10;
  return {
    stages: best!.map((ms) => Math.round(ms * 10) / 10),
    pieces: s.plan.pieces.length,
    shards: s.plan.sprites.length,
    frames: stats(least),
    framesTotal: sum(least),
    painted: stats(painted),
    paintedTotal: sum(painted),
    paintedDraws,
    slowest: slowest.slice(0, 6),
  };
}

// The aura's loop with a counting draw: frames in `ms` while shown and while the document counts
// as hidden; and, where any WebGL context can be had (software rendering included), the cost of one
// shader frame at this window's size.
async function aura(ms = 2000) {
  let draws = 0;
  const loop = new AuraLoop(() => draws++, browserHost);
  const shown = { motion: true, visible: true, inView: true, alive: true };
  loop.update(shown);
  await wait(ms);
  const visibleFrames = draws;
  loop.update({ ...shown, visible: false });
  draws = 0;
  await wait(ms);
  const hiddenFrames = draws;
  loop.update({ ...shown, inView: false });
  await wait(ms);
  const outOfViewFrames = draws;
  loop.stop();

  const width = window.innerWidth;
  const height = window.innerHeight;
  const make = (attributes: WebGLContextAttributes) => {
    const target = document.createElement("canvas");
    target.width = canvasSide(width, window.devicePixelRatio || 1);
    target.height = canvasSide(height, window.devicePixelRatio || 1);
    const renderer = createAuraRenderer(target, { ...attributes, preserveDrawingBuffer: true });
    return renderer ? { target, renderer } : null;
  };
  const strict = make(CONTEXT_ATTRIBUTES);
  const made = strict ?? make({ ...CONTEXT_ATTRIBUTES, failIfMajorPerformanceCaveat: false });
  let shader = null;
  if (made) {
    const { target, renderer } = made;
    const gl = target.getContext("webgl") as WebGLRenderingContext;
    const px = new Uint8Array(4);
    const times: number[] = [];
    for (let i = 0; i < 30; i++) {
      const a = performance.now();
      renderer.draw({
        time: 24 + i / 30,
        css: { width, height },
        stage: height,
        colours: CRIMSON_FALLBACK,
        left: edgeProfile(220, 0.36),
        right: edgeProfile(280, 0.36),
        top: topProfile(48),
        drain: drainProfile(height),
        floor: 0.26,
      });
      // Reading a pixel waits for the GPU (or the software rasteriser) to finish the frame.
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      times.push(performance.now() - a);
    }
    renderer.dispose();
    renderer.release();
    shader = { canvas: [target.width, target.height], frame: stats(times) };
  }
  return { ms, visibleFrames, hiddenFrames, outOfViewFrames, glWithCaveatCheck: strict !== null, shader };
}

// The launch scene's frames at the given clock times, as PNG data addresses, for looking at.
// With `painted`, they are what the player's painter leaves on one canvas after drawing every frame
// (60 a second) up to each time.
async function frames(times: number[], dark = true, width = 720, height = 480, painted = false) {
  const pr = scenePixelRatio(window.devicePixelRatio || 1);
  const scene = await buildScene({ width, height, pr, dark });
  if (painted) {
    const canvas = document.createElement("canvas");
    canvas.width = Math.ceil(scene.plan.width * pr);
    canvas.height = Math.ceil(scene.plan.height * pr);
    const painter = new FramePainter(canvas.getContext("2d") as Context2D, scene.plan, scene);
    let now = 0;
    return [...times]
      .sort((a, b) => a - b)
      .map((t) => {
        for (; now < t; now += 1000 / 60) painter.paint(now);
        painter.paint(t);
        return canvas.toDataURL("image/png");
      });
  }
  return times.map((t) => {
    const canvas = document.createElement("canvas");
    canvas.width = Math.ceil(scene.plan.width * pr);
    canvas.height = Math.ceil(scene.plan.height * pr);
    const ctx = canvas.getContext("2d") as Context2D;
    drawFrame(ctx, scene.plan, scene, t);
    return canvas.toDataURL("image/png");
  });
}

declare global {
  interface Window {
    __tuvoraThemeBench?: { launch: typeof launch; aura: typeof aura; frames: typeof frames };
  }
}

export function installThemeBench(): () => void {
  window.__tuvoraThemeBench = { launch, aura, frames };
  return () => {
    delete window.__tuvoraThemeBench;
  };
}
