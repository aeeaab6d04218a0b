import { fireEvent, render, screen } from "@testing-library/react";
import { Link } from "react-router";
import { describe, expect, it } from "vitest";
import { FrameHarness, screenOf, TEST_NOW } from "../data/testing";
import { sampleAppData } from "../data";
import { feature } from "./registry";

// Whole-frame renders with role queries are slow in jsdom on a busy machine; this is a time limit
// for the harness, not a speed check.
const RENDER_TIMEOUT = 30_000;

const location = () => screen.getByRole("status", { name: "location" }).textContent;
const ALL = [
  screenOf("today"),
  screenOf("wemi"),
  screenOf("revise"),
  screenOf("study"),
  screenOf("units", "/units/:code/weeks/:week"),
  screenOf("settings", "/settings/:section"),
  screenOf("wizard"),
];

describe("router", { timeout: RENDER_TIMEOUT }, () => {
  it.each([
    { name: "the bare address opens Today", path: "/", expected: "/today" },
    { name: "an old assistant link keeps its query", path: "/assistant?x=1", expected: "/wemi?x=1" },
    { name: "an unknown settings section", path: "/settings/nonsense", expected: "/settings/connections" },
    { name: "a known settings section stays", path: "/settings/help", expected: "/settings/help" },
    { name: "an old study tab opens Revise for the unit", path: "/study?tab=revise&unit=comp1511", expected: "/revise?unit=COMP1511" },
    { name: "an unknown path lands on Today", path: "/foo/bar", expected: "/today" },
  ])("$name", ({ path, expected }) => {
    render(<FrameHarness path={path} features={ALL} />);
    expect(location()).toBe(expected);
  });

  it("an old address reached from inside the frame lands on its redirect and stays there", () => {
    const today = feature("today", [{ path: "/today", element: <Link to="/privacy">old privacy link</Link> }]);
    render(<FrameHarness path="/today" features={[today, screenOf("settings", "/settings/:section")]} />);
    fireEvent.click(screen.getByRole("link", { name: "old privacy link" }));
    expect(location()).toBe("/settings/privacy");
    expect(screen.getByRole("heading", { name: "settings screen" })).toBeTruthy();
  });

  it("a redirect to a screen this build lacks goes on to Today", () => {
    render(<FrameHarness path="/assistant" features={[screenOf("today")]} />);
    expect(location()).toBe("/today");
    expect(screen.getByRole("heading", { name: "today screen" })).toBeTruthy();
  });

  it("an old lecture link during a class opens that class's week", () => {
    const data = sampleAppData(TEST_NOW);
    const start = new Date(Date.now() - 30 * 60_000).toISOString();
    const end = new Date(Date.now() + 30 * 60_000).toISOString();
    data.timetable = { events: [{ unit: "ECON1101", title: "ECON1101 Tutorial", start, end, week: 6 }] };
    render(<FrameHarness path="/lecture" features={ALL} data={data} />);
    expect(location()).toBe("/units/ECON1101/weeks/6?stream=tutorial");
  });

  it("full-screen screens render without the frame", () => {
    render(<FrameHarness path="/wizard" features={ALL} />);
    expect(screen.getByRole("heading", { name: "wizard screen" })).toBeTruthy();
    expect(screen.queryByRole("navigation", { name: "Main" })).toBeNull();
  });

  it("a screen that throws shows its own error and leaves the frame working", () => {
    function Broken(): never {
      throw new Error("no data");
    }
    const broken = { ...screenOf("today"), routes: [{ path: "/today", element: <Broken /> }] };
    const spy = console.error;
    console.error = () => {};
    try {
      render(<FrameHarness path="/today" features={[broken]} />);
    } finally {
      console.error = spy;
    }
    expect(screen.getByText("Today could not be shown")).toBeTruthy();
    expect(screen.getByRole("navigation", { name: "Main" })).toBeTruthy();
  });
});
