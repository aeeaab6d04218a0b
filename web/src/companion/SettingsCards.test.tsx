import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { answerStoresFromMemory } from "../shell/testing";
import { CompanionColourCard, CompanionPlacementCard, homeNote, shownHome } from "./SettingsCards";
import { companionPage } from "./testing";

let page: ReturnType<typeof companionPage> | null = null;
afterEach(() => {
  page?.done();
  page = null;
});

const status = (over = {}) => ({ home: "orb", placement: "orb", notch: false, offer: false, docked: false, ...over });

function desktop(stored: Record<string, string> = {}) {
  page = companionPage();
  const files = answerStoresFromMemory(page.fake, new Map([["settings.json", new Map(Object.entries(stored))]]));
  page.fake.on("settings_defaults", () => ({ wemiHome: "", wemiNoNotch: "", wemiPeek: "", wemiSneak: "", wemiAccent: "", wemiLook: "" }));
  page.fake.on("wemi_apply_home", () => null);
  page.fake.on("wemi_notch_status", () => status());
  const setting = (key: string) => [...files.values()].find((f) => f.has(key))?.get(key);
  return { fake: page.fake, sent: page.sent, setting };
}

describe("where Wemi lives", () => {
  it.each([
    ["auto", null, "notch"],
    ["auto", status({ home: "menubar" }), "menubar"],
    ["orb", null, "orb"],
  ] as const)("a stored %s with status %j shows %s", (home, s, shown) => expect(shownHome(home, s)).toBe(shown));

  it("words the notch note for this platform and for a screen without a notch", () => {
    expect(homeNote("notch", "orb", null)).toBe("Wemi sits in the notch and takes no screen. Click it, swipe down on it, or press Ctrl+Shift+O to open it.");
    expect(homeNote("notch", "pill", status())).toBe("This computer has no notch right now, so Wemi is a small pill under the menu bar.");
  });

  it("choosing the floating orb hides the notch rows at once, stores the home and applies it", async () => {
    const { fake, setting } = desktop({ wemiHome: "notch" });
    render(<CompanionPlacementCard />);
    await screen.findByText("Sneak peeks");
    act(() => fireEvent.click(screen.getByRole("button", { name: "Floating orb" })));
    expect(screen.queryByText("Sneak peeks")).toBeNull();
    expect(screen.getByText("Wemi floats over your windows. Drag it to any edge and it stays there.")).toBeTruthy();
    await vi.waitFor(() => expect(fake.calls.some((c) => c.cmd === "wemi_apply_home")).toBe(true));
    expect(setting("wemiHome")).toBe("orb");
  });

  it("shows nothing outside the desktop application", () => {
    const { container } = render(<CompanionPlacementCard />);
    expect(container.textContent).toBe("");
  });
});

describe("Wemi's colour", () => {
  it("recolours every companion window at once and stores the accent", async () => {
    const { sent, setting } = desktop({ wemiAccent: "moss", wemiLook: "braid" });
    render(<CompanionColourCard />);
    await vi.waitFor(() => expect(screen.getByRole("button", { name: "Moss" }).getAttribute("aria-pressed")).toBe("true"));
    act(() => fireEvent.click(screen.getByRole("button", { name: "Teal" })));
    expect(sent.filter((s) => s.event === "wemi://appearance").map((s) => s.payload)).toEqual([{ look: "braid", accent: "teal" }]);
    await vi.waitFor(() => expect(setting("wemiAccent")).toBe("teal"));
  });
});
