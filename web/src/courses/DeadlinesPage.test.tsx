import { fireEvent, render, screen, within } from "@testing-library/react";
import { useMemo, useState } from "react";
import { describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";
import { AppDataProvider, emptyAppData, useApp, type Assessment, type AssessmentStatus } from "../frame";
import { DeadlinesPage } from "./DeadlinesPage";

const due = (d: number, h = 23, m = 59) => new Date(2026, 2, d, h, m).toISOString();
const assessments: Assessment[] = [
  { id: "1:1", unit: "INFO1110", name: "Essay", due: due(16), weight: 30, status: "todo" },
  { id: "1:2", unit: "INFO1110", name: "Quiz 1", due: due(10), weight: 5, status: "doing" },
  { id: "2:1", unit: "MATH1021", name: "Midterm exam", kind: "exam", due: due(8, 9, 0), weight: 20, status: "todo" },
];
// Monday 9 March 2026, 10:00.
const data = { ...emptyAppData(new Date(2026, 2, 9, 10)), units: [{ code: "INFO1110", name: "Programming" }, { code: "MATH1021", name: "Calculus" }], assessments };

function ToastProbe() {
  return <output aria-label="toast">{useApp().toastMessage}</output>;
}

// The data with statuses the page can change.
function Data({ children }: { children: React.ReactNode }) {
  const [statuses, setStatuses] = useState<Record<string, AssessmentStatus>>({});
  const shown = useMemo(() => ({ ...data, assessments: assessments.map((a) => ({ ...a, status: statuses[a.id] ?? a.status })) }), [statuses]);
  const extra = useMemo(() => ({ setStatus: (id: string, status: AssessmentStatus) => setStatuses((s) => ({ ...s, [id]: status })) }), []);
  return (
    <AppDataProvider data={shown} extra={extra}>
      {children}
    </AppDataProvider>
  );
}

const page = (path = "/deadlines") =>
  render(
    <Data>
      <MemoryRouter initialEntries={[path]}>
        <DeadlinesPage />
        <ToastProbe />
      </MemoryRouter>
    </Data>,
  );

const column = (name: string) => screen.getByRole("region", { name });

describe("the Deadlines page", () => {
  it("lists the open work with its summary, and the sat exam under Done", () => {
    page();
    expect(screen.getByText("2 left this semester · 2 in the next 7 days · 1 due in 48 h · 1 in progress")).toBeTruthy();
    const names = () => [...document.querySelectorAll(".deadlines-list tbody tr")].map((r) => r.getAttribute("data-id"));
    expect(names()).toEqual(["1:2", "1:1"]);
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(names()).toEqual(["2:1"]);
    expect(screen.getByLabelText("Status of Midterm exam")).toHaveProperty("selectedOptions.0.textContent", "Done");
  });

  it("moves cards on the board with Alt and the arrows, and refuses to unsit an exam", () => {
    page();
    fireEvent.click(screen.getByRole("button", { name: "Board" }));
    const essay = within(column("Not started")).getByText("Essay").closest("article")!;
    fireEvent.keyDown(essay, { key: "ArrowRight", altKey: true });
    expect(within(column("In progress")).getByText("Essay")).toBeTruthy();
    expect(screen.getByLabelText("toast").textContent).toBe("INFO1110 Essay: In progress");
    const exam = within(column("Submitted")).getByText("Midterm exam").closest("article")!;
    fireEvent.keyDown(exam, { key: "ArrowLeft", altKey: true });
    expect(screen.getByLabelText("toast").textContent).toBe("An exam is sat, not started or submitted.");
    expect(within(column("Submitted")).getByText("Midterm exam")).toBeTruthy();
  });

  it("opens a row's details with the extension dates", () => {
    page("/deadlines?id=1%3A1");
    const drawer = screen.getByRole("complementary", { name: "Deadline details" });
    expect(within(drawer).getByText("Mon 16 Mar, 23:59")).toBeTruthy();
    expect(within(drawer).getByText("Simple extension: you can ask from Thu 12 Mar until Mon 16 Mar, 23:59, for up to 5 days.")).toBeTruthy();
    expect(within(drawer).getByText("Special consideration: apply by Thu 19 Mar, 11:59 pm.")).toBeTruthy();
  });

  it("narrows by filters and offers to clear them", () => {
    page();
    fireEvent.change(screen.getByRole("searchbox", { name: "Search" }), { target: { value: "nothing like it" } });
    expect(screen.getByText("Nothing matches these filters")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(screen.getByText("Essay")).toBeTruthy();
  });
});
