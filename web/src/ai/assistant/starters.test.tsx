import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Scope } from "../turn";
import { greeting } from "./ChatView";
import { askMePhrase, greetingTexts, startersFor, type Starter } from "./starters";
import { ERASE_MS, GREETING_HOLD_MS, NEXT_MS, TYPE_MS, TypedGreeting } from "./TypedGreeting";

const shown = (s: Starter) => ("text" in s ? `${s.label} → ${s.text}` : `${s.label} ↗ ${s.to}`);

describe("startersFor", () => {
  const project = (dir: string, wemi?: string): Scope => ({ kind: "project", unit: "ECON1001", dir, assessmentId: null, label: "Essay", ...(wemi ? { wemi } : {}) });
  const RUBRIC = ["What the rubric rewards → What does the rubric reward most, criterion by criterion?", "Explain the brief → Explain the brief in plain words: what exactly am I being asked to do?", "What's left → What's left to do on this, in order?"];
  it.each<[string, Scope, boolean, string[]]>([
    [
      "an assistant project",
      project("Projects/Thesis", "p1"),
      false,
      ["What's in here → What's in this project's folder, and what matters most?", "Make flashcards → Make a flashcard deck from this project's knowledge", "Plan the work → Make a study plan for this project over the next two weeks"],
    ],
    ["an assistant project on an assignment folder", project("ECON1001/Assignments/Essay", "p1"), true, RUBRIC],
    ["an assignment folder", project("ECON1001/Assignments/Essay"), true, RUBRIC],
    ["a unit with an assessment", { kind: "unit", unit: "ECON1001", assessmentId: "a1", week: 3 }, true, RUBRIC],
    [
      "a unit week with notes",
      { kind: "unit", unit: "ECON1001", week: 3 },
      true,
      ["Summarise week 3 → Summarise week 3 of ECON1001 in five points", "Quiz me on week 3 → Quiz me on week 3 of ECON1001, one question at a time", "What did I miss → What's in the week 3 slides that my notes don't cover?"],
    ],
    ["a unit week without notes", { kind: "unit", unit: "ECON1001", week: 3 }, false, ["Summarise week 3 → Summarise week 3 of ECON1001 in five points", "Quiz me on week 3 → Quiz me on week 3 of ECON1001, one question at a time", "Explain → Explain "]],
    ["a unit", { kind: "unit", unit: "ECON1001" }, true, ["What's due in Microeconomics → What's due in ECON1001, and what is each worth?", "Explain → Explain ", "Quiz me → Quiz me on "]],
    ["no scope, with notes", { kind: "none" }, true, ["Plan my week ↗ /calendar", "Deadlines → What's due in the next two weeks?", "Explain → Explain ", "My notes → What do my notes say about "]],
    ["no scope, without notes", { kind: "none" }, false, ["Plan my week ↗ /calendar", "Deadlines → What's due in the next two weeks?", "Explain → Explain ", "Quiz me → Quiz me on "]],
  ])("for %s", (_, scope, notes, out) => {
    expect(startersFor(scope, notes, () => "Microeconomics").map(shown)).toEqual(out);
  });
});

describe("the panel's greeting", () => {
  it.each([
    [0, "Ana", "Good morning, Ana."],
    [11, null, "Good morning."],
    [12, "Ana", "Good afternoon, Ana."],
    [16, null, "Good afternoon."],
    [17, "Ana", "Good evening, Ana."],
    [23, null, "Good evening."],
  ])("at %i:59 for %s", (hour, name, said) => {
    expect(greeting(new Date(2026, 2, 9, hour, 59), name)).toBe(said);
  });
});

describe("the typed greeting", () => {
  it.each([
    ["What's due in the next two weeks?", "Ask me what's due in the next two weeks"],
    ["Does the rubric reward depth?", "Ask me does the rubric reward depth"],
    ["Can I resubmit?", "Ask me can I resubmit"],
    ["Quiz me on week 3 of ECON1001, one question at a time", "Ask me to quiz me on week 3 of ECON1001, one question at a time"],
    ["Summarize the reading", "Ask me to summarize the reading"],
    ["Compare the two models", "Ask me to compare the two models"],
    ["Isotopes in week 3", "Ask me about isotopes in week 3"],
    ["The brief in plain words", "Ask me about the brief in plain words"],
  ])("says %s as %s", (text, phrase) => {
    expect(askMePhrase(text)).toBe(phrase);
  });

  it("types only finished suggestions of three words or more", () => {
    expect(
      greetingTexts([
        { label: "Plan my week", to: "/calendar", hint: "" },
        { label: "Deadlines", text: "What's due in the next two weeks?" },
        { label: "Explain", text: "Explain " },
        { label: "Short", text: "Quiz me" },
        { label: "My notes", text: "What do my notes say about " },
      ]),
    ).toEqual(["What's due in the next two weeks?"]);
  });

  describe("timing", () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());
    const line = () => screen.getByRole("button", { name: "Put this in the box" }).textContent;
    // A millisecond at a time, so each step's render sets the next timer before time moves on.
    const wait = (ms: number) => {
      for (let i = 0; i < ms; i++) act(() => vi.advanceTimersByTime(1));
    };

    it("types, holds, erases and moves on to the next suggestion", () => {
      const onPick = vi.fn();
      render(<TypedGreeting texts={["Can I resubmit?", "Plan the essay"]} onPick={onPick} />);
      const first = "Ask me can I resubmit";
      expect(line()).toBe("");
      wait(TYPE_MS * 3);
      expect(line()).toBe("Ask");
      wait(TYPE_MS * (first.length - 3));
      expect(line()).toBe(first);
      wait(GREETING_HOLD_MS + ERASE_MS - 1);
      expect(line()).toBe(first);
      wait(1);
      expect(line()).toBe(first.slice(0, -1));
      fireEvent.click(screen.getByRole("button", { name: "Put this in the box" }));
      expect(onPick).toHaveBeenLastCalledWith("Can I resubmit?");
      wait(ERASE_MS * (first.length - 1));
      expect(line()).toBe("");
      wait(NEXT_MS + TYPE_MS * 4);
      expect(line()).toBe("Ask ");
      fireEvent.click(screen.getByRole("button", { name: "Put this in the box" }));
      expect(onPick).toHaveBeenLastCalledWith("Plan the essay");
    });

    it("is absent without suggestions", () => {
      const { container } = render(<TypedGreeting texts={[]} onPick={() => {}} />);
      expect(container.innerHTML).toBe("");
    });
  });
});
