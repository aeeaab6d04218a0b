// Asking the assistant about a capture: the description of what is on screen, the instructions that
// teach it to mark things, the answer cut into spoken sentences with their marks, and those marks
// placed in screen points. Pure functions; the request itself goes through the AI layer.
import type { Anchor, CaptureSummary, Frame, Mark, MarkGeom, MarkKind, PointCapture, Rect, Step, Target, Word } from "./types";

export const LINE_CAP = 160;
export const WORD_REFERENCE_CAP = 20;
const NEAREST_WORD = 12;
const ANCHOR_SQUARE = 44;
const POINT_SQUARE = 40;
const LABEL_LENGTH = 40;
const PADDING: Record<MarkKind, number> = { circle: 6, box: 6, highlight: 2, bracket: 4, label: 2, point: 0, arrow: 0, underline: 0 };

// The fixed instructions placed before the description of a capture.
export const pointInstructions = `The student is pointing at something on their screen and asking you about it. Answer about what they are pointing at.

Image 1 is the window under their pointer. Image 2, when there is one, is a close-up centred on their pointer. Nothing is drawn on either image. Where they pointed is given as anchors (a1, a2, ...), listed with the question with the exact words under each one. a1 is what "this", "that" or "here" means unless they say otherwise: the area they circled, the one thing they clicked, or where the pointer was when they let go. Other anchors are where the pointer rested while they spoke. Answer about exactly that, not about the whole window. Text that appears highlighted or selected in an image is what they selected, and it is the focus of the question.

Answer like a tutor at a whiteboard: 2 to 4 short sentences of plain speech, one idea per sentence. No lists, no headings, no markdown. The answer is spoken as you write it.

You have your own cursor on their screen, separate from theirs. Before a sentence you may put mark lines. A mark line sits on its own line directly above the sentence it belongs to: while that sentence is said, your cursor flies to the first thing it marks and the marks draw on the screen. Put at most two above any sentence, and mark exactly what that sentence talks about, in the order you talk about things.

@mark point t12
@mark circle t12-t15
@mark underline t12
@mark highlight t12-t15
@mark box a1
@mark bracket t12-t15
@mark arrow t20 -> t31
@mark label "Beta" t12

point moves your cursor to the target and draws nothing: use it to show where something is as you name it. Decide how much to show. A one-fact answer needs one mark or none. An answer about several parts of the screen points at each part as it names it, like a tutor walking through a slide. A process or a chain of causes gets a sketch.

A target is t12 or t12-t15 (words from the text list, inclusive), a1 (an anchor), g 412,388 (a point on a 0 to 1000 grid over image 1, x then y) or g 400,380,520,430 (a box on that grid, x1,y1,x2,y2). Prefer t ids from the text list over grid coordinates, and use the grid only for what is not text, like a chart or a button. An arrow runs from its first target to its second. A label is a few words.

When a picture genuinely helps, and only then, put one sketch line before the sentence that introduces it. It is a diagram as one line of JSON of this shape, with at most 6 nodes and a direction of "down" or "right":

@sketch {"kind":"diagram","title":"...","direction":"down","nodes":[{"id":"a","label":"...","note":"..."}],"edges":[{"from":"a","to":"b","label":"..."}]}

Never put a mark line or a sketch line inside a sentence, only between sentences. Never mention ids, coordinates or this syntax in the words you say.

If this is a follow-up, go one level deeper on the last point instead of repeating it. Finish with a short offer of one next step, for example "Want an example?". When you ask the student a question, stop there: they can answer out loud, and their answer comes back to you.`;

// ---- Describing a capture

// An image-pixel coordinate on the assistant's 0..1000 grid.
export function toGrid(c: number, size: number): number {
  if (!(size > 0)) return 0;
  const g = Math.floor((c / size) * 1000 + 0.5);
  return Math.min(1000, Math.max(0, g));
}

