import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";
import { AppDataProvider, emptyAppData, useApp, type Assessment } from "../frame";
import { ExamPlanTab } from "./ExamPlan";
import { allBlocks, readSkipped } from "./studyBlocks";

// Friday 1 May 2026, 12:00; the exam is on Tuesday at 09:00, four days away.
const NOW = new Date(2026, 4, 1, 12);
const EXAM: Assessment = { id: "11:9", unit: "INFO1110", name: "Final exam", kind: "exam", due: new Date(2026, 4, 5, 9).toISOString(), weight: 10, status: "todo" };

function Toast() {
  return <output aria-label="toast">{useApp().toastMessage}</output>;
}

function tab() {
  render(
    <AppDataProvider data={{ ...emptyAppData(NOW), units: [{ code: "INFO1110", name: "Programming" }], assessments: [EXAM] }}>
      <MemoryRouter>
        <ExamPlanTab unit={null} />
        <Toast />
      </MemoryRouter>
    </AppDataProvider>,
  );
}

const stored = () => allBlocks().map(({ unit, block }) => [unit, block.id, block.source, block.assessmentId, block.start]);
const toast = () => screen.getByLabelText("toast").textContent;

describe("the Exam plan's calendar button", () => {
  it("adds the plan, stands when nothing changed, updates for a skip and takes the plan off when unticked", () => {
    tab();
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Add to calendar" }));
    expect(toast()).toBe("3 study blocks on your calendar");
    expect(stored()).toEqual(
      ["2026-05-02", "2026-05-03", "2026-05-04"].map((d) => ["INFO1110", `exam:11:9:${d}`, "exam", "11:9", "16:00"]),
    );
    expect(screen.getByRole("button", { name: "On your calendar" })).toHaveProperty("disabled", true);

    const [first] = document.querySelectorAll(".exam-plan-blocks li");
    fireEvent.click(within(first as HTMLElement).getByRole("button", { name: "Skip" }));
    fireEvent.click(screen.getByRole("button", { name: "Update calendar" }));
    expect(toast()).toBe("2 study blocks on your calendar");
    expect(stored().map((b) => b[1])).toEqual(["exam:11:9:2026-05-03", "exam:11:9:2026-05-04"]);
    expect(readSkipped()).toEqual(["exam:11:9:2026-05-02"]);

    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Update calendar" }));
    expect(toast()).toBe("Exam plan taken off your calendar");
    expect(stored()).toEqual([]);
  });

  it("starts ticked for an exam whose blocks are already on the calendar", () => {
    tab();
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Add to calendar" }));
    document.body.innerHTML = "";
    tab();
    expect(screen.getByRole("checkbox")).toHaveProperty("checked", true);
    expect(screen.getByRole("button", { name: "On your calendar" })).toHaveProperty("disabled", true);
  });
});
