import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AtmosphereBand } from "./AtmosphereBand";
import { AtmosphereProvider, useAtmosphere } from "./AtmosphereProvider";
import { Aura } from "./aura";
import type { Atmosphere } from "./values";
import { fakeMedia, removeMedia } from "./testing";

beforeEach(() => {
  localStorage.clear();
  fakeMedia();
  // jsdom has no WebGL, like a machine without a usable GPU.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});
afterEach(() => {
  vi.restoreAllMocks();
  removeMedia();
});

describe("atmosphere band", () => {
  it.each<[string, string | null, Parameters<typeof AtmosphereBand>[0], Record<string, string | undefined> | null]>([
    ["takes the atmosphere's hue", "navy", {}, { hue: "navy", shape: "band", tint: undefined }],
    ["defaults to crimson", null, {}, { hue: "crimson", shape: "band", tint: undefined }],
    ["a unit page takes the unit's tone and a tint", "forest", { hue: "teal", tint: "sand" }, { hue: "teal", shape: "band", tint: "sand" }],
    ["full shape for whole-window pages", "dusk", { shape: "full" }, { hue: "dusk", shape: "full", tint: undefined }],
    ["nothing while the atmosphere is off", "off", { hue: "teal" }, null],
  ])("%s", (_name, stored, props, expected) => {
    if (stored) localStorage.setItem("tuvora-atmosphere", stored);
    const { container } = render(
      <AtmosphereProvider>
        <AtmosphereBand {...props} />
      </AtmosphereProvider>,
    );
    const band = container.querySelector<HTMLElement>(".atmosphere");
    if (!expected) {
      expect(band).toBeNull();
      return;
    }
    expect({ hue: band!.dataset.hue, shape: band!.dataset.shape, tint: band!.dataset.tint }).toEqual(expected);
    expect(band!.getAttribute("aria-hidden")).toBe("true");
    expect(band!.querySelector(".atmosphere__grain")).not.toBeNull();
  });
});

describe("aura", () => {
  it("without WebGL shows the still picture in the atmosphere's hue", () => {
    localStorage.setItem("tuvora-atmosphere", "forest");
    const { container } = render(
      <AtmosphereProvider>
        <Aura left={220} right={0} home />
      </AtmosphereProvider>,
    );
    const aura = container.querySelector<HTMLElement>("[data-wemi-aura]");
    expect(aura?.dataset.mode).toBe("css");
    expect(aura?.dataset.hue).toBe("forest");
    expect(aura?.hasAttribute("data-home")).toBe(true);
    expect(aura?.getAttribute("aria-hidden")).toBe("true");
    for (const part of ["wemi-aura__stage", "wemi-aura__body", "wemi-aura__still"])
      expect(aura?.querySelector(`.${part}`)).not.toBeNull();
    expect(aura?.querySelector("canvas")).toBeNull();
  });

  it("renders nothing while the atmosphere is off", () => {
    localStorage.setItem("tuvora-atmosphere", "off");
    const { container } = render(
      <AtmosphereProvider>
        <Aura left={220} right={0} />
      </AtmosphereProvider>,
    );
    expect(container.querySelector("[data-wemi-aura]")).toBeNull();
  });
});

describe("aura with WebGL", () => {
  // A WebGL context that takes every call; its lose-context extension counts its uses.
  function fakeWebGl() {
    const lose = vi.fn();
    const extension = (name: string) => (name === "WEBGL_lose_context" ? { loseContext: lose } : null);
    const gl = new Proxy({}, { get: (_, key) => (key === "getExtension" ? extension : () => ({})) });
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(gl as RenderingContext);
    return lose;
  }

  function renderAura() {
    let choose: (value: Atmosphere) => void = () => {};
    function Chooser() {
      choose = useAtmosphere().setAtmosphere;
      return null;
    }
    const media = fakeMedia();
    const view = render(
      <AtmosphereProvider>
        <Chooser />
        <Aura left={220} right={0} />
      </AtmosphereProvider>,
    );
    return { view, media, choose: (value: Atmosphere) => act(() => choose(value)) };
  }

  it.each<[string, (aura: ReturnType<typeof renderAura>) => void, boolean]>([
    ["the page goes", (a) => a.view.unmount(), true],
    ["the atmosphere is turned off", (a) => a.choose("off"), true],
    ["the hue changes", (a) => a.choose("navy"), false],
    ["motion is turned off", (a) => act(() => a.media.set("(prefers-reduced-motion: reduce)", true)), false],
  ])("gives its context back when %s only if the canvas left the page", (_name, change, released) => {
    const lose = fakeWebGl();
    const aura = renderAura();
    expect(document.querySelector<HTMLElement>("[data-wemi-aura]")?.dataset.mode).toBe("gl");
    change(aura);
    expect(lose).toHaveBeenCalledTimes(released ? 1 : 0);
    // An aura still shown keeps drawing with the same context.
    if (!released) expect(document.querySelector<HTMLElement>("[data-wemi-aura]")?.dataset.mode).toBe("gl");
  });
});
