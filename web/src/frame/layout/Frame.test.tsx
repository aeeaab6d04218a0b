import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useApp, sampleAppData } from "../data";
import { FrameHarness, screenOf, TEST_NOW } from "../data/testing";
import { feature } from "../routes";
import { TABS_KEY } from "../tabs";
import { useFocusLease } from "./focusMode";
import { usePageFrame, useOwnAtmosphere } from "./page";
import { FramePiecesProvider, type AssistantPanelProps, type FramePieces } from "./framePieces";
import { SIDEBAR_KEY } from "./sidebar";

// Whole-frame renders with role queries are slow in jsdom on a busy machine; this is a time limit
// for the harness, not a speed check.
const RENDER_TIMEOUT = 30_000;

const location = () => screen.getByRole("status", { name: "location" }).textContent;
const SCREENS = [screenOf("today"), screenOf("calendar"), screenOf("deadlines"), screenOf("wemi"), screenOf("units", "/units/:code/weeks/:week"), screenOf("settings", "/settings/:section")];

function renderFrame({ path = "/today", pieces = {}, data }: { path?: string; pieces?: FramePieces; data?: ReturnType<typeof sampleAppData> } = {}) {
  return render(
    <FramePiecesProvider value={pieces}>
      <FrameHarness path={path} features={SCREENS} data={data} />
    </FramePiecesProvider>,
  );
}

const ctrl = (key: string) => fireEvent.keyDown(window, { key, ctrlKey: true });
const tabNames = () => screen.queryAllByRole("tab").map((t) => t.textContent);
const stored = () => JSON.parse(localStorage.getItem(TABS_KEY) ?? "null");

afterEach(() => {
  vi.useRealTimers();
});

