import { describe, expect, it } from "vitest";
import { SPRINGS, springTransition, type SpringName } from "./springs";

describe("springTransition", () => {
  it.each([
    ["move", 0, { type: "spring", bounce: 0, duration: 0.4 }],
    ["snappy", 0, { type: "spring", bounce: 0, duration: 0.25 }],
    ["drawer", 0, { type: "spring", bounce: 0.2, duration: 0.3 }],
    ["drop", 0, { type: "spring", bounce: 0.2, duration: 0.35 }],
    ["rotate", 0, { type: "spring", bounce: 0.2, duration: 0.4 }],
    ["sheet", 1.5, { type: "spring", bounce: 0.2, duration: 0.3, velocity: 1.5 }],
  ] as const)("%s with velocity %s", (name, velocity, expected) => {
    expect(springTransition(name as SpringName, velocity)).toEqual(expected);
  });

  it.each([
    ["over-damped clamps to 0", { damping: 1.4, response: 0.3 }, 0],
    ["negative damping clamps to 1", { damping: -0.5, response: 0.3 }, 1],
    ["rounded to 3 decimals", { damping: 0.7777, response: 0.3 }, 0.222],
  ])("%s", (_name, spring, bounce) => {
    expect(springTransition(spring).bounce).toBe(bounce);
  });

  it("covers every named spring", () => {
    expect(Object.keys(SPRINGS).sort()).toEqual(["drawer", "drop", "move", "panel", "rotate", "sheet", "snappy", "toast"]);
  });
});
