import { describe, expect, it } from "vitest";
import { restingPoint, rubberBand, sampledVelocity } from "./drag";

describe("drag to dismiss", () => {
  it.each([
    ["inside the range", 0.4, 0.4],
    ["below 0 by 0.2", -0.2, -0.11],
    ["above 1 by 0.5", 1.5, 1.275],
  ])("rubber band %s", (_name, value, expected) => {
    expect(rubberBand(value)).toBeCloseTo(expected, 10);
  });

  it.each([
    ["slow release above half stays open", 0.6, 0, 1],
    ["slow release below half closes", 0.4, 0, 0],
    ["a flick toward closed closes from far open", 0.9, -2, 0],
    ["a flick toward open opens from nearly closed", 0.1, 1, 1],
  ])("resting point: %s", (_name, value, velocity, expected) => {
    expect(restingPoint(value, velocity)).toBe(expected);
  });

  it("measures velocity over the last 100 ms", () => {
    expect(sampledVelocity([{ t: 0, v: 1 }, { t: 50, v: 0.9 }, { t: 100, v: 0.8 }])).toBeCloseTo(-2, 10);
    expect(sampledVelocity([{ t: 0, v: 1 }])).toBe(0);
  });
});
