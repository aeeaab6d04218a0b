import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { FrameHarness, screenOf } from "../data/testing";

// Whole-frame renders with role queries are slow in jsdom on a busy machine; this is a time limit
// for the harness, not a speed check.
const RENDER_TIMEOUT = 30_000;

const location = () => screen.getByRole("status", { name: "location" }).textContent;
const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey });

describe("navigation drawer", { timeout: RENDER_TIMEOUT }, () => {
  it("opens on the close button, keeps Tab inside, and Escape gives focus back", () => {
    render(<FrameHarness features={[screenOf("today"), screenOf("calendar")]} />);
    const menu = screen.getByRole("button", { name: "Open navigation" });
    expect(menu.getAttribute("aria-controls")).toBe("sidebar-drawer");
    expect(screen.queryByRole("dialog", { name: "Navigation" })).toBeNull();
    menu.focus();
    fireEvent.click(menu);

    const drawer = screen.getByRole("dialog", { name: "Navigation" });
    expect(drawer.id).toBe("sidebar-drawer");
    expect(drawer.getAttribute("aria-modal")).toBe("true");
    expect(menu.getAttribute("aria-expanded")).toBe("true");
    const close = within(drawer).getByRole("button", { name: "Close navigation" });
    expect(document.activeElement).toBe(close);
    expect(document.body.style.overflow).toBe("hidden");

    // Shift+Tab from the first stop wraps to the last; Tab from the last wraps to the first.
    tab(true);
    const last = document.activeElement as HTMLElement;
    expect(drawer.contains(last)).toBe(true);
    expect(last).not.toBe(close);
    tab();
    expect(document.activeElement).toBe(close);
    tab();
    expect(drawer.contains(document.activeElement)).toBe(true);
    expect(document.activeElement).not.toBe(close);

    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(menu.getAttribute("aria-expanded")).toBe("false");
    expect(document.activeElement).toBe(menu);
    expect(document.body.style.overflow).toBe("");
  });

  it("a link inside closes the drawer and navigates", () => {
    render(<FrameHarness features={[screenOf("today"), screenOf("calendar")]} />);
    fireEvent.click(screen.getByRole("button", { name: "Open navigation" }));
    const drawer = screen.getByRole("dialog", { name: "Navigation" });
    fireEvent.click(within(drawer).getByRole("link", { name: "Calendar" }));
    expect(location()).toBe("/calendar");
    expect(screen.getByRole("button", { name: "Open navigation" }).getAttribute("aria-expanded")).toBe("false");
  });
});
