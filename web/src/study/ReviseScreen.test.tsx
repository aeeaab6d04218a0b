import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { ankiFileName, ankiText } from "./anki";
import { invalidateSources } from "./filing";
import { ReviseScreen } from "./ReviseScreen";
import { STORE_KEY } from "./store";

const open = notesPages();
const NOW = new Date(2026, 2, 9, 10);

function show(path = "/revise") {
  invalidateSources();
  return render(
    <AppDataProvider data={sampleAppData(NOW)}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/revise" element={<ReviseScreen />} />
        </Routes>
      </MemoryRouter>
    </AppDataProvider>,
  );
}

const stored = () => JSON.parse(localStorage.getItem(STORE_KEY) ?? "{}") as Record<string, { lastGrade: number | null }>;

describe("the review session", () => {
  it("grades nothing before the answer, then grades with the keys until the queue is empty", async () => {
    const page = open();
    page.put("COMP1511/Revise/Week 02 lecture.md", "# Week 02 lecture\n## Cards\n### What is a pointer?\nAn address.\n");
    show("/revise?review=1");
    await screen.findByText("What is a pointer?", undefined, { timeout: 5000 });
    fireEvent.keyDown(window, { key: "1" });
    expect(stored()).toEqual({});
    fireEvent.keyDown(window, { key: "2", ctrlKey: true });
    fireEvent.keyDown(window, { key: " " });
    await screen.findByText("An address.", undefined, { timeout: 5000 });
    fireEvent.keyDown(window, { key: "3" });
    await screen.findByText("1 reviewed. That is everything due today.", undefined, { timeout: 5000 });
    expect(Object.values(stored()).map((s) => s.lastGrade)).toEqual([4]);
  });
});

describe("cards to approve", () => {
  it("dropping the last card of a set with nothing else deletes its file", async () => {
    const page = open();
    page.put("COMP1511/Revise/drafted.md", "---\ngenerated_by: tuvora-ai\n---\n# Drafted\n## Cards\n### Only card\nIts answer.\n");
    show();
    await screen.findByText("Only card", undefined, { timeout: 5000 });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Drop" }));
    });
    await waitFor(() => expect(page.has("COMP1511/Revise/drafted.md")).toBe(false));
  });
});

describe("Anki export", () => {
  it("writes tab-separated HTML fields with the unit as a tag", () => {
    expect(ankiText({ unit: "COMP 1511", cards: [{ front: "Is **bold** & *it*?", back: 'Line "one"\nline\ttwo' }, { front: " ", back: "x" }] })).toBe(
      '#separator:tab\n#html:true\n#tags column:3\nIs <b>bold</b> &amp; <i>it</i>?\t"Line ""one""<br>line two"\tCOMP_1511\n',
    );
    expect(ankiText({ unit: null, cards: [] })).toBe("#separator:tab\n#html:true\n");
    expect(ankiFileName(' a/b: "c"  ')).toBe("a-b- -c-.txt");
    expect(ankiFileName("")).toBe("Cards.txt");
  });
});
