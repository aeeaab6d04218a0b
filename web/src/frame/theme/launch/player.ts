// Plays the launch scene on a canvas: in a module worker when the platform can hand a canvas and
// pictures to one, otherwise on the page's own thread. Whatever goes wrong ends the animation early
// (the overlay then fades); nothing is retried.
import { drawStaticMark, FramePainter, type Context2D } from "./draw";
import { buildScene, type Scene, type SceneRequest } from "./pictures";
import { BOX_H, BOX_W, MARK_HEIGHT } from "./scene";
import { FrameLog, LaunchClock, type FrameTimes } from "./timeline";

export interface LaunchLook {
  dark: boolean;
  reduced: boolean;
}

export interface LaunchRun {
  // Settles when the animation has ended, however it ended.
  done: Promise<void>;
  // Settles once the page's own thread is no longer needed to get the animation going: the scene is
  // with the worker, the page draws its frames, or the animation has ended or been stopped.
  started: Promise<void>;
  stop(): void;
}

export interface WorkerLike {
  onmessage: ((e: MessageEvent) => void) | null;
  onerror: ((e: Event) => void) | null;
  postMessage(message: unknown, transfer: Transferable[]): void;
  terminate(): void;
}

export interface LaunchDeps {
  buildScene: (req: SceneRequest) => Promise<Scene>;
  // A new launch worker, or null where the platform cannot run one with a transferred canvas.
  createWorker: (() => WorkerLike) | null;
  toBitmap: (source: HTMLCanvasElement) => Promise<ImageBitmap>;
  requestFrame: (fn: (now: number) => void) => unknown;
  cancelFrame: (id: unknown) => void;
  devicePixelRatio: () => number;
  // Settles once the page is shown (at once when it already is); absent, the page counts as shown.
  whenShown?: () => Promise<void>;
}

export function documentShown(doc: Document = document): Promise<void> {
  if (doc.visibilityState !== "hidden") return Promise.resolve();
  return new Promise((resolve) => {
    const seen = () => {
      if (doc.visibilityState === "hidden") return;
      doc.removeEventListener("visibilitychange", seen);
      resolve();
    };
    doc.addEventListener("visibilitychange", seen);
  });
}

export function workersUsable(): boolean {
  return (
    typeof Worker === "function" &&
    typeof HTMLCanvasElement !== "undefined" &&
    typeof HTMLCanvasElement.prototype.transferControlToOffscreen === "function" &&
    typeof createImageBitmap === "function"
  );
}

export const browserDeps = (): LaunchDeps => ({
  buildScene,
  createWorker: workersUsable()
    ? () => new Worker(new URL("./launch.worker.ts", import.meta.url), { type: "module", name: "launch" }) as WorkerLike
    : null,
  toBitmap: (source) => createImageBitmap(source),
  requestFrame: (fn) => window.requestAnimationFrame(fn),
  cancelFrame: (id) => window.cancelAnimationFrame(id as number),
  devicePixelRatio: () => window.devicePixelRatio || 1,
  whenShown: () => documentShown(),
});

// The pixel ratio of the scene: the device's, rounded, 1..2.
export function scenePixelRatio(dpr: number): number {
  const r = Math.round(Number.isFinite(dpr) ? dpr : 1);
  return Math.min(2, Math.max(1, r));
}

// Leaves what the frames cost where a bench can read it; nothing in the program reads it back.
function publishFrames(frames: FrameTimes | undefined, thread: FrameTimes["thread"]): void {
  if (!frames || typeof performance === "undefined" || typeof performance.mark !== "function") return;
  try {
    performance.mark("tuvora-launch", { detail: { ...frames, thread } });
  } catch {
    // A platform without mark details loses only the bench's figure.
  }
}

// Gives a canvas's pixels back at once rather than whenever the element is collected.
function releaseCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

function releasePictures(scene: Scene): void {
  releaseCanvas(scene.atlas);
  releaseCanvas(scene.word);
  releaseCanvas(scene.mark);
}

