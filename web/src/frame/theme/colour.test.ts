import { describe, expect, it } from "vitest";
import { auraColours, auraStrengths, CRIMSON_FALLBACK, groundIsDark, parseColour } from "./colour";

describe("colour parsing", () => {
  it.each<[string, string, readonly number[] | null]>([
    ["six-digit hex", "#741d29", [116, 29, 41]],
    ["three-digit hex", "#f0a", [255, 0, 170]],
    ["upper-case hex with spaces around", "  #FFFFFF ", [255, 255, 255]],
    ["rgb with commas", "rgb(116, 29, 41)", [116, 29, 41]],
    ["rgba drops the alpha", "rgba(10, 20, 30, 0.5)", [10, 20, 30]],
    ["space syntax with a slash alpha", "rgb(1 2 3 / 50%)", [1, 2, 3]],
    ["percent channels", "rgb(100%, 0%, 50%)", [255, 0, 127.5]],
    ["out-of-range channels are clamped", "rgb(300, -4, 0)", [255, 0, 0]],
    ["eight-digit hex is not read", "#741d29ff", null],
    ["a colour name is not read", "crimson", null],
    ["a colour mix is not read", "color-mix(in srgb, red, blue)", null],
    ["rgb with two channels", "rgb(1, 2)", null],
    ["empty", "", null],
  ])("%s", (_name, input, expected) => {
    const rgb = parseColour(input);
    if (expected === null) expect(rgb).toBeNull();
    else expected.forEach((c, i) => expect(rgb![i]).toBeCloseTo(c / 255, 6));
  });

  it("aura colours fall back one by one to the dark crimson triple", () => {
    const style: Record<string, string> = { "--aura-1": " #22305f", "--aura-2": "var(--nope)", "--aura-3": "" };
    const [c1, c2, c3] = auraColours((name) => style[name] ?? "");
    expect(c1.map((c) => Math.round(c * 255))).toEqual([0x22, 0x30, 0x5f]);
    expect(c2).toEqual(CRIMSON_FALLBACK[1]);
    expect(c3).toEqual(CRIMSON_FALLBACK[2]);
    expect(CRIMSON_FALLBACK.map((c) => c.map((v) => Math.round(v * 255)))).toEqual([
      [116, 29, 41],
      [112, 30, 58],
      [100, 48, 31],
    ]);
  });

  it.each<[string, Record<string, string>, { floor: number; tail: number; home: number }]>([
    ["light values", { "--aura-floor": "0.11", "--aura-tail": "0.18", "--aura-home": "0.15" }, { floor: 0.11, tail: 0.18, home: 0.15 }],
    ["missing values take the defaults", {}, { floor: 0.18, tail: 0.36, home: 0.26 }],
    ["out-of-range values are clamped", { "--aura-floor": "-1", "--aura-tail": "4", "--aura-home": "abc" }, { floor: 0, tail: 1, home: 0.26 }],
  ])("aura strengths: %s", (_name, style, expected) => {
    expect(auraStrengths((n) => style[n] ?? "")).toEqual(expected);
  });

  it.each<[string, string, boolean | null]>([
    ["the dark ground", "#111219", true],
    ["the light ground", " #f6f6f8", false],
    ["mid grey just below the line", "#7f7f7f", true],
    ["mid grey on the line", "#808080", false],
    ["a three-digit colour does not decide", "#fff", null],
    ["an rgb colour does not decide", "rgb(0, 0, 0)", null],
    ["nothing", "", null],
  ])("ground darkness: %s", (_name, ground, expected) => {
    expect(groundIsDark(ground)).toBe(expected);
  });
});
