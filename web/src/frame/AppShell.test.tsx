import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../shell";
import { StartingApp } from "./AppShell";
import { fakeMedia, removeMedia } from "./theme/testing";

const overlay = () => document.querySelector<HTMLElement>(".launch-overlay");
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function Screens() {
  return <main aria-label="Screens" />;
}

// The screens as the entry hands them over: a promise the test settles.
function pendingScreens() {
  let arrive: () => void = () => {};
  const screens = new Promise<typeof Screens>((resolve) => (arrive = () => resolve(Screens)));
  return { screens, arrive };
}

beforeEach(() => {
  vi.useFakeTimers();
  window.__TUVORA_IPC__ = new FakeBridge();
  // Reduced motion: the animation is done as soon as the still mark is drawn.
  fakeMedia(["(prefers-reduced-motion: reduce)"]);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__TUVORA_IPC__;
  removeMedia();
});

describe("the main window while it starts", () => {
  it("shows the launch overlay before the screens and keeps it until they are in", async () => {
    const { screens, arrive } = pendingScreens();
    const load = vi.fn(() => screens);
    render(<StartingApp load={load} />);
    await advance(0);
    expect(screen.getByRole("status", { name: "Opening Tuvora" })).toBeTruthy();
    // The still mark is up, so the features load.
    expect(load).toHaveBeenCalledTimes(1);
    await advance(5000);
    expect(overlay()?.dataset.launch).toBe("playing");
    expect(screen.queryByRole("main", { name: "Screens" })).toBeNull();

    arrive();
    await advance(0);
    // The screens are in by the time the overlay starts to leave.
    expect(screen.getByRole("main", { name: "Screens" })).toBeTruthy();
    expect(overlay()?.dataset.launch).toBe("holding");
    await advance(120);
    expect(overlay()?.dataset.launch).toBe("fading");
    await advance(360);
    expect(overlay()).toBeNull();
    expect(screen.getByRole("main", { name: "Screens" })).toBeTruthy();
  });

  it("screens that never arrive still let the overlay go after 12 s", async () => {
    const { screens } = pendingScreens();
    render(<StartingApp load={() => screens} />);
    await advance(11_999);
    expect(overlay()?.dataset.launch).toBe("playing");
    await advance(1);
    expect(overlay()?.dataset.launch).toBe("holding");
    await advance(120);
    await advance(360);
    expect(overlay()).toBeNull();
  });
});
