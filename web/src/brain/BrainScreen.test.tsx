import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { BrainScreen } from "./BrainScreen";

const open = notesPages();
const NOW = new Date(2026, 2, 9, 10);
let where = "";

function Where() {
  const location = useLocation();
  where = location.pathname + location.search;
  return null;
}

function show(path = "/brain") {
  return render(
    <AppDataProvider data={sampleAppData(NOW)}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/brain" element={<BrainScreen />} />
        </Routes>
        <Where />
      </MemoryRouter>
    </AppDataProvider>,
  );
}

function fill(page: ReturnType<typeof open>) {
  page.put("COMP1511/_unit.md", "# COMP1511\n");
  page.put("COMP1511/Lectures/Week 03/notes.md", "# Pointers\n\nAn address in memory. See [[Arrays]].\n");
  page.put("COMP1511/Notes/Arrays.md", "# Arrays\n\nValues side by side, linked from [[notes]].\n");
  page.put("ideas.md", "# Ideas\n\nA thought with no unit.\n");
  page.put("README.md", "# Readme\n");
}

const shelf = (name: string) => within(screen.getByRole("navigation", { name: "Shelves" })).getByRole("button", { name: new RegExp(`^${name}`) });

describe("the Brain library", () => {
  it("shows the shelves with their counts and a lower-case week shelf opens that week", async () => {
    const page = open();
    fill(page);
    show("/brain?shelf=unit:comp1511:w3");
    await screen.findByText("1 notes · COMP1511, Week 03", undefined, { timeout: 5000 });
    expect(screen.getByText("Tuvora · 4 notes")).toBeTruthy();
    expect(shelf("All notes").textContent).toBe("All notes4");
    expect(shelf("To sort").textContent).toBe("To sort1");
    expect(shelf("Everything else").textContent).toBe("Everything else1");
    expect(within(screen.getByRole("region", { name: "Notes on this shelf" })).getByText("Pointers")).toBeTruthy();
  });

  it("searches the shelf, and files a quick capture into the open unit's Notes folder", async () => {
    const page = open();
    fill(page);
    show("/brain?shelf=unit:COMP1511");
    await screen.findByText("2 notes · COMP1511", undefined, { timeout: 5000 });
    fireEvent.change(screen.getByRole("searchbox", { name: "Search this shelf" }), { target: { value: "side by side" } });
    await screen.findByText("1 notes · COMP1511", undefined, { timeout: 5000 });
    expect(screen.getByText("Filed in COMP1511 notes, from the shelf you have open")).toBeTruthy();
    fireEvent.change(screen.getByRole("textbox", { name: "Quick capture" }), { target: { value: "Ask about malloc" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Capture" }));
    });
    await waitFor(() => expect(page.has("COMP1511/Notes/ask-about-malloc.md")).toBe(true));
    expect(page.get("COMP1511/Notes/ask-about-malloc.md")).toMatch(/^---\ntags: \[note, vrelmast, comp1511\]\ncreated: .*\nunit: COMP1511\n---\n\n# Ask about malloc\n\n\n$/);
  });

  it("says when there is no notes folder", async () => {
    open({ makeRoot: false });
    show();
    await screen.findByText("No notes folder yet", undefined, { timeout: 5000 });
    expect(screen.getByRole("button", { name: "Open settings" })).toBeTruthy();
  });

  it("the graph section names its notes, links and clusters, and Most linked opens a note in the Library", async () => {
    const page = open();
    fill(page);
    // The page's canvas draws nothing here: jsdom has no 2D context.
    HTMLCanvasElement.prototype.getContext = (() => null) as never;
    show("/brain?tab=graph");
    await screen.findByRole("img", { name: "Note graph: 5 notes, 1 links, 2 clusters" }, { timeout: 5000 });
    expect(screen.getByText(/^5 notes, 1 links, 2 connected\. Click a note to open it/)).toBeTruthy();
    fireEvent.click(within(screen.getByText("Most linked").closest(".card") as HTMLElement).getByRole("button", { name: /^Arrays/ }));
    expect(where).toBe("/brain?note=COMP1511%2FNotes%2FArrays.md");
  });
});
