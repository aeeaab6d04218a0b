import { fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { STUDY_LAST_KEY } from "./hub";
import { StudyScreen } from "./StudyScreen";

const open = notesPages();
const NOW = new Date(2026, 2, 9, 10);
let where = "";

function Where() {
  const location = useLocation();
  where = location.pathname + location.search;
  return null;
}

function show(path: string) {
  return render(
    <AppDataProvider data={sampleAppData(NOW)}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/study" element={<StudyScreen />} />
          <Route path="/study/:code" element={<StudyScreen />} />
        </Routes>
        <Where />
      </MemoryRouter>
    </AppDataProvider>,
  );
}

describe("the Study hub", () => {
  it("shows the board of a unit, remembers it, and a tile opens its stage in place of the address", async () => {
    open();
    show("/study/comp1511?week=3&mode=nonsense");
    expect(await screen.findByText("What are you studying?")).toBeTruthy();
    expect(screen.getByRole("button", { name: /^Talk with Wemi/ }).getAttribute("data-tour")).toBe("talk");
    expect(screen.getByRole("button", { name: /^Import notes/ }).textContent).toContain("Files and folders from your computer");
    expect(localStorage.getItem(STUDY_LAST_KEY)).toBe("COMP1511");
    fireEvent.click(screen.getByRole("button", { name: /^Memorise/ }));
    expect(await screen.findByText("Memorise is not available yet")).toBeTruthy();
    expect(where).toBe("/study/comp1511?week=3&mode=memorise");
    fireEvent.click(screen.getByRole("button", { name: "All choices" }));
    expect(await screen.findByText("What are you studying?")).toBeTruthy();
  });

  it("opens the last unit studied on /study, and says when a unit is not one of the student's", async () => {
    open();
    localStorage.setItem(STUDY_LAST_KEY, "MATH1131");
    show("/study");
    await screen.findByText("What are you studying?");
    expect(where).toBe("/study/MATH1131");
    show("/study/ZZZZ9999");
    expect(await screen.findByText("Unit not found")).toBeTruthy();
  });
});
