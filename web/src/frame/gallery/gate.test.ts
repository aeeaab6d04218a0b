import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../../shell";
import { galleryAllowed } from "./gate";

describe("galleryAllowed", () => {
  beforeEach(() => vi.stubEnv("DEV", false));
  afterEach(() => {
    vi.unstubAllEnvs();
    delete window.__TUVORA_IPC__;
  });

  it.each([
    ["a test build of the program", "?surface=gallery", true, true, true],
    ["a shipped build answers no test command", "?surface=gallery", true, false, false],
    ["a plain browser", "?surface=gallery", false, false, false],
    ["any other address", "?surface=orb", true, true, false],
  ])("%s", async (_name, search, desktop, testBuild, expected) => {
    if (desktop) {
      const bridge = new FakeBridge();
      if (testBuild) bridge.on("test_caller", () => "main");
      window.__TUVORA_IPC__ = bridge;
    }
    expect(await galleryAllowed(search)).toBe(expected);
  });
});
