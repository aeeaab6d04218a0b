import { fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData, type AppData } from "../frame";
import { notesPages } from "../notes/testing";
import { STUDY_LAST_KEY } from "./hub";
import { installStudyPieces, StudyScreen } from "./StudyScreen";

const open = notesPages();
const NOW = new Date(2026, 2, 9, 10);
let where = "";

function Where() {
  const location = useLocation();
  where = location.pathname + location.search;
  return null;
}

function show(path: string, data: AppData = sampleAppData(NOW)) {
  return render(
    <AppDataProvider data={data}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/today" element={<p>Today page</p>} />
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

  it("opens the notes of the class on now with a notice, and Not now leaves", async () => {
    open();
    localStorage.setItem(STUDY_LAST_KEY, "COMP1511");
    const data = sampleAppData(NOW);
    const hour = (h: number) => new Date(2026, 2, 9, h).toISOString();
    data.timetable = { events: [{ unit: "MATH1131", title: "MATH1131 Tutorial", start: hour(9), end: hour(11), week: 3 }] };
    show("/study", data);
    const line = await screen.findByText("Opened your MATH1131 tutorial notes because it is on now.");
    expect(where).toBe("/study/MATH1131?week=3&mode=tutorial");
    expect(line.closest("section")?.getAttribute("data-tour")).toBe("study-stage");
    fireEvent.click(screen.getByRole("button", { name: "Not now" }));
    expect(await screen.findByText("Today page")).toBeTruthy();
  });

  it("drops the notice once the student picks another way, and puts the tour's marks on the hub", async () => {
    open();
    const data = sampleAppData(NOW);
    data.timetable = { events: [{ unit: "MATH1131", title: "Lecture", start: new Date(2026, 2, 9, 9).toISOString(), end: new Date(2026, 2, 9, 11).toISOString() }] };
    show("/study", data);
    await screen.findByText("Opened your MATH1131 lecture notes because it is on now.");
    expect(screen.getByRole("button", { name: "Lecture" }).getAttribute("data-tour")).toBe("study-write");
    expect(screen.getByRole("link", { name: "View all notes" }).getAttribute("data-tour")).toBe("study-notes");
    fireEvent.click(screen.getByRole("button", { name: "Flashcards" }));
    await screen.findByText(/Nothing due for MATH1131 today|card due|cards due/);
    expect(screen.queryByText(/because it is on now/)).toBeNull();
  });

  it("puts each owner's stage on it, keeping the stages installed before", async () => {
    open();
    const undoPractice = installStudyPieces({ stages: { practice: ({ unit }) => <p>{`Practice for ${unit}`}</p> } });
    const undoDump = installStudyPieces({ stages: { dump: ({ unit, week }) => <p>{`Import into ${unit} week ${week}`}</p> } });
    try {
      show("/study/COMP1511?week=3&mode=dump");
      expect(await screen.findByText("Import into COMP1511 week 3")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Exam prep" }));
      expect(await screen.findByText("Practice for COMP1511")).toBeTruthy();
    } finally {
      undoDump();
      undoPractice();
    }
    show("/study/COMP1511?mode=dump");
    expect(await screen.findAllByText("Importing notes is not available yet")).toBeTruthy();
  });
});
