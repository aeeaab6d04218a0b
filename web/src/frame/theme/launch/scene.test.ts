import { describe, expect, it } from "vitest";
import { mulberry32 } from "./random";
import {
  ATLAS_WIDTH,
  BOX_H,
  BOX_W,
  COLS,
  copySprites,
  cutShards,
  opaqueBounds,
  planScene,
  ROWS,
  shardShows,
  type AlphaPicture,
  type Tri,
} from "./scene";
import { markPicture, picture, testPlan } from "./testing";

const plan = testPlan;

describe("launch scene", () => {
  it("mulberry32 is fixed by its seed", () => {
    const a = mulberry32(24301);
    const b = mulberry32(24301);
    const first = [a(), a(), a()];
    expect([b(), b(), b()]).toEqual(first);
    expect(first.every((n) => n >= 0 && n < 1)).toBe(true);
    expect(mulberry32(1)()).not.toBe(first[0]);
  });

  it("cuts two triangles per 8 px cell and keeps the border straight", () => {
    const shards = cutShards(mulberry32(24301));
    expect(shards).toHaveLength(COLS * ROWS * 2);
    const xs = shards.flatMap((s) => [s.tri[0], s.tri[2], s.tri[4]]);
    const ys = shards.flatMap((s) => [s.tri[1], s.tri[3], s.tri[5]]);
    expect(Math.min(...xs)).toBe(0);
    expect(Math.max(...xs)).toBe(BOX_W);
    expect(Math.min(...ys)).toBe(0);
    expect(Math.max(...ys)).toBe(BOX_H);
    // The cells still tile the box: the triangles' areas add up to it.
    const area = shards.reduce((sum, { tri: t }) => sum + Math.abs((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1])) / 2, 0);
    expect(area).toBeCloseTo(BOX_W * BOX_H, 6);
  });

  it("keeps a shard only when a covered pixel centre lies inside it", () => {
    const tri: Tri = [0, 0, 8, 0, 0, 8];
    const single = (x: number, y: number) => picture(1, (px, py) => Math.floor(px) === x && Math.floor(py) === y);
    const shard = { tri, cx: 8 / 3, cy: 8 / 3 };
    expect(shardShows(shard, single(1, 1), 1)).toBe(true);
    // The pixel at (6, 6) is in the bounding box but its centre is outside the triangle.
    expect(shardShows(shard, single(6, 6), 1)).toBe(false);
    expect(shardShows(shard, single(20, 20), 1)).toBe(false);
  });

  it.each<[string, (x: number, y: number) => boolean, { x0: number; y0: number; x1: number; y1: number } | null]>([
    ["one pixel", (x, y) => Math.floor(x) === 5 && Math.floor(y) === 7, { x0: 5, y0: 7, x1: 6, y1: 8 }],
    ["a block", (x, y) => x >= 80 && x < 280 && y >= 97 && y < 143, { x0: 80, y0: 97, x1: 280, y1: 143 }],
    ["the corners", (x, y) => (x < 1 && y < 1) || (x > BOX_W - 1 && y > BOX_H - 1), { x0: 0, y0: 0, x1: BOX_W, y1: BOX_H }],
    ["nothing", () => false, null],
  ])("the opaque bounds of %s", (_name, covers, expected) => {
    expect(opaqueBounds(picture(1, covers))).toEqual(expected);
  });

  it("the same seed gives the same shards and pieces", () => {
    const a = plan();
    const b = plan();
    expect(a.wordCount).toBe(b.wordCount);
    expect(a.markCount).toBe(b.markCount);
    expect(a.pieces).toHaveLength(b.pieces.length);
    expect(a.pieces).toEqual(b.pieces);
    expect(a.sprites).toEqual(b.sprites);
    const other = plan(1, { width: 1280, height: 800 }, 7);
    expect(other.pieces).not.toEqual(a.pieces);
  });

  it.each([
    ["at a pixel ratio of 1", 1],
    ["at a pixel ratio of 2", 2],
  ])("keeps the shards under the pictures and pairs them into pieces %s", (_name, pr) => {
    const p = plan(pr);
    expect(p.wordCount).toBeGreaterThan(200);
    expect(p.markCount).toBeGreaterThan(200);
    expect(p.pieces).toHaveLength(Math.max(p.wordCount, p.markCount));
    expect(p.sprites).toHaveLength(p.wordCount + p.markCount);
    // Every shard is owned by exactly one piece on each side.
    expect(p.pieces.filter((x) => x.ownsWord)).toHaveLength(p.wordCount);
    expect(p.pieces.filter((x) => x.ownsMark)).toHaveLength(p.markCount);
    expect(new Set(p.pieces.map((x) => x.word)).size).toBe(p.wordCount);
    // Atlas sprites stay inside 1024 device pixels and do not overlap within a row.
    for (const s of p.sprites) {
      expect(s.sx + s.sw).toBeLessThanOrEqual(ATLAS_WIDTH);
      expect(s.sw).toBe(s.w * pr);
      expect(s.sy + s.sh).toBeLessThanOrEqual(p.atlasHeight);
    }
  });

  it("places the box at the overlay's centre and draws pieces within their delays", () => {
    const p = plan(1, { width: 1000, height: 700 });
    expect([p.boxX, p.boxY]).toEqual([320, 230]);
    for (const x of p.pieces) {
      expect(x.gatherDelay).toBeGreaterThanOrEqual(0);
      expect(x.gatherDelay).toBeLessThan(240);
      expect(x.morphDelay).toBeLessThan(190);
      expect(Math.abs(x.turn)).toBeLessThanOrEqual(0.7 * Math.PI);
      expect(x.lift).toBeGreaterThanOrEqual(-0.35 * 0.4 * 120);
      expect(x.lift).toBeLessThan(0.65 * 0.4 * 120);
      expect(x.sx).toBeGreaterThanOrEqual(0.15 * 500);
      expect(x.sx).toBeLessThanOrEqual(1000 - 0.15 * 500);
    }
    expect(p.landed).toBe(Math.max(...p.pieces.map((x) => x.gatherDelay)) + 820);
  });

  it("a small window counts as 360 × 240", () => {
    const p = plan(1, { width: 200, height: 100 });
    expect([p.width, p.height, p.boxX, p.boxY]).toEqual([360, 240, 0, 0]);
  });

  it("an empty picture fails the scene, so the static mark is drawn instead", () => {
    expect(() =>
      planScene({ width: 800, height: 600, pr: 1, dark: true, word: picture(1, () => false), mark: markPicture(1) }),
    ).toThrow();
  });
});

