import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, installFakeBridge, restoreBridge } from "./fake";
import { secretDelete, secretExists, secretSet } from "./secrets";

describe("secrets", () => {
  let fake: FakeBridge;
  let stored: Map<string, string>;
  beforeEach(() => {
    fake = installFakeBridge();
    stored = new Map();
    fake
      .on("secret_set", (args) => {
        const { key, value } = args as { key: string; value: string };
        if (value.trim() === "") throw "Secret value must not be empty";
        stored.set(key, value.trim());
        return null;
      })
      .on("secret_exists", (args) => stored.has((args as { key: string }).key))
      .on("secret_delete", (args) => {
        stored.delete((args as { key: string }).key);
        return null;
      });
  });
  afterEach(() => restoreBridge());

  it("stores, tests for and deletes a secret with the commands' own arguments", async () => {
    expect(await secretExists("canvas_token")).toBe(false);
    expect(await secretSet("canvas_token", " 7~token ")).toBeNull();
    expect(await secretExists("canvas_token")).toBe(true);
    expect(await secretDelete("canvas_token")).toBeNull();
    expect(await secretExists("canvas_token")).toBe(false);
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["secret_exists", { key: "canvas_token" }],
      ["secret_set", { key: "canvas_token", value: " 7~token " }],
      ["secret_exists", { key: "canvas_token" }],
      ["secret_delete", { key: "canvas_token" }],
      ["secret_exists", { key: "canvas_token" }],
    ]);
  });

  it("hands a failure back unchanged", async () => {
    await expect(secretSet("canvas_token", "   ")).rejects.toThrow(/^Secret value must not be empty$/);
  });
});
