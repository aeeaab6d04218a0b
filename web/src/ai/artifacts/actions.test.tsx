import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { useLocation } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { unitBlocks } from "../../courses";
import { routes, useApp } from "../../frame";
import { assistantNoteServices } from "../../notes";
import { notesPages } from "../../notes/testing";
import { setIncognito } from "../chats";
import { FrameHarness, liveData } from "../assistant/testing";
import { installTurnServices } from "../turn";
import { ArtifactPiecesProvider, ArtifactView, calendarBlocks, saveTarget, type ArtifactPieces, type ArtifactRecord } from ".";

const open = notesPages();
afterEach(() => {
  setIncognito(false);
  localStorage.clear();
});

const record = (kind: string, content: string, id = "a1", title = "Deck"): ArtifactRecord => ({
  id,
  kind,
  title,
  language: "",
  versions: [{ n: 1, content, at: "2026-03-09T00:00:00.000Z", turn: 0 }],
});
const DECK = "Q: What is NPV?\nA: Present value less cost.\n\nQ: What is IRR?\nA: The rate at which NPV is 0.\n\nQ: What is WACC?\nA: The blended cost of capital.";
const PLAN = JSON.stringify({
  blocks: [
    { date: "2026-03-10", start: "09:00", end: "10:00", unit: "COMP1511", title: "Loops", why: "Lab on Friday" },
    { date: "2026-03-11", start: "14:30", end: "15:30", title: "Past paper" },
  ],
});

function Probe() {
  const { toastMessage } = useApp();
  const { pathname, search } = useLocation();
  return (
    <>
      <output aria-label="toast">{toastMessage ?? ""}</output>
      <output aria-label="location">{pathname + search}</output>
    </>
  );
}

function show(node: ReactNode, pieces: ArtifactPieces = {}) {
  const tree = (n: ReactNode) => (
    <FrameHarness data={liveData()}>
      <ArtifactPiecesProvider value={pieces}>
        {n}
        <Probe />
      </ArtifactPiecesProvider>
    </FrameHarness>
  );
  const r = render(tree(node));
  return { ...r, again: (n: ReactNode) => r.rerender(tree(n)) };
}
const toast = () => screen.getByRole("status", { name: "toast" }).textContent;
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const unitTarget = saveTarget(null, { code: "COMP1511", name: "Programming Fundamentals" });
const noUnit = saveTarget(null, null);

describe("adding a deck to Revise", { timeout: 20_000 }, () => {
  it("files the ticked cards under the chosen unit once, and remembers it for the version", async () => {
    open();
    const filed: unknown[] = [];
    const pieces: ArtifactPieces = {
      fileCards: async (where, cards) => {
        filed.push({ where, cards });
        return { added: cards.length };
      },
    };
    const view = <ArtifactView artifact={record("flashcards", DECK)} version={null} target={noUnit} chat="chat-1" />;
    const { unmount } = show(view, pieces);
    expect(button("Add 3 cards to Revise").disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "What is IRR?" }));
    fireEvent.change(screen.getByRole("combobox", { name: "Unit to file the cards under" }), { target: { value: "COMP1511" } });
    fireEvent.click(button("Add 2 cards to Revise"));
    await waitFor(() => expect(toast()).toBe("2 cards added to Revise. They wait there for your yes."));
    expect(filed).toEqual([
      {
        where: { unit: "COMP1511", source: "Wemi: Deck" },
        cards: [
          { front: "What is NPV?", back: "Present value less cost." },
          { front: "What is WACC?", back: "The blended cost of capital." },
        ],
      },
    ]);
    expect(button("Added to Revise").disabled).toBe(true);
    expect(screen.getByRole("link", { name: "Open Revise" }).getAttribute("href")).toBe("/revise?unit=COMP1511");
    unmount();
    show(view, pieces);
    expect(button("Added to Revise").disabled).toBe(true);
  });

  it.each([
    ["no cards ticked", false, (s: typeof screen) => s.getAllByRole("checkbox").forEach((c) => fireEvent.click(c)), "Add 0 cards to Revise"],
    ["incognito on", true, () => {}, "Add 3 cards to Revise"],
  ])("is not offered to press with %s", (_name, incognito, act, label) => {
    open();
    setIncognito(incognito);
    show(<ArtifactView artifact={record("flashcards", DECK)} version={null} target={unitTarget} chat="chat-2" />, { fileCards: async () => ({ added: 0 }) });
    act(screen);
    expect(button(label).disabled).toBe(true);
    if (incognito) expect(button(label).title).toBe("Incognito is on, so nothing is written to your notes.");
  });

  it("toasts a failure and lets the student try again", async () => {
    open();
    show(<ArtifactView artifact={record("flashcards", DECK)} version={null} target={unitTarget} chat="chat-3" />, {
      fileCards: async () => {
        throw new Error("Cards need a unit code to be filed under");
      },
    });
    fireEvent.click(button("Add 3 cards to Revise"));
    await waitFor(() => expect(toast()).toBe("Cards need a unit code to be filed under"));
    expect(button("Add 3 cards to Revise").disabled).toBe(false);
  });

  it("is left out while nothing files cards", () => {
    open();
    show(<ArtifactView artifact={record("flashcards", DECK)} version={null} target={unitTarget} chat="chat-4" />);
    expect(screen.queryByRole("button", { name: /to Revise/ })).toBeNull();
  });
});

