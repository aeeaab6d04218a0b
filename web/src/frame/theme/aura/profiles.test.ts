import { describe, expect, it } from "vitest";
import {
  approachFloor,
  auraMasks,
  canvasSide,
  drainProfile,
  edgeProfile,
  litAt,
  profileGradient,
  sampleProfile,
  topProfile,
} from "./profiles";

describe("aura profiles", () => {
  const edge = edgeProfile(200, 0.36);
  it.each<[string, number, number]>([
    ["at the window edge", 0, 0.9],
    ["halfway to 0.45 x", 45, 0.85],
    ["at 0.45 x", 90, 0.8],
    ["at 0.75 x", 150, 0.6],
    ["at the column's edge the tail", 200, 0.36],
    ["110 px past the column", 310, 0.216],
    ["230 px past the column", 430, 0.09],
    ["360 px past the column", 560, 0],
    ["far away", 5000, 0],
    ["before the edge", -10, 0.9],
  ])("edge profile %s", (_name, x, expected) => {
    expect(sampleProfile(edge, x)).toBeCloseTo(expected, 10);
  });

  it.each<[string, number, number, number]>([
    ["top: under the chrome", 48, 20, 0.9],
    ["top: at chrome − 10", 48, 38, 0.9],
    ["top: at chrome + 4", 48, 52, 0.4],
    ["top: between chrome + 4 and + 24", 48, 62, 0.2],
    ["top: past chrome + 24", 48, 80, 0],
    ["top: no chrome still starts at 1 px", 0, 0.5, 0.9],
  ])("%s", (_name, chrome, y, expected) => {
    expect(sampleProfile(topProfile(chrome), y)).toBeCloseTo(expected, 10);
  });

  it.each<[string, number, number, number]>([
    ["drain: high up on a tall stage", 1000, 100, 1],
    ["drain: at h − 560", 1000, 440, 1],
    ["drain: at h − 400", 1000, 600, 0.55],
    ["drain: at h − 250", 1000, 750, 0],
    ["drain: a short stage keeps its points in order", 200, 0, 1],
    ["drain: a short stage is gone after 2 px", 200, 2, 0],
  ])("%s", (_name, h, y, expected) => {
    expect(sampleProfile(drainProfile(h), y)).toBeCloseTo(expected, 10);
  });

  it("a column of no width steps straight to its tail", () => {
    const p = edgeProfile(0, 0.5);
    expect(sampleProfile(p, 0.001)).toBeCloseTo(0.5, 2);
    expect(sampleProfile(p, 110)).toBeCloseTo(0.3, 10);
  });

  it("lit is the union of the four sources", () => {
    expect(litAt({ left: 0, right: 0, top: 0, floor: 0 })).toBe(0);
    expect(litAt({ left: 0.5, right: 0.5, top: 0, floor: 0 })).toBeCloseTo(0.75, 10);
    expect(litAt({ left: 0, right: 0, top: 0, floor: 0.18 })).toBeCloseTo(0.18, 10);
    expect(litAt({ left: 1, right: 0.2, top: 0.3, floor: 0.1 })).toBe(1);
  });

  it("writes masks as black stops rounded to 3 decimals at 0.1 px", () => {
    expect(profileGradient("to right", edgeProfile(123.456, 0.1234))).toBe(
      "linear-gradient(to right, rgba(0, 0, 0, 0.9) 0px, rgba(0, 0, 0, 0.8) 55.6px, rgba(0, 0, 0, 0.6) 92.6px, " +
        "rgba(0, 0, 0, 0.123) 123.5px, rgba(0, 0, 0, 0.074) 233.5px, rgba(0, 0, 0, 0.031) 353.5px, rgba(0, 0, 0, 0) 483.5px)",
    );
    const masks = auraMasks({ left: 300, right: 200, tail: 0.36, chrome: 48, floor: 0.18, height: 900 });
    expect(masks.stage).toBe("linear-gradient(to bottom, rgba(0, 0, 0, 1) 340px, rgba(0, 0, 0, 0.55) 500px, rgba(0, 0, 0, 0) 650px)");
    const layers = masks.body.split(/, (?=linear-gradient)/);
    expect(layers).toHaveLength(4);
    expect(layers[0]).toMatch(/^linear-gradient\(to right, /);
    expect(layers[1]).toMatch(/^linear-gradient\(to left, /);
    expect(layers[2]).toBe(
      "linear-gradient(to bottom, rgba(0, 0, 0, 0.9) 0px, rgba(0, 0, 0, 0.9) 38px, rgba(0, 0, 0, 0.4) 52px, rgba(0, 0, 0, 0) 72px)",
    );
    expect(layers[3]).toBe("linear-gradient(rgba(0, 0, 0, 0.18), rgba(0, 0, 0, 0.18))");
  });

  it.each<[string, number, number, number]>([
    ["a fifth of the device pixels, rounded up", 1280, 1, 256],
    ["at a pixel ratio of two", 1001, 2, 401],
    ["capped at 640", 4000, 2, 640],
    ["at least 8", 10, 1, 8],
  ])("canvas side: %s", (_name, css, dpr, expected) => {
    expect(canvasSide(css, dpr)).toBe(expected);
  });

  it.each<[string, number, number, number, number]>([
    ["a tenth of a second covers half the gap", 0.18, 0.26, 0.1, 0.22],
    ["a long frame arrives at once", 0.18, 0.26, 0.5, 0.26],
    ["within 0.002 it snaps", 0.2585, 0.26, 0.001, 0.26],
    ["no time, no movement", 0.18, 0.26, 0, 0.18],
  ])("floor: %s", (_name, current, target, dt, expected) => {
    expect(approachFloor(current, target, dt)).toBeCloseTo(expected, 10);
  });
});
