import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, AssistantOpenProvider, sampleAppData, type AppData } from "../frame";
import { notesPages } from "../notes/testing";
import { getSession, SESSIONS_KEY, StudyPiecesProvider, StudyScreen } from "../study";
import { ClassSessionScreen } from "./ClassSession";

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
    <AppDataProvider data={{ ...data, live: { ...data.live, desktop: true, canvasConfigured: false } }}>
      <MemoryRouter initialEntries={[path]}>
        <AssistantOpenProvider>
          <StudyPiecesProvider value={{ stages: { session: ClassSessionScreen } }}>
            <Routes>
              <Route path="/today" element={<p>Today page</p>} />
              <Route path="/study" element={<StudyScreen />} />
              <Route path="/study/:code" element={<StudyScreen />} />
            </Routes>
          </StudyPiecesProvider>
        </AssistantOpenProvider>
        <Where />
      </MemoryRouter>
    </AppDataProvider>,
  );
}

const head = () => document.querySelector<HTMLElement>(".class-head")!;
const material = () => screen.getByRole("region", { name: "Class material" });
const writing = () => screen.getByRole("region", { name: "Your writing" });

describe("the Study hub inside the class session", () => {
  it("puts the choosers in the session's header and the ways to study over the material, and a stage takes the document's place beside the notes", async () => {
    open();
    localStorage.removeItem(SESSIONS_KEY);
    show("/study/COMP1511?week=3&mode=lecture");
    expect(await screen.findByText("Week 3 lecture, COMP1511")).toBeTruthy();
    // The hub's own page header gives way to the session's.
    expect(screen.queryByRole("heading", { name: "Study" })).toBeNull();
    expect((within(head()).getByRole("combobox", { name: "Unit" }) as HTMLSelectElement).value).toBe("COMP1511");
    expect((within(head()).getByRole("combobox", { name: "Week" }) as HTMLSelectElement).value).toBe("3");
    expect(within(head()).getByRole("link", { name: "View all notes" })).toBeTruthy();
    // The nav row comes first in the header.
    expect(head().firstElementChild?.classList.contains("class-nav")).toBe(true);
    const tabs = within(material()).getByRole("group", { name: "What you are studying" });
    expect(material().firstElementChild).toBe(tabs);
    expect(within(tabs).getByRole("button", { name: "Lecture" }).getAttribute("aria-pressed")).toBe("true");
    expect(await within(material()).findByText("No files in week 03 yet")).toBeTruthy();

    fireEvent.change(within(writing()).getByRole("textbox", { name: "My notes" }), { target: { value: "Cells divide." } });
    fireEvent.click(within(tabs).getByRole("button", { name: "Flashcards" }));
    expect(await within(material()).findByText("Nothing due for COMP1511 today")).toBeTruthy();
    expect(where).toBe("/study/COMP1511?week=3&mode=flashcards");
    // The lecture's writing stays, with what was typed, and the document's parts are gone.
    expect((within(writing()).getByRole("textbox", { name: "My notes" }) as HTMLTextAreaElement).value).toBe("Cells divide.");
    expect(screen.getByText("Week 3 lecture, COMP1511")).toBeTruthy();
    expect(within(material()).queryByText("No files in week 03 yet")).toBeNull();
    expect(within(material()).getByRole("heading", { name: "Flashcards" })).toBeTruthy();
    expect(document.querySelector(".class-page")).toBeNull();
    await waitFor(() => expect(getSession("COMP1511", "lecture", 3).notes).toBe("Cells divide."), { timeout: 3000 });

    // The week chooser in the header moves the whole session, stage and all.
    fireEvent.change(within(head()).getByRole("combobox", { name: "Week" }), { target: { value: "5" } });
    expect(await screen.findByText("Week 5 lecture, COMP1511")).toBeTruthy();
    expect(where).toBe("/study/COMP1511?week=5&mode=flashcards");
    expect((within(writing()).getByRole("textbox", { name: "My notes" }) as HTMLTextAreaElement).value).toBe("");

    fireEvent.click(within(material()).getByRole("button", { name: "All choices" }));
    expect(await screen.findByText("What are you studying?")).toBeTruthy();
    expect(document.querySelector(".class-session")).toBeNull();
  });

  it("gives the tutorial the choosers, the notice of the class on now and the ways to study, but no stage", async () => {
    open();
    localStorage.removeItem(SESSIONS_KEY);
    const data = sampleAppData(NOW);
    const hour = (h: number) => new Date(2026, 2, 9, h).toISOString();
    data.timetable = { events: [{ unit: "MATH1131", title: "MATH1131 Tutorial", start: hour(9), end: hour(11), week: 3 }] };
    show("/study", data);
    expect(await screen.findByText("Week 3 tutorial, MATH1131")).toBeTruthy();
    const note = document.querySelector<HTMLElement>(".class-note")!;
    // The notice stands in the header's note line, between the header and the panes.
    expect(note.previousElementSibling).toBe(head());
    expect(within(note).getByText("Opened your MATH1131 tutorial notes because it is on now.")).toBeTruthy();
    expect(within(head()).getByRole("combobox", { name: "Unit" })).toBeTruthy();
    expect(within(material()).getByRole("group", { name: "What you are studying" })).toBeTruthy();
    expect(await within(material()).findByText("No tutorial files in week 03 yet")).toBeTruthy();
    expect(within(writing()).getByRole("textbox", { name: "My attempt" })).toBeTruthy();

    // Another way of studying drops the notice; Exam prep opens inside a lecture session.
    fireEvent.click(within(material()).getByRole("button", { name: "Exam prep" }));
    expect(await screen.findByText("Week 3 lecture, MATH1131")).toBeTruthy();
    expect(within(material()).getByRole("link", { name: "Exam plan and coverage" })).toBeTruthy();
    expect(screen.queryByText(/because it is on now/)).toBeNull();
    expect(document.querySelector(".class-note")).toBeNull();
  });

  it("leaves with Not now from the notice in the session's header", async () => {
    open();
    const data = sampleAppData(NOW);
    data.timetable = { events: [{ unit: "MATH1131", title: "Lecture", start: new Date(2026, 2, 9, 9).toISOString(), end: new Date(2026, 2, 9, 11).toISOString() }] };
    show("/study", data);
    const note = await waitFor(() => {
      const el = document.querySelector<HTMLElement>(".class-note");
      expect(el).toBeTruthy();
      return el!;
    });
    fireEvent.click(within(note).getByRole("button", { name: "Not now" }));
    expect(await screen.findByText("Today page")).toBeTruthy();
  });
});
