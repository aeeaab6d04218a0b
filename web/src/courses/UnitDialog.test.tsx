import { fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, emptyAppData, useApp, type Unit, type UnitResult } from "../frame";
import { UnitDialog } from "./UnitDialog";

function ToastProbe() {
  return <output aria-label="toast">{useApp().toastMessage}</output>;
}

function open(unit: Unit | null, answer: UnitResult) {
  const calls: unknown[] = [];
  let closed = 0;
  render(
    <MemoryRouter>
    <AppDataProvider
      data={emptyAppData(new Date(), true)}
      extra={{
        addUnits: (list) => (calls.push(["add", list]), [answer]),
        editUnit: (code, fields) => (calls.push(["edit", code, fields]), answer),
      }}
    >
      <UnitDialog open unit={unit} onClose={() => closed++} />
      <ToastProbe />
    </AppDataProvider>
    </MemoryRouter>,
  );
  return { calls, closed: () => closed };
}

const type = (name: string, value: string) => fireEvent.change(document.querySelector(`input[name=${name}]`)!, { target: { value } });

describe("the unit dialog", () => {
  it("adds a unit with the code upper-cased as typed and says so", () => {
    const page = open(null, { ok: true, unit: { code: "BIOL1001", label: "BIOL1001", name: "Biology" } });
    type("unit-code", "biol1001");
    type("unit-name", "Biology");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(page.calls).toEqual([["add", [{ code: "BIOL1001", name: "Biology" }]]]);
    expect(screen.getByLabelText("toast").textContent).toBe("BIOL1001: added");
    expect(page.closed()).toBe(1);
  });

  it("shows the check's message under its field and stays open", () => {
    const page = open(null, { ok: false, field: "name", message: "Give the unit a name." });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText("Give the unit a name.")).toBeTruthy();
    expect(page.closed()).toBe(0);
  });

  it("editing with a changed code says where notes already filed stay", () => {
    const page = open({ code: "BIOL1001", name: "Biology", manual: true }, { ok: true, unit: { code: "BIOL2002", name: "Biology" } });
    expect(screen.getByRole("heading", { name: "Edit unit" })).toBeTruthy();
    expect(screen.queryByText(/Your deadlines move with it/)).toBeNull();
    type("unit-code", "BIOL2002");
    expect(screen.getByText("Your deadlines move with it. Notes already filed under BIOL1001 stay in that folder.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(page.calls).toEqual([["edit", "BIOL1001", { code: "BIOL2002", name: "Biology" }]]);
    expect(screen.getByLabelText("toast").textContent).toBe("Biology: saved");
  });
});
