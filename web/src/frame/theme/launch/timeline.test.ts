import { describe, expect, it } from "vitest";
import type { Piece } from "./scene";
import { easeInOutCubic, LaunchClock, layerAt, pieceState, sheenAt, sheenPeak } from "./timeline";

const piece = (over: Partial<Piece> = {}): Piece => ({
  word: 0,
  mark: 1,
  ownsWord: true,
  ownsMark: true,
  sx: 0,
  sy: 0,
  wx: 100,
  wy: 50,
  mx: 200,
  my: 150,
  turn: 1,
  gatherDelay: 100,
  morphDelay: 40,
  lift: 20,
  ...over,
});

describe("launch timeline", () => {
  it.each<[string, Partial<Piece>, number, { wordAlpha: number; markAlpha: number }]>([
    ["before its gather delay nothing shows", {}, 50, { wordAlpha: 0, markAlpha: 0 }],
    ["it fades in over the first 8 % of its flight", {}, 100 + 0.04 * 820, { wordAlpha: 0.5, markAlpha: 0 }],
    ["an owner lands at full word alpha", {}, 100 + 820, { wordAlpha: 1, markAlpha: 0 }],
    ["a follower fades as it lands", { ownsWord: false }, 100 + 0.5 * 820, { wordAlpha: 0.25, markAlpha: 0 }],
    ["a follower is gone once landed", { ownsWord: false }, 100 + 820, { wordAlpha: 0, markAlpha: 0 }],
    ["the morph waits for its delay", {}, 1450 + 40, { wordAlpha: 1, markAlpha: 0 }],
    ["halfway through the morph the sides cross", {}, 1450 + 40 + 340, { wordAlpha: 0.5, markAlpha: 0.5 }],
    ["a follower's word side shows again early in the morph", { ownsWord: false }, 1450 + 40 + 0.1 * 680, { wordAlpha: 0.5, markAlpha: 0 }],
    ["an owner rests on the mark", {}, 1450 + 40 + 680, { wordAlpha: 0, markAlpha: 1 }],
    ["a mark follower fades out at the end", { ownsMark: false }, 1450 + 40 + 0.9 * 680, { wordAlpha: 0, markAlpha: 0.5 }],
    ["a mark follower is gone at rest", { ownsMark: false }, 1450 + 40 + 680, { wordAlpha: 0, markAlpha: 0 }],
  ])("%s", (_name, over, t, expected) => {
    const s = pieceState(piece(over), t);
    expect(s.wordAlpha).toBeCloseTo(expected.wordAlpha, 6);
    expect(s.markAlpha).toBeCloseTo(expected.markAlpha, 6);
  });

  it("flies from its start to the word, growing smaller and turning straight", () => {
    const p = piece();
    const start = pieceState(p, 0);
    expect([start.x, start.y, start.scale, start.rotation]).toEqual([0, 0, 2.2, 1]);
    const landed = pieceState(p, 100 + 820);
    expect([landed.x, landed.y, landed.rotation]).toEqual([100, 50, 0]);
    expect(landed.scale).toBeCloseTo(1, 10);
  });

  it("lifts and shrinks through the middle of the morph and settles on the mark", () => {
    const p = piece();
    const mid = pieceState(p, 1450 + 40 + 340);
    expect(mid.x).toBeCloseTo(150, 6);
    expect(mid.y).toBeCloseTo(100 - 20, 6);
    expect(mid.scale).toBeCloseTo(0.7, 6);
    expect(mid.rotation).toBeCloseTo(0.5, 6);
    const end = pieceState(p, 2400);
    expect([end.x, end.y]).toEqual([200, 150]);
    expect(end.scale).toBeCloseTo(1, 10);
  });

  it.each<[number, number, string]>([
    [0, 900, "pieces"],
    [1079, 900, "pieces"],
    [1080, 900, "word"],
    [1200, 1300, "pieces"],
    [1449, 900, "word"],
    [1450, 900, "pieces"],
    [2349, 900, "pieces"],
    [2350, 900, "mark"],
    [2889, 900, "mark"],
    [2890, 900, "final"],
  ])("at %i ms (last landing %i) the frame shows %s", (t, landed, layer) => {
    expect(layerAt(t, landed)).toBe(layer);
  });

  it("the sheen crosses from 2350 to 2870 and peaks halfway", () => {
    expect(sheenAt(2349)).toBeNull();
    expect(sheenAt(2350)).toBe(0);
    expect(sheenAt(2610)).toBe(0.5);
    expect(sheenAt(2871)).toBeNull();
    expect(sheenPeak(0.5, true)).toBeCloseTo(0.5, 10);
    expect(sheenPeak(0.5, false)).toBeCloseTo(0.38, 10);
    expect(sheenPeak(0, true)).toBeCloseTo(0, 10);
  });

  it("cubic ease in and out is symmetric", () => {
    expect(easeInOutCubic(0)).toBe(0);
    expect(easeInOutCubic(0.5)).toBe(0.5);
    expect(easeInOutCubic(1)).toBe(1);
    expect(easeInOutCubic(0.25) + easeInOutCubic(0.75)).toBeCloseTo(1, 10);
  });

  it("the clock adds each frame's time but at most 34 ms", () => {
    const clock = new LaunchClock();
    expect(clock.tick(1000)).toBe(0);
    expect(clock.tick(1016)).toBe(16);
    expect(clock.tick(2016)).toBe(50);
    expect(clock.tick(2020)).toBe(54);
  });
});
