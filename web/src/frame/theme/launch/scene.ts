// The launch scene: the word mark and the product mark cut into the same kind of shards, every kept
// shard packed once into one atlas, and the pieces that carry a word shard to a mark shard. The
// plan is pure arithmetic (and so the same on every start); only painting needs a canvas.
import { mulberry32, LAUNCH_SEED } from "./random";
import { GATHER_MS } from "./timeline";

export const BOX_W = 360;
export const BOX_H = 240;
export const CELL = 8;
export const COLS = BOX_W / CELL;
export const ROWS = BOX_H / CELL;
export const JITTER = 0.32 * CELL;
export const MARK_HEIGHT = 120;
export const ATLAS_WIDTH = 1024;
const ATLAS_GAP = 2;

// A triangle as x0, y0, x1, y1, x2, y2 in the box's CSS px.
export type Tri = [number, number, number, number, number, number];

export interface Shard {
  tri: Tri;
  cx: number;
  cy: number;
}

// The alpha of a picture, as canvas image data gives it (RGBA, device px).
export interface AlphaPicture {
  width: number;
  height: number;
  data: ArrayLike<number>;
}

export interface Sprite {
  // Rectangle in the atlas, device px.
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  // Size in CSS px and the offset of its top-left corner from the shard's centroid.
  w: number;
  h: number;
  ox: number;
  oy: number;
}

// How a sprite is cut out of its picture: the box-space rectangle and the triangle grown by half a
// pixel outward from its centroid, so neighbouring sprites overlap instead of leaving hairlines.
export interface SpriteCut {
  picture: "word" | "mark";
  x: number;
  y: number;
  w: number;
  h: number;
  clip: Tri;
}

export interface Piece {
  word: number;
  mark: number;
  ownsWord: boolean;
  ownsMark: boolean;
  sx: number;
  sy: number;
  wx: number;
  wy: number;
  mx: number;
  my: number;
  turn: number;
  gatherDelay: number;
  morphDelay: number;
  lift: number;
}

export interface ScenePlan {
  width: number;
  height: number;
  pr: number;
  boxX: number;
  boxY: number;
  markHeight: number;
  dark: boolean;
  sprites: Sprite[];
  cuts: SpriteCut[];
  wordCount: number;
  markCount: number;
  atlasWidth: number;
  atlasHeight: number;
  pieces: Piece[];
  // When the last piece has landed on the word (ms of animation clock).
  landed: number;
}

// An 8 px grid over the box whose interior vertices are moved by up to ±0.32 of a cell, each cell
// split into two triangles along a random diagonal.
export function cutShards(random: () => number): Shard[] {
  const vx: number[] = [];
  const vy: number[] = [];
  for (let y = 0; y <= ROWS; y++) {
    for (let x = 0; x <= COLS; x++) {
      let px = x * CELL;
      let py = y * CELL;
      if (x > 0 && x < COLS && y > 0 && y < ROWS) {
        px += (random() * 2 - 1) * JITTER;
        py += (random() * 2 - 1) * JITTER;
      }
      vx.push(px);
      vy.push(py);
    }
  }
  const at = (x: number, y: number) => y * (COLS + 1) + x;
  const shards: Shard[] = [];
  const add = (a: number, b: number, c: number) => {
    const tri: Tri = [vx[a], vy[a], vx[b], vy[b], vx[c], vy[c]];
    shards.push({ tri, cx: (tri[0] + tri[2] + tri[4]) / 3, cy: (tri[1] + tri[3] + tri[5]) / 3 });
  };
  for (let y = 0; y < ROWS; y++) {
    for (let x = 0; x < COLS; x++) {
      const tl = at(x, y);
      const tr = at(x + 1, y);
      const bl = at(x, y + 1);
      const br = at(x + 1, y + 1);
      if (random() < 0.5) {
        add(tl, tr, br);
        add(tl, br, bl);
      } else {
        add(tl, tr, bl);
        add(tr, br, bl);
      }
    }
  }
  return shards;
}

const cross = (ax: number, ay: number, bx: number, by: number, px: number, py: number) =>
  (bx - ax) * (py - ay) - (by - ay) * (px - ax);

