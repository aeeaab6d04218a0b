import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { runDirect } from "../lib/harness.mjs";

describe("start-up", () => {
  it("exits 101 with one line on standard error when the context cannot be built", async () => {
    const r = await runDirect({ env: { TUVORA_TEST_CONTEXT_FAIL: "1" } });
    assert.equal(r.code, 101);
    const lines = r.stderr.split("\n").filter(Boolean);
    assert.equal(lines.length, 1, r.stderr);
    assert.match(lines[0], /context failed during its creation/);
  });

  it("stops with a fatal error and opens no window when the configuration has no main window", async () => {
    const r = await runDirect({ env: { TUVORA_TEST_NO_MAIN: "1" } });
    assert.notEqual(r.code, 0);
    assert.match(r.stderr, /no "main" window/);
  });
});
