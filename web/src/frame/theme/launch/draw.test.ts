import { describe, expect, it } from "vitest";
import { drawFrame, FramePainter, type Context2D, type DeviceRect, type SceneImages } from "./draw";
import { testPlan } from "./testing";
import { DONE_AT, GATHER_END, MARK_FROM, SHEEN_MS, WORD_FROM } from "./timeline";

type Matrix = [number, number, number, number, number, number];

// A 2D context that keeps what each call drew, in device px, and where its ink can lie.
class Recorder {
  canvas: { width: number; height: number };
  fillStyle: unknown = "";
  strokeStyle: unknown = "";
  lineWidth = 1;
  lineJoin = "miter";
  globalAlpha = 1;
  // What was drawn, in order: a text per call that says everything that decides its pixels.
  drawn: string[] = [];
  // Where that ink lies on the canvas.
  ink: DeviceRect[] = [];
  clears: DeviceRect[] = [];
  private m: Matrix = [1, 0, 0, 1, 0, 0];
  private saved: Matrix[] = [];
  private path: [number, number][] = [];
  private clipped: DeviceRect | null = null;

  constructor(width: number, height: number) {
    this.canvas = { width, height };
  }

  reset(): void {
    this.drawn = [];
    this.ink = [];
    this.clears = [];
  }

  private at(x: number, y: number): [number, number] {
    const [a, b, c, d, e, f] = this.m;
    return [a * x + c * y + e, b * x + d * y + f];
  }

  private bounds(points: [number, number][], grow = 0): DeviceRect {
    const xs = points.map((p) => p[0]);
    const ys = points.map((p) => p[1]);
    return [Math.min(...xs) - grow, Math.min(...ys) - grow, Math.max(...xs) + grow, Math.max(...ys) + grow];
  }

  private note(kind: string, rect: DeviceRect): void {
    const r = (n: number) => n.toFixed(3);
    this.drawn.push(`${kind} m=${this.m.map(r).join(",")} alpha=${r(this.globalAlpha)}`);
    this.ink.push(rect);
  }

  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    this.m = [a, b, c, d, e, f];
  }
  save(): void {
    this.saved.push([...this.m]);
  }
  restore(): void {
    this.m = this.saved.pop() ?? [1, 0, 0, 1, 0, 0];
    this.clipped = null;
  }
  clearRect(x: number, y: number, w: number, h: number): void {
    const [x0, y0] = this.at(x, y);
    const [x1, y1] = this.at(x + w, y + h);
    this.clears.push([x0, y0, x1, y1]);
  }
  beginPath(): void {
    this.path = [];
  }
  moveTo(x: number, y: number): void {
    this.path.push(this.at(x, y));
  }
  lineTo(x: number, y: number): void {
    this.path.push(this.at(x, y));
  }
  closePath(): void {}
  fill(): void {
    this.note(`fill ${String(this.fillStyle)}`, this.bounds(this.path, 1));
  }
  stroke(): void {
    this.note(`stroke ${String(this.strokeStyle)}`, this.bounds(this.path, this.lineWidth + 1));
  }
  clip(): void {
    this.clipped = this.bounds(this.path, 1);
  }
  createLinearGradient(...at: number[]) {
    const stops: string[] = [];
    this.fillStyle = stops;
    return {
      addColorStop: (o: number, c: string) => stops.push(`${o} ${c} ${at.map((n) => n.toFixed(2)).join(",")}`),
    };
  }
  fillRect(x: number, y: number, w: number, h: number): void {
    const rect = this.bounds([this.at(x, y), this.at(x + w, y), this.at(x, y + h), this.at(x + w, y + h)]);
    const c = this.clipped;
    this.note(`fillRect ${JSON.stringify(this.fillStyle)}`, c ? [Math.max(rect[0], c[0]), Math.max(rect[1], c[1]), Math.min(rect[2], c[2]), Math.min(rect[3], c[3])] : rect);
  }
  drawImage(image: { name: string }, ...args: number[]): void {
    const [x, y, w, h] = args.slice(-4);
    const rect = this.bounds([this.at(x, y), this.at(x + w, y), this.at(x, y + h), this.at(x + w, y + h)], 1);
    this.note(`image ${image.name} ${args.map((n) => n.toFixed(3)).join(",")}`, rect);
  }
}

const images = { atlas: { name: "atlas" }, word: { name: "word" }, mark: { name: "mark" } } as unknown as SceneImages;
const covers = (outer: DeviceRect, inner: DeviceRect) =>
  inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
const area = (r: DeviceRect) => Math.max(0, r[2] - r[0]) * Math.max(0, r[3] - r[1]);

