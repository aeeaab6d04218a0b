import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { launch, waitFor } from "../lib/harness.mjs";
import { playedDuration } from "../lib/recordings.mjs";

const ID = "rec-20260105-090000";

const marks = (app) => {
  const f = join(app.home.home, "marks.log");
  return existsSync(f) ? readFileSync(f, "utf8").split("\n").filter(Boolean) : [];
};

// The main window's page answers the handshake itself through its lecture recorder. These tests
// play the page's part by hand (or leave it unanswered), so the window shows a surface without the
// recorder first.
async function withoutRecorder(app) {
  await app.session.execute("location.replace('index.html?surface=orb')");
  await waitFor(() => app.session.execute("return document.readyState === 'complete' && new URLSearchParams(location.search).get('surface') === 'orb' && !!window.__TUVORA_IPC__"), {
    what: "a page without the recorder",
  });
}

// A fresh launch on the same home: the stand-in's recording was finished by the exit, so it is
// listed as not live, and its one chunk plays for about as long as the list says.
async function finishedRecordingPlays(home) {
  const again = await launch({ home });
  try {
    const list = await again.invoke("recording_chunks", { id: ID });
    assert.equal(list.live, false);
    assert.equal(list.chunks.length, 1, JSON.stringify(list));
    assert.ok(list.chunks[0].durationMs >= 1000, JSON.stringify(list));
    const seconds = await playedDuration(again, ID, 0);
    assert.equal(typeof seconds, "number", `played: ${seconds}`);
    assert.ok(Math.abs(seconds - list.chunks[0].durationMs / 1000) < 0.1, `duration ${seconds}`);
  } finally {
    await again.stop({ keepHome: true });
  }
}

describe("quitting during a live recording", () => {
  it("SIGTERM lets the page save first: it receives recording://quit before the program ends", async () => {
    const app = await launch();
    try {
      await withoutRecorder(app);
      await app.invoke("test_recording_live", { live: true, id: ID });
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
      await app.stop({ keepHome: true });
      await finishedRecordingPlays(app.home);
    } finally {
      await app.stop();
    }
  });

  it("without an answer from the page the exit goes on after four seconds, the recording finished all the same", async () => {
    const app = await launch();
    try {
      await withoutRecorder(app);
      await app.invoke("test_recording_live", { live: true, id: ID });
      const pid = app.pid();
      const started = Date.now();
      process.kill(pid, "SIGTERM");
      await app.exited(pid);
      const waited = Date.now() - started;
      assert.ok(waited >= 3900, `ended after ${waited} ms`);
      await app.stop({ keepHome: true });
      await finishedRecordingPlays(app.home);
    } finally {
      await app.stop();
    }
  });
});