const unquote = (s: string) => s.replace(/"/g, "'");

function union(boxes: Rect[]): Rect {
  let l = Infinity;
  let t = Infinity;
  let r = -Infinity;
  let b = -Infinity;
  for (const x of boxes) {
    l = Math.min(l, x.x);
    t = Math.min(t, x.y);
    r = Math.max(r, x.x + x.w);
    b = Math.max(b, x.y + x.h);
  }
  return { x: l, y: t, w: r - l, h: b - t };
}

// Distance from a point to a box; 0 inside.
function distance(px: number, py: number, b: Rect): number {
  const dx = Math.max(b.x - px, 0, px - (b.x + b.w));
  const dy = Math.max(b.y - py, 0, py - (b.y + b.h));
  return Math.hypot(dx, dy);
}

export interface TextLine {
  first: number;
  last: number;
  text: string;
  box: Rect;
}

// Runs of words shown as one entry, in reading order.
export function textLines(words: readonly Word[]): TextLine[] {
  const byLine = new Map<number, Word[]>();
  for (const w of words) {
    if (w.text.trim() === "") continue;
    const list = byLine.get(w.line);
    if (list) list.push(w);
    else byLine.set(w.line, [w]);
  }
  const out: TextLine[] = [];
  for (const list of byLine.values()) {
    const sorted = [...list].sort((a, b) => a.id - b.id);
    let run: Word[] = [];
    const finish = () => {
      if (run.length === 0) return;
      out.push({
        first: run[0].id,
        last: run[run.length - 1].id,
        text: run.map((w) => unquote(w.text.trim().replace(/\s+/g, " "))).join(" "),
        box: union(run.map((w) => w.box)),
      });
      run = [];
    };
    for (const w of sorted) {
      if (run.length > 0 && w.id !== run[run.length - 1].id + 1) finish();
      run.push(w);
    }
    finish();
  }
  return out.sort((a, b) => a.box.y - b.box.y || a.box.x - b.box.x);
}

// The words whose box centre lies inside rect (edges included), by id.
export function wordsInside(words: readonly Word[], rect: Rect): Word[] {
  return words
    .filter((w) => {
      const cx = w.box.x + w.box.w / 2;
      const cy = w.box.y + w.box.h / 2;
      return cx >= rect.x && cx <= rect.x + rect.w && cy >= rect.y && cy <= rect.y + rect.h;
    })
    .sort((a, b) => a.id - b.id);
}

function idReference(first: number, last: number): string {
  return first === last ? `t${first}` : `t${first}-t${last}`;
}

function wordReference(words: readonly Word[]): string {
  const used = words.slice(0, WORD_REFERENCE_CAP);
  const more = words.length > WORD_REFERENCE_CAP ? " ..." : "";
  return `${idReference(used[0].id, used[used.length - 1].id)} "${used.map((w) => unquote(w.text)).join(" ")}${more}"`;
}

function anchorLine(a: Anchor, words: readonly Word[], image: { w: number; h: number }): string {
  const said = unquote((a.said ?? "").trim());
  if (said === "circled" && a.box) {
    const b = a.box;
    const grid = [toGrid(b.x, image.w), toGrid(b.y, image.h), toGrid(b.x + b.w, image.w), toGrid(b.y + b.h, image.h)].join(",");
    const inside = wordsInside(words, b);
    return `a${a.id} the area they circled, g ${grid}${inside.length > 0 ? `, containing ${wordReference(inside)}` : ", with no text in it"}`;
  }
  const phrase =
    said === "clicked"
      ? "the one thing they clicked"
      : said === "end"
        ? "where the pointer was when they let go"
        : said === "rested" || said === ""
          ? "where the pointer rested"
          : `the pointer when they said "${said}"`;
  let line = `a${a.id} ${phrase}, at g ${toGrid(a.x, image.w)},${toGrid(a.y, image.h)}`;
  let nearest: Word | null = null;
  let best = Infinity;
  for (const w of words) {
    const d = distance(a.x, a.y, w.box);
    if (d <= NEAREST_WORD && d < best) {
      best = d;
      nearest = w;
    }
  }
  if (nearest) line += `, on ${wordReference([nearest])}`;
  return line;
}

// The point context: what was pointed at and the words on screen, each with an id to refer to.
export function describeCapture(c: CaptureSummary): string {
  const lines: string[] = [];
  const app = (c.app ?? "").trim();
  if (app !== "") lines.push(`App: ${app}`);
  lines.push(c.closeUp ? "Image 2 is a close-up centred on the pointer." : "There is no close-up, only image 1.");
  if (c.typed) lines.push("The student typed this, so the answer is read on screen, not heard.");
  const anchors = [...c.anchors].sort((a, b) => a.id - b.id);
  if (anchors.length > 0) {
    lines.push("Anchors:");
    for (const a of anchors) lines.push(anchorLine(a, c.words, c.image));
  } else lines.push("No pointer position was captured.");
  const all = textLines(c.words);
  if (all.length === 0) {
    lines.push("No text was found on screen.");
    return lines.join("\n");
  }
  let listed = all;
  if (all.length > LINE_CAP) {
    const first = anchors.find((a) => a.id === 1) ?? c.anchors[0];
    if (first) {
      const keep = all
        .map((line, i) => ({ i, d: distance(first.x, first.y, line.box) }))
        .sort((a, b) => a.d - b.d || a.i - b.i)
        .slice(0, LINE_CAP)
        .map((e) => e.i)
        .sort((a, b) => a - b);
      listed = keep.map((i) => all[i]);
    } else listed = all.slice(0, LINE_CAP);
    lines.push(`Text on screen, ${listed.length} of ${all.length} lines (the ones nearest the pointer), ids in reading order:`);
  } else lines.push("Text on screen, ids in reading order:");
  for (const l of listed) {
    const g = [toGrid(l.box.x, c.image.w), toGrid(l.box.y, c.image.h), toGrid(l.box.x + l.box.w, c.image.w), toGrid(l.box.y + l.box.h, c.image.h)];
    lines.push(`${idReference(l.first, l.last)} "${l.text}" at g ${g.join(",")}`);
  }
  return lines.join("\n");
}

// The same description under the name the AI layer uses for it.
export const screenDescription = describeCapture;

// ---- Reading the answer

const DIRECTIVE = /^\s*@/;
const ABBREVIATIONS = new Set(["e.g.", "i.e.", "vs.", "etc.", "cf.", "viz.", "approx.", "fig.", "eq.", "dr.", "mr.", "mrs.", "prof."]);
const NUMBER = String.raw`-?(?:\d+(?:\.\d*)?|\.\d+)`;
const GRID = new RegExp(String.raw`^g\s*(${NUMBER})\s*,\s*(${NUMBER})(?:\s*,\s*(${NUMBER})\s*,\s*(${NUMBER}))?$`, "i");

const clampGrid = (s: string) => Math.min(1000, Math.max(0, Number(s)));

export function parseTarget(raw: string): Target | null {
  const s = raw.trim();
  let m = /^t(\d+)(?:\s*-\s*t?(\d+))?$/i.exec(s);
  if (m) {
    const a = Number(m[1]);
    const b = m[2] === undefined ? a : Number(m[2]);
    return { kind: "text", from: Math.min(a, b), to: Math.max(a, b) };
  }
  m = /^a(\d+)$/i.exec(s);
  if (m) return { kind: "anchor", id: Number(m[1]) };
  m = GRID.exec(s);
  if (m) {
    if (m[3] === undefined) return { kind: "grid-point", x: clampGrid(m[1]), y: clampGrid(m[2]) };
    const [x1, y1, x2, y2] = [m[1], m[2], m[3], m[4]].map(clampGrid);
    return { kind: "grid-box", x1: Math.min(x1, x2), y1: Math.min(y1, y2), x2: Math.max(x1, x2), y2: Math.max(y1, y2) };
  }
  return null;
}

const SINGLE_TARGET = new Set(["circle", "underline", "highlight", "box", "bracket", "point"]);

function parseMark(rest: string): Mark | null {
  const m = /^\s*([A-Za-z]+)\s+([\s\S]*)$/.exec(rest);
  if (!m) return null;
  const kind = m[1].toLowerCase();
  const body = m[2];
  if (kind === "arrow") {
    const parts = body.split(/\s*(?:->|→)\s*/);
    if (parts.length !== 2) return null;
    const a = parseTarget(parts[0]);
    const b = parseTarget(parts[1]);
    return a && b ? { kind: "arrow", target: a, to: b } : null;
  }
  if (kind === "label") {
    const s = body.trim();
    if (!(s.startsWith('"') || s.startsWith("\u201C"))) return null;
    let text = "";
    let i = 1;
    let closed = false;
    for (; i < s.length; i++) {
      const ch = s[i];
      if (ch === "\\" && i + 1 < s.length) {
        text += s[++i];
        continue;
      }
      if (ch === '"' || ch === "\u201D") {
        closed = true;
        i++;
        break;
      }
      text += ch;
    }
    if (!closed) return null;
    const label = text.replace(/\s+/g, " ").trim();
    const target = parseTarget(s.slice(i));
    return label !== "" && target ? { kind: "label", target, text: label } : null;
  }
  if (!SINGLE_TARGET.has(kind)) return null;
  const target = parseTarget(body);
  return target ? { kind: kind as MarkKind, target } : null;
}

type Directive = { mark: Mark } | { sketch: Record<string, unknown> };

export function parseDirective(line: string): Directive | null {
  const m = /^\s*@\s*([A-Za-z]+)([\s\S]*)$/.exec(line);
  if (!m) return null;
  const word = m[1].toLowerCase();
  if (word === "mark") {
    const mark = parseMark(m[2]);
    return mark ? { mark } : null;
  }
  if (word === "sketch") {
    try {
      const v: unknown = JSON.parse(m[2]);
      return v !== null && typeof v === "object" && !Array.isArray(v) ? { sketch: v as Record<string, unknown> } : null;
    } catch {
      return null;
    }
  }
  return null;
}

const splitLines = (raw: string) => raw.replace(/\r\n?/g, "\n").split("\n");

function abbreviated(spoken: string, dot: number): boolean {
  let start = dot;
  while (start > 0 && !/\s/.test(spoken[start - 1])) start--;
  const word = spoken
    .slice(start, dot + 1)
    .replace(/^["\u201C\u2018'([]+/, "")
    .toLowerCase();
  return ABBREVIATIONS.has(word);
}

// The sentences of the spoken text with the position where each ends.
function sentences(spoken: string, final: boolean): { text: string; end: number }[] {
  const out: { text: string; end: number }[] = [];
  const boundary = /[.!?]+["'\u201D\u2019)\]]*(?=\s|$)/g;
  let from = 0;
  for (let m = boundary.exec(spoken); m; m = boundary.exec(spoken)) {
    const end = m.index + m[0].length;
    if (end === spoken.length && !final) break;
    const run = /^[.!?]+/.exec(m[0])![0];
    if (run === "." && abbreviated(spoken, m.index)) continue;
    out.push({ text: spoken.slice(from, end).trim(), end });
    from = end;
  }
  if (final) out.push({ text: spoken.slice(from).trim(), end: spoken.length });
  return out.filter((s) => s.text !== "");
}

// The answer so far as spoken sentences, each with the marks written above it. Called again on the
// whole text each time more arrives; `final` says it is complete.
export function splitAnswer(raw: string, final: boolean): Step[] {
  const lines = splitLines(raw);
  let spoken = "";
  const directives: { at: number; d: Directive }[] = [];
  lines.forEach((line, i) => {
    const open = !final && i === lines.length - 1;
    if (DIRECTIVE.test(line)) {
      if (open) return;
      const d = parseDirective(line);
      if (d) directives.push({ at: spoken.length, d });
      return;
    }
    const text = (open ? line.replace(/^\s+/, "") : line.trim()).replace(/\s+/g, " ");
    if (text === "") return;
    if (spoken !== "" && !spoken.endsWith(" ")) spoken += " ";
    spoken += text;
    if (!open) spoken += " ";
  });
  const cut = sentences(spoken, final);
  const steps: Step[] = cut.map((s, index) => ({ index, text: s.text, marks: [] }));
  for (const { at, d } of directives) {
    let k = cut.findIndex((s) => s.end > at);
    if (k < 0) {
      if (!final || steps.length === 0) continue;
      k = steps.length - 1;
    }
    if ("mark" in d) steps[k].marks.push(d.mark);
    else if (!steps[k].sketch) steps[k].sketch = d.sketch;
  }
  return steps;
}

// The answer for display: directive lines removed.
export function stripDirectives(raw: string): string {
  return splitLines(raw)
    .filter((l) => !DIRECTIVE.test(l))
    .join("\n")
    .replace(/\n{3,}/g, "\n\n")
    .trimEnd();
}

// ---- Placing marks

function targetRect(t: Target, capture: Pick<PointCapture, "frame" | "words" | "anchors">): Rect | null {
  const image = capture.frame.image;
  switch (t.kind) {
    case "text": {
      const boxes = capture.words.filter((w) => w.id >= t.from && w.id <= t.to).map((w) => w.box);
      return boxes.length > 0 ? union(boxes) : null;
    }
    case "anchor": {
      const a = capture.anchors.find((x) => x.id === t.id);
      if (!a) return null;
      return a.box ?? { x: a.x - ANCHOR_SQUARE / 2, y: a.y - ANCHOR_SQUARE / 2, w: ANCHOR_SQUARE, h: ANCHOR_SQUARE };
    }
    case "grid-point": {
      const x = (t.x / 1000) * image.w;
      const y = (t.y / 1000) * image.h;
      return { x: x - POINT_SQUARE / 2, y: y - POINT_SQUARE / 2, w: POINT_SQUARE, h: POINT_SQUARE };
    }
    case "grid-box": {
      const x1 = (t.x1 / 1000) * image.w;
      const y1 = (t.y1 / 1000) * image.h;
      return { x: x1, y: y1, w: (t.x2 / 1000) * image.w - x1, h: (t.y2 / 1000) * image.h - y1 };
    }
  }
}

// An image-pixel rectangle in screen points, kept inside the window.
function onScreen(r: Rect, frame: Frame): Rect {
  const win = frame.window;
  const sx = frame.image.w > 0 ? win.w / frame.image.w : 1;
  const sy = frame.image.h > 0 ? win.h / frame.image.h : 1;
  const w = Math.min(r.w * sx, win.w);
  const h = Math.min(r.h * sy, win.h);
  const x = Math.min(Math.max(win.x + r.x * sx, win.x), win.x + win.w - w);
  const y = Math.min(Math.max(win.y + r.y * sy, win.y), win.y + win.h - h);
  return { x, y, w, h };
}

const pad = (r: Rect, p: number): Rect => ({ x: r.x - p, y: r.y - p, w: r.w + 2 * p, h: r.h + 2 * p });

function arrowGeom(a: Rect, b: Rect): MarkGeom {
  const ca = { x: a.x + a.w / 2, y: a.y + a.h / 2 };
  const cb = { x: b.x + b.w / 2, y: b.y + b.h / 2 };
  const d = Math.hypot(cb.x - ca.x, cb.y - ca.y);
  const u = d === 0 ? { x: 1, y: 0 } : { x: (cb.x - ca.x) / d, y: (cb.y - ca.y) / d };
  const reach = (r: Rect) => Math.min(u.x === 0 ? Infinity : r.w / 2 / Math.abs(u.x), u.y === 0 ? Infinity : r.h / 2 / Math.abs(u.y));
  const ra = reach(a);
  const rb = reach(b);
  const gap = d - ra - rb;
  const rect = union([a, b]);
  if (gap <= 0) {
    const mid = { x: (ca.x + cb.x) / 2, y: (ca.y + cb.y) / 2 };
    return { kind: "arrow", rect, from: mid, to: { ...mid }, text: null };
  }
  const p = Math.min(6, gap / 4);
  return {
    kind: "arrow",
    rect,
    from: { x: ca.x + u.x * (ra + p), y: ca.y + u.y * (ra + p) },
    to: { x: cb.x - u.x * (rb + p), y: cb.y - u.y * (rb + p) },
    text: null,
  };
}

// The step's marks as records for the overlay, in screen points.
export function marksForStep(step: Pick<Step, "marks">, capture: Pick<PointCapture, "frame" | "words" | "anchors">): MarkGeom[] {
  const out: MarkGeom[] = [];
  for (const mark of step.marks) {
    const image = targetRect(mark.target, capture);
    if (!image) continue;
    const r = onScreen(image, capture.frame);
    if (mark.kind === "arrow") {
      const second = mark.to ? targetRect(mark.to, capture) : null;
      if (!second) continue;
      out.push(arrowGeom(r, onScreen(second, capture.frame)));
    } else if (mark.kind === "label") {
      const text = (mark.text ?? "").trim().slice(0, LABEL_LENGTH).trimEnd();
      if (text === "") continue;
      out.push({ kind: "label", rect: pad(r, PADDING.label), from: null, to: null, text });
    } else if (mark.kind === "underline") {
      out.push({ kind: "underline", rect: { x: r.x, y: r.y + r.h + 2, w: r.w, h: 3 }, from: null, to: null, text: null });
    } else out.push({ kind: mark.kind, rect: pad(r, PADDING[mark.kind]), from: null, to: null, text: null });
  }
  return out;
}
