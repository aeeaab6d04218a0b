import { fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { practiceMisses } from "./practice";
import { PracticeTab } from "./PracticeTab";

const open = notesPages();
const NOW = new Date(2026, 2, 9, 10);
const RUBRIC = "Criteria\tHD (10)\tPass (2)\nQ1\tAll of it\tSome\nQ2\tAll of it\tSome\nQ3\tAll of it\tSome\n";

function show() {
  return render(
    <AppDataProvider data={sampleAppData(NOW)}>
      <MemoryRouter>
        <PracticeTab unit="COMP1511" />
      </MemoryRouter>
    </AppDataProvider>,
  );
}

describe("the Practice tab", () => {
  it("makes a paper from the headings of the weeks' notes and reports misses by week", async () => {
    const page = open();
    page.put("COMP1511/_unit.md", "---\nunit: COMP1511\n---\n");
    page.put("COMP1511/Lectures/Week 01/notes.md", "# Pointers\nAn address.\n## Memory layout\nStack and heap.\n");
    page.put("COMP1511/Lectures/Week 02/notes.md", "# Linked lists\nNodes.\n");
    show();
    await screen.findByText(/2 notes, \d+ words of your own\. Questions come from your note headings/, undefined, { timeout: 5000 });
    fireEvent.click(screen.getByRole("button", { name: "Make questions" }));
    await screen.findByText("Explain pointers. Define the terms you use and give one example from the unit.", undefined, { timeout: 5000 });
    expect(screen.getByText("Apply linked lists to a case you have not seen. Set out your steps.")).toBeTruthy();
    expect(screen.getByText("3 to try")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { name: "Missed it" })[1]);
    expect(screen.getByText("1 of 3 marked, 1 missed in Week 02")).toBeTruthy();
    expect([...practiceMisses("COMP1511")]).toEqual([[2, 1]]);
  });

  it("a pasted rubric with a criterion per question turns self marking on", async () => {
    const page = open();
    page.put("COMP1511/_unit.md", "---\nunit: COMP1511\n---\n");
    page.put("COMP1511/Lectures/Week 01/notes.md", "# Pointers\n## Arrays\n## Loops\n## Structs\n");
    show();
    await screen.findByText(/1 note, \d+ words of your own/, undefined, { timeout: 5000 });
    fireEvent.click(screen.getByRole("button", { name: "Paste a rubric" }));
    fireEvent.change(screen.getByPlaceholderText("Paste the criteria and bands from your unit outline"), { target: { value: RUBRIC } });
    fireEvent.click(screen.getByRole("button", { name: "Use this rubric" }));
    expect(screen.getByText("Rubric read. Self marking is on for the next paper.")).toBeTruthy();
    // A pasted rubric lives only while the app is open: nothing of it is stored.
    expect(Object.values({ ...localStorage }).join("\n")).not.toContain("All of it");
    expect(screen.getByText("Self marking is on: 3 criteria, 30 marks, from the rubric you pasted.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Make questions" }));
    const band = await screen.findByLabelText("Band for question 1", undefined, { timeout: 5000 });
    expect(screen.getAllByRole("listitem")).toHaveLength(3);
    fireEvent.change(band, { target: { value: "1" } });
    expect(screen.getByText("Estimated total 2 of 30 (7%)")).toBeTruthy();
    expect(screen.getByText("2 questions still to mark. This is your own self assessment, not a mark.")).toBeTruthy();
    expect([...practiceMisses("COMP1511")]).toEqual([[1, 1]]);
  });
});
