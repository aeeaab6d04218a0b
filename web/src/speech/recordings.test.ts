import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { audioInfo, keepDaysOf, listing, quitDone, sweep } from "./recordings";

describe("the recordings client", () => {
  let fake: FakeBridge;
  const calls: [string, unknown][] = [];
  beforeEach(() => {
    calls.length = 0;
    fake = installFakeBridge();
    window.__TUVORA_IPC__ = fake;
  });
  afterEach(() => {
    delete window.__TUVORA_IPC__;
    restoreBridge();
  });

  it.each([
    ["14", 14],
    ["30", 30],
    ["always", null],
    ["0", 0],
    ["7", 14],
    [null, 14],
  ])("sweeps the setting %j with keepDays %j", async (setting, days) => {
    expect(keepDaysOf(setting)).toBe(days);
    fake.on("recording_sweep", (args) => (calls.push(["sweep", args]), 3));
    expect(await sweep(setting)).toBe(3);
    expect(calls).toEqual([["sweep", { keepDays: days }]]);
  });

  it("reads listings and audio info, and answers defaults on failure", async () => {
    const chunks = [
      { file: "a.m4a", startMs: 0, durationMs: 300_000 },
      { file: "b.m4a", startMs: 300_000, durationMs: 300_000 },
      { file: "c.m4a", startMs: 600_000, durationMs: 12_500 },
    ];
    fake.on("recording_chunks", (args) => {
      if ((args as { id: string }).id === "bad") throw new Error("no such recording");
      return { id: "rec-1", startedAt: 5, chunks, live: true };
    });
    expect(await listing("rec-1")).toEqual({ id: "rec-1", startedAt: 5, chunks, live: true });
    expect(await audioInfo("rec-1")).toEqual({ chunks: 3, seconds: 612.5 });
    expect(await listing("bad")).toEqual({ id: "bad", startedAt: 0, chunks: [], live: false });
    expect(await audioInfo("bad")).toBeNull();
    fake.on("recording_sweep", () => {
      throw new Error("x");
    });
    expect(await sweep("14")).toBe(0);
    fake.on("recording_quit_done", () => {
      throw new Error("late");
    });
    await expect(quitDone()).resolves.toBeUndefined();
  });
});
