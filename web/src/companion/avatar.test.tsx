import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { pointerPull, WemiAvatar, WemiGlyph } from "./WemiAvatar";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("WemiAvatar", () => {
  it.each([
    { size: 18, glyph: true },
    { size: 32, glyph: false },
    { size: 56, glyph: false },
  ])("at $size px is a glyph: $glyph", ({ size, glyph }) => {
    const { container } = render(<WemiAvatar size={size} state="thinking" />);
    const av = container.querySelector(".wemi-av")!;
    expect(av.getAttribute("data-size")).toBe(glyph ? "glyph" : null);
    for (const layer of ["wemi-av-glow", "wemi-av-shadow", "wemi-av-puffs", "wemi-av-dots"])
      expect(av.querySelector(`.${layer}`) !== null).toBe(!glyph);
    for (const layer of ["wemi-av-lift", "wemi-av-breathe", "wemi-av-lean", "wemi-av-body", "wemi-av-antenna", "wemi-av-face", "wemi-av-glance", "wemi-av-eyes", "wemi-av-blink"])
      expect(av.querySelector(`.${layer}`)).not.toBeNull();
    expect(av.getAttribute("data-wemi-state")).toBe("thinking");
  });

  it("marks still and active only together, and the glyph stays still", () => {
    const { container, rerender } = render(<WemiAvatar still active hue="navy" />);
    const av = () => container.querySelector(".wemi-av")!;
    expect([av().hasAttribute("data-still"), av().hasAttribute("data-active"), av().getAttribute("data-hue")]).toEqual([true, true, "navy"]);
    rerender(<WemiAvatar active />);
    expect(av().hasAttribute("data-active")).toBe(false);
    rerender(<WemiGlyph hue="forest" />);
    expect([av().getAttribute("data-size"), av().hasAttribute("data-still"), av().getAttribute("data-hue")]).toEqual(["glyph", true, "forest"]);
  });

  it("pauses while the page is hidden", () => {
    const { container } = render(<WemiAvatar />);
    const av = container.querySelector(".wemi-av")!;
    expect(av.hasAttribute("data-paused")).toBe(false);
    const state = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(av.hasAttribute("data-paused")).toBe(true);
    state.mockReturnValue("visible");
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(av.hasAttribute("data-paused")).toBe(false);
  });

  it("pulls the eyes toward the pointer once per frame, and lets go when it leaves", () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal("cancelAnimationFrame", () => {});
    const { container } = render(<WemiAvatar size={32} />);
    const av = container.querySelector<HTMLElement>(".wemi-av")!;
    av.getBoundingClientRect = () => ({ left: 100, top: 100, width: 32, height: 32, right: 132, bottom: 132, x: 100, y: 100, toJSON: () => ({}) });
    const move = (x: number, y: number) => document.dispatchEvent(new MouseEvent("pointermove", { clientX: x, clientY: y }));
    move(200, 116);
    move(556, 116);
    expect(frames).toHaveLength(1);
    frames.shift()!(0);
    expect([av.style.getPropertyValue("--look-x"), av.style.getPropertyValue("--look-y")]).toEqual(["1.000", "0.000"]);
    move(116, 226);
    frames.shift()!(0);
    expect([av.style.getPropertyValue("--look-x"), av.style.getPropertyValue("--look-y")]).toEqual(["0.000", "0.500"]);
    document.dispatchEvent(new MouseEvent("mouseout", { relatedTarget: null }));
    expect([av.style.getPropertyValue("--look-x"), av.style.getPropertyValue("--look-y")]).toEqual(["0.000", "0.000"]);
  });

  it("does not follow the pointer as a glyph", () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    render(<WemiAvatar size={18} />);
    document.dispatchEvent(new MouseEvent("pointermove", { clientX: 5, clientY: 5 }));
    expect(frames).toHaveLength(0);
  });
});

describe("pointerPull", () => {
  it.each([
    { at: [0, 0], to: [0, 0], pull: [0, 0] },
    { at: [0, 0], to: [110, 0], pull: [0.5, 0] },
    { at: [0, 0], to: [0, -440], pull: [0, -1] },
    { at: [10, 10], to: [10 + 132, 10 + 176], pull: [0.6, 0.8] },
  ])("from $at to $to is $pull", ({ at, to, pull }) => {
    const p = pointerPull(at[0]!, at[1]!, to[0]!, to[1]!);
    expect(p.x).toBeCloseTo(pull[0]!, 6);
    expect(p.y).toBeCloseTo(pull[1]!, 6);
  });
});