describe("adding a plan to the calendar", { timeout: 20_000 }, () => {
  it.each([
    ["a block's own unit wins over the chosen one", [{ unit: "COMP1511", why: "Lab" }], "MATH1131", [["COMP1511", "COMP1511-wemi-a2-2026-03-10-0900", "Lab"]]],
    ["a block naming none takes the chosen unit and a why of its own", [{ unit: null, why: null }], "MATH1131", [["MATH1131", "MATH1131-wemi-a2-2026-03-10-0900", "From Wemi: Week plan"]]],
    ["a block with neither is left out", [{ unit: null, why: null }], null, []],
  ])("%s", (_name, given, chosen, expected) => {
    const blocks = given.map((b) => ({ date: "2026-03-10", start: "09:00", end: "10:00", title: "Loops", ...b }));
    const out = calendarBlocks(blocks, chosen, { id: "a2", title: "Week plan" });
    expect(out.map((e) => [e.unit, e.block.id, e.block.why])).toEqual(expected);
    for (const e of out) expect(e.block).toMatchObject({ date: "2026-03-10", start: "09:00", end: "10:00", title: "Loops", week: null, kind: "review" });
  });

  it("puts every block on its unit's study plan, asking a unit for those naming none", async () => {
    open();
    show(<ArtifactView artifact={record("study_plan", PLAN, "a2", "Week plan")} version={null} target={noUnit} chat="chat-5" />);
    expect(screen.getByText("Blocks are kept on this computer, the way Calendar's study blocks are, and you can remove each one there.")).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "Unit for blocks that name none" }), { target: { value: "MATH1131" } });
    fireEvent.click(button("Add to calendar"));
    await waitFor(() => expect(toast()).toBe("2 study blocks added to your calendar"));
    expect(unitBlocks("COMP1511").map((b) => b.id)).toEqual(["COMP1511-wemi-a2-2026-03-10-0900"]);
    expect(unitBlocks("MATH1131").map((b) => [b.id, b.why])).toEqual([["MATH1131-wemi-a2-2026-03-11-1430", "From Wemi: Week plan"]]);
    expect(button("Added to calendar").disabled).toBe(true);
    expect(screen.getByRole("link", { name: "Open Calendar" }).getAttribute("href")).toBe("/calendar");
  });
});

describe("opening a saved version in Brain", { timeout: 20_000 }, () => {
  it("waits for the save, then opens the note it made", async () => {
    const page = open();
    const undo = installTurnServices(assistantNoteServices());
    try {
      show(<ArtifactView artifact={record("document", "# Rates\n\nNine per cent.", "a3", "Rates")} version={null} target={noUnit} chat="chat-6" />);
      expect(button("Open in Brain").disabled).toBe(true);
      expect(button("Open in Brain").title).toBe("Save it first");
      await act(async () => fireEvent.click(button("Save to notes")));
      await waitFor(() => expect(button("Open in Brain").disabled).toBe(false));
      expect(page.has("Notes/Rates (Wemi).md")).toBe(true);
      fireEvent.click(button("Open in Brain"));
      expect(screen.getByRole("status", { name: "location" }).textContent).toBe(routes.brain("Notes/Rates (Wemi).md"));
    } finally {
      undo();
    }
  });
});
