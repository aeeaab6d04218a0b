import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, AssistantOpenProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { getSession, SESSIONS_KEY } from "../study";
import { ClassSessionScreen } from "./ClassSession";

const open = notesPages();
const NOW = new Date(2026, 2, 9, 10);

function show(stream: "lecture" | "tutorial", week = 3) {
  const data = sampleAppData(NOW);
  return render(
    <AppDataProvider data={{ ...data, live: { ...data.live, desktop: true, canvasConfigured: false, ai: false } }}>
      <MemoryRouter>
        <AssistantOpenProvider>
          <ClassSessionScreen unit="COMP1511" week={week} stream={stream} />
        </AssistantOpenProvider>
      </MemoryRouter>
    </AppDataProvider>,
  );
}

describe("the class session screen", () => {
  it("keeps typing in the app, files it on Save, and says Make is off without an AI provider", async () => {
    const page = open();
    localStorage.removeItem(SESSIONS_KEY);
    show("lecture");
    expect(await screen.findByText("Week 3 lecture, COMP1511")).toBeTruthy();
    expect(screen.getByText("Not filed yet")).toBeTruthy();
    expect(await screen.findByText("No files in week 03 yet")).toBeTruthy();
    expect(screen.getByText(/^No AI provider is connected, so Make stays switched off\./)).toBeTruthy();
    expect((screen.getByRole("button", { name: "Clean notes" }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.change(screen.getByRole("textbox", { name: "My notes" }), { target: { value: "Cells divide." } });
    expect(screen.getByText("Unsaved changes")).toBeTruthy();
    await waitFor(() => expect(getSession("COMP1511", "lecture", 3).notes).toBe("Cells divide."), { timeout: 3000 });
    expect(page.has("COMP1511/Lectures/Week 03/notes.md")).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getByText("Filed")).toBeTruthy(), { timeout: 3000 });
    await waitFor(() => expect(page.get("COMP1511/Lectures/Week 03/notes.md")).toMatch(/\n\nCells divide\.\n$/), { timeout: 4000 });
  });

  it("flags a tutorial week for revision", async () => {
    open();
    localStorage.removeItem(SESSIONS_KEY);
    show("tutorial", 4);
    fireEvent.click(await screen.findByRole("button", { name: "Flag for revision" }));
    expect(screen.getByRole("button", { name: "Flagged for revision" }).getAttribute("title")).toBe("Flagged weeks go to the front of the Exams revision queue for COMP1511");
    expect(getSession("COMP1511", "tutorial", 4).flagged).toBe(true);
    fireEvent.click(screen.getByRole("tab", { name: "Went wrong" }));
    expect(screen.getByText("Exams shows this first when it builds your revision queue.")).toBeTruthy();
  });
});
