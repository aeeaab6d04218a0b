import { describe, expect, it } from "vitest";
import { describeCapture, marksForStep, parseDirective, pointInstructions, splitAnswer, stripDirectives, toGrid, wordsInside } from "./model";
import type { Anchor, CaptureSummary, Frame, Word } from "./types";

const word = (id: number, text: string, line: number, x: number, y: number, w = 40, h = 20): Word => ({ id, text, line, box: { x, y, w, h } });
const summary = (o: Partial<CaptureSummary> = {}): CaptureSummary => ({ words: [], anchors: [], image: { w: 1000, h: 1000 }, closeUp: false, app: null, typed: false, ...o });

describe("describeCapture", () => {
  it("describes an empty capture in three lines", () => {
    expect(describeCapture(summary()).split("\n")).toEqual(["There is no close-up, only image 1.", "No pointer position was captured.", "No text was found on screen."]);
  });

  it("lists the app, close-up, typed note, anchors and lines in order", () => {
    const words = [word(1, "Cells", 1, 100, 100), word(2, 'say "hi"', 1, 150, 100), word(3, "  ", 1, 200, 100), word(4, "divide", 2, 100, 200)];
    const anchors: Anchor[] = [
      { id: 2, x: 110, y: 210, said: "rested" },
      { id: 1, x: 500, y: 500, said: "end" },
      { id: 3, x: 120, y: 110, said: 'look "here"' },
    ];
    expect(describeCapture(summary({ words, anchors, app: " Firefox ", closeUp: true, typed: true })).split("\n")).toEqual([
      "App: Firefox",
      "Image 2 is a close-up centred on the pointer.",
      "The student typed this, so the answer is read on screen, not heard.",
      "Anchors:",
      "a1 where the pointer was when they let go, at g 500,500",
      'a2 where the pointer rested, at g 110,210, on t4 "divide"',
      "a3 the pointer when they said \"look 'here'\", at g 120,110, on t1 \"Cells\"",
      "Text on screen, ids in reading order:",
      "t1-t2 \"Cells say 'hi'\" at g 100,100,190,120",
      't4 "divide" at g 100,200,140,220',
    ]);
  });

  it("cuts a line at a gap in the ids", () => {
    const words = [word(4, "a", 1, 0, 0), word(5, "b", 1, 50, 0), word(7, "c", 1, 100, 0)];
    const text = describeCapture(summary({ words }));
    expect(text).toContain('t4-t5 "a b" at');
    expect(text).toContain('t7 "c" at');
  });

  it("keeps the 160 lines nearest anchor 1 of 300, in reading order", () => {
    const words = Array.from({ length: 300 }, (_, i) => word(i + 1, `w${i + 1}`, i + 1, 10, i * 30, 40, 20));
    const lines = describeCapture(summary({ words, image: { w: 1000, h: 9000 }, anchors: [{ id: 1, x: 10, y: 9000, said: "end" }] })).split("\n");
    expect(lines).toContain("Text on screen, 160 of 300 lines (the ones nearest the pointer), ids in reading order:");
    const listed = lines.filter((l) => /^t\d/.test(l));
    expect(listed).toHaveLength(160);
    expect(listed[0]).toMatch(/^t141 /);
    expect(listed.at(-1)).toMatch(/^t300 /);
  });

  it("references the first 20 of 25 circled words and says there are more", () => {
    const words = Array.from({ length: 25 }, (_, i) => word(i + 1, `w${i + 1}`, 1, i * 20, 10, 10, 10));
    const line = describeCapture(summary({ words, anchors: [{ id: 1, x: 250, y: 15, said: "circled", box: { x: 0, y: 0, w: 600, h: 40 } }] })).split("\n")[2];
    expect(line).toBe(`a1 the area they circled, g 0,0,600,40, containing t1-t20 "${Array.from({ length: 20 }, (_, i) => `w${i + 1}`).join(" ")} ..."`);
    const empty = describeCapture(summary({ words, anchors: [{ id: 1, x: 0, y: 0, said: "circled", box: { x: 0, y: 500, w: 10, h: 10 } }] }));
    expect(empty).toContain("a1 the area they circled, g 0,500,10,510, with no text in it");
  });

  it.each([
    [0, 0, 0],
    [0.5, 1000, 1],
    [2999, 3000, 1000],
    [-5, 100, 0],
    [5000, 100, 1000],
    [5, 0, 0],
  ])("puts %d of %d on the grid at %d", (c, s, g) => expect(toGrid(c, s)).toBe(g));
});

