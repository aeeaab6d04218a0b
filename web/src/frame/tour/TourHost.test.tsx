import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, restoreBridge } from "../../shell";
import { FrameHarness, screenOf } from "../data/testing";
import { FramePiecesProvider, type AssistantPanelProps } from "../layout";
import { TOUR_KEY, readTourRecord, tourStore } from "./model";

// The tour over the whole frame, as the frame mounts it.

// Whole-frame renders with role queries are slow in jsdom on a busy machine; this is a time limit
// for the harness, not a speed check.
const RENDER_TIMEOUT = 30_000;

const SCREENS = [
  ...["today", "study", "revise", "brain", "wemi"].map((id) => screenOf(id)),
  screenOf("units", "/study/:code"),
  screenOf("settings", "/settings/:section"),
];
const location = () => screen.getByRole("status", { name: "location" }).textContent;
const card = () => within(screen.getByRole("dialog"));
const title = () => card().getByRole("heading").textContent;
const count = () => document.querySelector(".tour-count")?.textContent;

function Panel({ open }: AssistantPanelProps) {
  return open ? <aside id="agent-panel">The panel</aside> : null;
}

function renderFrame({ path = "/today", noAi = false } = {}) {
  return render(
    <FramePiecesProvider value={{ AssistantPanel: Panel }}>
      <FrameHarness path={path} features={SCREENS} slots={{ noAi }} />
    </FramePiecesProvider>,
  );
}

const cardShown = () => screen.findByRole("dialog");

// jsdom lays nothing out; every element gets a small box so that targets on the page are found.
const realBox = HTMLElement.prototype.getBoundingClientRect;
beforeEach(() => {
  localStorage.removeItem(TOUR_KEY);
  HTMLElement.prototype.getBoundingClientRect = () => new DOMRect(40, 40, 120, 24);
});

afterEach(() => {
  HTMLElement.prototype.getBoundingClientRect = realBox;
  act(() => tourStore.reset());
  restoreBridge();
  delete window.__TUVORA_IPC__;
});

describe("the tour over the frame", { timeout: RENDER_TIMEOUT }, () => {
  it("steps through in No-AI mode, moving to each step's page, and Done records a finished tour", async () => {
    renderFrame({ noAi: true });
    act(() => tourStore.start("settings"));
    await cardShown();
    expect(title()).toBe("Welcome to Tuvora");
    expect(count()).toBe("1 of 9");
    expect(card().getByRole("button", { name: "Show me around" })).toBe(document.activeElement);
    const seen: Array<[string | null, string | null]> = [[title(), location()]];
    for (let i = 1; i < 9; i++) {
      fireEvent.click(card().getAllByRole("button").at(-1)!);
      // A step whose target this harness lacks shows after the 1.2 s search, without a spotlight.
      await screen.findByText(`${i + 1} of 9`, {}, { timeout: 3000 });
      seen.push([title(), location()]);
    }
    expect(seen).toEqual([
      ["Welcome to Tuvora", "/today"],
      ["Today", "/today"],
      ["Study", "/study"],
      ["Write your notes", expect.stringMatching(/^\/study\/COMP1511\?week=\d+&mode=lecture$/)],
      ["Record the lecture", expect.stringMatching(/^\/study\/COMP1511/)],
      ["How the AI works", "/settings/ai"],
      ["Revise", "/revise"],
      ["Brain", "/brain"],
      ["That's the tour", "/today"],
    ]);
    expect(card().getByRole("button", { name: "Back" })).toBeTruthy();
    fireEvent.click(card().getByRole("button", { name: "Done" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(readTourRecord()).toMatchObject({ version: 2, how: "finished" });
  });

  it("Escape skips and records it; Ctrl+K is swallowed while the tour is open", async () => {
    renderFrame();
    act(() => tourStore.start("find"));
    await cardShown();
    fireEvent.keyDown(window, { key: "k", ctrlKey: true });
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    fireEvent.keyDown(window, { key: "ArrowRight" });
    await screen.findByText("2 of 17");
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    await screen.findByText("1 of 17");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(JSON.parse(localStorage.getItem(TOUR_KEY)!)).toMatchObject({ version: 2, how: "skipped" });
  });

  it("drops the Talk with Wemi step when its tile is not on the page, and moves on", async () => {
    renderFrame();
    act(() => tourStore.start("find"));
    act(() => tourStore.go(11));
    expect(screen.queryByRole("dialog")).toBeNull();
    await screen.findByText("12 of 16", {}, { timeout: 3000 });
    expect(title()).toBe("Point at anything and ask");
    expect(tourStore.get().dropped).toEqual(["talk"]);
  });

  it("the panel step opens the assistant panel and leaving it closes the panel again", async () => {
    renderFrame();
    act(() => tourStore.start("find"));
    act(() => tourStore.go(8));
    await screen.findByText("The panel");
    fireEvent.keyDown(window, { key: "ArrowRight" });
    await screen.findByText("10 of 17");
    expect(screen.queryByText("The panel")).toBeNull();
  });

  it("starts by itself on Today inside the desktop program with the news steps after an older tour", async () => {
    window.__TUVORA_IPC__ = new FakeBridge();
    localStorage.setItem(TOUR_KEY, JSON.stringify({ version: 1, how: "finished", at: "2025-01-01T00:00:00Z" }));
    renderFrame();
    await cardShown();
    expect(tourStore.get().from).toBe("news");
    expect(count()).toBe("1 of 2");
    expect(title()).toBe("New: point at anything and ask");
  });

  it.each([
    ["a fresh install on Today", "/today", true, "update"],
    ["a fresh install on the bare address, which leads to Today", "/", true, "update"],
    ["a fresh install on another page", "/revise", true, null],
    ["a page outside the desktop program", "/today", false, null],
  ])("starting by itself: %s", async (_name, path, desktop, origin) => {
    if (desktop) window.__TUVORA_IPC__ = new FakeBridge();
    renderFrame({ path });
    if (origin) await cardShown();
    expect(tourStore.get().open ? tourStore.get().from : null).toBe(origin);
  });
});
