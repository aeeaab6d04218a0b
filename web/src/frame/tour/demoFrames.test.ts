import { describe, expect, it } from "vitest";
import { NOTE_LINES, charDelay, cleanPhase, cardsFrame, pointFrame, recordFrame, typedLines, DEMO_PERIOD_MS } from "./demoFrames";

describe("the tour's demos", () => {
  it.each([
    ["abc", 0, 58],
    ["abc", 1, 58 + (37 % 23)],
    ["abc", 2, 58 + (74 % 23)],
    ["a b", 2, 95],
  ])("typing %s, character %i takes %i ms", (text, index, ms) => {
    expect(charDelay(text, index)).toBe(ms);
  });

  it("types line after line, the caret on the line being typed", () => {
    expect(typedLines(NOTE_LINES, 0)).toEqual({ lines: [""], caret: 0 });
    const first = NOTE_LINES[0]!;
    const whole = [...first].reduce((sum, _c, i) => sum + charDelay(first, i), 0);
    expect(typedLines(NOTE_LINES, whole)).toEqual({ lines: [first, ""], caret: 1 });
    expect(typedLines(NOTE_LINES, DEMO_PERIOD_MS.write - 1).lines.every((l) => l.startsWith("[Slide"))).toBe(true);
  });

  it.each([
    [0, "notes"],
    [2300, "pressed"],
    [3000, "making"],
    [DEMO_PERIOD_MS.clean - 1, "clean"],
  ])("the clean demo at %i ms shows %s", (ms, phase) => {
    expect(cleanPhase(ms)).toBe(phase);
  });

  it("turns the card over at 2.6 s and shows a word every 260 ms", () => {
    expect(cardsFrame(2599).turned).toBe(false);
    expect(cardsFrame(2600)).toEqual({ tab: "Cards", turned: true });
    expect(recordFrame(0).words).toHaveLength(1);
    expect(recordFrame(520).words).toHaveLength(3);
    expect(recordFrame(1000).timer).toBe("12:01");
  });

  it("the last frame of the point demo has the circle drawn and both captions", () => {
    expect(pointFrame(DEMO_PERIOD_MS.point - 1)).toMatchObject({ circle: 1, captions: 2, question: "Why does the curve bend here?" });
    expect(pointFrame(0)).toMatchObject({ circle: 0, captions: 0, question: "", held: false });
  });
});
