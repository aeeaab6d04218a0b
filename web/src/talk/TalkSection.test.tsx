import { describe, expect, it } from "vitest";
import { talkChoice } from "./TalkSection";

describe("talkChoice", () => {
  it.each([
    [null, undefined, false, "explain"],
    [null, undefined, true, "memorise"],
    ["teachback", undefined, false, "teachback"],
    // AI off hides the Learn group, so its choices fall back.
    ["teachback", undefined, true, "memorise"],
    ["teachback", "quiz", true, "quiz"],
    ["nonsense", "present", false, "present"],
    ["quiz", "present", false, "quiz"],
  ] as const)("param %j, initial %j, no AI %j gives %j", (param, initial, noAi, choice) => expect(talkChoice(param, initial, noAi)).toBe(choice));
});
