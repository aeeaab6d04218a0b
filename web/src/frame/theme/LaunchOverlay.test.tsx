import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../../shell";
import { AtmosphereProvider } from "./AtmosphereProvider";
import { documentShown, playLaunch, MARK_COLOURS, type LaunchDeps, type WorkerLike, type ScenePlan } from "./launch";
import { LaunchOverlay, type LaunchPlayer } from "./LaunchOverlay";
import { fakeMedia, removeMedia } from "./testing";

// A 2D context that only records what was filled.
function recordingContext(canvas: HTMLCanvasElement) {
  const fills: unknown[] = [];
  const ctx = {
    canvas,
    fills,
    fillStyle: "" as unknown,
    strokeStyle: "" as unknown,
    lineWidth: 1,
    lineJoin: "miter",
    globalAlpha: 1,
    setTransform() {},
    clearRect() {},
    beginPath() {},
    moveTo() {},
    lineTo() {},
    closePath() {},
    stroke() {},
    fill() {
      fills.push(ctx.fillStyle);
    },
  };
  return ctx;
}

// A worker that takes the start message and never answers, unless the test makes it.
class SilentWorker implements WorkerLike {
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  started: unknown = null;
  terminated = false;
  postMessage(message: unknown) {
    this.started = message;
  }
  terminate() {
    this.terminated = true;
  }
}

function workerDeps(worker: WorkerLike): LaunchDeps {
  const canvas = () => document.createElement("canvas");
  return {
    buildScene: async () => ({ plan: { pieces: [] } as unknown as ScenePlan, atlas: canvas(), word: canvas(), mark: canvas() }),
    createWorker: () => worker,
    toBitmap: async () => ({ close() {} }) as unknown as ImageBitmap,
    requestFrame: () => 0,
    cancelFrame: () => {},
    devicePixelRatio: () => 1,
  };
}

const overlay = () => document.querySelector<HTMLElement>(".launch-overlay");
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
let contexts: ReturnType<typeof recordingContext>[];

beforeEach(() => {
  vi.useFakeTimers();
  window.__TUVORA_IPC__ = new FakeBridge();
  localStorage.clear();
  contexts = [];
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    const ctx = recordingContext(this);
    contexts.push(ctx);
    return ctx as unknown as RenderingContext;
  } as typeof HTMLCanvasElement.prototype.getContext);
  Object.defineProperty(HTMLCanvasElement.prototype, "transferControlToOffscreen", {
    configurable: true,
    value: () => ({ width: 0, height: 0 }),
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__TUVORA_IPC__;
  delete (HTMLCanvasElement.prototype as { transferControlToOffscreen?: unknown }).transferControlToOffscreen;
  removeMedia();
});

