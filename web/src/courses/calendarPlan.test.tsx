import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";
import { AppDataProvider, emptyAppData, useApp, type AppData, type Assessment } from "../frame";
import { CalendarPage } from "./CalendarPage";
import { HOUR_PX, HIDDEN_KEY } from "./calendarGrid";
import { CalendarPiecesProvider } from "./calendarPieces";
import { openBlockEditor, PLANNER_CALENDAR_PIECES, setSuggestions } from "./calendarPlan";
import { allBlocks, BLOCKS_KEY, BREAKS_KEY, listBreaks, type StudyBlock } from "./studyBlocks";
import { NOTHING_TO_SUGGEST } from "./suggestBlocks";
import { resetTimetableState } from "./timetable";

// Monday 9 March 2026, 10:00: the grid runs from 08:00, seven columns 100 px wide.
const NOW = new Date(2026, 2, 9, 10);
const COLUMN = 100;
const px = (h: number, m = 0) => ((h * 60 + m - 8 * 60) / 60) * HOUR_PX;
const columnX = (i: number) => i * COLUMN + COLUMN / 2;

const block = (fields: Partial<StudyBlock> & { id: string; date: string; start: string; end: string }): StudyBlock => ({
  title: "Read chapter 3",
  why: "",
  week: null,
  kind: "notes",
  source: "own",
  ...fields,
});

const essay: Assessment = { id: "essay", unit: "COMP1511", name: "Essay", due: new Date(2026, 2, 10, 23, 59).toISOString(), weight: 40, hurdle: true, status: "todo", mark: null };

function ToastProbe() {
  const { toastMessage, toastUndo } = useApp();
  return (
    <>
      <output aria-label="toast">{toastMessage}</output>
      {toastUndo && (
        <button type="button" onClick={toastUndo}>
          Undo it
        </button>
      )}
    </>
  );
}

function page(given: Partial<AppData> = {}) {
  const data = { ...emptyAppData(NOW), units: [{ code: "COMP1511", name: "Programming" }], assessments: [essay], ...given };
  return render(
    <AppDataProvider data={data}>
      <MemoryRouter initialEntries={["/calendar"]}>
        <CalendarPiecesProvider value={PLANNER_CALENDAR_PIECES}>
          <CalendarPage />
        </CalendarPiecesProvider>
        <ToastProbe />
      </MemoryRouter>
    </AppDataProvider>,
  );
}

const toast = () => screen.getByLabelText("toast").textContent;
const stored = (id: string) => allBlocks().find((e) => e.block.id === id)?.block;

// jsdom lays nothing out: the layer is 700 px wide from the page's corner, and each item sits where
// its style puts it inside its day's column.
beforeEach(() => {
  resetTimetableState();
  localStorage.clear();
  localStorage.setItem(
    BLOCKS_KEY,
    JSON.stringify({
      COMP1511: [
        block({ id: "own:a", date: "2026-03-10", start: "14:00", end: "15:00" }),
        block({ id: "own:done", date: "2026-03-12", start: "09:00", end: "10:00", title: "Tidy notes", outcome: "done" }),
        block({ id: "exam:x:2026-03-13", date: "2026-03-13", start: "09:00", end: "10:00", title: "Past paper", source: "exam" }),
      ],
    }),
  );
  localStorage.setItem(BREAKS_KEY, JSON.stringify([{ id: "break:l", date: "2026-03-11", start: "12:00", end: "12:30", label: "Lunch" }]));
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    if (this.classList.contains("calendar-plan")) return new DOMRect(0, 0, 7 * COLUMN, 14 * HOUR_PX);
    const column = this.closest(".calendar-plan-day");
    if (column && this.hasAttribute("data-item")) {
      const index = [...column.parentElement!.children].indexOf(column);
      return new DOMRect(index * COLUMN, parseFloat(this.style.top), COLUMN, parseFloat(this.style.height));
    }
    return new DOMRect();
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  act(() => {
    openBlockEditor(null);
    setSuggestions(null);
  });
});

// Presses at one point, moves to another and lets go, as a mouse would.
function drag(target: Element, from: { x: number; y: number }, to: { x: number; y: number }, click = true) {
  fireEvent.pointerDown(target, { button: 0, clientX: from.x, clientY: from.y });
  fireEvent.pointerMove(window, { clientX: from.x + 2, clientY: from.y + 2 });
  fireEvent.pointerMove(window, { clientX: to.x, clientY: to.y });
  fireEvent.pointerUp(window, { clientX: to.x, clientY: to.y });
  if (click) fireEvent.click(target);
}

