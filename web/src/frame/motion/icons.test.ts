import { describe, expect, it, vi } from "vitest";
import { ICON_MOTIONS, curveSamples, iconKeyframes, partKeyframes, stepResponse } from "./icons";

const spring = { damping: 0.7, response: 0.25 };

describe("icon motion curves", () => {
  it.each([
    ["critically damped starts at 0", { damping: 1, response: 0.4 }, 0, 0],
    ["critically damped settles at 1", { damping: 1, response: 0.4 }, 3, 1],
    ["under-damped overshoots at half its response", { damping: 0.5, response: 0.4 }, 0.2, 1.1407],
  ])("%s", (_name, s, t, expected) => {
    expect(stepResponse(s, t)).toBeCloseTo(expected, 3);
  });

  it("a pulse peaks at exactly 1 and ends at rest", () => {
    const pulse = curveSamples("pulse", spring);
    expect(Math.max(...pulse)).toBeCloseTo(1, 10);
    expect(pulse[pulse.length - 1]).toBe(0);
    expect(pulse.length).toBeLessThan(100);
  });

  it("a step ends exactly at 1", () => {
    const step = curveSamples("step", { damping: 0.72, response: 0.34 });
    expect(step[0]).toBe(0);
    expect(step[step.length - 1]).toBe(1);
  });

  it("frames scale the deltas and last 10 ms each", () => {
    const k = partKeyframes({ part: 0, y: -2, opacity: -0.75 });
    expect(k.duration).toBe(k.frames.length * 10);
    expect(k.frames[0]).toEqual({ transform: "translate(0px, 0px)", opacity: 1 });
    expect(k.frames[k.frames.length - 1]).toEqual({ transform: "translate(0px, 0px)", opacity: 1 });
    const lowest = Math.min(...k.frames.map((f) => f.opacity as number));
    expect(lowest).toBeCloseTo(0.25, 4);
  });

  it("every named icon has keyframes, computed once", () => {
    for (const name of Object.keys(ICON_MOTIONS)) {
      const frames = iconKeyframes(name);
      expect(frames.length).toBeGreaterThan(0);
      expect(iconKeyframes(name)).toBe(frames);
    }
  });
});

describe("playIconMotion", () => {
  it("an icon hovered twice quickly plays once", async () => {
    const { playIconMotion } = await import("./icons");
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    for (let i = 0; i < 3; i++) svg.appendChild(document.createElementNS("http://www.w3.org/2000/svg", "path"));
    let finish: () => void = () => {};
    const finished = new Promise<void>((resolve) => (finish = resolve));
    const animate = vi.fn(() => ({ finished }) as unknown as Animation);
    for (const el of [svg, ...svg.children]) (el as unknown as { animate: typeof animate }).animate = animate;
    expect(playIconMotion(svg, "revise")).toBe(true);
    expect(playIconMotion(svg, "revise")).toBe(false);
    expect(animate).toHaveBeenCalledTimes(2);
    finish();
    await finished;
    await Promise.resolve();
    await Promise.resolve();
    expect(playIconMotion(svg, "revise")).toBe(true);
  });
});
