import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, installFakeBridge, restoreBridge } from "./fake";
import { haptic } from "./haptics";

describe("haptic", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });
  afterEach(() => {
    delete window.__TUVORA_IPC__;
    restoreBridge();
  });

  // The fake doubles as the page's bridge object, so the page counts as running inside the shell.
  function insideTheShell() {
    window.__TUVORA_IPC__ = fake;
  }

  it.each([
    ["with no argument", undefined, "generic"],
    ["alignment", "alignment", "alignment"],
    ["level", "level", "level"],
  ] as const)("asks for the pattern %s", async (_, given, sent) => {
    insideTheShell();
    fake.on("haptic", () => null);
    haptic(given);
    await Promise.resolve();
    expect(fake.calls).toEqual([{ cmd: "haptic", args: { pattern: sent } }]);
  });

  it("returns at once and swallows a refusal", async () => {
    insideTheShell();
    let settle!: () => void;
    const answered = new Promise<void>((r) => (settle = r));
    fake.on("haptic", async () => {
      await answered;
      throw "Unknown haptic pattern \"x\". Use alignment, level or generic.";
    });
    expect(haptic("alignment")).toBeUndefined();
    settle();
    await answered;
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.calls).toHaveLength(1);
  });

  it("sends nothing and raises nothing outside the shell", () => {
    expect(() => haptic("alignment")).not.toThrow();
    expect(fake.calls).toEqual([]);
  });
});