describe("the planner on the calendar", () => {
  it("shows blocks, breaks and exam-plan blocks by layer, and counts them in the month", () => {
    page();
    expect(screen.getByRole("button", { name: "COMP1511, Read chapter 3, 14:00 to 15:00" }).style.height).toBe(`${HOUR_PX - 2}px`);
    expect(screen.getByRole("button", { name: "Lunch, 12:00 to 12:30. Press to edit the break" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "COMP1511, Tidy notes, 09:00 to 10:00, Done" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Exam plan" }));
    expect(screen.queryByRole("button", { name: /Past paper/ })).toBeNull();
    expect(screen.getByRole("button", { name: /Read chapter 3/ })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Study blocks" }));
    expect(screen.queryByRole("button", { name: /Read chapter 3/ })).toBeNull();
    expect(screen.queryByRole("button", { name: /Lunch/ })).toBeNull();
    expect(JSON.parse(localStorage.getItem(HIDDEN_KEY)!)).toEqual({ study: true, exam: true });
    fireEvent.click(screen.getByRole("button", { name: "Study blocks" }));
    fireEvent.click(screen.getByRole("button", { name: "Exam plan" }));
    fireEvent.click(screen.getByRole("button", { name: "Month" }));
    expect(screen.getByRole("button", { name: /Tuesday 10 March, 1 study, Opens that week/ })).toBeTruthy();
    expect(screen.getByRole("button", { name: /Friday 13 March, 1 exam plan, Opens that week/ })).toBeTruthy();
  });

  it("widens the grid to a block outside the usual hours", () => {
    localStorage.setItem(BLOCKS_KEY, JSON.stringify({ COMP1511: [block({ id: "own:late", date: "2026-03-10", start: "22:00", end: "23:30" })] }));
    page();
    const hours = [...document.querySelectorAll(".calendar-hours > span")].map((s) => s.textContent);
    expect(hours.at(-1)).toBe("23:00");
  });

  it("moves a block to another day, and the undo puts it back", () => {
    page();
    const a = screen.getByRole("button", { name: /Read chapter 3, 14:00/ });
    drag(a, { x: columnX(1), y: px(14) + 10 }, { x: columnX(3), y: px(16) + 10 });
    expect(toast()).toBe("Moved COMP1511 Read chapter 3 to Thursday 12 March, 16:00");
    expect(stored("own:a")).toMatchObject({ date: "2026-03-12", start: "16:00", end: "17:00" });
    // The click that ended the drag opened nothing.
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Undo it" }));
    expect(stored("own:a")).toMatchObject({ date: "2026-03-10", start: "14:00", end: "15:00" });
    expect(screen.getByRole("button", { name: "COMP1511, Read chapter 3, 14:00 to 15:00" })).toBeTruthy();
  });

  it("resizes a block from its foot and swaps one with a break, each keeping its length", () => {
    page();
    const foot = screen.getByRole("button", { name: /Read chapter 3, 14:00/ }).querySelector(".calendar-plan-resize")!;
    drag(foot, { x: columnX(1), y: px(15) }, { x: columnX(1), y: px(15, 40) });
    expect(toast()).toBe("COMP1511 Read chapter 3 now 14:00 to 15:45");
    expect(stored("own:a")).toMatchObject({ start: "14:00", end: "15:45" });

    drag(screen.getByRole("button", { name: /Read chapter 3, 14:00/ }), { x: columnX(1), y: px(14) + 5 }, { x: columnX(2), y: px(12, 10) });
    expect(toast()).toBe("Swapped COMP1511 Read chapter 3 with Lunch");
    expect(stored("own:a")).toMatchObject({ date: "2026-03-11", start: "12:00", end: "13:45" });
    expect(listBreaks()[0]).toMatchObject({ date: "2026-03-10", start: "14:00", end: "14:30" });
  });

  it("leaves answered blocks and a short press alone, and Escape abandons a drag", () => {
    page();
    const done = screen.getByRole("button", { name: /Tidy notes/ });
    expect(done.querySelector(".calendar-plan-resize")).toBeNull();
    drag(done, { x: columnX(3), y: px(9) + 5 }, { x: columnX(4), y: px(15) }, false);
    expect(document.querySelector(".calendar-plan-preview")).toBeNull();
    expect(stored("own:done")).toMatchObject({ date: "2026-03-12", start: "09:00" });
    const a = screen.getByRole("button", { name: /Read chapter 3, 14:00/ });
    fireEvent.pointerDown(a, { button: 0, clientX: columnX(1), clientY: px(14) + 5 });
    fireEvent.pointerMove(window, { clientX: columnX(4), clientY: px(18) });
    expect(document.querySelector(".calendar-plan-preview")!.textContent).toBe("COMP1511Read chapter 318:00 to 19:00");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.pointerUp(window, { clientX: columnX(4), clientY: px(18) });
    expect(stored("own:a")).toMatchObject({ date: "2026-03-10", start: "14:00" });
    expect(toast()).toBe("");
  });

  it("opens the block editor on a press, and stores the change", async () => {
    page();
    fireEvent.click(screen.getByRole("button", { name: /Read chapter 3, 14:00/ }));
    const dialog = await screen.findByRole("dialog", { name: "Edit study block" });
    fireEvent.change(within(dialog).getByLabelText("What will you do?"), { target: { value: "Read chapter 4" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(stored("own:a")?.title).toBe("Read chapter 4"));
    expect(toast()).toBe("COMP1511 Read chapter 4 now 14:00 to 15:00");
  });

  it("renames and retimes a break in the break editor, and the undo puts it back", async () => {
    page();
    fireEvent.click(screen.getByRole("button", { name: /^Lunch, 12:00/ }));
    const dialog = await screen.findByRole("dialog", { name: "Edit break" });
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "  Long lunch " } });
    fireEvent.change(within(dialog).getByLabelText("Start"), { target: { value: "12:30" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "45 min" }));
    expect(within(dialog).getByText("Ends 13:15")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(listBreaks()).toEqual([{ id: "break:l", date: "2026-03-11", start: "12:30", end: "13:15", label: "Long lunch" }]));
    expect(toast()).toBe("Long lunch, 12:30 to 13:15");
    expect(screen.getByRole("button", { name: "Long lunch, 12:30 to 13:15. Press to edit the break" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Undo it" }));
    expect(listBreaks()).toEqual([{ id: "break:l", date: "2026-03-11", start: "12:00", end: "12:30", label: "Lunch" }]);
  });

  it.each([
    { start: "25:00", length: "30 min", error: "Pick a start between 00:00 and 23:59.", ends: null },
    { start: "noon", length: "30 min", error: "Pick a start between 00:00 and 23:59.", ends: null },
    { start: "23:30", length: "45 min", error: "It has to end by midnight.", ends: "Ends after midnight" },
  ])("refuses a start of $start for $length with a reason, and keeps the break", async ({ start, length, error, ends }) => {
    page();
    const before = localStorage.getItem(BREAKS_KEY);
    fireEvent.click(screen.getByRole("button", { name: /^Lunch, 12:00/ }));
    const dialog = await screen.findByRole("dialog", { name: "Edit break" });
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Nap" } });
    fireEvent.change(within(dialog).getByLabelText("Start"), { target: { value: start } });
    fireEvent.click(within(dialog).getByRole("button", { name: length }));
    expect(within(dialog).getByText(error)).toBeTruthy();
    if (ends) expect(within(dialog).getByText(ends)).toBeTruthy();
    const save = within(dialog).getByRole("button", { name: "Save" });
    expect((save as HTMLButtonElement).disabled).toBe(true);
    // Enter in a field submits nothing either.
    fireEvent.submit(within(dialog).getByLabelText("Start").closest("form")!);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(localStorage.getItem(BREAKS_KEY)).toBe(before);
    expect(toast()).toBe("");
  });

  it("removes a break from its editor, with an undo, and a dragged break opens no editor", async () => {
    page();
    drag(screen.getByRole("button", { name: /^Lunch, 12:00/ }), { x: columnX(2), y: px(12) + 5 }, { x: columnX(2), y: px(15) + 5 });
    expect(toast()).toBe("Moved Lunch to Wednesday 11 March, 15:00");
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /^Lunch, 15:00/ }));
    const dialog = await screen.findByRole("dialog", { name: "Edit break" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove break" }));
    await waitFor(() => expect(listBreaks()).toEqual([]));
    expect(toast()).toBe("Lunch removed");
    fireEvent.click(screen.getByRole("button", { name: "Undo it" }));
    expect(listBreaks()).toMatchObject([{ id: "break:l", start: "15:00", end: "15:30", label: "Lunch" }]);
  });

  it("makes an exam-plan block the student's own when it is moved", () => {
    page();
    drag(screen.getByRole("button", { name: /Past paper/ }), { x: columnX(4), y: px(9) + 5 }, { x: columnX(4), y: px(11) + 5 });
    const moved = allBlocks().find((e) => e.block.title === "Past paper")!.block;
    expect(moved).toMatchObject({ source: "own", start: "11:00", end: "12:00" });
    expect(JSON.parse(localStorage.getItem("tuvora-exam-plan-skipped")!)).toEqual(["exam:x:2026-03-13"]);
  });

  it("presses an empty hour for a new block there", async () => {
    page();
    const tuesday = document.querySelector('.calendar-day[data-day="2026-03-10"]')!;
    vi.mocked(HTMLElement.prototype.getBoundingClientRect).mockImplementation(() => new DOMRect(0, 0, COLUMN, 14 * HOUR_PX));
    fireEvent.click(tuesday, { clientY: px(16) + 30 });
    const dialog = await screen.findByRole("dialog", { name: "Add study block" });
    expect(within(dialog).getByDisplayValue("16:30")).toBeTruthy();
    expect(within(dialog).getByDisplayValue("17:30")).toBeTruthy();
  });
});

describe("deadline chips", () => {
  it("shows the day's deadlines, urgent ones marked, with their card", async () => {
    page();
    const chip = screen.getByRole("button", { name: "COMP1511 Essay" });
    expect(chip.closest(".calendar-day-head")!.textContent).toContain("10");
    expect(chip.hasAttribute("data-urgent")).toBe(true);
    fireEvent.click(chip);
    const card = await screen.findByRole("dialog", { name: "Deadline" });
    expect(card.textContent).toContain("40% of the unit, a hurdle");
    expect(card.textContent).toContain("Status");
    expect(within(card).getByRole("button", { name: "Open in Deadlines" })).toBeTruthy();
    expect(within(card).getByRole("button", { name: "Go to unit" })).toBeTruthy();
  });

  it("hides with the Deadlines layer and shows two and how many more in the month", () => {
    const more = [1, 2, 3].map((i) => ({ ...essay, id: `q${i}`, name: `Quiz ${i}`, weight: null, hurdle: false }));
    page({ assessments: [essay, ...more] });
    fireEvent.click(screen.getByRole("button", { name: "Month" }));
    const day = screen.getByRole("button", { name: /Tuesday 10 March/ }).closest(".calendar-month-day")!;
    expect(within(day as HTMLElement).getAllByRole("button").map((b) => b.textContent)).toEqual([expect.stringContaining("10"), "COMP1511 Essay", "COMP1511 Quiz 1"]);
    expect(day.textContent).toContain("and 2 more");
    fireEvent.click(screen.getByRole("button", { name: "Deadlines" }));
    expect(screen.queryByRole("button", { name: "COMP1511 Essay" })).toBeNull();
  });
});

describe("Plan my week", () => {
  it("suggests blocks for the week's deadlines, keeps one on a press and the rest at once", () => {
    page();
    fireEvent.click(screen.getByRole("button", { name: "Plan my week" }));
    const suggested = screen.getAllByRole("button", { name: /^Suggested: COMP1511, Prep Essay/ });
    expect(suggested.length).toBe(2);
    expect(suggested[0]!.getAttribute("aria-label")).toBe("Suggested: COMP1511, Prep Essay, 10:00 to 11:30, Due tomorrow, worth 40%. Press to keep it.");
    fireEvent.click(suggested[0]!);
    expect(stored("COMP1511-2026-03-09-1000")).toMatchObject({ source: "week", assessmentId: "essay", start: "10:00", end: "11:30" });
    fireEvent.click(screen.getByRole("button", { name: "Keep 1 suggested" }));
    expect(allBlocks().filter((e) => e.block.source === "week").length).toBe(2);
    expect(toast()).toBe("Kept 1 block, 1.5 h");
    expect(screen.queryByRole("button", { name: /^Suggested/ })).toBeNull();
  });

  it("clears the suggestions on another week and says when nothing fits", () => {
    page();
    fireEvent.click(screen.getByRole("button", { name: "Plan my week" }));
    expect(screen.getAllByRole("button", { name: /^Suggested/ }).length).toBe(2);
    fireEvent.click(screen.getByRole("button", { name: "Next week" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous week" }));
    expect(screen.queryByRole("button", { name: /^Suggested/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Next week" }));
    fireEvent.click(screen.getByRole("button", { name: "Plan my week" }));
    expect(toast()).toBe(NOTHING_TO_SUGGEST);
    fireEvent.click(screen.getByRole("button", { name: "Previous week" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous week" }));
    expect(screen.getByRole("button", { name: "Plan my week" }).hasAttribute("disabled")).toBe(true);
  });
});
