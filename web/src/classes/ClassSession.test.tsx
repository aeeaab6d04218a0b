import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, AssistantOpenProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { getSession, patchSession, SESSIONS_KEY } from "../study";
import { makeRecapAudio, recapAudio } from "../voice";
import { ClassSessionScreen } from "./ClassSession";

const open = notesPages();
const NOW = new Date(2026, 2, 9, 10);

function show(stream: "lecture" | "tutorial", week = 3, ai = false) {
  const data = sampleAppData(NOW);
  return render(
    <AppDataProvider data={{ ...data, live: { ...data.live, desktop: true, canvasConfigured: false, ai } }}>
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

  it("shows a chosen solution file in a tutorial's Solution tab, and Pick another file forgets it", async () => {
    const page = open();
    localStorage.removeItem(SESSIONS_KEY);
    page.put("COMP1511/Tutorials/Week 05/Tutorial 5 questions.txt", "# Questions\n");
    page.put("COMP1511/Tutorials/Week 05/Tutorial 5 solutions.txt", "# Worked solutions\n");
    show("tutorial", 5);
    fireEvent.click(await screen.findByRole("tab", { name: "Solution" }));
    const row = (await screen.findByText("Tutorial 5 solutions.txt")).closest("li")!;
    fireEvent.click(within(row).getByRole("button", { name: "Open" }));
    const filed = "The released solution is on the left, filed at COMP1511/Tutorials/Week 05/Tutorial 5 solutions.txt";
    expect(await screen.findByText(filed)).toBeTruthy();
    expect(getSession("COMP1511", "tutorial", 5).solutionFile?.path).toBe("COMP1511/Tutorials/Week 05/Tutorial 5 solutions.txt");
    // The question sheet stays the tutorial's document.
    expect(getSession("COMP1511", "tutorial", 5).questions?.path).toBe("COMP1511/Tutorials/Week 05/Tutorial 5 questions.txt");

    fireEvent.click(screen.getByRole("menuitem", { name: "Pick another file" }));
    expect(getSession("COMP1511", "tutorial", 5).solutionFile).toBeNull();
    expect(screen.queryByText(filed)).toBeNull();
    expect(getSession("COMP1511", "tutorial", 5).questions?.path).toBe("COMP1511/Tutorials/Week 05/Tutorial 5 questions.txt");
  });

  it("offers Add a recording in the transcript, fixed to this lecture", async () => {
    open();
    localStorage.removeItem(SESSIONS_KEY);
    show("lecture", 6);
    fireEvent.click(await screen.findByRole("button", { name: "Add a recording" }));
    const form = await screen.findByRole("form", { name: "Add a recording" });
    // No kind, unit or week to pick: the recording is this lecture's.
    expect(within(form).queryByRole("combobox")).toBeNull();
    expect(within(form).queryByLabelText("Unit")).toBeNull();
  });

  it("opens a recap already made on Listen, without writing it again", async () => {
    open();
    localStorage.removeItem(SESSIONS_KEY);
    const recap = { file: "recap.md", text: "---\nkind: recap\n---\n\nCells divide, in short.", at: NOW.getTime(), path: "COMP1511/Lectures/Week 07/recap.md" };
    patchSession("COMP1511", "lecture", 7, { notes: "Cells divide by mitosis into two daughter cells.", generated: { recap } });
    show("lecture", 7, true);
    const listen = await screen.findByRole("button", { name: "Listen" });
    expect((listen as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(listen);
    await waitFor(() => expect(screen.getByRole("tab", { name: "Recap" }).getAttribute("aria-selected")).toBe("true"));
    expect(screen.getByText("Cells divide, in short.")).toBeTruthy();
    expect(screen.queryByText("Writing the recap")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(getSession("COMP1511", "lecture", 7).generated.recap?.at).toBe(NOW.getTime());
  });

  it("shows the recap's audio being made on Listen, and Stop ends it", async () => {
    open();
    localStorage.removeItem(SESSIONS_KEY);
    const script = "COMP1511/Lectures/Week 08/recap.md";
    const recap = { file: "recap.md", text: "---\nkind: recap\n---\n\nCells divide. They copy first. Then they split.", at: NOW.getTime(), path: script };
    patchSession("COMP1511", "lecture", 8, { notes: "Cells divide by mitosis into two daughter cells.", generated: { recap } });
    show("lecture", 8, true);
    await screen.findByRole("button", { name: "Listen" });
    // A render that reads the second of three sentences, then waits until it is stopped.
    const written: string[] = [];
    const made = makeRecapAudio(
      { scriptPath: script, text: "Cells divide. They copy first. Then they split." },
      {
        write: async (path) => void written.push(path),
        remove: async () => undefined,
        render: ({ onProgress, signal }) => {
          onProgress?.(1, 3);
          return new Promise((_, reject) => signal?.addEventListener("abort", () => reject(new Error("stopped"))));
        },
      },
    );
    expect(await screen.findByText("Wemi is reading the recap out loud, sentence 2 of 3.")).toBeTruthy();
    const button = screen.getByRole("button", { name: "Making the audio" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    // A new script now would leave the sound reading the old one, so the recap is not made again yet.
    fireEvent.click(screen.getByRole("tab", { name: "Recap" }));
    expect((screen.getByRole("button", { name: "Make again" }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(await made).toBe(false);
    await waitFor(() => expect(screen.queryByText(/reading the recap out loud/)).toBeNull());
    expect(recapAudio.phase(script)).toBe("idle");
    expect(written).toEqual([]);
    expect((screen.getByRole("button", { name: "Listen" }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByRole("button", { name: "Stop" })).toBeNull();
    expect((screen.getByRole("button", { name: "Make again" }) as HTMLButtonElement).disabled).toBe(false);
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