describe("launch overlay", () => {
  it("with reduced motion shows the finished mark at once and fades after 120 ms", async () => {
    fakeMedia(["(prefers-reduced-motion: reduce)"]);
    render(
      <AtmosphereProvider>
        <LaunchOverlay />
      </AtmosphereProvider>,
    );
    const status = screen.getByRole("status", { name: "Opening Tuvora" });
    expect(contexts).toHaveLength(1);
    expect(contexts[0].fills).toEqual([...MARK_COLOURS.light]);
    await advance(0);
    expect(status.getAttribute("aria-busy")).toBe("true");
    await advance(119);
    expect(overlay()?.dataset.launch).toBe("holding");
    await advance(1);
    expect(overlay()?.dataset.launch).toBe("fading");
    expect(status.getAttribute("aria-busy")).toBe("false");
    await advance(359);
    expect(overlay()).not.toBeNull();
    await advance(1);
    expect(overlay()).toBeNull();
  });

  it("a worker that never answers still lets the overlay go after 12 s", async () => {
    const worker = new SilentWorker();
    const player: LaunchPlayer = (canvas, look) => playLaunch(canvas, look, workerDeps(worker));
    render(<LaunchOverlay player={player} />);
    await advance(0);
    expect(worker.started).toMatchObject({ canvas: { width: 360, height: 240 } });
    await advance(11_999);
    expect(overlay()?.dataset.launch).toBe("playing");
    await advance(1);
    expect(overlay()?.dataset.launch).toBe("holding");
    await advance(120);
    await advance(360);
    expect(overlay()).toBeNull();
    expect(worker.terminated).toBe(true);
  });

  it.each([
    ["done", { done: true }],
    ["failed", { failed: true }],
  ])("a worker's %s message ends the animation and the worker", async (_name, data) => {
    const worker = new SilentWorker();
    render(<LaunchOverlay player={(c, l) => playLaunch(c, l, workerDeps(worker))} />);
    await advance(0);
    await act(async () => worker.onmessage?.(new MessageEvent("message", { data })));
    expect(worker.terminated).toBe(true);
    await advance(120);
    expect(overlay()?.dataset.launch).toBe("fading");
    await advance(360);
    expect(overlay()).toBeNull();
  });

  it("tells when the page's part is done: once the worker has the scene, or at once in a hidden window", async () => {
    const worker = new SilentWorker();
    let built: () => void = () => {};
    const deps: LaunchDeps = {
      ...workerDeps(worker),
      buildScene: () => {
        const canvas = () => document.createElement("canvas");
        return new Promise((resolve) => (built = () => resolve({ plan: { pieces: [] } as unknown as ScenePlan, atlas: canvas(), word: canvas(), mark: canvas() })));
      },
    };
    const started = vi.fn();
    const { unmount } = render(<LaunchOverlay player={(c, l) => playLaunch(c, l, deps)} onStarted={started} />);
    await advance(0);
    expect(started).not.toHaveBeenCalled();
    built();
    await advance(0);
    expect(worker.started).not.toBeNull();
    expect(started).toHaveBeenCalledTimes(1);
    unmount();

    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    const hidden = vi.fn();
    render(<LaunchOverlay player={(c, l) => playLaunch(c, l, { ...deps, whenShown: () => new Promise(() => {}) })} onStarted={hidden} />);
    expect(hidden).toHaveBeenCalledTimes(1);
    visibility.mockRestore();
  });

  it("a scene that cannot be built draws the static mark instead", async () => {
    const deps: LaunchDeps = { ...workerDeps(new SilentWorker()), buildScene: () => Promise.reject(new Error("no canvas")) };
    fakeMedia(["(prefers-color-scheme: dark)"]);
    render(<LaunchOverlay player={(c, l) => playLaunch(c, l, deps)} />);
    await advance(0);
    expect(overlay()?.dataset.scheme).toBe("dark");
    expect(contexts.at(-1)?.fills).toEqual([...MARK_COLOURS.dark]);
    await advance(120);
    await advance(360);
    expect(overlay()).toBeNull();
  });

  it("stands on a full-window atmosphere unless the atmosphere is off", async () => {
    fakeMedia(["(prefers-reduced-motion: reduce)"]);
    const { unmount } = render(
      <AtmosphereProvider>
        <LaunchOverlay />
      </AtmosphereProvider>,
    );
    expect(overlay()?.querySelector('.atmosphere[data-shape="full"]')).not.toBeNull();
    unmount();
    localStorage.setItem("tuvora-atmosphere", "off");
    render(
      <AtmosphereProvider>
        <LaunchOverlay />
      </AtmosphereProvider>,
    );
    expect(overlay()?.querySelector(".atmosphere")).toBeNull();
  });

  it("shows nothing outside the desktop program", () => {
    delete window.__TUVORA_IPC__;
    render(<LaunchOverlay />);
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("launch player", () => {
  const sized = () => {
    const c = document.createElement("canvas");
    c.width = 64;
    c.height = 48;
    return c;
  };
  const look = { dark: false, reduced: false };
  const released = (c: HTMLCanvasElement) => c.width === 0 && c.height === 0;

  it("gives the page's pictures back once the worker holds their bitmaps", async () => {
    const worker = new SilentWorker();
    const pictures = { atlas: sized(), word: sized(), mark: sized() };
    const deps: LaunchDeps = { ...workerDeps(worker), buildScene: async () => ({ plan: { pieces: [] } as unknown as ScenePlan, ...pictures }) };
    const run = playLaunch(document.createElement("canvas"), look, deps);
    await advance(0);
    expect(worker.started).not.toBeNull();
    expect(Object.values(pictures).every(released)).toBe(true);
    run.stop();
    expect(worker.terminated).toBe(true);
  });

  it.each([
    ["a worker that loads", false],
    ["a worker whose script fails before the hand-over", true],
  ])("starts the worker while the scene is built: %s", async (_name, fails) => {
    const worker = new SilentWorker();
    const created = vi.fn(() => worker);
    let built: () => void = () => {};
    const frames: ((now: number) => void)[] = [];
    const deps: LaunchDeps = {
      ...workerDeps(worker),
      createWorker: created,
      buildScene: () => new Promise((resolve) => (built = () => resolve({ plan: { pieces: [], sprites: [], landed: 0, boxX: 0, boxY: 0, pr: 1 } as unknown as ScenePlan, atlas: sized(), word: sized(), mark: sized() }))),
      requestFrame: (fn) => frames.push(fn),
    };
    const canvas = document.createElement("canvas");
    const run = playLaunch(canvas, look, deps);
    await advance(0);
    expect(created).toHaveBeenCalledTimes(1);
    expect(worker.started).toBeNull();
    if (fails) worker.onerror?.(new Event("error"));
    built();
    await advance(0);
    if (fails) {
      // The page draws the scene itself, and the failed worker is ended.
      expect(worker.terminated).toBe(true);
      expect(worker.started).toBeNull();
      expect(frames).toHaveLength(1);
      expect(canvas.width).toBeGreaterThan(0);
    } else {
      expect(worker.started).toMatchObject({ canvas: { width: expect.any(Number) } });
      expect(frames).toHaveLength(0);
    }
    run.stop();
    expect(worker.terminated).toBe(true);
  });

  it("a pictures build that ends after the overlay went is given back and never reaches a worker", async () => {
    const worker = new SilentWorker();
    const pictures = { atlas: sized(), word: sized(), mark: sized() };
    let built: () => void = () => {};
    const deps: LaunchDeps = {
      ...workerDeps(worker),
      buildScene: () => new Promise((resolve) => (built = () => resolve({ plan: { pieces: [] } as unknown as ScenePlan, ...pictures }))),
    };
    const run = playLaunch(document.createElement("canvas"), look, deps);
    await advance(0);
    run.stop();
    expect(worker.terminated).toBe(true);
    built();
    await advance(0);
    expect(worker.started).toBeNull();
    expect(Object.values(pictures).every(released)).toBe(true);
  });

  it.each([
    ["reduced motion", { dark: false, reduced: true }, null],
    ["the page's own thread", look, "own thread"],
  ])("with %s the drawn canvas is given back when the overlay goes", async (_name, runLook, thread) => {
    const canvas = document.createElement("canvas");
    const frames: ((now: number) => void)[] = [];
    const deps: LaunchDeps = {
      ...workerDeps(new SilentWorker()),
      createWorker: null,
      buildScene: async () => ({ plan: { pieces: [], sprites: [], landed: 0, boxX: 0, boxY: 0, pr: 1 } as unknown as ScenePlan, atlas: sized(), word: sized(), mark: sized() }),
      requestFrame: (fn) => frames.push(fn),
    };
    const run = playLaunch(canvas, runLook, deps);
    await advance(0);
    if (thread) expect(frames).toHaveLength(1);
    expect(canvas.width).toBeGreaterThan(0);
    run.stop();
    expect(released(canvas)).toBe(true);
  });

  it("builds nothing while the window is hidden, and nothing at all when the overlay goes first", async () => {
    let shown: () => void = () => {};
    const builds: unknown[] = [];
    const deps = (): LaunchDeps => ({
      ...workerDeps(new SilentWorker()),
      whenShown: () => new Promise<void>((resolve) => (shown = resolve)),
      buildScene: async (req) => {
        builds.push(req);
        return { plan: { pieces: [] } as unknown as ScenePlan, atlas: sized(), word: sized(), mark: sized() };
      },
    });
    playLaunch(document.createElement("canvas"), look, deps());
    await advance(0);
    expect(builds).toHaveLength(0);
    shown();
    await advance(0);
    expect(builds).toHaveLength(1);

    const run = playLaunch(document.createElement("canvas"), look, deps());
    await advance(0);
    run.stop();
    shown();
    await advance(0);
    expect(builds).toHaveLength(1);
  });

  it("a hidden page counts as shown at its first visibility change to visible", async () => {
    let state: DocumentVisibilityState = "hidden";
    const visibility = vi.spyOn(document, "visibilityState", "get").mockImplementation(() => state);
    let settled = false;
    void documentShown().then(() => (settled = true));
    document.dispatchEvent(new Event("visibilitychange"));
    await advance(0);
    expect(settled).toBe(false);
    state = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    await advance(0);
    expect(settled).toBe(true);
    visibility.mockRestore();
    await expect(documentShown()).resolves.toBeUndefined();
  });
});
