import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Button } from "../ui";
import { ConnectionRow } from "./ConnectionRow";
import { essentialsText, type Essential } from "./essentials";
import { SetupForm } from "./SetupForm";

describe("essentials summary", () => {
  it.each<[Essential["state"][], string, string | null]>([
    [["connected", "connected", "connected"], "3 of 3 essentials working", null],
    [["connected", "attention", "off"], "1 of 3 essentials working", "Not working yet: Timetable, Notes folder"],
    [["off", "off", "off"], "0 of 3 essentials working", "Not working yet: Deadlines, Timetable, Notes folder"],
  ])("%j", (states, line, missing) => {
    const names = ["Deadlines", "Timetable", "Notes folder"] as const;
    expect(essentialsText(states.map((state, i) => ({ name: names[i]!, state })))).toEqual({ line, missing });
  });
});

function CanvasRow({ onSubmit = () => {} }: { onSubmit?: (token: string) => void }) {
  const [open, setOpen] = useState(false);
  const [token, setToken] = useState("");
  return (
    <ConnectionRow
      name="Canvas"
      service="canvas"
      state="off"
      brings="Your units, deadlines and marks."
      leaves="Your Canvas token goes only to your university's Canvas."
      actions={
        <Button size="sm" onClick={() => setOpen(true)}>
          Connect
        </Button>
      }
      form={
        open && (
          <SetupForm
            label="Canvas token"
            secret
            value={token}
            onChange={setToken}
            submitLabel="Connect"
            onSubmit={() => onSubmit(token)}
            onCancel={() => setOpen(false)}
          />
        )
      }
    />
  );
}

describe("connection row and setup form", () => {
  it("opens a secret field focused, cancels on Escape while empty, and gives focus back to the row's button", () => {
    render(<CanvasRow />);
    expect(screen.getByRole("region", { name: "Canvas" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    const field = screen.getByLabelText("Canvas token") as HTMLInputElement;
    expect(field.type).toBe("password");
    expect(field.getAttribute("autocomplete")).toBe("off");
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByLabelText("Canvas token")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Connect" }));
  });

  it("keeps a changed field open on Escape and submits it", () => {
    const submit = vi.fn();
    render(<CanvasRow onSubmit={submit} />);
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    const field = screen.getByLabelText("Canvas token");
    fireEvent.change(field, { target: { value: "7~abc" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.getByLabelText("Canvas token")).toBeTruthy();
    fireEvent.submit(field.closest("form")!);
    expect(submit).toHaveBeenCalledWith("7~abc");
  });

  it("submitting while busy does nothing, and the row says what it is checking", () => {
    const submit = vi.fn();
    render(
      <ConnectionRow
        name="Claude"
        service="anthropic"
        state="attention"
        brings="Wemi's answers."
        leaves="Your questions go to Anthropic."
        busy
        form={<SetupForm label="Key" value="sk" onChange={() => {}} submitLabel="Check" busy onSubmit={submit} onCancel={() => {}} />}
      />,
    );
    fireEvent.submit(screen.getByLabelText("Key").closest("form")!);
    expect(submit).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Checking" })).toBeTruthy();
    expect(screen.getByText("Checking Claude")).toBeTruthy();
  });
});
