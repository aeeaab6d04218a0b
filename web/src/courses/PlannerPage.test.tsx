import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppDataProvider, emptyAppData, useApp } from "../frame";
import { PlannerPage } from "./PlannerPage";
import { WRAPPED_KEY } from "./planner";
import { allBlocks, listBreaks, putBlock, putBreak, type StudyBlock } from "./studyBlocks";

// Wednesday 6 May 2026, 19:30.
const NOW = new Date(2026, 4, 6, 19, 30);
const DAY = "2026-05-06";
const block = (id: string, start: string, end: string, title: string): StudyBlock => ({ id, date: DAY, start, end, title, why: "", week: null, kind: "notes", source: "own" });
const data = {
  ...emptyAppData(NOW),
  units: [
    { code: "COMP1511", name: "Programming Fundamentals" },
    { code: "MATH1131", name: "Mathematics 1A" },
  ],
  timetable: { events: [{ unit: "MATH1131", title: "MATH1131 Lecture", start: new Date(2026, 4, 6, 10).toISOString(), end: new Date(2026, 4, 6, 12).toISOString() }] },
};

function ToastProbe() {
  return <output aria-label="toast">{useApp().toastMessage}</output>;
}

const page = () =>
  render(
    <AppDataProvider data={data}>
      <MemoryRouter initialEntries={["/planner"]}>
        <PlannerPage />
        <ToastProbe />
      </MemoryRouter>
    </AppDataProvider>,
  );

const toast = () => screen.getByLabelText("toast").textContent;
const click = (name: string | RegExp, within_: HTMLElement = document.body) => act(() => fireEvent.click(within(within_).getByRole("button", { name })));

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  putBlock("COMP1511", block("own:a", "14:00", "15:00", "Lab prep"));
  putBlock("MATH1131", block("own:b", "16:00", "17:00", "Problem set"));
});
afterEach(() => vi.useRealTimers());

describe("the Planner", () => {
  it("plans a block in free time from typed text with its unit", () => {
    page();
    expect(screen.getByText(/Free until 22:00 · 2 h 30/)).toBeTruthy();
    click("Plan a block");
    fireEvent.change(screen.getByLabelText("What will you do?"), { target: { value: "comp1511: read week 4" } });
    click("Plan it");
    expect(toast()).toBe("Planned COMP1511 Read week 4, 19:30 to 20:30");
    expect(allBlocks().map(({ unit, block: b }) => [unit, b.title, b.start, b.end, b.source])).toContainEqual(["COMP1511", "Read week 4", "19:30", "20:30", "own"]);
  });

  it("answers the check-in partly and moves the rest to tomorrow", () => {
    page();
    const card = screen.getByRole("region", { name: "Check in" });
    expect(within(card).getByText("MATH1131 Problem set")).toBeTruthy();
    click("Partly", card);
    click("30 min", card);
    expect(within(card).getByText("When do you want to do the last 30 min?")).toBeTruthy();
    click(/^Tomorrow/, card);
    expect(toast()).toBe("Moved to tomorrow 09:00 (30 min)");
    const stored = allBlocks().map(({ block: b }) => [b.id.startsWith("own:b") ? b.id : "copy", b.date, b.start, b.end, b.outcome ?? "", b.movedFrom ?? ""]);
    expect(stored).toContainEqual(["own:b", DAY, "16:00", "17:00", "partly", ""]);
    expect(stored).toContainEqual(["copy", "2026-05-07", "09:00", "09:30", "", DAY]);
  });

  it("renames and retimes a break of the day in the break editor", () => {
    putBreak({ id: "break:t", date: DAY, start: "15:00", end: "15:20", label: "Tea" });
    page();
    click("Tea, 15:00 to 15:20. Edit break");
    const dialog = screen.getByRole("dialog", { name: "Edit break" });
    // Its own 20 minutes are offered beside the usual lengths, and chosen.
    expect(within(dialog).getByRole("button", { name: "20 min" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Walk" } });
    fireEvent.change(within(dialog).getByLabelText("Start"), { target: { value: "17:00" } });
    click("30 min", dialog);
    click("Save", dialog);
    expect(listBreaks()).toEqual([{ id: "break:t", date: DAY, start: "17:00", end: "17:30", label: "Walk" }]);
    expect(toast()).toBe("Walk, 17:00 to 17:30");
    expect(screen.getByRole("button", { name: "Walk, 17:00 to 17:30. Edit break" })).toBeTruthy();
  });

  it("wraps up the day: a partly block let go keeps its answer and adds nothing", () => {
    page();
    expect(screen.getByText(/2 blocks today still need an answer\./)).toBeTruthy();
    click("Wrap up the day");
    const dialog = screen.getByRole("dialog");
    const row = within(dialog).getByRole("listitem", { name: "Lab prep" });
    click("Partly", row);
    click("Most of it", row);
    expect(within(row).getByText("Put the 1 h left on")).toBeTruthy();
    click("Let it go", row);
    expect(within(row).getByText(/Partly done/)).toBeTruthy();
    const second = within(dialog).getByRole("listitem", { name: "Problem set" });
    click("Done", second);
    click("Done for today", dialog);
    expect(toast()).toBe("Day wrapped up. Rest well.");
    expect(localStorage.getItem(WRAPPED_KEY)).toBe(DAY);
    expect(allBlocks().map(({ block: b }) => [b.id, b.outcome])).toEqual([
      ["own:a", "partly"],
      ["own:b", "done"],
    ]);
  });
});
