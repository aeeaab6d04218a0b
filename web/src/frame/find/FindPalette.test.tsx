import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Transport } from "../../shell";
import { FrameHarness, screenOf } from "../data/testing";

// Whole-frame renders with role queries are slow in jsdom on a busy machine; this is a time limit
// for the harness, not a speed check.
const RENDER_TIMEOUT = 30_000;

const location = () => screen.getByRole("status", { name: "location" }).textContent;
const FEATURES = [screenOf("today"), screenOf("deadlines"), screenOf("study", "/study/:code")];
const openFind = () => fireEvent.keyDown(window, { key: "k", ctrlKey: true });
const field = () => screen.getByRole("combobox", { name: "Find" });
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const selected = () => screen.getByRole("option", { selected: true });

describe("Find palette", { timeout: RENDER_TIMEOUT }, () => {
  afterEach(() => {
    vi.useRealTimers();
    delete window.__TUVORA_IPC__;
  });

  it("opens with Ctrl+K, lists pages, units and assessments, and closes with Ctrl+K again", () => {
    render(<FrameHarness features={FEATURES} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    openFind();
    const dialog = screen.getByRole("dialog", { name: "Find" });
    expect(document.activeElement).toBe(field());
    expect(field().getAttribute("placeholder")).toBe("Find a page, unit, assessment or note");
    expect(within(dialog).getAllByRole("group").map((g) => g.getAttribute("aria-label"))).toEqual(["Pages", "Units", "Assessments"]);
    expect(within(dialog).getByRole("group", { name: "Pages" }).textContent).toContain("Deadlines");
    openFind();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("filters as the student types, moves the cursor with the keys and opens the entry with Enter", () => {
    render(<FrameHarness features={FEATURES} />);
    openFind();
    type("quiz");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["MATH1131Online quiz 2Quiz"]);
    type("stu comp");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["COMP1511Study this unitProgramming Fundamentals"]);
    type("m");
    const options = screen.getAllByRole("option");
    expect(selected()).toBe(options[0]);
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    expect(selected()).toBe(options[1]);
    fireEvent.keyDown(field(), { key: "n", ctrlKey: true });
    expect(selected()).toBe(options[2]);
    fireEvent.keyDown(field(), { key: "p", ctrlKey: true });
    expect(selected()).toBe(options[1]);
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    // Up from the first entry wraps to the last.
    expect(selected()).toBe(options.at(-1));
    fireEvent.mouseMove(options[2]!);
    expect(selected()).toBe(options[2]);
    // Typing on keeps the cursor where it is, clamped to the end of a shorter list.
    type("ma");
    expect(screen.getAllByRole("option")).toHaveLength(3);
    expect(selected().textContent).toContain("Final exam");
    type("quiz");
    expect(screen.getAllByRole("option")).toHaveLength(1);
    expect(selected()).toBe(screen.getAllByRole("option")[0]);
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(location()).toBe("/deadlines?id=102%3A1");
  });

  it.each([
    ["offers Wemi's page while AI is on", false, ["Wemi"]],
    ["leaves Wemi's page out in No-AI mode", true, []],
  ])("%s", (_name, noAi, found) => {
    render(<FrameHarness features={[...FEATURES, screenOf("wemi")]} slots={{ noAi }} />);
    openFind();
    type("wemi");
    expect(screen.queryAllByRole("option").map((o) => o.textContent)).toEqual(found);
  });

  it("says when nothing is found, and opening again starts from an empty query", () => {
    render(<FrameHarness features={FEATURES} />);
    openFind();
    type("zzzz");
    expect(screen.getByText("Nothing found")).toBeTruthy();
    expect(screen.getByText("No page, unit, assessment or note matches.")).toBeTruthy();
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Search units, files and notes" }));
    expect((field() as HTMLInputElement).value).toBe("");
  });

  it("asks the notes search 120 ms after the last keystroke and lists what it finds", async () => {
    vi.useFakeTimers();
    window.__TUVORA_IPC__ = {} as Transport;
    const searchNotes = vi.fn(async (query: string) => [{ path: "COMP1511/structs.md", title: "Structs", snippet: `about ${query}` }]);
    render(<FrameHarness features={FEATURES} slots={{ searchNotes }} />);
    openFind();
    type("s");
    act(() => vi.advanceTimersByTime(500));
    expect(searchNotes).not.toHaveBeenCalled();
    type("st");
    act(() => vi.advanceTimersByTime(100));
    type("str");
    act(() => vi.advanceTimersByTime(119));
    expect(searchNotes).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(searchNotes).toHaveBeenCalledTimes(1);
    expect(searchNotes).toHaveBeenCalledWith("str", 8);
    const notes = screen.getByRole("group", { name: "Notes" });
    expect(within(notes).getByRole("option").textContent).toBe("Structsabout str");
    fireEvent.click(within(notes).getByRole("option"));
    expect(location()).toBe("/today");
  });

  it("a failing notes search leaves the rest of the palette working", async () => {
    vi.useFakeTimers();
    window.__TUVORA_IPC__ = {} as Transport;
    const searchNotes = vi.fn(async () => {
      throw new Error("notes folder missing");
    });
    render(<FrameHarness features={FEATURES} slots={{ searchNotes }} />);
    openFind();
    type("quiz");
    await act(async () => vi.advanceTimersByTime(120));
    expect(searchNotes).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("group", { name: "Notes" })).toBeNull();
    expect(screen.getByRole("group", { name: "Assessments" })).toBeTruthy();
  });

  it("runs a help action after closing", () => {
    const start = vi.fn();
    render(<FrameHarness features={FEATURES} slots={{ tour: { start } }} />);
    openFind();
    type("tour");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(start).toHaveBeenCalledWith("find");
  });
});
