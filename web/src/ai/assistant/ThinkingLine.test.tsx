import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ThinkingLine, charDelay, thinkingLines, HOLD_MS, EXIT_MS } from "./ThinkingLine";

afterEach(() => vi.useRealTimers());

describe("the thinking line", () => {
  it("leads with the status and interleaves fixed and shuffled playful lines", () => {
    expect(thinkingLines("clean", "Adding headings…", () => 0)).toEqual([
      "Adding headings",
      "Tidying your notes",
      "Ironing the bullet points",
      "Straightening the margins",
      "Colour-coding in my head",
      "Untangling your shorthand",
    ]);
    expect(thinkingLines("ask", null, () => 0.999)).toEqual(["Thinking", "Consulting the syllabus", "Doodling in the margins", "Finding a free desk in Zirava", "Cross-referencing furiously", "Brewing a thought"]);
  });

  it.each([
    ["Hi…", 2, 260],
    ["A b", 2, 92],
    ["Abc", 0, 46],
    ["Abc", 1, 46 + 3],
  ])("in %j the character at %d waits %d ms", (line, n, ms) => {
    expect(charDelay(line, n)).toBe(ms);
  });

  it("types the line, holds it, and moves to the next", () => {
    vi.useFakeTimers();
    const { container } = render(<ThinkingLine kind="missed" first="Checking the slide against your notes" />);
    const shown = () => container.querySelector('[aria-hidden="true"]')!.textContent;
    expect(container.querySelector(".sr-only")!.textContent).toBe("Checking the slide against your notes…");
    const line = "Checking the slide against your notes…";
    for (let n = 0; n < line.length; n++) act(() => vi.advanceTimersByTime(charDelay(line, n)));
    expect(shown()).toBe(line);
    act(() => vi.advanceTimersByTime(HOLD_MS));
    act(() => vi.advanceTimersByTime(EXIT_MS));
    expect(shown()).toBe("");
    act(() => vi.advanceTimersByTime(charDelay("R", 0)));
    expect(["R", "M"]).toContain(shown());
  });
});
