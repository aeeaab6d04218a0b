import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";
import { AppDataProvider, emptyAppData, useApp } from "../frame";
import { CalendarPage } from "./CalendarPage";
import { CalendarPiecesProvider } from "./calendarPieces";
import { HIDDEN_KEY } from "./calendarGrid";
import { currentTimetable, resetTimetableState, setTimetable } from "./timetable";

const at = (d: number, h: number, m = 0) => new Date(2026, 2, d, h, m).toISOString();
const timetable = {
  events: [
    { uid: "a#0", start: at(9, 9), end: at(9, 10, 30), title: "Lecture", unit: "COMP1511", where: "Online via Zoom" },
    { uid: "b#0", start: at(11, 7), end: at(11, 7, 45), title: "Lab", unit: "COMP1511", where: "Room 101" },
  ],
  source: { kind: "file" as const, label: "uni.ics", importedAt: "2026-03-01T00:00:00.000Z" },
};
// Monday 9 March 2026, 10:00.
const data = { ...emptyAppData(new Date(2026, 2, 9, 10)), units: [{ code: "COMP1511", name: "Programming" }] };

function ToastProbe() {
  return <output aria-label="toast">{useApp().toastMessage}</output>;
}

function page(pieces = {}) {
  return render(
    <AppDataProvider data={data}>
      <MemoryRouter initialEntries={["/calendar"]}>
        <CalendarPiecesProvider value={pieces}>
          <CalendarPage />
        </CalendarPiecesProvider>
        <ToastProbe />
      </MemoryRouter>
    </AppDataProvider>,
  );
}

beforeEach(() => resetTimetableState());

describe("the calendar page", () => {
  it("shows the week's classes, then the month, and keeps hidden layers", () => {
    setTimetable(timetable);
    page({ daySummary: (day: string) => (day === "2026-03-09" ? ["1 study"] : []) });
    expect(screen.getByText(/9 to 15 March/)).toBeTruthy();
    const lab = screen.getByRole("button", { name: "COMP1511, Lab, 07:00 to 07:45, Room 101" });
    expect(lab.style.height).toBe("32.5px");
    expect(document.querySelector(".calendar-hours")!.firstElementChild!.textContent).toBe("07:00");
    fireEvent.click(screen.getByRole("button", { name: "Month" }));
    expect(screen.getByRole("button", { name: /Monday 9 March, today, 1 class, 1 study, Opens that week/ })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Classes" }));
    expect(JSON.parse(localStorage.getItem(HIDDEN_KEY)!)).toEqual({ timetable: true });
    expect(screen.queryByRole("button", { name: /1 class/ })).toBeNull();
    expect(screen.getByText(/Imported uni.ics · 2 classes across 1 unit/)).toBeTruthy();
  });

  it("opens the class card, without Maps for an online class", async () => {
    setTimetable(timetable);
    page();
    fireEvent.click(screen.getByRole("button", { name: /COMP1511, Lecture/ }));
    const card = await screen.findByRole("dialog");
    expect(within(card).getByText("Online via Zoom")).toBeTruthy();
    expect(within(card).queryByRole("button", { name: "Open in Maps" })).toBeNull();
    expect(within(card).getByRole("button", { name: "Go to unit" })).toBeTruthy();
  });

  it("imports a file and refuses one that is too large or has no events", async () => {
    page();
    fireEvent.click(screen.getByRole("button", { name: "Import timetable" }));
    const input = screen.getByLabelText<HTMLInputElement>("Choose .ics file");
    const pick = (text: string, size?: number) => {
      const file = new File([text], "uni.ics", { type: "text/calendar" });
      // jsdom's files cannot read themselves.
      Object.defineProperty(file, "text", { value: async () => text });
      if (size !== undefined) Object.defineProperty(file, "size", { value: size });
      fireEvent.change(input, { target: { files: [file] } });
    };
    pick("x", 6_000_000);
    expect((await screen.findByRole("alert")).textContent).toContain("That file is larger than 5 MB. Export one semester at a time.");
    pick("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20260309T090000\nSTATUS:CANCELLED\nEND:VEVENT\nEND:VCALENDAR");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toContain("No events found in that file. Export it again from"));
    pick("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20260309T090000\nSUMMARY:COMP1511 Lecture\nEND:VEVENT\nEND:VCALENDAR");
    await waitFor(() => expect(currentTimetable()?.events).toHaveLength(1));
    expect(currentTimetable()!.source).toMatchObject({ kind: "file", label: "uni.ics" });
    expect(screen.getByLabelText("toast").textContent).toBe("Timetable imported: 1 class");
  });
});