// The moments of a run's frames: steady 60 frames a second, the capped 34 ms steps of a slow
// machine, and an uneven mix.
const steady = (step: number) => Array.from({ length: Math.ceil(DONE_AT / step) + 1 }, (_, i) => i * step);
const uneven = () => {
  const ts = [0];
  for (let i = 0; ts[ts.length - 1] < DONE_AT; i++) ts.push(ts[ts.length - 1] + [5, 34, 16, 1, 29, 12][i % 6]);
  return ts;
};

interface Frame {
  t: number;
  done: boolean;
  drawn: string[];
  ink: DeviceRect[];
  clears: DeviceRect[];
}

const plans = new Map<number, ReturnType<typeof testPlan>>();
const planAt = (pr: number) => {
  if (!plans.has(pr)) plans.set(pr, testPlan(pr));
  return plans.get(pr)!;
};

function paintRun(pr: number, times: number[]): { frames: Frame[]; full: DeviceRect; plan: ReturnType<typeof testPlan> } {
  const plan = planAt(pr);
  const full: DeviceRect = [0, 0, Math.ceil(plan.width * pr), Math.ceil(plan.height * pr)];
  const ctx = new Recorder(full[2], full[3]);
  const painter = new FramePainter(ctx as unknown as Context2D, plan, images);
  const frames: Frame[] = [];
  for (const t of times) {
    ctx.reset();
    const done = painter.paint(t);
    frames.push({ t, done, drawn: ctx.drawn, ink: ctx.ink, clears: ctx.clears });
    if (done) break;
  }
  return { frames, full, plan };
}

// What the plain frame function draws at t, for comparison.
function plainFrame(pr: number, t: number): string[] {
  const plan = planAt(pr);
  const ctx = new Recorder(Math.ceil(plan.width * pr), Math.ceil(plan.height * pr));
  drawFrame(ctx as unknown as Context2D, plan, images, t);
  return ctx.drawn;
}

describe("launch frame painter", () => {
  it.each([
    ["60 frames a second at 1×", 1, steady(16)],
    ["60 frames a second at 2×", 2, steady(16)],
    ["capped slow frames at 1×", 1, steady(34)],
    ["uneven frames at 2×", 2, uneven()],
  ])("%s: every frame shows what the plain frame shows, with nothing of the last one left over", (_name, pr, times) => {
    const { frames } = paintRun(pr, times);
    expect(frames.at(-1)?.done).toBe(true);
    expect(frames.slice(0, -1).every((f) => !f.done)).toBe(true);
    // What the canvas holds: the last drawn frame's calls and ink.
    let shown: Frame | null = null;
    const wrong: number[] = [];
    const leftOver: number[] = [];
    for (const frame of frames) {
      const expected = plainFrame(pr, frame.t).join("\n");
      if (frame.drawn.length === 0 && frame.clears.length === 0) {
        // A skipped frame leaves a picture that is exactly the one due now.
        if (shown?.drawn.join("\n") !== expected) wrong.push(frame.t);
        continue;
      }
      if (frame.drawn.join("\n") !== expected) wrong.push(frame.t);
      if (shown && !shown.ink.every((ink) => frame.clears.some((c) => covers(c, ink)))) leftOver.push(frame.t);
      shown = frame;
    }
    expect(wrong).toEqual([]);
    expect(leftOver).toEqual([]);
    // Every frame of a run is compared call by call, which takes a while on a busy machine.
  }, 30_000);

  it("clears the whole canvas once, repeats no still picture, and clears far less once the pieces gather", () => {
    const { frames, full, plan } = paintRun(2, steady(16));
    const cleared = frames.flatMap((f) => f.clears);
    expect(cleared.filter((c) => area(c) >= area(full))).toHaveLength(1);
    expect(frames[0].clears).toEqual([full]);

    // The word rests from when the last piece lands until the fold, the mark after the sheen: each
    // is drawn once.
    expect(plan.landed).toBeLessThan(WORD_FROM);
    const resting = frames.filter((f) => (f.t >= WORD_FROM && f.t < GATHER_END) || (f.t > MARK_FROM + SHEEN_MS && f.t < DONE_AT));
    expect(resting.length).toBeGreaterThan(20);
    expect(resting.filter((f) => f.drawn.length > 0)).toHaveLength(2);

    // From the word on, nothing is cleared beyond the box the pictures sit in (with the lift of
    // the fold), a small part of the window.
    const late = frames.filter((f) => f.t >= WORD_FROM).flatMap((f) => f.clears);
    for (const c of late) expect(area(c)).toBeLessThan(area(full) / 4);
  });

  it("a scene with no piece showing clears nothing on its next frame", () => {
    const plan = testPlan(1);
    const ctx = new Recorder(plan.width, plan.height);
    const painter = new FramePainter(ctx as unknown as Context2D, { ...plan, pieces: [] }, images);
    painter.paint(0);
    ctx.reset();
    painter.paint(16);
    expect(ctx.drawn).toEqual([]);
    expect(ctx.clears.every((c) => area(c) === 0)).toBe(true);
  });
});
