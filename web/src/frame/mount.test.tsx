// A companion window's page loads the code of its own view and of no other window's.
import { afterEach, describe, expect, it, vi } from "vitest";
import { waitFor } from "@testing-library/react";

const loaded = vi.hoisted(() => [] as string[]);
const orb = vi.hoisted(() => ({ fails: false }));

vi.mock("../companion/OrbView", () => {
  loaded.push("orb");
  return {
    OrbView: () => {
      if (orb.fails) throw new Error("The face could not be drawn");
      return <p>the orb</p>;
    },
  };
});
vi.mock("../companion/PopoverView", () => {
  loaded.push("popover");
  return { PopoverView: () => <p>the popover</p> };
});
vi.mock("../point/surface", () => {
  loaded.push("point");
  return { PointSurface: () => <p>the point card</p> };
});

afterEach(() => {
  orb.fails = false;
  vi.restoreAllMocks();
  document.body.innerHTML = "";
  loaded.length = 0;
  vi.resetModules();
});

describe("a companion window's page", () => {
  it.each([
    ["orb", "the orb"],
    ["popover", "the popover"],
    ["point", "the point card"],
  ] as const)("%s loads and shows only its own view", async (surface, text) => {
    document.body.innerHTML = '<div id="root"></div>';
    const { mount } = await import("./mount");
    await mount(surface);
    await waitFor(() => expect(document.getElementById("root")?.textContent).toContain(text));
    expect(loaded).toEqual([surface]);
    expect(document.documentElement.classList.contains("wemi-window")).toBe(true);
  });

  it("shows the crash notice in place of a view that fails, once the notice's code has come in", async () => {
    orb.fails = true;
    vi.spyOn(console, "error").mockImplementation(() => {});
    document.body.innerHTML = '<div id="root"></div>';
    const { mount } = await import("./mount");
    await mount("orb");
    const notice = () => document.querySelector('[data-where="crash:wemi"]')?.textContent;
    await waitFor(() => expect(notice()).toContain("Wemi could not be shown"), { timeout: 5000 });
    expect(document.body.textContent).toContain("The face could not be drawn The rest of the app is still working.");
    expect([...document.querySelectorAll("button")].map((b) => b.textContent)).toContain("Try again");
  });
});
