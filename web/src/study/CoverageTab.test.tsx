import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { CoverageTab } from "./CoverageTab";
import { reportMisses } from "./practice";

const open = notesPages();
const stat = (label: string) => screen.getByText(label, { selector: ".stat-label" }).parentElement?.querySelector(".stat-value")?.textContent;
const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(" ");

function show(unit: string | null) {
  return render(
    <AppDataProvider data={sampleAppData(new Date(2026, 2, 9, 10))}>
      <MemoryRouter>
        <CoverageTab unit={unit} />
      </MemoryRouter>
    </AppDataProvider>,
  );
}

describe("the Coverage tab", { timeout: 30_000 }, () => {
  it("shows one unit's weeks with their scores and the gaps to close", async () => {
    const page = open();
    page.put("COMP1511/_unit.md", "---\nunit: COMP1511\n---\n");
    page.put("COMP1511/Lectures/Week 01/notes.md", words(150));
    page.put("COMP1511/Tutorials/Week 01/attempt.md", "my attempt");
    page.put("COMP1511/Lectures/Week 02/notes.md", words(30));
    page.put("COMP1511/Lectures/Week 03/summary.md", `---\ngenerated_by: tuvora-ai\n---\n${words(300)}`);
    show("COMP1511");
    await screen.findByText("Week by week", undefined, { timeout: 10_000 });
    const rows = screen.getAllByRole("row").slice(1).map((r) => [...r.querySelectorAll("td")].map((c) => c.textContent));
    expect(rows).toEqual([
      ["Week 01", "covered, 3 of 4", "150 words", "Attempted", "None", "None"],
      ["Week 02", "thin, 1 of 4", "30 words", "Not yet", "None", "None"],
      ["Week 03", "missing, 0 of 4", "Nothing written", "Not yet", "None", "None"],
    ]);
    expect(stat("Covered so far")).toBe("50%");
    expect(screen.getAllByText("Write up the lecture")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Week 02" }));
    const drawer = screen.getByRole("dialog", { name: "Week details" });
    expect(drawer.textContent).toContain("Coveragethin, 1 of 4");
    expect(drawer.textContent).toContain("TutorialNone on Canvas");
    expect([...drawer.querySelectorAll("section[aria-label='To do'] li")].map((li) => li.textContent)).toEqual(["Notes are 30 words", "No flashcards"]);
  });

  it("says how the map fills when there are no notes", async () => {
    open();
    show("COMP1511");
    expect(await screen.findByText("Coverage appears here once this unit has weeks and notes", undefined, { timeout: 10_000 })).toBeTruthy();
  });

  it("counts a practice paper's misses as they are marked", async () => {
    const page = open();
    page.put("COMP1511/_unit.md", "---\nunit: COMP1511\n---\n");
    page.put("COMP1511/Lectures/Week 01/notes.md", words(150));
    show("COMP1511");
    await screen.findByText("Answered wrong", undefined, { timeout: 10_000 });
    expect(stat("Answered wrong")).toBe("0");
    try {
      act(() => reportMisses("COMP1511", new Map([[1, 2]])));
      await screen.findByText("Redo what you got wrong");
      expect(stat("Answered wrong")).toBe("2");
      expect(screen.getByText("Redo what you got wrong")).toBeTruthy();
    } finally {
      act(() => reportMisses("COMP1511", new Map()));
    }
  });
});
