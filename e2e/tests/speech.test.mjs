import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, waitFor } from "../lib/harness.mjs";
import { recordingsFolder } from "../lib/recordings.mjs";
import { contentWords, eventsOf, spokenWav, startFromPage } from "../lib/speech.mjs";

const ID = "rec-20260105-090000";

const finals = (events) => events.filter((e) => e.kind === "segment" && e.final);

describe("live speech from the test microphone", () => {
  it("recognises the spoken lecture into segments while recording it, and stops into a finished recording", async () => {
    const home = makeHome();
    const wav = spokenWav(home.home);
    const app = await launch({ home, env: { TUVORA_TEST_MIC_WAV: wav.file } });
    try {
      const started = await startFromPage(app, { record: ID });
      assert.equal(started.locale, "en-US", JSON.stringify(started));
      assert.equal(typeof started.session, "number");
      assert.equal(typeof started.audioStartedAt, "number");

      await assert.rejects(app.invoke("speech_start", { onEvent: { __channel: 999 } }), /recording_in_progress/);
      assert.equal((await app.invoke("recording_chunks", { id: ID })).live, true);

      // The whole lecture is heard (its length has passed since the start) and half its content words
      // are among the final segments' words.
      const words = contentWords();
      const heardWords = (events) => finals(events).map((e) => e.text).join(" ").split(" ");
      const found = (events) => words.filter((w) => heardWords(events).includes(w));
      let events = [];
      await waitFor(
        async () => {
          events = await eventsOf(app);
          return Date.now() - started.audioStartedAt >= wav.ms && found(events).length * 2 >= words.length;
        },
        { timeout: 90000, interval: 250, what: "half the content words" },
      ).catch((e) => assert.fail(`${e.message}; finals: ${JSON.stringify(finals(events).map((f) => f.text))}`));
      assert.ok(finals(events).length >= 2, "the sentences are retired task by task");
      assert.ok(events.some((e) => e.kind === "segment" && !e.final && !("endedAt" in e)), "partials come first");
      for (const f of finals(events)) assert.ok(f.endedAt >= f.startedAt, JSON.stringify(f));

      assert.equal(await app.invoke("speech_stop", { session: started.session }), null);
      await waitFor(async () => (await eventsOf(app)).at(-1)?.kind === "ended", { what: "the session to end" });

      const meta = JSON.parse(readFileSync(join(recordingsFolder(app), ID, "meta.json"), "utf8"));
      assert.equal(meta.chunks.length, 1, JSON.stringify(meta));
      assert.equal(meta.chunks[0].file, "chunk-000.m4a");
      // The whole WAV was heard, and the stop came a few seconds after its end.
      assert.ok(meta.chunks[0].durationMs >= wav.ms - 300, `${meta.chunks[0].durationMs} of ${wav.ms}`);
      assert.ok(meta.chunks[0].durationMs <= wav.ms + 15000, `${meta.chunks[0].durationMs} of ${wav.ms}`);
      assert.equal((await app.invoke("recording_chunks", { id: ID })).live, false);
    } finally {
      await app.stop();
    }
  });

  it("a reload of the owner's page ends its session, and SIGTERM while recording leaves meta.json whole", async () => {
    const home = makeHome();
    const wav = spokenWav(home.home);
    const app = await launch({ home, env: { TUVORA_TEST_MIC_WAV: wav.file } });
    try {
      // The main window's own page sweeps old audio and answers the exit handshake through its
      // lecture recorder; this test owns the session by hand, on a surface without the recorder.
      await app.session.execute("location.replace('index.html?surface=orb')");
      await waitFor(() => app.session.execute("return document.readyState === 'complete' && location.search === '?surface=orb' && !!window.__TUVORA_IPC__"), {
        what: "a page without the recorder",
      });
      const dictation = await startFromPage(app, {});
      assert.equal(dictation.locale, "en-US", JSON.stringify(dictation));
      assert.match((await startFromPage(app, { record: ID })).error, /microphone_busy/);

      await app.reload();
      await waitFor(() => app.session.execute("return document.readyState === 'complete' && !!window.__TUVORA_IPC__"), {
        what: "the page to load again",
      });
      // The dictation ended with the reload, so a recording may start.
      let recording;
      await waitFor(
        async () => {
          recording = await startFromPage(app, { record: ID });
          return !recording.error;
        },
        { what: "a recording start after the reload" },
      );
      assert.equal(typeof recording.audioStartedAt, "number");
      await waitFor(async () => (await eventsOf(app)).some((e) => e.kind === "segment"), { timeout: 30000, what: "speech" });

      const pid = app.pid();
      process.kill(pid, "SIGTERM");
      await app.exited(pid);
      const metaFile = join(recordingsFolder(app), ID, "meta.json");
      assert.ok(existsSync(metaFile));
      const meta = JSON.parse(readFileSync(metaFile, "utf8"));
      assert.equal(meta.id, ID);
      assert.equal(meta.chunks.length, 1, JSON.stringify(meta));
      assert.ok(meta.chunks[0].durationMs > 1000, JSON.stringify(meta));
    } finally {
      await app.stop();
    }
  });
});
