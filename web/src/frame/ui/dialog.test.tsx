import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Field, Input } from "./fields";
import { FormDialog } from "./dialog";

function AddUnit({ onSubmit, initial = "" }: { onSubmit: () => void; initial?: string }) {
  const [code, setCode] = useState(initial);
  return (
    <FormDialog
      open
      onClose={() => {}}
      title="Add a unit"
      submitLabel="Add unit"
      disabled={code.trim() === ""}
      onSubmit={onSubmit}
    >
      <Field label="Unit code">
        <Input value={code} onChange={(e) => setCode(e.target.value)} />
      </Field>
    </FormDialog>
  );
}

describe("FormDialog", () => {
  it("ignores Enter in its fields while the submit button is disabled", () => {
    const onSubmit = vi.fn();
    render(<AddUnit onSubmit={onSubmit} />);
    const field = screen.getByRole("textbox", { name: "Unit code" });
    expect((screen.getByRole("button", { name: "Add unit" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.submit(field.closest("form")!);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("submits on Enter once the form is complete, and starts with focus in the field", () => {
    const onSubmit = vi.fn();
    render(<AddUnit onSubmit={onSubmit} initial="COMP2123" />);
    const field = screen.getByRole("textbox", { name: "Unit code" });
    expect(document.activeElement).toBe(field);
    fireEvent.submit(field.closest("form")!);
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });

  it("is a labelled modal dialog with a Close button", () => {
    render(<AddUnit onSubmit={() => {}} />);
    expect(screen.getByRole("dialog", { name: "Add a unit" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeTruthy();
  });
});
