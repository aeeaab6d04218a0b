import { describe, expect, it } from "vitest";
import { FLOWS } from "./flows";
import { arcPoint, badgeAt, cameraOffset, dotFills, keyframeAt, ringAt, scrollAt, typedText, walkthroughContext, zoomFactor } from "./model";

const keys = [
  { t: 0, d: 0, v: "a" },
  { t: 4, d: 2, v: "b" },
  { t: 10, d: 1, v: "c" },
];

describe("keyframe lookup", () => {
  it.each([
    ["before the first key", -3, "a", "a", 1],
    ["before a key's blend window", 1.5, "a", "a", 1],
    ["half-way through a blend window", 3, "a", "b", 0.5],
    ["at a key's own time", 4, "b", "b", 1],
    ["holding between keys", 8.9, "b", "b", 1],
    ["inside the last blend", 9.25, "b", "c", 0.25],
    ["after the last key", 50, "c", "c", 1],
  ])("%s", (_name, time, from, to, p) => {
    const span = keyframeAt(keys, time)!;
    expect([span.from.v, span.to.v]).toEqual([from, to]);
    expect(span.p).toBeCloseTo(p);
  });

  it("holds the first key before anything starts and eases scroll offsets to a tenth of a pixel", () => {
    const scroll = [
      { t: 0, y: 0, d: 0 },
      { t: 7, y: 250, d: 2 },
    ];
    expect(scrollAt(scroll, -1)).toBe(0);
    expect(scrollAt(scroll, 6)).toBe(125);
    expect(scrollAt(scroll, 5.3)).toBe(3.4);
    expect(scrollAt(scroll, 99)).toBe(250);
  });
});

describe("frame pieces", () => {
  it("types at the item's rate, all at once at rate 0, and leaves the part alone before any item", () => {
    const items = [
      { t: 2, part: "f", text: "Tuvora", rate: 8 },
      { t: 5, part: "f", text: "later", rate: 0 },
    ];
    expect(typedText(items, "f", 1.9)).toBeNull();
    expect(typedText(items, "f", 2.3)).toBe("Tu");
    expect(typedText(items, "f", 4.9)).toBe("Tuvora");
    expect(typedText(items, "f", 5)).toBe("later");
    expect(typedText(items, "other", 9)).toBeNull();
  });

  it("draws the strongest ring, fading in over 0.28 s and out over 0.25 s", () => {
    const rings = [
      { from: 1, to: 3, target: "a" },
      { from: 2.9, to: 5, target: "b" },
    ];
    expect(ringAt(rings, 0.5)).toBeNull();
    expect(ringAt(rings, 1.14)!.strength).toBeCloseTo(0.5);
    expect(ringAt(rings, 2.95)!.ring.target).toBe("a");
    expect(ringAt(rings, 3.1)!.ring.target).toBe("b");
  });

  it("shows a key badge for 1.3 s, rising from 8 px below", () => {
    const pressed = [{ t: 2, label: "⌘ V" }];
    expect(badgeAt(pressed, 1.9)).toBeNull();
    expect(badgeAt(pressed, 2)).toMatchObject({ opacity: 0, rise: 8 });
    expect(badgeAt(pressed, 2.5)).toMatchObject({ opacity: 1, rise: 0 });
    expect(badgeAt(pressed, 3.3)).toBeNull();
  });

  it("fills earlier dots, empties later ones and fills the current one by its progress", () => {
    const chapters = [
      { at: 0, still: 1, caption: "a" },
      { at: 4, still: 5, caption: "b" },
      { at: 8, still: 9, caption: "c" },
    ];
    expect(dotFills(chapters, 12, 6, false)).toEqual([1, 0.5, 0]);
    expect(dotFills(chapters, 12, 6, true)).toEqual([1, 1, 0]);
    expect(dotFills(chapters, 12, 11, false)).toEqual([1, 1, 0.75]);
  });

  it("bends the pointer's path towards the top of the stage", () => {
    const mid = arcPoint({ x: 100, y: 300 }, { x: 600, y: 300 }, 0.5);
    expect(mid.x).toBeCloseTo(350);
    expect(mid.y).toBeCloseTo(300 - 40);
    const back = arcPoint({ x: 600, y: 300 }, { x: 100, y: 300 }, 0.5);
    expect(back.y).toBeLessThan(300);
    const end = arcPoint({ x: 0, y: 0 }, { x: 100, y: 0 }, 1);
    expect([end.x, end.y + 0]).toEqual([100, expect.closeTo(0)]);
  });

  it("zooms further on narrow players and keeps the camera within the stage", () => {
    expect([zoomFactor(439), zoomFactor(599), zoomFactor(600)]).toEqual([1.6, 1.25, 1]);
    expect(cameraOffset({ x: 480, y: 300 }, 1)).toEqual({ x: 0, y: 0 });
    expect(cameraOffset({ x: 0, y: 0 }, 2)).toEqual({ x: 0, y: 0 });
    expect(cameraOffset({ x: 960, y: 600 }, 2)).toEqual({ x: -960, y: -600 });
  });
});