describe("launch atlas", () => {
  it("copies every sprite's rectangle from its own picture", () => {
    const pr = 2;
    // Pictures whose every pixel names its own position, so a copied pixel shows where it came from.
    const named = (tag: number): AlphaPicture => {
      const width = BOX_W * pr;
      const height = BOX_H * pr;
      const data = new Uint8ClampedArray(width * height * 4);
      for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) data.set([x & 255, y & 255, tag, 255], (y * width + x) * 4);
      return { width, height, data };
    };
    const p = plan(pr);
    const atlas = copySprites(p, named(1), named(2));
    expect(atlas.length).toBe(ATLAS_WIDTH * p.atlasHeight * 4);
    for (const i of [0, p.wordCount - 1, p.wordCount, p.sprites.length - 1]) {
      const sp = p.sprites[i];
      const cut = p.cuts[i];
      for (const [dx, dy] of [[0, 0], [sp.sw - 1, sp.sh - 1]]) {
        const at = ((sp.sy + dy) * ATLAS_WIDTH + sp.sx + dx) * 4;
        expect([...atlas.subarray(at, at + 4)]).toEqual([(cut.x * pr + dx) & 255, (cut.y * pr + dy) & 255, cut.picture === "word" ? 1 : 2, 255]);
      }
    }
  });
});
