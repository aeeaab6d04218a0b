import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { launch, waitFor } from "../lib/harness.mjs";

const marks = (app) => {
  const f = join(app.home.home, "marks.log");
  return existsSync(f) ? readFileSync(f, "utf8").split("\n").filter(Boolean) : [];
};

describe("quitting during a live recording", () => {
  it("SIGTERM lets the page save first: it receives recording://quit before the program ends", async () => {
    const app = await launch();
    try {
      await app.invoke("test_recording_live", { live: true });
      await app.session.execute(`
        window.__TUVORA_IPC__.listen("recording://quit", async () => {
          await window.__TUVORA_IPC__.invoke("test_mark", { text: "saved the recording" });
          await window.__TUVORA_IPC__.invoke("recording_quit_done", {});
        });`);
      const pid = app.pid();
      assert.ok(pid, "the program's process");
      process.kill(pid, "SIGTERM");
      await app.exited(pid);
      assert.deepEqual(marks(app), ["saved the recording"]);
    } finally {
      await app.stop();
    }
  });

  it("without an answer from the page the exit goes on after four seconds", async () => {
    const app = await launch();
    try {
      await app.invoke("test_recording_live", { live: true });
      const pid = app.pid();
      const started = Date.now();
      process.kill(pid, "SIGTERM");
      await app.exited(pid);
      const waited = Date.now() - started;
      assert.ok(waited >= 3900, `ended after ${waited} ms`);
    } finally {
      await app.stop();
    }
  });
});
