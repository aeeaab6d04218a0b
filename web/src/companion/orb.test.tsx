import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { NUDGE_MS } from "./CompanionFace";
import { OrbPointer, OrbView } from "./OrbView";
import { companionPage } from "./testing";

let page: ReturnType<typeof companionPage> | null = null;
afterEach(() => {
  page?.done();
  page = null;
  vi.useRealTimers();
});

describe("OrbPointer", () => {
  it("a 3-pixel wobble is still a click", () => {
    const p = new OrbPointer();
    p.down(100, 100);
    expect([p.move(102, 101), p.move(103, 100), p.move(100, 102)]).toEqual([null, null, null]);
    expect(p.up()).toBe("toggle");
  });

  it("sends one step per move after 4 pixels, then one drop", () => {
    const p = new OrbPointer();
    p.down(100, 100);
    expect(p.move(104, 100)).toEqual({ dx: 4, dy: 0 });
    expect(p.move(105, 101)).toEqual({ dx: 1, dy: 1 });
    expect(p.move(105, 101)).toEqual({ dx: 0, dy: 0 });
    expect(p.up()).toBe("drop");
    expect(p.up()).toBeNull();
    expect(p.move(200, 200)).toBeNull();
  });
});

describe("OrbView", () => {
  const press = (el: Element, type: string, x: number, y: number) =>
    fireEvent(el, Object.assign(new MouseEvent(type, { bubbles: true, button: 0, screenX: x, screenY: y }), { pointerId: 1 }));

  it("a click toggles the popover and never moves the orb; a drag moves and drops it", async () => {
    page = companionPage();
    for (const cmd of ["wemi_popover_toggle", "wemi_orb_drag", "wemi_orb_drop"]) page.fake.on(cmd, () => null);
    const { getByRole } = render(<OrbView />);
    const orb = getByRole("button", { name: "Open Wemi" });
    expect(orb.querySelector("[data-wemi-companion] .wemi-av")?.getAttribute("style")).toContain("width: 56px");
    press(orb, "pointerdown", 10, 10);
    press(orb, "pointermove", 12, 12);
    press(orb, "pointerup", 12, 12);
    press(orb, "pointerdown", 10, 10);
    press(orb, "pointermove", 20, 10);
    press(orb, "pointermove", 25, 8);
    press(orb, "pointerup", 25, 8);
    const commands = () => page!.fake.calls.filter((c) => c.cmd.startsWith("wemi_"));
    await vi.waitFor(() => expect(commands()).toHaveLength(4));
    expect(commands().map((c) => [c.cmd, c.args])).toEqual([
      ["wemi_popover_toggle", undefined],
      ["wemi_orb_drag", { dx: 10, dy: 0 }],
      ["wemi_orb_drag", { dx: 5, dy: -2 }],
      ["wemi_orb_drop", undefined],
    ]);
  });

  it("asks for the appearance at start and wears Wemi's colour, in the dark too, until navy takes it away", async () => {
    page = companionPage();
    render(<OrbView />);
    expect(page.sent.map((s) => s.event)).toContain("wemi://ask-next-up");
    const root = document.documentElement;
    const ring = () => root.style.getPropertyValue("--focus-ring");
    act(() => page!.fake.emit("wemi://appearance", { look: "ring", accent: "teal" }));
    expect(ring()).toBe("#0F5D55");
    act(() => root.setAttribute("data-theme", "dark"));
    await vi.waitFor(() => expect(ring()).toBe(root.style.getPropertyValue("--action-text")));
    expect(ring()).not.toBe("#0F5D55");
    act(() => page!.fake.emit("wemi://appearance", { look: "ring", accent: "navy" }));
    expect(ring()).toBe("");
    expect(root.style.getPropertyValue("--action")).toBe("");
    root.removeAttribute("data-theme");
  });

  it("two nudges a second apart keep the face nudging until 2400 ms after the second", () => {
    vi.useFakeTimers();
    page = companionPage();
    const { container } = render(<OrbView />);
    const face = () => container.querySelector("[data-wemi-companion]")!.getAttribute("data-face");
    expect(face()).toBe("breathing");
    act(() => page!.fake.emit("wemi://nudge", null));
    expect(face()).toBe("nudge");
    expect(container.querySelector(".wemi-nudge")).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1000));
    act(() => page!.fake.emit("wemi://nudge", null));
    act(() => void vi.advanceTimersByTime(NUDGE_MS - 1));
    expect(face()).toBe("nudge");
    act(() => void vi.advanceTimersByTime(1));
    expect(face()).toBe("breathing");
  });
});