export function insideTriangle(t: Tri, px: number, py: number): boolean {
  const d1 = cross(t[0], t[1], t[2], t[3], px, py);
  const d2 = cross(t[2], t[3], t[4], t[5], px, py);
  const d3 = cross(t[4], t[5], t[0], t[1], px, py);
  const neg = d1 < 0 || d2 < 0 || d3 < 0;
  const pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// The smallest rectangle (device px, end exclusive) holding every pixel that is not fully
// transparent, or null for an empty picture. Shards outside it need no closer look.
export interface Bounds {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export function opaqueBounds(picture: AlphaPicture): Bounds | null {
  let x0 = picture.width;
  let y0 = picture.height;
  let x1 = 0;
  let y1 = 0;
  for (let y = 0; y < picture.height; y++) {
    const row = y * picture.width * 4;
    for (let x = 0; x < picture.width; x++) {
      if (picture.data[row + x * 4 + 3] === 0) continue;
      if (x < x0) x0 = x;
      if (x >= x1) x1 = x + 1;
      if (y < y0) y0 = y;
      y1 = y + 1;
    }
  }
  return x1 > x0 ? { x0, y0, x1, y1 } : null;
}

// True when some pixel of the picture under the shard, with its centre inside the triangle, is not
// fully transparent.
export function shardShows(shard: Shard, picture: AlphaPicture, pr: number, bounds: Bounds | null = opaqueBounds(picture)): boolean {
  if (!bounds) return false;
  const t = shard.tri;
  const x0 = Math.max(bounds.x0, Math.floor(Math.min(t[0], t[2], t[4]) * pr));
  const x1 = Math.min(bounds.x1, Math.ceil(Math.max(t[0], t[2], t[4]) * pr));
  const y0 = Math.max(bounds.y0, Math.floor(Math.min(t[1], t[3], t[5]) * pr));
  const y1 = Math.min(bounds.y1, Math.ceil(Math.max(t[1], t[3], t[5]) * pr));
  for (let py = y0; py < y1; py++) {
    for (let px = x0; px < x1; px++) {
      if (picture.data[(py * picture.width + px) * 4 + 3] === 0) continue;
      if (insideTriangle(t, (px + 0.5) / pr, (py + 0.5) / pr)) return true;
    }
  }
  return false;
}

function grow(t: Tri, cx: number, cy: number, by: number): Tri {
  const out = [...t] as Tri;
  for (let i = 0; i < 6; i += 2) {
    const dx = t[i] - cx;
    const dy = t[i + 1] - cy;
    const len = Math.hypot(dx, dy) || 1;
    out[i] = t[i] + (dx / len) * by;
    out[i + 1] = t[i + 1] + (dy / len) * by;
  }
  return out;
}

const order = (s: Shard) => s.cx + 0.35 * s.cy;

export interface PlanInput {
  width: number;
  height: number;
  pr: number;
  dark: boolean;
  word: AlphaPicture;
  mark: AlphaPicture;
  seed?: number;
}

// Plans the whole scene. Fails when either picture leaves no shard (nothing to animate).
export function planScene(input: PlanInput): ScenePlan {
  const width = Math.max(BOX_W, input.width);
  const height = Math.max(BOX_H, input.height);
  const pr = input.pr;
  const random = mulberry32(input.seed ?? LAUNCH_SEED);
  const wordGrid = cutShards(random);
  const markGrid = cutShards(random);
  const wordBounds = opaqueBounds(input.word);
  const markBounds = opaqueBounds(input.mark);
  const words = wordGrid.filter((s) => shardShows(s, input.word, pr, wordBounds)).sort((a, b) => order(a) - order(b));
  const marks = markGrid.filter((s) => shardShows(s, input.mark, pr, markBounds)).sort((a, b) => order(a) - order(b));
  if (words.length === 0 || marks.length === 0) throw new Error("the launch pictures left no shards");

  // Pack every kept shard's box (grown by 1 px, clipped to the box) into rows of the atlas.
  const sprites: Sprite[] = [];
  const cuts: SpriteCut[] = [];
  let ax = 0;
  let ay = 0;
  let rowH = 0;
  const pack = (shard: Shard, picture: "word" | "mark") => {
    const t = shard.tri;
    const x = Math.max(0, Math.floor(Math.min(t[0], t[2], t[4])) - 1);
    const y = Math.max(0, Math.floor(Math.min(t[1], t[3], t[5])) - 1);
    const r = Math.min(BOX_W, Math.ceil(Math.max(t[0], t[2], t[4])) + 1);
    const b = Math.min(BOX_H, Math.ceil(Math.max(t[1], t[3], t[5])) + 1);
    const w = r - x;
    const h = b - y;
    const sw = w * pr;
    const sh = h * pr;
    if (ax > 0 && ax + sw > ATLAS_WIDTH) {
      ax = 0;
      ay += rowH + ATLAS_GAP;
      rowH = 0;
    }
    sprites.push({ sx: ax, sy: ay, sw, sh, w, h, ox: x - shard.cx, oy: y - shard.cy });
    cuts.push({ picture, x, y, w, h, clip: grow(t, shard.cx, shard.cy, 0.5) });
    ax += sw + ATLAS_GAP;
    rowH = Math.max(rowH, sh);
  };
  words.forEach((s) => pack(s, "word"));
  marks.forEach((s) => pack(s, "mark"));

  const boxX = (width - BOX_W) / 2;
  const boxY = (height - BOX_H) / 2;
  const minX = Math.min(...words.map((s) => s.cx));
  const maxX = Math.max(...words.map((s) => s.cx));
  const spanX = maxX - minX;
  const n = Math.max(words.length, marks.length);
  const pieces: Piece[] = [];
  let prevWord = -1;
  let prevMark = -1;
  let landed = 0;
  for (let k = 0; k < n; k++) {
    const wi = Math.floor((k * words.length) / n);
    const mi = Math.floor((k * marks.length) / n);
    const ws = words[wi];
    const ms = marks[mi];
    const f = spanX > 0 ? (ws.cx - minX) / spanX : 0;
    const g = 0.15 + 0.25 * random();
    const rx = random() * width;
    const ry = random() * height;
    const turn = (random() - 0.5) * 1.4 * Math.PI;
    const gatherDelay = 100 * f + 140 * random();
    const morphDelay = 140 * f + 50 * random();
    const lift = (random() - 0.35) * 0.4 * MARK_HEIGHT;
    pieces.push({
      word: wi,
      mark: words.length + mi,
      ownsWord: wi !== prevWord,
      ownsMark: mi !== prevMark,
      sx: rx + (width / 2 - rx) * g,
      sy: ry + (height / 2 - ry) * g,
      wx: boxX + ws.cx,
      wy: boxY + ws.cy,
      mx: boxX + ms.cx,
      my: boxY + ms.cy,
      turn,
      gatherDelay,
      morphDelay,
      lift,
    });
    prevWord = wi;
    prevMark = mi;
    landed = Math.max(landed, gatherDelay + GATHER_MS);
  }

  return {
    width,
    height,
    pr,
    boxX,
    boxY,
    markHeight: MARK_HEIGHT,
    dark: input.dark,
    sprites,
    cuts,
    wordCount: words.length,
    markCount: marks.length,
    atlasWidth: ATLAS_WIDTH,
    atlasHeight: ay + rowH,
    pieces,
    landed,
  };
}

// The atlas's pixels before the triangles are cut out: every sprite's rectangle copied row by row
// from its picture (RGBA, device px). Copying in memory spares the page one draw call per shard.
export function copySprites(plan: ScenePlan, word: AlphaPicture, mark: AlphaPicture): Uint8ClampedArray<ArrayBuffer> {
  const out = new Uint8ClampedArray(plan.atlasWidth * Math.max(1, plan.atlasHeight) * 4);
  plan.cuts.forEach((cut, i) => {
    const sp = plan.sprites[i];
    const src = cut.picture === "word" ? word : mark;
    const x0 = Math.round(cut.x * plan.pr);
    const y0 = Math.round(cut.y * plan.pr);
    const w = Math.min(sp.sw, src.width - x0);
    for (let row = 0; row < sp.sh && y0 + row < src.height; row++) {
      const from = ((y0 + row) * src.width + x0) * 4;
      const to = ((sp.sy + row) * plan.atlasWidth + sp.sx) * 4;
      if (ArrayBuffer.isView(src.data)) out.set((src.data as Uint8ClampedArray).subarray(from, from + w * 4), to);
      else for (let k = 0; k < w * 4; k++) out[to + k] = src.data[from + k];
    }
  });
  return out;
}
