import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { accentVariables, ACCENT_VARIABLES, applyAccent, mix } from "./accent";
import { PopoverView } from "./PopoverView";
import { companionPage } from "./testing";

let page: ReturnType<typeof companionPage> | null = null;
afterEach(() => {
  page?.done();
  page = null;
  const root = document.documentElement;
  root.removeAttribute("data-theme");
  for (const v of ACCENT_VARIABLES) root.style.removeProperty(v);
});

const vars = (root: HTMLElement) => Object.fromEntries(ACCENT_VARIABLES.map((v) => [v, root.style.getPropertyValue(v) || null]));

describe("Wemi's colour", () => {
  it.each([
    ["#0F5D55", "#000000", 0.27, "#0B443E"],
    ["#0F5D55", "#FFFFFF", 0.86, "#DDE8E7"],
    ["#000000", "#FFFFFF", 1.2, "#FFFFFF"],
    ["#FFFFFF", "#000000", -0.5, "#FFFFFF"],
    ["#0a0b0c", "#0a0b0c", 0.5, "#0A0B0C"],
  ])("mix(%s, %s, %d) is %s", (a, b, t, out) => {
    expect(mix(a, b, t)).toBe(out);
  });

  it("teal in the light theme: fill, hover, pressed, tint, ink, no edge, ring the fill", () => {
    expect(accentVariables("teal", "light")).toEqual({
      "--action": "#0F5D55",
      "--action-hover": "#0B443E",
      "--action-pressed": "#0A3C36",
      "--action-tint": "#DDE8E7",
      "--action-tint-solid": "#DDE8E7",
      "--action-text": "#0F5D55",
      "--action-edge": "transparent",
      "--focus-ring": "#0F5D55",
    });
  });

  it.each(["moss", "violet", "teal"])("%s in the dark theme has its edge and focus ring the ink", (accent) => {
    const dark = accentVariables(accent, "dark");
    expect(dark["--action-edge"]).toBe(dark["--action-text"]);
    expect(dark["--focus-ring"]).toBe(dark["--action-text"]);
    expect(dark["--action-text"]).toMatch(/^#[0-9A-F]{6}$/);
  });

  it("navy, or any unknown accent, removes all eight variables another accent set", () => {
    const root = document.documentElement;
    applyAccent(root, "violet", "light");
    expect(Object.values(vars(root)).every((v) => v !== null)).toBe(true);
    applyAccent(root, "navy", "light");
    expect(Object.values(vars(root)).every((v) => v === null)).toBe(true);
    applyAccent(root, "moss", "dark");
    applyAccent(root, "crimson", "dark");
    expect(Object.values(vars(root)).every((v) => v === null)).toBe(true);
  });

  it("the popover takes the published accent and follows the theme, the dark surface while docked included", async () => {
    page = companionPage();
    for (const cmd of ["wemi_popover_close", "wemi_show_main", "wemi_screen_status"]) page.fake.on(cmd, () => null);
    page.fake.on("wemi_notch_status", () => null);
    const root = document.documentElement;
    root.setAttribute("data-theme", "light");
    render(<PopoverView />);
    const p = page;
    act(() => p.fake.emit("wemi://appearance", { look: "ring", accent: "teal" }));
    expect(root.style.getPropertyValue("--action-hover")).toBe("#0B443E");
    act(() => p.fake.emit("wemi://dock", true));
    expect(root.getAttribute("data-theme")).toBe("dark");
    await vi.waitFor(() => expect(root.style.getPropertyValue("--action")).toBe("#23766B"));
    act(() => p.fake.emit("wemi://dock", false));
    await vi.waitFor(() => expect(root.style.getPropertyValue("--action-tint")).toBe("#DDE8E7"));
    act(() => p.fake.emit("wemi://appearance", { look: "ring", accent: "navy" }));
    expect(vars(root)["--action"]).toBeNull();
  });
});
