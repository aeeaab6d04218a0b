import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AppDataProvider, emptyAppData, type AppData, type LiveState } from "../frame";
import { CanvasCard, CanvasSetupForm, CanvasTokenBanner, connectedLine } from "./CanvasConnect";
import { fakeCanvas, type FakeCanvas } from "./testing";

const NOW = new Date(2026, 2, 9, 10);

function dataWith(live: Partial<LiveState>, extra: Partial<AppData> = {}): AppData {
  const empty = emptyAppData(NOW, true);
  return { ...empty, ...extra, live: { ...empty.live, canvasConfigured: true, ...live } };
}

let page: FakeCanvas;
beforeEach(() => {
  page = fakeCanvas();
});
afterEach(() => page.done());

describe("the connected line", () => {
  const ago = (minutes: number) => new Date(NOW.getTime() - minutes * 60_000).toISOString();
  it.each([
    ["Mia", 6, 12, ago(5), "Canvas is connected as Mia. 6 units · 12 deadlines. Synced 5 min ago."],
    ["Mia", 1, 1, null, "Canvas is connected as Mia. 1 unit · 1 deadline."],
    [null, 0, 3, ago(0), "Canvas is connected. Synced just now."],
    [null, 0, 0, null, "Canvas is connected."],
  ])("%s, %i units, %i deadlines, synced %s", (name, units, deadlines, synced, line) => {
    expect(connectedLine(name, units, deadlines, synced, NOW)).toBe(line);
  });
});

describe("the provider's Canvas failure", () => {
  it.each([
    ["Couldn't reach canvas.sydney.edu.au (timed out)", "Couldn't reach Canvas.", "Fix"],
    ["Canvas answered 503", "Canvas is having trouble right now.", "Fix"],
    ["Canvas rejected the token (401)", "Your Canvas token has expired.", "Make a new one"],
    ["Something odd", "Canvas sync didn't finish.", "Fix"],
  ])("%s gives the card %s", async (error, title, action) => {
    render(
      <AppDataProvider data={dataWith({ state: "error", error })}>
        <CanvasCard />
      </AppDataProvider>,
    );
    expect(await screen.findByText(title)).toBeTruthy();
    expect(document.querySelector(".canvas-card")!.getAttribute("data-state")).toBe("attention");
    await screen.findByRole("button", { name: action });
  });

  it("a rejected token puts up the expired banner without Not now; a failure of another kind puts up none", async () => {
    const { unmount } = render(
      <AppDataProvider data={dataWith({ state: "error", error: "Canvas rejected the token (401)" })}>
        <CanvasTokenBanner />
      </AppDataProvider>,
    );
    expect(await screen.findByText("Your Canvas token has expired.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Not now" })).toBeNull();
    unmount();
    render(
      <AppDataProvider data={dataWith({ state: "error", error: "Canvas answered 503" })}>
        <CanvasTokenBanner />
      </AppDataProvider>,
    );
    await waitFor(() => expect(page.requests).toEqual([]));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("the setup's Canvas connection", () => {
  const noop = () => {};

  it("connected: the line with the counts, and Replace token opens the form", async () => {
    const data = dataWith(
      { state: "live", me: { name: "Mia" }, syncedAt: NOW.toISOString() },
      { units: [{ code: "BIOL1001", name: "Biology" }, { code: "MINE", name: "Mine", manual: true }], assessments: [] },
    );
    render(
      <AppDataProvider data={data}>
        <CanvasSetupForm configured onConnected={noop} onChangeUniversity={noop} />
      </AppDataProvider>,
    );
    expect(screen.getByText(/^Canvas is connected as Mia\. 1 unit · 0 deadlines\. Synced /)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Replace token" }));
    expect(document.querySelector("input[name=canvas-token]")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Keep the token I have" }));
    expect(document.querySelector("input[name=canvas-token]")).toBeNull();
  });

  it("expired: the note, and Make a new one opens the form", () => {
    render(
      <AppDataProvider data={dataWith({ state: "error", error: "Canvas rejected the token (401)" })}>
        <CanvasSetupForm configured onConnected={noop} onChangeUniversity={noop} />
      </AppDataProvider>,
    );
    expect(screen.getByText("Canvas tokens last 90 days at most. Make a new one and paste it here; nothing in Tuvora is lost.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Make a new one" }));
    expect(document.querySelector("input[name=canvas-token]")).toBeTruthy();
  });

  it("not connected: where the token works, and Change university", async () => {
    let changed = 0;
    render(
      <AppDataProvider data={dataWith({ state: "empty", canvasConfigured: false })}>
        <CanvasSetupForm configured={false} onConnected={noop} onChangeUniversity={() => changed++} />
      </AppDataProvider>,
    );
    expect(await screen.findByText(/^For Sydney's Canvas, at canvas\.sydney\.edu\.au\. Your token only works there\./)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Change university" }));
    expect(changed).toBe(1);
  });
});