describe("page tabs", { timeout: RENDER_TIMEOUT }, () => {
  it("with one tab shows no strip, and the new-tab button offers a second tab", async () => {
    renderFrame();
    expect(screen.queryByRole("tablist")).toBeNull();
    const button = screen.getByRole("button", { name: "New tab" });
    fireEvent.focus(button);
    expect((await screen.findByRole("tooltip")).textContent).toBe("Open a second tab");
  });

  it("Ctrl+T opens a tab at the current page, and Ctrl+1 and Ctrl+2 switch between them", () => {
    renderFrame({ path: "/calendar" });
    ctrl("t");
    expect(screen.getByRole("tablist", { name: "Open pages" })).toBeTruthy();
    expect(tabNames()).toEqual(["Calendar", "Calendar"]);
    fireEvent.click(screen.getByRole("link", { name: "Today" }));
    expect(tabNames()).toEqual(["Calendar", "Today"]);
    expect(screen.getByRole("tab", { name: "Today" }).getAttribute("aria-selected")).toBe("true");
    ctrl("1");
    expect(location()).toBe("/calendar");
    expect(screen.getByRole("tab", { name: "Calendar" }).getAttribute("aria-selected")).toBe("true");
    ctrl("2");
    expect(location()).toBe("/today");
    ctrl("9");
    expect(location()).toBe("/today");
    expect(stored().tabs.map((t: { path: string }) => t.path)).toEqual(["/calendar", "/today"]);
  });

  it("Ctrl-clicking Calendar adds a background tab right after the active one and stays", () => {
    renderFrame();
    ctrl("t");
    ctrl("1");
    fireEvent.click(screen.getByRole("link", { name: "Calendar" }), { ctrlKey: true });
    expect(location()).toBe("/today");
    expect(tabNames()).toEqual(["Today", "Calendar", "Today"]);
    expect(screen.getByRole("tab", { name: "Calendar" }).getAttribute("aria-selected")).toBe("false");
  });

  it("closing the active tab goes to the tab that took its place; the last tab cannot be closed", () => {
    localStorage.setItem(
      TABS_KEY,
      JSON.stringify({
        tabs: [
          { id: "a", path: "/today" },
          { id: "b", path: "/calendar" },
          { id: "c", path: "/deadlines" },
        ],
        activeId: "b",
      }),
    );
    renderFrame();
    expect(location()).toBe("/calendar");
    fireEvent.click(screen.getByRole("button", { name: "Close Calendar" }));
    expect(tabNames()).toEqual(["Today", "Deadlines"]);
    expect(location()).toBe("/deadlines");
    fireEvent(screen.getByRole("tab", { name: "Today" }), new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    expect(screen.queryByRole("tablist")).toBeNull();
    expect(stored()).toEqual({ tabs: [{ id: "c", path: "/deadlines" }], activeId: "c" });
  });

  it("a restored strip whose active tab holds /assistant opens /wemi", () => {
    localStorage.setItem(
      TABS_KEY,
      JSON.stringify({
        tabs: [
          { id: "a", path: "/today" },
          { id: "b", path: "/assistant" },
        ],
        activeId: "b",
      }),
    );
    renderFrame();
    expect(location()).toBe("/wemi");
    expect(tabNames()).toEqual(["Today", "Wemi"]);
  });

  it("malformed stored tabs start one tab at the current page", () => {
    localStorage.setItem(TABS_KEY, "{not json");
    renderFrame({ path: "/units/COMP1511/weeks/3" });
    expect(location()).toBe("/units/COMP1511/weeks/3");
    expect(stored().tabs).toEqual([{ id: expect.stringMatching(/^tab:/), path: "/units/COMP1511/weeks/3" }]);
  });

  it("dragging a tab past its neighbour's centre moves it", () => {
    localStorage.setItem(
      TABS_KEY,
      JSON.stringify({
        tabs: [
          { id: "a", path: "/today" },
          { id: "b", path: "/calendar" },
        ],
        activeId: "a",
      }),
    );
    renderFrame();
    const [first, second] = screen.getAllByRole("tab").map((t) => t.parentElement!);
    // jsdom lays nothing out: each tab is 100 px wide and sits at its place in the list.
    for (const el of [first!, second!]) {
      Object.defineProperty(el, "offsetLeft", { configurable: true, get: () => [...el.parentElement!.children].indexOf(el) * 100 });
      Object.defineProperty(el, "offsetWidth", { configurable: true, value: 100 });
    }
    fireEvent.pointerDown(first!, { button: 0, pointerId: 1, clientX: 50 });
    fireEvent.pointerMove(first!, { pointerId: 1, clientX: 55 });
    expect(tabNames()).toEqual(["Today", "Calendar"]);
    fireEvent.pointerMove(first!, { pointerId: 1, clientX: 160 });
    expect(tabNames()).toEqual(["Calendar", "Today"]);
    fireEvent.pointerUp(first!, { pointerId: 1, clientX: 160 });
    // The click that ends a drag does not select.
    fireEvent.click(within(first!).getByRole("tab"));
    expect(location()).toBe("/today");
  });
});

describe("sidebar rail", { timeout: RENDER_TIMEOUT }, () => {
  it("pinned by default; the pin toggle collapses it and stores the choice", () => {
    renderFrame();
    const toggle = screen.getByRole("button", { name: "Collapse the sidebar" });
    fireEvent.click(toggle);
    expect(localStorage.getItem(SIDEBAR_KEY)).toBe("1");
    const keep = screen.getByRole("button", { name: "Keep the sidebar open" });
    expect(keep.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(keep);
    expect(localStorage.getItem(SIDEBAR_KEY)).toBe("0");
  });

  it("collapsed: a short hover does not open it, a longer one does; keyboard focus opens it at once", () => {
    vi.useFakeTimers();
    localStorage.setItem(SIDEBAR_KEY, "1");
    const { container } = renderFrame();
    const rail = container.querySelector<HTMLElement>(".frame-rail")!;
    expect(rail.dataset.open).toBeUndefined();
    fireEvent.pointerEnter(rail, { pointerType: "mouse" });
    act(() => void vi.advanceTimersByTime(219));
    fireEvent.pointerLeave(rail, { pointerType: "mouse" });
    act(() => void vi.advanceTimersByTime(1000));
    expect(rail.dataset.open).toBeUndefined();
    fireEvent.pointerEnter(rail, { pointerType: "mouse" });
    act(() => void vi.advanceTimersByTime(220));
    expect(rail.dataset.open).toBe("");
    expect(rail.dataset.floating).toBe("");
    fireEvent.pointerLeave(rail, { pointerType: "mouse" });
    act(() => void vi.advanceTimersByTime(150));
    expect(rail.dataset.open).toBeUndefined();
    act(() => within(rail).getByRole("link", { name: "Calendar" }).focus());
    expect(rail.dataset.open).toBe("");
  });
});

describe("header status", { timeout: RENDER_TIMEOUT }, () => {
  it("shows the term, the connection and the sync bar from their sources", () => {
    const data = sampleAppData(TEST_NOW);
    data.live = { ...data.live, state: "syncing" };
    renderFrame({
      data,
      pieces: {
        termPhase: () => ({ label: "Week 3", detail: "Term 1" }),
        connectionSources: [{ key: "test", sources: () => [] }],
      },
    });
    expect(screen.getByText(/^Week 3/).textContent).toBe("Week 3 · Term 1");
    expect(screen.getByRole("link", { name: "Syncing" }).getAttribute("href")).toBe("/settings/connections");
    expect(screen.getByRole("progressbar", { name: "Syncing Canvas" })).toBeTruthy();
  });

  it("names the sources that need attention and opens Connections", () => {
    renderFrame({
      pieces: {
        connectionSources: [
          { key: "canvas", sources: () => [{ name: "Canvas", state: "attention" }] },
          { key: "ai", sources: () => [{ name: "AI", state: "attention" }] },
        ],
      },
    });
    const link = screen.getByRole("link", { name: "Needs attention" });
    fireEvent.click(link);
    expect(location()).toBe("/settings/connections");
  });

  it("places the recording control and the bell only when their owners provide them", () => {
    const { unmount } = renderFrame();
    expect(screen.queryByRole("button", { name: "Notifications" })).toBeNull();
    unmount();
    renderFrame({ pieces: { NotificationsBell: () => <button type="button">Notifications</button>, RecordingControl: () => <button type="button">Record</button> } });
    expect(screen.getByRole("button", { name: "Notifications" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Record" })).toBeTruthy();
  });
});

// A screen that raises toasts and shows whether one is up, as the application context says.
function ToastButtons({ undo = () => {} }: { undo?: () => void }) {
  const { toast, toastMessage } = useApp();
  return (
    <>
      <button type="button" onClick={() => toast("Saved")}>
        plain
      </button>
      <button type="button" onClick={() => toast("Deleted", undo)}>
        with undo
      </button>
      <output aria-label="toast up">{toastMessage ?? "none"}</output>
    </>
  );
}

describe("toast", { timeout: RENDER_TIMEOUT }, () => {
  const renderToasts = (undo?: () => void) =>
    render(<FrameHarness features={[feature("today", [{ path: "/today", element: <ToastButtons undo={undo} /> }])]} />);
  const up = () => screen.getByRole("status", { name: "toast up" }).textContent;
  const toastLine = () => screen.getAllByRole("status").find((el) => el.classList.contains("frame-toast-region"))!;

  it.each([
    ["a plain toast", "plain", "Saved", 2600],
    ["a toast with Undo", "with undo", "Deleted", 6000],
  ])("%s stays its time", async (_name, button, message, ms) => {
    vi.useFakeTimers();
    renderToasts();
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(toastLine().textContent).toContain(message);
    await act(() => vi.advanceTimersByTimeAsync(ms - 1));
    expect(up()).toBe(message);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(up()).toBe("none");
  });

  it("shows Undo only with an undo action; Undo runs it and clears the toast", () => {
    const undo = vi.fn();
    renderToasts(undo);
    fireEvent.click(screen.getByRole("button", { name: "plain" }));
    expect(within(toastLine()).queryByRole("button", { name: "Undo" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "with undo" }));
    expect(toastLine().textContent).toContain("Deleted");
    fireEvent.click(within(toastLine()).getByRole("button", { name: "Undo" }));
    expect(undo).toHaveBeenCalledTimes(1);
    expect(up()).toBe("none");
  });
});

function Panel({ open, anchor }: AssistantPanelProps) {
  return open ? <div id="agent-panel" role="region" aria-label="Assistant" data-anchor={anchor.current?.getAttribute("aria-label") ?? ""} /> : null;
}

describe("assistant panel", { timeout: RENDER_TIMEOUT }, () => {
  it("Ctrl+J toggles it, anchored at the focused element; the Wemi page counts it as closed", () => {
    renderFrame({ pieces: { AssistantPanel: Panel } });
    expect(screen.queryByRole("region", { name: "Assistant" })).toBeNull();
    act(() => screen.getByRole("link", { name: /^Deadlines/ }).focus());
    ctrl("j");
    expect(screen.getByRole("region", { name: "Assistant" }).dataset.anchor).toBe("Deadlines, 2 due in the next 7 days");
    ctrl("j");
    expect(screen.queryByRole("region", { name: "Assistant" })).toBeNull();
    ctrl("j");
    fireEvent.click(screen.getByRole("link", { name: "Wemi" }));
    expect(location()).toBe("/wemi");
    expect(screen.queryByRole("region", { name: "Assistant" })).toBeNull();
  });

  it("stays shut in No-AI mode", () => {
    render(
      <FramePiecesProvider value={{ AssistantPanel: Panel }}>
        <FrameHarness features={SCREENS} slots={{ noAi: true }} />
      </FramePiecesProvider>,
    );
    ctrl("j");
    expect(screen.queryByRole("region", { name: "Assistant" })).toBeNull();
  });

  it("without a panel, Ask Wemi is not offered", () => {
    renderFrame();
    expect(screen.queryByRole("button", { name: "Ask Wemi" })).toBeNull();
  });
});

function LiveClass() {
  useFocusLease();
  return <h1>live class</h1>;
}

describe("focus mode", { timeout: RENDER_TIMEOUT }, () => {
  it("a screen's lease collapses the rail without a pin toggle, and leaving restores the choice", () => {
    const { container } = render(
      <FrameHarness features={[...SCREENS, feature("study", [{ path: "/study", element: <LiveClass /> }])]} path="/study" />,
    );
    const frame = container.querySelector<HTMLElement>(".frame")!;
    expect(frame.dataset.focus).toBe("");
    expect(frame.style.getPropertyValue("--sidebar-col")).toBe("64px");
    expect(screen.queryByRole("button", { name: /the sidebar/ })).toBeNull();
    fireEvent.click(screen.getByRole("link", { name: "Today" }));
    expect(frame.dataset.focus).toBeUndefined();
    expect(frame.style.getPropertyValue("--sidebar-col")).toBe("220px");
    expect(screen.getByRole("button", { name: "Collapse the sidebar" })).toBeTruthy();
  });
});

function BandProbe() {
  const { onBand } = usePageFrame();
  return <h1 className={onBand ? "on-band" : undefined}>{onBand ? "on a band" : "plain"}</h1>;
}

function OwnAtmosphere() {
  useOwnAtmosphere();
  return <h1>own atmosphere</h1>;
}

describe("atmosphere band", { timeout: RENDER_TIMEOUT }, () => {
  const screens = [
    feature("today", [{ path: "/today", element: <BandProbe /> }]),
    feature("units", [{ path: "/units/:code", element: <BandProbe /> }]),
    feature("wemi", [{ path: "/wemi", element: <OwnAtmosphere /> }]),
    feature("marks", [{ path: "/marks", element: <BandProbe /> }]),
  ];
  const band = () => document.querySelector<HTMLElement>(".frame-band .atmosphere");

  it.each([
    ["Today takes the atmosphere, 480 px tall", "/today", "on a band", "crimson", "480px"],
    ["a unit page takes its unit's tone", "/units/COMP1511", "on a band", "blue", "420px"],
  ])("%s", (_name, path, heading, hue, height) => {
    localStorage.setItem("tuvora-atmosphere", "crimson");
    render(<FrameHarness features={screens} path={path} />);
    expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
    expect(band()?.dataset.hue).toBe(hue);
    expect(band()?.parentElement?.style.getPropertyValue("--band-h")).toBe(height);
    expect(document.querySelector("header")?.classList.contains("on-band")).toBe(true);
  });

  it("a page that paints its own atmosphere has no band but an on-band header", () => {
    localStorage.setItem("tuvora-atmosphere", "crimson");
    render(<FrameHarness features={screens} path="/wemi" />);
    expect(band()).toBeNull();
    expect(document.querySelector("header")?.classList.contains("on-band")).toBe(true);
  });

  it("with the atmosphere off there is no band", () => {
    localStorage.setItem("tuvora-atmosphere", "off");
    render(<FrameHarness features={screens} path="/today" />);
    expect(band()).toBeNull();
    expect(screen.getByRole("heading", { name: "plain" })).toBeTruthy();
  });
});
