import { fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, emptyAppData, sampleAppData, type AppData } from "../data";
import { TEST_NOW } from "../data/testing";
import { FramePiecesProvider, type ConnectionSource } from "../layout";
import { PrivacySection } from "./PrivacySection";

function renderPage(data: AppData = sampleAppData(TEST_NOW), sources?: ConnectionSource[]) {
  return render(
    <AppDataProvider data={data}>
      <FramePiecesProvider value={sources ? { connectionSources: [{ key: "test", sources: () => sources }] } : {}}>
        <MemoryRouter>
          <PrivacySection />
        </MemoryRouter>
      </FramePiecesProvider>
    </AppDataProvider>,
  );
}

const leaves = () => within(screen.getByRole("region", { name: "What leaves this computer" }));
// The labelled parts of the open row (a row that just closed may still be animating away).
const partsShown = () => {
  const open = document.querySelector('[aria-expanded="true"]');
  const panel = open && document.getElementById(open.getAttribute("aria-controls") ?? "");
  return [...(panel?.querySelectorAll(".privacy-parts dt") ?? [])].map((dt) => dt.textContent);
};

// Renders with role queries are slow in jsdom on a busy machine; this is a time limit for the
// page, not a speed check.
const RENDER_TIMEOUT = 30_000;

describe("privacy page", { timeout: RENDER_TIMEOUT }, () => {
  it("names every destination and speaks of this computer, never of a Mac or its Keychain", () => {
    renderPage();
    expect(screen.getByRole("heading", { name: "Privacy" })).toBeTruthy();
    expect(screen.getByRole("img", { name: "How your data moves" })).toBeTruthy();
    expect(leaves().getAllByRole("button")).toHaveLength(7);
    expect(leaves().getByRole("button", { name: "Show what is sent to api.tuvora.marvosten.com" })).toBeTruthy();
    expect(leaves().getByRole("button", { name: "Show what is sent to the .ics host you pasted" })).toBeTruthy();
    // Open every row so that their texts are in the document too.
    for (const row of leaves().getAllByRole("button")) fireEvent.click(row);
    for (const row of screen.getAllByRole("button")) fireEvent.click(row);
    const text = document.body.textContent ?? "";
    expect(text).not.toMatch(/\bMac\b|Keychain|macOS|iCloud|Finder/);
    expect(text).toContain("Nothing else leaves this computer.");
    expect(screen.getAllByRole("listitem").length).toBeGreaterThanOrEqual(17);
  });

  it.each([
    ["Canvas", "canvas.sydney.edu.au", ["What is sent", "When", "Also reaches", "Called"]],
    ["Timetable", "the .ics host you pasted", ["What is sent", "When", "Called"]],
    ["Wemi's voice", "huggingface.co", ["What is sent", "When", "Also reaches", "Called"]],
  ])("opening the %s row shows its labelled parts", (_name, host, parts) => {
    renderPage();
    fireEvent.click(leaves().getByRole("button", { name: `Show what is sent to ${host}` }));
    expect(partsShown()).toEqual(parts);
    expect(leaves().getByRole("button", { name: `Hide what is sent to ${host}` }).getAttribute("aria-expanded")).toBe("true");
  });

  it("keeps one row open at a time, and pressing the open row closes it", () => {
    renderPage();
    fireEvent.click(leaves().getByRole("button", { name: "Show what is sent to canvas.sydney.edu.au" }));
    fireEvent.click(leaves().getByRole("button", { name: "Show what is sent to the .ics host you pasted" }));
    const open = leaves()
      .getAllByRole("button")
      .filter((b) => b.getAttribute("aria-expanded") === "true");
    expect(open.map((b) => b.getAttribute("aria-label"))).toEqual(["Hide what is sent to the .ics host you pasted"]);
    expect(partsShown()).toEqual(["What is sent", "When", "Called"]);
    fireEvent.click(open[0]!);
    expect(leaves().getAllByRole("button").every((b) => b.getAttribute("aria-expanded") === "false")).toBe(true);
  });

  it.each<[string, AppData, ConnectionSource[] | undefined, string[]]>([
    ["sample semester", sampleAppData(TEST_NOW), undefined, ["Connected", "Connected", "Connected", "Not connected"]],
    ["nothing set up", emptyAppData(TEST_NOW, true), undefined, ["Not connected", "Not connected", "Not connected", "Not connected"]],
    [
      "reported sources win",
      sampleAppData(TEST_NOW),
      [
        { name: "Canvas", state: "attention" },
        { name: "AI", state: "attention" },
      ],
      ["Needs attention", "Connected", "Connected", "Needs attention"],
    ],
  ])("connection states: %s", (_case, data, sources, states) => {
    renderPage(data, sources);
    const card = within(screen.getByRole("region", { name: "Connections" }));
    expect(card.getAllByRole("listitem").map((li) => li.querySelector(".status-mark")?.textContent)).toEqual(states);
    expect(card.getByRole("link", { name: "Open ›" }).getAttribute("href")).toBe("/settings/connections");
  });
});
