import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AtmosphereBand } from "./AtmosphereBand";
import { AtmosphereProvider } from "./AtmosphereProvider";
import { Aura } from "./aura";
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
