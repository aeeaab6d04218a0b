import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { describe, expect, it } from "vitest";
import { BrainPiecesProvider, BrainScreen } from "../brain";
import { AppDataProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { LOCKS } from "./editor";
import { NoteReader } from "./NoteReader";

const open = notesPages();
let where = "";

function Where() {
  const location = useLocation();
  where = decodeURIComponent(location.search);
  return null;
}

function show(path: string) {
  return render(
    <AppDataProvider data={sampleAppData(new Date(2026, 2, 9, 10))}>
      <BrainPiecesProvider value={{ Reader: NoteReader }}>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route path="/brain" element={<BrainScreen />} />
          </Routes>
          <Where />
        </MemoryRouter>
      </BrainPiecesProvider>
    </AppDataProvider>,
  );
}

describe("the note reader", () => {
  it("keeps raw HTML as text, says why a session note is locked, and a wikilink opens its note with backlinks", async () => {
    const page = open();
    page.put("COMP1511/_unit.md", "# COMP1511\n");
    page.put("COMP1511/Lectures/Week 03/notes.md", '# Pointers\n\nSee [[Arrays]]. <img src="x" onerror="alert(1)"> <!-- hidden -->\n');
    page.put("COMP1511/Notes/Arrays.md", "# Arrays\n\nValues side by side.\n");
    const { container } = show("/brain?note=COMP1511/Lectures/Week 03/notes.md");
    await screen.findByRole("heading", { name: "Pointers" }, { timeout: 15000 });
    const reader = container.querySelector(".reader")!;
    expect(reader.querySelector("img")).toBeNull();
    expect(reader.textContent).toContain('<img src="x" onerror="alert(1)">');
    expect(reader.textContent).not.toContain("hidden");
    expect(screen.getByText(LOCKS.session)).toBeTruthy();
    expect((screen.getByRole("button", { name: "Rename" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole("button", { name: "Show in Files" })).toBeTruthy();

    fireEvent.click(reader.querySelector(".wikilink")!);
    await waitFor(() => expect(where).toContain("note=COMP1511/Notes/Arrays.md"));
    await screen.findByRole("heading", { name: "Arrays" }, { timeout: 15000 });
    expect(container.querySelector(".reader-backlinks")!.textContent).toContain("Pointers");
    expect((screen.getByRole("button", { name: "Rename" }) as HTMLButtonElement).disabled).toBe(false);
  }, 30000);

  it("says nothing is open on a shelf with no notes", async () => {
    const page = open();
    page.put("COMP1511/_unit.md", "# COMP1511\n");
    page.put("COMP1511/Notes/Arrays.md", "# Arrays\n");
    show("/brain?shelf=sort");
    const reader = await screen.findByRole("region", { name: "Reader" }, { timeout: 15000 });
    await waitFor(() => expect(reader.textContent).toContain("Nothing open"));
    expect(reader.textContent).toContain("Pick a note on the shelf and it opens here.");
  }, 30000);
});
