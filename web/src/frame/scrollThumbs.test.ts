import { describe, expect, it } from "vitest";
import { dragPosition, installScrollThumbs, thumbGeometry } from "./scrollThumbs";

describe("thumbGeometry", () => {
  it.each([
    ["no overflow shows nothing", [300, 300, 300.5, 0], null],
    ["track under 28 px shows nothing", [27, 100, 1000, 0], null],
    ["proportional length at the top", [300, 300, 900, 0], { length: 100, offset: 0 }],
    ["halfway", [300, 300, 900, 300], { length: 100, offset: 100 }],
    ["at the end", [300, 300, 900, 600], { length: 100, offset: 200 }],
    ["long content keeps the 28 px minimum", [300, 300, 30000, 0], { length: 28, offset: 0 }],
    ["stretched past the top shrinks by the overshoot", [300, 300, 900, -40], { length: 60, offset: 0 }],
    ["stretched past the end shrinks, not below 12", [300, 300, 900, 800], { length: 12, offset: 288 }],
  ] as const)("%s", (_name, [t, c, s, p], expected) => {
    expect(thumbGeometry(t, c, s, p)).toEqual(expected);
  });
});

describe("dragPosition", () => {
  it.each([
    ["content three times its box moves three times the travel", [0, 10, 300, 100, 600], 30],
    ["clamped at the end", [500, 200, 300, 100, 600], 600],
    ["clamped at the start", [50, -100, 300, 100, 600], 0],
    ["no room for the thumb leaves the position", [40, 10, 100, 100, 600], 40],
    ["nothing to scroll leaves the position", [40, 10, 300, 100, 0], 40],
  ] as const)("%s", (_name, [start, delta, track, length, max], expected) => {
    expect(dragPosition(start, delta, track, length, max)).toBe(expected);
  });
});

describe("installScrollThumbs", () => {
  it("installs once per document and uninstalls cleanly", () => {
    const uninstall = installScrollThumbs(document);
    expect(document.documentElement.hasAttribute("data-scroll-thumbs")).toBe(true);
    expect(document.querySelectorAll(".scroll-thumbs")).toHaveLength(1);
    const second = installScrollThumbs(document);
    expect(document.querySelectorAll(".scroll-thumbs")).toHaveLength(1);
    second();
    expect(document.documentElement.hasAttribute("data-scroll-thumbs")).toBe(true);
    uninstall();
    expect(document.documentElement.hasAttribute("data-scroll-thumbs")).toBe(false);
    expect(document.querySelector(".scroll-thumbs")).toBeNull();
  });
});
