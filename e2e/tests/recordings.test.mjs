import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch } from "../lib/harness.mjs";
import { playedDuration, recordingsFolder, toneWav } from "../lib/recordings.mjs";

const ID = "rec-20250312-091500";

describe("recordings", () => {
  let app;
  before(async () => {
    app = await launch();
  });
  after(async () => {
    await app.stop();
  });

  it("compresses a WAV to AAC with raw bytes both ways, lists it as a recording and plays its chunk", async () => {
    const wav = toneWav(1.5, 24000);
    const m4a = await app.session.run(
      `const body = new Uint8Array(args[0]);
       const out = await window.__TUVORA_IPC__.invoke("audio_wav_to_m4a", body);
       if (!(out instanceof ArrayBuffer)) return "not an ArrayBuffer";
       return Array.from(new Uint8Array(out));`,
      Array.from(wav),
    );
    assert.ok(Array.isArray(m4a), `answer: ${m4a}`);
    assert.equal(Buffer.from(m4a.slice(4, 8)).toString("latin1"), "ftyp");
    await assert.rejects(app.invoke("audio_wav_to_m4a", { wav: [] }), /Send the sound as raw bytes\./);
    await assert.rejects(
      app.session.run(`return await window.__TUVORA_IPC__.invoke("audio_wav_to_m4a", new Uint8Array([1, 2, 3]));`),
      /That is not a sound Tuvora can compress\./,
    );

    const folder = join(recordingsFolder(app), ID);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "chunk-000.m4a"), Buffer.from(m4a));
    writeFileSync(
      join(folder, "meta.json"),
      JSON.stringify({ id: ID, startedAt: 1741771500000, chunks: [{ file: "chunk-000.m4a", startMs: 0, durationMs: 1500 }] }),
    );
    assert.deepEqual(await app.invoke("recording_chunks", { id: ID }), {
      id: ID,
      startedAt: 1741771500000,
      chunks: [{ file: "chunk-000.m4a", startMs: 0, durationMs: 1500 }],
      live: false,
    });
    const seconds = await playedDuration(app, ID, 0);
    assert.equal(typeof seconds, "number", `played: ${seconds}`);
    assert.ok(Math.abs(seconds - 1.5) < 0.1, `duration ${seconds}`);
  });

  it("answers the short codes for bad ids and missing chunks", async () => {
    for (const [cmd, args, error] of [
      ["recording_chunks", { id: "rec-1" }, "bad_id"],
      ["recording_chunk", { id: "../etc", index: 0 }, "bad_id"],
      ["recording_chunk", { id: "rec-20250312-091501", index: 0 }, "no_such_chunk"],
      ["recording_delete", { id: "rec-20250312-09150" }, "bad_id"],
    ]) {
      await assert.rejects(app.invoke(cmd, args), (e) => String(e).includes(error), `${cmd} ${JSON.stringify(args)}`);
    }
    assert.deepEqual(await app.invoke("recording_chunks", { id: "rec-20250312-091501" }), {
      id: "rec-20250312-091501",
      startedAt: 0,
      chunks: [],
      live: false,
    });
  });

  it("deletes a recording, and a sweep with 0 keeps only the live one", async () => {
    const live = "rec-20260105-090000";
    const old = "rec-20240101-080000";
    mkdirSync(join(recordingsFolder(app), old), { recursive: true });
    await app.invoke("test_recording_live", { live: true, id: live });
    try {
      assert.equal((await app.invoke("recording_chunks", { id: live })).live, true);
      await assert.rejects(app.invoke("recording_delete", { id: live }), /recording_in_progress/);
      assert.equal(await app.invoke("recording_delete", { id: old }), null);
      assert.equal(await app.invoke("recording_sweep", {}), 0);
      assert.equal(await app.invoke("recording_sweep", { keepDays: 0 }), 1); // the WAV's recording above
      assert.equal((await app.invoke("recording_chunks", { id: ID })).chunks.length, 0);
      assert.equal((await app.invoke("recording_chunks", { id: live })).live, true);
    } finally {
      await app.invoke("test_recording_live", { live: false });
    }
    // Stopped, the stand-in's recording is finished: its chunk is listed and plays.
    const list = await app.invoke("recording_chunks", { id: live });
    assert.equal(list.live, false);
    assert.equal(list.chunks.length, 1);
    const seconds = await playedDuration(app, live, 0);
    assert.ok(Math.abs(seconds - list.chunks[0].durationMs / 1000) < 0.1, `duration ${seconds}`);
  });
});