describe("pointInstructions", () => {
  it("is eleven paragraphs with the example lines", () => {
    expect(pointInstructions.split("\n\n")).toHaveLength(11);
    expect(pointInstructions).toContain("\n@mark arrow t20 -> t31\n@mark label \"Beta\" t12\n");
    expect(pointInstructions.endsWith("their answer comes back to you.")).toBe(true);
  });
});

describe("splitAnswer", () => {
  it("grows with the stream and keeps the open fragment until the end", () => {
    const raw = "@mark circle t3\nCells divide by mitosis. Then";
    expect(splitAnswer(raw.slice(0, 10), false)).toEqual([]);
    const mid = splitAnswer(raw, false);
    expect(mid).toEqual([{ index: 0, text: "Cells divide by mitosis.", marks: [{ kind: "circle", target: { kind: "text", from: 3, to: 3 } }] }]);
    expect(splitAnswer(raw, true).map((s) => s.text)).toEqual(["Cells divide by mitosis.", "Then"]);
    // Every prefix gives a list that the full text only extends.
    for (let n = 0; n <= raw.length; n++) {
      const steps = splitAnswer(raw.slice(0, n), false);
      expect(steps.length).toBeLessThanOrEqual(1);
    }
  });

  it.each([
    ["abbreviations", "Use a tool, e.g. a hammer. Done.", ["Use a tool, e.g. a hammer.", "Done."]],
    ["other dotted words", "It is big. Very big.", ["It is big.", "Very big."]],
    ["closing quotes", 'He said "stop!" then left (twice.) OK?', ['He said "stop!"', "then left (twice.)", "OK?"]],
    ["quoted abbreviations", 'See ("e.g. this) here. Yes.', ['See ("e.g. this) here.', "Yes."]],
    ["CR LF lines", "One.\r\nTwo.\rThree", ["One.", "Two.", "Three"]],
  ])("cuts sentences: %s", (_, raw, texts) => {
    expect(splitAnswer(raw, true).map((s) => s.text)).toEqual(texts);
  });

  it("gives marks to the sentence below them, and a trailing mark only once final", () => {
    const raw = "@mark box a1\nFirst one.\n@mark underline t2\nSecond one.\n@mark highlight t4\n";
    const open = splitAnswer(raw, false);
    expect(open.map((s) => s.marks.map((m) => m.kind))).toEqual([["box"], ["underline"]]);
    const done = splitAnswer(raw, true);
    expect(done.map((s) => s.marks.map((m) => m.kind))).toEqual([["box"], ["underline", "highlight"]]);
  });

  it("keeps one sketch per sentence", () => {
    const steps = splitAnswer('@sketch {"kind":"diagram","n":1}\n@sketch {"kind":"diagram","n":2}\n@sketch [1]\nHere it is.', true);
    expect(steps[0].sketch).toEqual({ kind: "diagram", n: 1 });
  });

  it.each([
    ["@mark arrow t20 -> t31", { kind: "arrow", target: { kind: "text", from: 20, to: 20 }, to: { kind: "text", from: 31, to: 31 } }],
    ["@mark arrow t1→g 5,6", { kind: "arrow", target: { kind: "text", from: 1, to: 1 }, to: { kind: "grid-point", x: 5, y: 6 } }],
    ["@mark arrow t20 t31", null],
    ['@mark label "Beta" t12', { kind: "label", target: { kind: "text", from: 12, to: 12 }, text: "Beta" }],
    ['@MARK Label \u201Cs\\"aid  it\u201D a2', { kind: "label", target: { kind: "anchor", id: 2 }, text: 's"aid it' }],
    ['@mark label "  " t1', null],
    ["@mark circle T15 - t12", { kind: "circle", target: { kind: "text", from: 12, to: 15 } }],
    ["@mark box g 520,-4, 400.5,1300", { kind: "box", target: { kind: "grid-box", x1: 400.5, y1: 0, x2: 520, y2: 1000 } }],
    ["@mark box g 1,2,3", null],
    ["@mark wiggle t1", null],
    ["@note t1", null],
  ])("reads %s", (line, mark) => {
    const d = parseDirective(line);
    expect(d === null ? null : "mark" in d ? d.mark : d).toEqual(mark);
  });
});

