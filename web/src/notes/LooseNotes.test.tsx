import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData, useApp } from "../frame";
import { newLooseNoteId, readLooseNotes, saveLooseNote, type LooseNote } from ".";
import { LooseNotesList } from "./LooseNotes";
import { notesPages } from "./testing";

const open = notesPages();
const NOW = Date.UTC(2026, 2, 2, 9, 0);
const note = (over: Partial<LooseNote> = {}): LooseNote => ({ id: newLooseNoteId(NOW), unit: "COMP1511", title: "Tutor said", text: "Read chapter 3", createdAt: NOW, updatedAt: NOW, path: null, ...over });

function Toast() {
  const { toastMessage } = useApp();
  return <p data-testid="toast">{toastMessage ?? ""}</p>;
}

function show(unit: string | null | undefined = "COMP1511") {
  return render(
    <AppDataProvider data={sampleAppData(new Date(NOW))}>
      <LooseNotesList unit={unit} />
      <Toast />
    </AppDataProvider>,
  );
}

const list = () => screen.getByRole("region", { name: "Notes without a week" });
const dialog = () => screen.getByRole("dialog");
const toast = () => screen.getByTestId("toast").textContent;
const submit = () => dialog().querySelector<HTMLButtonElement>("button[type=submit]")!;

describe("notes without a week", () => {
  it("lists the unit's notes newest first and searches their titles and text", async () => {
    open();
    await saveLooseNote(note({ id: "n:a", title: "Tutor said", text: "Read chapter 3" }), NOW);
    await saveLooseNote(note({ id: "n:b", title: "Group plan", text: "Meet on Friday" }), NOW + 1000);
    await saveLooseNote(note({ id: "n:c", unit: "MATH1131", title: "Limits", text: "chapter 2" }), NOW + 2000);
    show();
    const rows = () => within(list()).queryAllByRole("listitem").map((li) => li.querySelector(".loose-title")?.textContent);
    expect(rows()).toEqual(["Group plan", "Tutor said"]);
    expect(within(list()).getAllByRole("listitem")[1].textContent).toContain("3 words · Mon 2 Mar");

    const search = screen.getByRole("searchbox", { name: "Search notes" });
    expect(search.getAttribute("placeholder")).toBe("Search these notes");
    fireEvent.change(search, { target: { value: "CHAPTER" } });
    expect(rows()).toEqual(["Tutor said"]);
    fireEvent.change(search, { target: { value: "nowhere" } });
    expect(screen.getByText("Nothing matches")).toBeTruthy();
    expect(screen.getByText("No note here has those words in its title or body.")).toBeTruthy();
  });

  it("says what goes here when the unit has no loose notes", () => {
    open();
    show("PSYC1001");
    expect(screen.getByText("No loose notes yet")).toBeTruthy();
    fireEvent.change(screen.getByRole("searchbox", { name: "Search notes" }), { target: { value: "tutor" } });
    expect(screen.getByText("No loose notes yet")).toBeTruthy();
  });

  it("opens a note from the file as it reads now, and saving moves it to its new title's file", async () => {
    const page = open();
    const saved = (await saveLooseNote(note(), NOW)).note;
    expect(saved.path).toBe("COMP1511/Notes/tutor-said.md");
    // Edited outside the app since it was filed.
    page.put(saved.path!, page.get(saved.path!).replace("Read chapter 3", "Read chapter 3 and 4"));
    show();
    fireEvent.click(within(list()).getByText("Tutor said"));
    await waitFor(() => expect(screen.getByRole("dialog")).toBeTruthy());
    const text = within(dialog()).getByLabelText(/^Text/) as HTMLTextAreaElement;
    expect(text.value).toBe("Read chapter 3 and 4");
    expect(submit().textContent).toBe("Close");
    expect(within(dialog()).queryByText("Unsaved")).toBeNull();

    fireEvent.change(within(dialog()).getByLabelText("Title"), { target: { value: "Tutor said, week 2" } });
    fireEvent.change(text, { target: { value: "Read chapter 3 and 4\n\n- [[Arrays]]" } });
    expect(within(dialog()).getByText("Unsaved")).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole("button", { name: "Save and close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(page.has("COMP1511/Notes/tutor-said.md")).toBe(false);
    expect(page.get("COMP1511/Notes/tutor-said-week-2.md")).toMatch(/\n# Tutor said, week 2\n\nRead chapter 3 and 4\n\n- \[\[Arrays\]\]\n$/);
    expect(toast()).toBe("Filed in COMP1511/Notes/tutor-said-week-2.md");
    expect(readLooseNotes()[saved.id]).toMatchObject({ title: "Tutor said, week 2", path: "COMP1511/Notes/tutor-said-week-2.md" });
  });

  it("moves a note to another unit's Notes folder when its unit chip changes", async () => {
    const page = open();
    await saveLooseNote(note(), NOW);
    show(undefined);
    fireEvent.click(within(list()).getByText("Tutor said"));
    await waitFor(() => expect(screen.getByRole("dialog")).toBeTruthy());
    const units = within(dialog()).getByRole("group", { name: "Unit" });
    expect(within(units).getByRole("button", { name: "COMP1511" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(within(units).getByRole("button", { name: "MATH1131" }));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Save and close" }));
    await waitFor(() => expect(page.has("MATH1131/Notes/tutor-said.md")).toBe(true));
    expect(page.has("COMP1511/Notes/tutor-said.md")).toBe(false);
    expect(page.get("MATH1131/Notes/tutor-said.md")).toContain("unit: MATH1131\n");
  });

  it("a blank note cannot be filed empty, and files once it has a title", async () => {
    const page = open();
    show();
    fireEvent.click(screen.getByRole("button", { name: "Blank note" }));
    expect(within(dialog()).getByText("Give it a title or some text and it will be filed.")).toBeTruthy();
    expect(submit().disabled).toBe(true);
    fireEvent.change(within(dialog()).getByLabelText("Title"), { target: { value: "Reading list" } });
    expect(submit().textContent).toBe("Save and close");
    expect(submit().disabled).toBe(false);
    fireEvent.click(submit());
    await waitFor(() => expect(page.has("COMP1511/Notes/reading-list.md")).toBe(true));
    await waitFor(() => expect(within(list()).getByText("Reading list")).toBeTruthy());
  });

  it("deletes a note's file and entry, and Undo files it again", async () => {
    const page = open();
    const saved = (await saveLooseNote(note(), NOW)).note;
    let undo: (() => void) | null = null;
    function Undo() {
      undo = useApp().toastUndo;
      return null;
    }
    render(
      <AppDataProvider data={sampleAppData(new Date(NOW))}>
        <LooseNotesList unit="COMP1511" />
        <Toast />
        <Undo />
      </AppDataProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Delete Tutor said" }));
    await waitFor(() => expect(toast()).toBe("Tutor said: deleted"));
    expect(page.has(saved.path!)).toBe(false);
    expect(readLooseNotes()).toEqual({});
    expect(screen.getByText("No loose notes yet")).toBeTruthy();

    await act(async () => undo!());
    await waitFor(() => expect(page.has(saved.path!)).toBe(true));
    expect(Object.keys(readLooseNotes())).toEqual([saved.id]);
  });

  it("without a notes folder the editor keeps the note in the app and the list says it is not filed", async () => {
    open({ makeRoot: false });
    show();
    fireEvent.click(screen.getByRole("button", { name: "Blank note" }));
    await waitFor(() => expect(within(dialog()).getByText("Kept in the app. Choose your notes folder in Settings and save again to write it to disk.")).toBeTruthy());
    fireEvent.change(within(dialog()).getByLabelText("Title"), { target: { value: "Plan" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Save and close" }));
    await waitFor(() => expect(toast()).toBe("Plan: saved"));
    expect(within(list()).getByRole("listitem").textContent).toContain(" · not filed yet");
  });
});
