import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { emptyAppData } from "../data";
import { FrameHarness, screenOf, TEST_NOW } from "../data/testing";

// Whole-frame renders with role queries are slow in jsdom on a busy machine; this is a time limit
// for the harness, not a speed check.
const RENDER_TIMEOUT = 30_000;

const location = () => screen.getByRole("status", { name: "location" }).textContent;

describe("sidebar", { timeout: RENDER_TIMEOUT }, () => {
  it("shows the fixed navigation groups and marks the current page", () => {
    render(<FrameHarness path="/today" />);
    const main = screen.getByRole("navigation", { name: "Main" });
    const plan = within(main).getByRole("group", { name: "Plan" });
    expect(within(plan).getAllByRole("link").map((a) => a.getAttribute("aria-label"))).toEqual(["Today", "Calendar", "Planner", "Deadlines"]);
    const learn = within(main).getByRole("group", { name: "Learn" });
    expect(within(learn).getAllByRole("link").map((a) => a.getAttribute("aria-label"))).toEqual(["Study", "Units", "Revise", "Brain"]);
    expect(within(main).getByRole("link", { name: "Today" }).getAttribute("aria-current")).toBe("page");
    expect(within(main).getByRole("link", { name: "Calendar" }).getAttribute("aria-current")).toBeNull();
    expect(within(main).getByRole("link", { name: "Today" }).dataset.tour).toBe("nav-today");
  });

  it("names a badge with its description when the screen offers one", () => {
    render(<FrameHarness features={[screenOf("today"), screenOf("deadlines")]} />);
    // The sample semester has a quiz in 3 days and a report in 5 days; the overdue lab is not "due".
    expect(screen.getByRole("link", { name: "Deadlines, 2 due in the next 7 days" })).toBeTruthy();
  });

  it("lists the units with their next item, and a unit row is current on its pages", () => {
    render(<FrameHarness path="/units/MATH1131/weeks" features={[screenOf("today"), screenOf("units", "/units/:code/weeks")]} />);
    const units = screen.getByRole("navigation", { name: "Units" });
    const names = within(units).getAllByRole("link").map((a) => a.getAttribute("aria-label"));
    expect(names).toEqual([
      "COMP1511, Lab exercises week 4 · overdue",
      "MATH1131, Online quiz 2 · Thu",
      "PSYC1001, Research report · Sat",
      "ECON1101, Tutorial Wed 2:30pm",
      "ARTS1090, Nothing coming up",
    ]);
    expect(within(units).getByRole("link", { name: /^MATH1131/ }).getAttribute("aria-current")).toBe("page");
    expect(screen.getByRole("link", { name: "Units" }).getAttribute("aria-current")).toBeNull();
  });

  it("with no units the section holds only its spacer", () => {
    render(<FrameHarness data={emptyAppData(TEST_NOW)} />);
    expect(within(screen.getByRole("navigation", { name: "Units" })).queryAllByRole("link")).toEqual([]);
  });

  it("a click navigates; a Ctrl-click opens a background tab when tabs are there", () => {
    const openBackgroundTab = vi.fn();
    const { unmount } = render(<FrameHarness features={[screenOf("today"), screenOf("calendar")]} slots={{ openBackgroundTab }} />);
    fireEvent.click(screen.getByRole("link", { name: "Calendar" }), { ctrlKey: true });
    expect(openBackgroundTab).toHaveBeenCalledWith("/calendar");
    expect(location()).toBe("/today");
    fireEvent.click(screen.getByRole("link", { name: "Calendar" }));
    expect(location()).toBe("/calendar");
    expect(screen.getByRole("heading", { name: "calendar screen" })).toBeTruthy();
    unmount();
  });

  it("a link to a screen this build lacks lands on Today", () => {
    render(<FrameHarness />);
    fireEvent.click(screen.getByRole("link", { name: "Brain" }));
    expect(location()).toBe("/today");
  });

  it("the foot names the Canvas account and the affiliation", () => {
    render(<FrameHarness />);
    expect(screen.getByText("Signed in to Canvas")).toBeTruthy();
    expect(screen.getByText("Alex Chen")).toBeTruthy();
    expect(screen.getByText("Not officially affiliated with any university")).toBeTruthy();
    expect(screen.getByRole("link", { name: "Settings" })).toBeTruthy();
  });

  it("hides the Wemi group in No-AI mode and offers Ask Wemi only with the assistant", () => {
    const toggle = vi.fn();
    const { unmount } = render(<FrameHarness slots={{ assistant: { open: false, toggle } }} />);
    const wemi = screen.getByRole("group", { name: "Wemi" });
    fireEvent.click(within(wemi).getByRole("button", { name: "Ask Wemi" }));
    expect(toggle).toHaveBeenCalledTimes(1);
    expect(within(wemi).getByRole("button", { name: "Ask Wemi" }).getAttribute("aria-controls")).toBe("agent-panel");
    unmount();
    render(<FrameHarness slots={{ noAi: true, assistant: { open: false, toggle } }} />);
    expect(screen.queryByRole("group", { name: "Wemi" })).toBeNull();
  });
});

describe("account menu", { timeout: RENDER_TIMEOUT }, () => {
  const open = () => fireEvent.click(screen.getByRole("button", { name: /account menu$/ }));

  it("is named by the account and offers Sign out only to a signed-in account", () => {
    const { unmount } = render(<FrameHarness slots={{ account: { kind: "account", name: "Sam Lee", email: "sam@example.edu" } }} />);
    expect(screen.getByRole("button", { name: "Tuvora, Sam Lee: account menu" })).toBeTruthy();
    open();
    const menu = screen.getByRole("menu", { name: "Account" });
    expect(within(menu).getAllByRole("menuitem").map((i) => i.textContent)).toEqual(["Settings", "Account", "Sign out…"]);
    expect(within(menu).getByText("sam@example.edu")).toBeTruthy();
    unmount();
    render(<FrameHarness data={emptyAppData(TEST_NOW)} />);
    expect(screen.getByRole("button", { name: "Tuvora: account menu" })).toBeTruthy();
    open();
    expect(within(screen.getByRole("menu")).getAllByRole("menuitem").map((i) => i.textContent)).toEqual(["Settings", "Account"]);
  });

  it("moves focus with the arrow keys, cyclically, and Escape returns to the head button", () => {
    render(<FrameHarness />);
    open();
    const menu = screen.getByRole("menu", { name: "Account" });
    const [settings, account] = within(menu).getAllByRole("menuitem");
    expect(document.activeElement).toBe(settings);
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(document.activeElement).toBe(account);
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(document.activeElement).toBe(settings);
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(document.activeElement).toBe(account);
    fireEvent.keyDown(menu, { key: "Home" });
    expect(document.activeElement).toBe(settings);
    fireEvent.keyDown(menu, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: /account menu$/ }));
  });

  it("choosing an item closes the menu and navigates; a press outside closes it", () => {
    render(<FrameHarness />);
    open();
    act(() => {
      fireEvent.mouseDown(document.body);
    });
    expect(screen.queryByRole("menu")).toBeNull();
    open();
    fireEvent.click(screen.getByRole("menuitem", { name: "Account" }));
    expect(screen.queryByRole("menu")).toBeNull();
    // Settings is not in this build, so the address lands on Today.
    expect(location()).toBe("/today");
  });
});