export function playLaunch(canvas: HTMLCanvasElement, look: LaunchLook, deps: LaunchDeps = browserDeps()): LaunchRun {
  let stopped = false;
  let worker: WorkerLike | null = null;
  let frame: unknown = null;
  let transferred = false;
  let begin: () => void = () => {};
  const started = new Promise<void>((resolve) => {
    begin = resolve;
  });
  let finish: () => void = () => {};
  const done = new Promise<void>((resolve) => {
    finish = () => {
      begin();
      resolve();
    };
  });

  const pr = scenePixelRatio(deps.devicePixelRatio());
  const width = Math.max(BOX_W, canvas.clientWidth || 0);
  const height = Math.max(BOX_H, canvas.clientHeight || 0);

  const staticMark = () => {
    canvas.width = Math.ceil(width * pr);
    canvas.height = Math.ceil(height * pr);
    const ctx = canvas.getContext("2d") as Context2D | null;
    if (ctx) drawStaticMark(ctx, width, height, pr, MARK_HEIGHT, look.dark);
    finish();
  };

  const onThisThread = (scene: Scene) => {
    canvas.width = Math.ceil(width * pr);
    canvas.height = Math.ceil(height * pr);
    const ctx = canvas.getContext("2d") as Context2D | null;
    if (!ctx) {
      finish();
      return;
    }
    const clock = new LaunchClock();
    const painter = new FramePainter(ctx, scene.plan, { atlas: scene.atlas, word: scene.word, mark: scene.mark });
    const log = new FrameLog();
    const tick = (now: number) => {
      frame = null;
      if (stopped) return;
      const began = performance.now();
      const last = painter.paint(clock.tick(now));
      log.add(now, performance.now() - began);
      if (last) {
        releasePictures(scene);
        publishFrames(log.times, "page");
        finish();
      } else frame = deps.requestFrame(tick);
    };
    frame = deps.requestFrame(tick);
    begin();
  };

  // The worker is started before the scene is built, so its script loads meanwhile. One that fails
  // before the canvas is handed over leaves the page to draw.
  let workerFailed = false;
  const startWorker = (create: () => WorkerLike) => {
    try {
      const w = create();
      worker = w;
      w.onerror = () => {
        workerFailed = true;
      };
    } catch {
      workerFailed = true;
    }
  };
  const dropWorker = () => {
    worker?.terminate();
    worker = null;
  };

  const inWorker = async (scene: Scene) => {
    const [atlas, word, mark] = await Promise.all([scene.atlas, scene.word, scene.mark].map(deps.toBitmap));
    if (stopped) {
      for (const bitmap of [atlas, word, mark]) bitmap.close();
      return;
    }
    const w = worker;
    if (!w || workerFailed) {
      for (const bitmap of [atlas, word, mark]) bitmap.close();
      throw new Error("the launch worker did not start");
    }
    const offscreen = canvas.transferControlToOffscreen();
    transferred = true;
    offscreen.width = Math.ceil(width * pr);
    offscreen.height = Math.ceil(height * pr);
    // Any answer, or any error, ends the animation: {done} after the last frame, {failed} when the
    // worker has no 2D context.
    const end = (e?: MessageEvent | Event) => {
      const data = e instanceof MessageEvent ? (e.data as { frames?: FrameTimes; failed?: boolean } | null) : null;
      // A worker that drew nothing still leaves a record of how it ended, for the bench.
      const ended = data?.frames ? undefined : data?.failed ? "failed" : "error";
      publishFrames(data?.frames ?? { gaps: [], draws: [], ended }, "worker");
      w.terminate();
      if (worker === w) worker = null;
      finish();
    };
    w.onmessage = end;
    w.onerror = end;
    w.postMessage({ canvas: offscreen, scene: { ...scene.plan, cuts: [], atlas, word, mark } }, [offscreen, atlas, word, mark]);
    begin();
    // The worker has its own bitmaps now; the page's copies of the pictures are done with.
    releasePictures(scene);
  };

  let built: Scene | null = null;
  const start = async () => {
    if (look.reduced) {
      staticMark();
      return;
    }
    // A window that opens hidden builds nothing until it is shown; if it stays hidden past the
    // overlay's failsafe, the scene is never built at all.
    if (deps.whenShown) await deps.whenShown();
    if (stopped) return;
    if (deps.createWorker) startWorker(deps.createWorker);
    let scene: Scene;
    try {
      scene = await deps.buildScene({ width, height, pr, dark: look.dark });
    } catch {
      dropWorker();
      if (!stopped) staticMark();
      return;
    }
    if (stopped) {
      releasePictures(scene);
      return;
    }
    built = scene;
    if (deps.createWorker) {
      try {
        await inWorker(scene);
      } catch {
        // Before the hand-over the page draws the scene itself; after it the canvas belongs to a
        // worker that never started and there is nothing left to draw with.
        if (!transferred && !stopped) {
          dropWorker();
          onThisThread(scene);
        } else finish();
      }
      return;
    }
    onThisThread(scene);
  };
  void start();

  return {
    done,
    started,
    stop() {
      stopped = true;
      begin();
      if (frame !== null) deps.cancelFrame(frame);
      frame = null;
      worker?.terminate();
      worker = null;
      // Whatever was drawn goes with the overlay; a canvas handed to the worker went with it.
      if (built) releasePictures(built);
      built = null;
      if (!transferred) releaseCanvas(canvas);
    },
  };
}
