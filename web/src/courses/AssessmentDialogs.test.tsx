import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { AppDataProvider, emptyAppData, type Assessment } from "../frame";
import { EditAssessmentDialog, MarkDialog, WeightsDialog } from "./AssessmentDialogs";

const essay: Assessment = { id: "11:1", unit: "INFO1110", name: "Essay", due: null, weight: 25, status: "todo", edited: { weight: { canvas: 30 } } };
const quiz: Assessment = { id: "11:2", unit: "INFO1110", name: "Quiz", due: null, weight: 10, status: "todo" };

function withApp(children: React.ReactNode) {
  const ops = { overrideAssessment: vi.fn(), overrideAssessments: vi.fn(), setMark: vi.fn(), toast: vi.fn() };
  render(
    <AppDataProvider data={{ ...emptyAppData(new Date(2026, 2, 9)), assessments: [essay, quiz] }} extra={ops}>
      {children}
    </AppDataProvider>,
  );
  return ops;
}

describe("the assessment dialogs", () => {
  it("Edit assessment: the Canvas weight typed back drops the note and saves null", () => {
    const ops = withApp(<EditAssessmentDialog assessment={essay} onClose={() => {}} />);
    expect(screen.getByText("Edited. Canvas says 30%.")).toBeTruthy();
    fireEvent.change(screen.getByRole("spinbutton", { name: /^Weight/ }), { target: { value: "30" } });
    expect(screen.queryByText("Edited. Canvas says 30%.")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(ops.overrideAssessment).toHaveBeenCalledWith("11:1", expect.objectContaining({ weight: null }));
    expect(ops.toast).toHaveBeenCalledWith("INFO1110 Essay: saved");
  });

  it("Enter a mark works the mark out and saves it", () => {
    const ops = withApp(<MarkDialog assessment={quiz} onClose={() => {}} />);
    fireEvent.change(screen.getByRole("spinbutton", { name: "Mark" }), { target: { value: "15" } });
    fireEvent.change(screen.getByRole("spinbutton", { name: "Out of" }), { target: { value: "20" } });
    fireEvent.click(screen.getByRole("button", { name: "Save mark" }));
    expect(ops.setMark).toHaveBeenCalledWith("11:2", 75);
    expect(ops.toast).toHaveBeenCalledWith("Quiz: 75%");
  });

  it("Set weights sends only what changed", () => {
    const ops = withApp(<WeightsDialog unit="INFO1110" open onClose={() => {}} />);
    expect(screen.getByText("1 weight is yours.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Reset to Canvas" }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(ops.overrideAssessments).toHaveBeenCalledWith({ "11:1": { weight: null } });
    expect(ops.toast).toHaveBeenCalledWith("INFO1110: weights saved");
  });
});