describe("stripDirectives", () => {
  it("drops directive lines and extra blank lines", () => {
    expect(stripDirectives("@mark box a1\r\nOne.\n\n  @sketch {}\n\n\nTwo.\n\n")).toBe("One.\n\nTwo.");
  });
});

describe("marksForStep", () => {
  const frame: Frame = { window: { x: 100, y: 50, w: 500, h: 400 }, image: { w: 1000, h: 800 } };
  const capture = {
    frame,
    words: [word(1, "a", 1, 100, 100, 100, 40), word(2, "b", 1, 220, 100, 100, 40), word(3, "c", 2, 700, 600, 100, 40)],
    anchors: [{ id: 1, x: 500, y: 400, said: "end" }, { id: 2, x: 0, y: 0, said: "circled", box: { x: 0, y: 0, w: 2000, h: 100 } }],
  };
  const one = (line: string) => marksForStep({ marks: splitAnswer(`${line}\nSo.`, true)[0].marks }, capture);

  it.each([
    ["@mark circle t1-t2", { kind: "circle", rect: { x: 144, y: 94, w: 122, h: 32 }, from: null, to: null, text: null }],
    ["@mark underline t1", { kind: "underline", rect: { x: 150, y: 122, w: 50, h: 3 }, from: null, to: null, text: null }],
    ["@mark highlight a1", { kind: "highlight", rect: { x: 337, y: 237, w: 26, h: 26 }, from: null, to: null, text: null }],
    ["@mark point g 500,500", { kind: "point", rect: { x: 340, y: 240, w: 20, h: 20 }, from: null, to: null, text: null }],
    ["@mark box a2", { kind: "box", rect: { x: 94, y: 44, w: 512, h: 62 }, from: null, to: null, text: null }],
    ["@mark bracket t9", null],
    ["@mark box a7", null],
  ])("places %s", (line, geom) => {
    expect(one(line)).toEqual(geom ? [geom] : []);
  });

  it("cuts a label to 40 code units", () => {
    const [m] = one(`@mark label "${"x".repeat(39)} yz" t1`);
    expect(m.text).toBe("x".repeat(39));
    expect(m.rect).toEqual({ x: 148, y: 98, w: 54, h: 24 });
  });

  it("runs an arrow between the rectangles' edges, and from the midpoint when they overlap", () => {
    const [m] = one("@mark arrow t1 -> t3");
    expect(m.rect).toEqual({ x: 150, y: 100, w: 350, h: 270 });
    // Centres 300 across and 250 down; each end stops 6 points past where the line leaves its box.
    const u = { x: 300 / Math.hypot(300, 250), y: 250 / Math.hypot(300, 250) };
    const off = 10 / u.y + 6;
    expect(m.from!.x).toBeCloseTo(175 + u.x * off, 9);
    expect(m.from!.y).toBeCloseTo(110 + u.y * off, 9);
    expect(m.to!.x).toBeCloseTo(475 - u.x * off, 9);
    const [same] = one("@mark arrow t1 -> t1-t2");
    expect(same.from).toEqual(same.to);
  });

  it("lists the words whose centres lie in a rectangle, edges included", () => {
    expect(wordsInside(capture.words, { x: 0, y: 0, w: 150, h: 120 }).map((w) => w.id)).toEqual([1]);
    expect(wordsInside([...capture.words].reverse(), { x: 0, y: 0, w: 1000, h: 1000 }).map((w) => w.id)).toEqual([1, 2, 3]);
  });
});
