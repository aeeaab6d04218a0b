import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { MakeCardArea } from "./MakeCard";
import { cardKey } from "./scheduler";
import { readStore } from "./store";

const open = notesPages();

function select(field: HTMLTextAreaElement, text: string) {
  field.focus();
  const start = field.value.indexOf(text);
  field.setSelectionRange(start, start + text.length);
  fireEvent.keyUp(field, { key: "Shift" });
}

describe("making a card from a selection", () => {
  it("offers the button from 8 characters and files the card as the student's own", async () => {
    const page = open();
    render(
      <AppDataProvider data={sampleAppData(new Date(2026, 2, 9, 10))}>
        <MakeCardArea unit="COMP1511" week={3} source="COMP1511 Week 03 notes">
          <textarea aria-label="Notes" defaultValue={"## Memory\nPointer: an address in memory\nshort"} />
        </MakeCardArea>
      </AppDataProvider>,
    );
    const field = screen.getByLabelText("Notes") as HTMLTextAreaElement;
    select(field, "Pointer");
    expect(screen.queryByRole("button", { name: "Make a card from the selected text" })).toBeNull();
    select(field, "Pointer: an address in memory");
    fireEvent.click(await screen.findByRole("button", { name: "Make a card from the selected text" }, { timeout: 5000 }));
    expect(screen.getByLabelText("Question")).toHaveProperty("value", "What is pointer?");
    expect(screen.getByText("Goes to COMP1511, Week 03 highlights.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Add card" }));
    await waitFor(() => expect(page.has("COMP1511/Revise/Week 03 highlights.md")).toBe(true));
    expect(page.get("COMP1511/Revise/Week 03 highlights.md")).toContain("### What is pointer?\nAn address in memory");
    await waitFor(() => expect(readStore()[cardKey("COMP1511", "What is pointer?")]).toBeTruthy());
  });
});
