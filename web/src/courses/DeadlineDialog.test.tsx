import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { useApp, type Unit } from "../frame";
import { AddDeadlineButton, DeadlineDialog } from "./DeadlineDialog";
import { checkDeadline, EMPTY_DEADLINE, withFinal } from "./deadlineForm";
import { CourseDataProvider } from "./provider";

const UNITS: Unit[] = [{ code: "INFO1110", name: "Programming", courseId: "11" }];

describe("the deadline form", () => {
  it.each([
    { name: "an empty form", form: {}, errors: { unit: "Which unit is this for?", name: "Give it a name you will recognise." } },
    { name: "a weight over 100", form: { unit: "INFO1110", name: "Essay", weight: "120" }, errors: { weight: "0 to 100." } },
    { name: "a bad date", form: { unit: "INFO1110", name: "Essay", date: "2026-02-30" }, errors: { due: "That is not a date and time." } },
  ])("refuses $name", ({ form, errors }) => {
    expect(checkDeadline({ ...EMPTY_DEADLINE, ...form }, UNITS, false)).toEqual({ errors });
  });

  it("makes a typed unit first and files the deadline under its key", () => {
    const { submit } = checkDeadline({ ...EMPTY_DEADLINE, unit: "BIO 101", name: " Lab report ", date: "2026-05-04", weight: "20" }, UNITS, false);
    expect(submit).toEqual({
      create: { code: "BIO101", label: "BIO 101", name: "BIO 101" },
      fields: { unit: "BIO101", name: "Lab report", kind: "assignment", due: new Date(2026, 4, 4, 23, 59).toISOString(), weight: 20 },
      patch: {},
    });
  });

  it("ticking the final exam makes it an exam, and an edit sends the mark and the flags", () => {
    const form = withFinal({ ...EMPTY_DEADLINE, unit: "INFO1110", name: "Final", kind: "assignment", score: "45", outOf: "50" }, true);
    expect(form.kind).toBe("exam");
    expect(checkDeadline(form, UNITS, true).submit?.patch).toEqual({ mark: 90, final: true, hurdle: null, excluded: null });
  });
});

function Probe() {
  const { units, assessments, toastMessage } = useApp();
  return <output aria-label="probe">{JSON.stringify({ units: units.map((u) => u.code), assessments: assessments.map((a) => [a.unit, a.name, a.mark ?? null]), toastMessage })}</output>;
}
const probe = () => JSON.parse(screen.getByLabelText("probe").textContent!) as { units: string[]; assessments: unknown[][]; toastMessage: string | null };

function EditFirst() {
  const { assessments } = useApp();
  return <DeadlineDialog editing={assessments[0] ?? null} onClose={() => {}} />;
}

describe("the deadline dialog", () => {
  beforeEach(() => localStorage.clear());

  it("adds a deadline for a new unit from Today's button, then edits its mark", () => {
    const view = render(
      <CourseDataProvider>
        <AddDeadlineButton />
        <Probe />
      </CourseDataProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Add a deadline" }));
    const dialog = screen.getByRole("dialog");
    fireEvent.change(within(dialog).getByPlaceholderText("A code or a name"), { target: { value: "BIO 101" } });
    expect(within(dialog).getByText("New. It is added to your units as BIO 101.")).toBeTruthy();
    fireEvent.change(within(dialog).getByPlaceholderText("Group presentation"), { target: { value: "Lab report" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Add" }));
    expect(probe()).toEqual({ units: ["BIO101"], assessments: [["BIO101", "Lab report", null]], toastMessage: "BIO 101 Lab report: added" });

    view.rerender(
      <CourseDataProvider>
        <EditFirst />
        <Probe />
      </CourseDataProvider>,
    );
    const edit = screen.getByRole("dialog");
    fireEvent.change(within(edit).getByLabelText("Mark"), { target: { value: "18" } });
    fireEvent.change(within(edit).getByLabelText("Out of"), { target: { value: "20" } });
    expect(within(edit).getByText("That is 90%.")).toBeTruthy();
    fireEvent.click(within(edit).getByRole("button", { name: "Save" }));
    expect(probe().assessments).toEqual([["BIO101", "Lab report", 90]]);
    expect(probe().toastMessage).toBe("BIO 101 Lab report: saved");
  });
});