describe("context", () => {
  const today = new Date(2026, 8, 13);
  const six = ["COMP2521", "MATH1231", "PSYC1011", "ECON1102", "ARTS1091", "PHYS1131"];

  it("dates the expiry 90 days on, day first with the short month", () => {
    expect(walkthroughContext({}, today).expiry).toBe("12 Dec 2026");
  });

  it.each([
    ["six good codes", six, six],
    ["five codes", six.slice(0, 5), null],
    ["a 13-character code", [...six.slice(0, 5), "ABCDEFGHIJKLM"], null],
    ["a code with a space", [...six.slice(0, 5), "COMP 1511"], null],
    ["nothing", null, null],
  ])("uses %s or the sample codes", (_name, units, expected) => {
    const ctx = walkthroughContext({ units }, today);
    if (expected) expect(ctx.units).toEqual(expected);
    else expect(ctx.units).toEqual(walkthroughContext({}, today).units);
    expect(ctx.units).toHaveLength(6);
  });

  it.each([
    [{ host: "canvas.unsw.edu.au" }, "host", "canvas.unsw.edu.au"],
    [{ host: "evil.example/<script>" }, "host", "canvas.university.edu"],
    [{ host: "" }, "host", "canvas.university.edu"],
    [{ term: "Term 3, 2026" }, "term", "Term 3, 2026"],
    [{ term: "Term <b>3</b>" }, "term", "Semester 2, 2026"],
    [{ term: "x".repeat(25) }, "term", "Semester 2, 2026"],
  ] as const)("checks %o", (given, key, expected) => {
    expect(walkthroughContext(given, today)[key]).toBe(expected);
  });
});

describe("the four flows", () => {
  it.each(FLOWS.map((f) => [f.id, f] as const))("%s aims every key at a part its scene has, in order", (_id, flow) => {
    const html = flow.scene(walkthroughContext({}));
    const doc = new DOMParser().parseFromString(`<div>${html}</div>`, "text/html");
    const names = new Set([...doc.querySelectorAll("[data-k]")].map((n) => n.getAttribute("data-k")));
    const partOf = (target: unknown) => (typeof target === "string" && target !== "center" ? target.split(":")[0] : null);
    const aimed = [
      ...flow.cursor.map((k) => partOf(k.target)),
      ...flow.cam.map((k) => partOf(k.target)),
      ...flow.rings.map((r) => partOf(r.target)),
      ...Object.keys(flow.flags).map((f) => (f.includes(".") ? f.split(".")[0] : null)),
      ...flow.type(walkthroughContext({})).map((t) => t.part),
    ].filter((n): n is string => n !== null);
    expect(aimed.filter((n) => !names.has(n))).toEqual([]);
    const times = (list: readonly { t: number }[]) => list.map((k) => k.t);
    expect(times(flow.cursor)).toEqual([...times(flow.cursor)].sort((a, b) => a - b));
    expect(flow.chapters.every((c, i) => c.at <= c.still && (i === 0 || c.at > flow.chapters[i - 1]!.at) && c.still < flow.end)).toBe(true);
  });
});
