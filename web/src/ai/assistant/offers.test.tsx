import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Route, Routes, useLocation } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { acceptStudyBlock, unitBlocks } from "../../courses";
import { assistantNoteServices } from "../../notes";
import { notesPages } from "../../notes/testing";
import { installTurnServices, type Proposal } from "../turn";
import { ChatView } from "./ChatView";
import { AssistantProvider, useAssistant, type AssistantValue } from "./state";
import { FrameHarness, liveData, scripted } from "./testing";

const open = notesPages();
afterEach(() => localStorage.clear());

let state: AssistantValue;
let where = "";
function Probe() {
  state = useAssistant();
  where = useLocation().pathname;
  return null;
}

const NOTE: Proposal = { kind: "note", id: "p1", why: "You asked to keep this.", unit: "ECON1001", title: "Prospect theory" };

async function offered(proposal: Proposal) {
  const { engine, calls } = scripted();
  render(
    <FrameHarness data={liveData(true)}>
      <AssistantProvider engine={engine}>
        <Routes>
          <Route path="*" element={<><Probe /><ChatView open /></>} />
        </Routes>
      </AssistantProvider>
    </FrameHarness>,
  );
  let asked!: Promise<boolean>;
  act(() => {
    asked = state.ask("Can you file a note?");
  });
  await waitFor(() => expect(calls).toHaveLength(1));
  calls[0]!.emit({ type: "proposal", proposal });
  calls[0]!.resolve({ text: "I can file that." });
  await asked;
}

describe("offers in the chat", { timeout: 30_000 }, () => {
  it("carries out an accepted offer through its owner's action and opens what it made", async () => {
    open();
    const seen: Proposal[] = [];
    const undo = installTurnServices({
      proposals: {
        note: async (p) => {
          seen.push(p);
          return { result: "Note filed at ECON1001/Notes/Prospect theory.md", href: "/units/ECON1001/notes" };
        },
      },
    });
    try {
      await offered(NOTE);
      fireEvent.click(await screen.findByRole("button", { name: "Yes, do it" }));
      await screen.findByText("Note filed at ECON1001/Notes/Prospect theory.md");
      expect(seen).toEqual([NOTE]);
      expect(state.chat.find((m) => m.role === "proposal")).toMatchObject({ state: "done", href: "/units/ECON1001/notes" });
      await waitFor(() => expect(where).toBe("/units/ECON1001/notes"));
    } finally {
      undo();
    }
  });

  it("keeps a failed offer open with its reason and tries again", async () => {
    open();
    let tries = 0;
    const undo = installTurnServices({
      proposals: {
        note: async () => {
          if (tries++ === 0) throw new Error("The notes folder is read-only.");
          return { result: "Note filed at x.md", href: null };
        },
      },
    });
    try {
      await offered(NOTE);
      fireEvent.click(await screen.findByRole("button", { name: "Yes, do it" }));
      await screen.findByText("The notes folder is read-only.");
      expect(state.chat.find((m) => m.role === "proposal")).toMatchObject({ state: "open" });
      fireEvent.click(screen.getByRole("button", { name: "Try again" }));
      await screen.findByText("Note filed at x.md");
    } finally {
      undo();
    }
  });

  it("puts an accepted study block on the unit's plan and says when", async () => {
    open();
    const done = await acceptStudyBlock({ unit: "ECON1001", date: "2026-03-10", start: "14:00", end: "15:30", why: "Before the quiz." });
    expect(done).toEqual({ result: "Kept for Tue 10 Mar at 14:00", href: "/calendar" });
    expect(unitBlocks("ECON1001")).toEqual([
      expect.objectContaining({ id: "ECON1001-ask-2026-03-10-1400", date: "2026-03-10", start: "14:00", end: "15:30", title: "Study block", why: "Before the quiz.", week: null, kind: "review" }),
    ]);
  });

  it("files an accepted note in the notes folder, and refuses a workspace for an assessment no longer listed", async () => {
    const page = open();
    const offers = assistantNoteServices().proposals;
    const done = await offers.note({ unit: "ECON1001", title: "Prospect theory" });
    expect(done.result).toMatch(/^Note filed at ECON1001\/.+\.md$/);
    expect(page.has(done.result.slice("Note filed at ".length))).toBe(true);
    expect(done.href).toBe("/units/ECON1001/notes");
    await expect(offers.assignment({ unit: "", name: "", assessmentId: "gone" }, { assessments: [] })).rejects.toThrow(
      "That assessment is not in your list any more",
    );
    const ws = await offers.assignment({ unit: "ECON1001", name: "", assessmentId: "a1" }, { assessments: [{ id: "a1", name: "Essay", unit: "ECON1001" }] });
    expect(ws.result).toBe("Workspace ready: Essay");
    expect(ws.href).toBe("/units/ECON1001/assessments/a1");
  });
});
