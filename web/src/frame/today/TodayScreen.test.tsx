import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { emptyAppData, sampleAppData } from "../data";
import { FrameHarness, TEST_NOW } from "../data/testing";
import { forgetAnnouncementCache, forgetDigest, forgetNotices, installNoticeSource } from "../notices";
import { feature } from "../routes";
import { writeLocalJson } from "../storage";
import { installTermServices } from "../term";
import { forgetLayout, LAYOUT_MIRROR } from "./layoutStore";
import { TodayPiecesProvider } from "./todayPieces";
import { TodayScreen } from "./TodayScreen";

const today = () => feature("today", [{ path: "/today", element: <TodayScreen /> }]);

function show(options: { path?: string; data?: ReturnType<typeof sampleAppData>; pieces?: Parameters<typeof TodayPiecesProvider>[0]["value"] } = {}) {
  return render(
    <TodayPiecesProvider value={options.pieces ?? {}}>
      <FrameHarness path={options.path ?? "/today"} features={[today()]} data={options.data ?? sampleAppData(TEST_NOW)} />
    </TodayPiecesProvider>,
  );
}

const sectionNames = () => screen.getAllByRole("region").filter((r) => r.hasAttribute("data-section")).map((r) => r.dataset.section);
const live = () => screen.getByTestId("today-live").textContent;

beforeEach(() => {
  forgetLayout();
  forgetDigest();
  forgetNotices();
  forgetAnnouncementCache();
});
afterEach(() => {
  forgetLayout();
});

describe("Today", () => {
  it("greets the student and shows the four sections from the sample semester", async () => {
    show();
    expect((await screen.findByRole("heading", { level: 1 })).textContent).toMatch(/^Hi, Alex/);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toContain(" · Monday 9 March");
    // The overdue lab is the next thing.
    expect(screen.getByText("Lab exercises week 4", { selector: ".today-statement-subject" })).toBeTruthy();
    expect(sectionNames()).toEqual(["next-up", "semester", "due", "changed"]);
    const due = screen.getByRole("region", { name: "Due in the next 7 days" });
    expect(within(due).getAllByRole("row").slice(1).map((r) => r.querySelector("a")?.textContent)).toEqual(["Lab exercises week 4", "Online quiz 2", "Research report"]);
    const semester = screen.getByRole("region", { name: "This semester" });
    expect(semester.textContent).toContain("71.9");
    expect(semester.textContent).toContain("Semester average");
    expect(semester.textContent).toContain("72.4");
    expect(screen.getByRole("region", { name: "What changed" }).textContent).toContain("Moved due dates and new files show here from your next sync.");
  });

  it("shows the empty states for the empty record", () => {
    show({ data: emptyAppData(TEST_NOW) });
    expect(screen.getByRole("heading", { level: 2, name: "Nothing here yet." })).toBeTruthy();
    expect(screen.getByText(/Add your units and your timetable to see what is next/)).toBeTruthy();
    expect(screen.getByText("Deadlines show here once Canvas is connected, or once you add one.")).toBeTruthy();
    expect(screen.getByRole("link", { name: "Open settings" }).getAttribute("href")).toContain("/settings/connections");
  });

  it("shows a placeholder page while the first sync runs", () => {
    const data = sampleAppData(TEST_NOW);
    show({ data: { ...data, live: { ...data.live, state: "syncing" } } });
    expect(screen.getByLabelText("Loading Today")).toBeTruthy();
    expect(screen.queryByRole("heading", { level: 1 })).toBeNull();
  });

  it("draws a stored order and leaves out hidden sections", () => {
    writeLocalJson(LAYOUT_MIRROR, { version: 1, cards: [{ id: "changed", hidden: false }, { id: "next-up", hidden: false }, { id: "due", hidden: true }], tiles: [] });
    show();
    expect(sectionNames()).toEqual(["changed", "next-up", "semester"]);
    // "Next up" and "This semester" share a row; "What changed" has one to itself.
    expect(screen.getByRole("region", { name: "Next up" }).className).toContain("today-span-7");
    expect(screen.getByRole("region", { name: "What changed" }).className).toContain("today-span-12");
  });

  it("ignores a stored layout of another version", () => {
    writeLocalJson(LAYOUT_MIRROR, { version: 2, cards: [{ id: "changed", hidden: false }], tiles: [] });
    show();
    expect(sectionNames()).toEqual(["next-up", "semester", "due", "changed"]);
  });

  it("moves a section in edit mode, announces it, and keeps the focus on the moved control", () => {
    show();
    fireEvent.click(screen.getByRole("button", { name: "Edit layout" }));
    fireEvent.click(screen.getByRole("button", { name: "Move Next up later" }));
    expect(sectionNames()).toEqual(["semester", "next-up", "due", "changed"]);
    expect(live()).toBe("Next up moved to position 2 of 4");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Move Next up later" }));
    expect((screen.getByRole("button", { name: "Move This semester earlier" }) as HTMLButtonElement).disabled).toBe(true);
    expect(JSON.parse(localStorage.getItem(LAYOUT_MIRROR)!).cards.map((c: { id: string }) => c.id)).toEqual(["semester", "next-up", "due", "changed"]);
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(live()).toBe("Layout reset to the default");
    expect(sectionNames()).toEqual(["next-up", "semester", "due", "changed"]);
    expect((screen.getByRole("button", { name: "Reset" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("hides a section with an undo, and shows hidden ones again", () => {
    show();
    fireEvent.click(screen.getByRole("button", { name: "Edit layout" }));
    fireEvent.click(screen.getByRole("button", { name: "Hide This semester" }));
    expect(live()).toBe("This semester hidden");
    expect(screen.getByText("This semester hidden", { selector: ".today-undo span" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    expect(live()).toBe("This semester shown again");
    expect(sectionNames()).toContain("semester");
    for (const name of ["Next up", "This semester", "Due in the next 7 days", "What changed"]) {
      fireEvent.click(screen.getByRole("button", { name: `Hide ${name}` }));
    }
    expect(screen.getByText("Every section is hidden. Edit layout brings them back.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show What changed" }));
    expect(live()).toBe("What changed shown");
    expect(sectionNames()).toEqual(["changed"]);
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
  });

  it("shows Wemi's starters when they are installed and AI is on", () => {
    const seen: string[] = [];
    show({ pieces: { StarterChips: ({ starters }) => <p>{(seen.push(...starters.map((s) => s.label)), "chips")}</p> } });
    expect(screen.getByText("chips")).toBeTruthy();
    expect(seen.slice(0, 2)).toEqual(["What's due this week", "Plan my study"]);
  });

  it("on a wide window the week card and the week's starter come from the term", () => {
    const restoreTerm = installTermServices({ now: () => ({ label: "Week 5 of 13", detail: "Exams in 9 weeks", source: "student", termLabel: null }) });
    const matchMedia = window.matchMedia;
    window.matchMedia = ((query: string) => ({ matches: true, media: query, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
    try {
      const seen: string[] = [];
      show({ pieces: { StarterChips: ({ starters }) => <p>{(seen.push(...starters.map((s) => s.label)), "chips")}</p> } });
      const week = screen.getByRole("region", { name: "Week of semester" });
      expect(week.textContent).toBe("Week of semesterWeek 5 of 13Exams in 9 weeks");
      expect(seen).toContain("Summarise week 5");
    } finally {
      window.matchMedia = matchMedia;
      restoreTerm();
    }
  });

  it("reads the announcements of Canvas units with ?read=", async () => {
    const posted = new Date(2026, 2, 8, 9, 30).toISOString();
    installNoticeSource({
      announcements: async (course) => (course === 101 ? [{ title: "Lab rooms", postedAt: posted, message: "Labs move to J17.\n\nBring a laptop." }] : []),
      files: async () => [],
      inbox: async () => [],
    });
    try {
      show({ path: `/today?read=${encodeURIComponent(`ann:COMP1511:${posted}|Lab rooms`)}` });
      const panel = await screen.findByRole("complementary", { name: "Announcements" });
      expect(await within(panel).findByText("Lab rooms")).toBeTruthy();
      expect(within(panel).getByText("1 from 1 unit")).toBeTruthy();
      expect(within(panel).getByText("Bring a laptop.")).toBeTruthy();
      expect(panel.querySelector("[data-asked]")?.textContent).toContain("Labs move to J17.");
      await act(async () => {
        fireEvent.keyDown(window, { key: "Escape" });
      });
      expect(screen.queryByRole("complementary", { name: "Announcements" })).toBeNull();
      expect(screen.getByLabelText("location").textContent).toBe("/today");
    } finally {
      installNoticeSource(null);
    }
  });

  it("the reader says when announcements did not load", async () => {
    show({ path: "/today?read=all" });
    const panel = await screen.findByRole("complementary", { name: "Announcements" });
    expect(await within(panel).findByText("Announcements did not load")).toBeTruthy();
    expect(within(panel).getByText("Canvas request failed. Check your Canvas token in Settings, then retry.")).toBeTruthy();
  });
});
