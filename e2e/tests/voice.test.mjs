// The voice through the real program: the pack downloaded from stand-ins under the real host names (the
// model hub redirecting once to its file server, the lexicon host answering straight), then status,
// sentences, speech from the small generated pack, unload and removal; and a copy of the program without
// the voice runtime beside it, which starts and says the voice cannot load.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { binary, launch } from "../lib/harness.mjs";
import { standIn } from "../lib/pki.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const HUB = "huggingface.co";
const FILES = "cas-bridge.xethub.hf.co";
const RAW = "raw.githubusercontent.com";
const MODEL_BASE = "/onnx-community/Kokoro-82M-v1.0-ONNX/resolve/1939ad2a8e416c0acfeecc08a694d14ef25f2231/";
const LEXICON_BASE = "/hexgrad/misaki/fba1236595f2d2bf21d414ba6e57d25256afada3/misaki/data/";
const LOCAL_OF_REMOTE = { "onnx/model.onnx": "model.onnx" };

// Runs voice_download from the page until its "done" event; answers the call's answer and the events.
function download(app) {
  return app.session.run(`
    const events = [];
    let doneSeen;
    const done = new Promise((r) => (doneSeen = r));
    const id = window.__TUVORA_IPC__.channel((m) => {
      events.push(m);
      if (m.kind === "done") doneSeen();
    });
    const answer = await window.__TUVORA_IPC__.invoke("voice_download", { onEvent: { __channel: id } });
    await done;
    return { answer, events };
  `);
}

describe("voice", () => {
  let packDir;
  let host;
  let app;

  before(async () => {
    packDir = mkdtempSync(join(tmpdir(), "tuvora-e2e-voice-"));
    execFileSync("/usr/bin/python3", [join(root, "tests/support/make_voice_pack.py"), packDir]);
    const file = (local) => readFileSync(join(packDir, local));
    host = await standIn([HUB, FILES, RAW], (req, res) => {
      const hostName = req.headers.host.split(":")[0];
      if (hostName === HUB && req.url.startsWith(MODEL_BASE)) {
        const remote = req.url.slice(MODEL_BASE.length);
        res.writeHead(302, { Location: `https://${FILES}/blob/${remote}` });
        return res.end();
      }
      if (hostName === FILES && req.url.startsWith("/blob/")) {
        const remote = req.url.slice("/blob/".length);
        res.writeHead(200, { "Content-Type": "application/octet-stream" });
        return res.end(file(LOCAL_OF_REMOTE[remote] ?? remote));
      }
      if (hostName === RAW && req.url.startsWith(LEXICON_BASE)) {
        res.writeHead(200, { "Content-Type": "text/plain" });
        return res.end(file(req.url.slice(LEXICON_BASE.length)));
      }
      res.writeHead(404);
      res.end();
    });
    app = await launch({ env: { ...host.env, TUVORA_TEST_VOICE_PACK: join(packDir, "manifest.json") } });
  });

  after(async () => {
    await app?.stop();
    await host?.close();
    if (packDir) rmSync(packDir, { recursive: true, force: true });
  });

  it("downloads the pack, speaks from it, unloads and removes it", async () => {
    const before = await app.invoke("voice_status");
    assert.equal(before.ready, false);
    assert.equal(before.bytes, 340743432);
    assert.equal(before.sampleRate, 24000);
    assert.deepEqual(before.voices.map((v) => v.id), ["wemi", "af_heart", "bf_emma", "bf_isabella", "bm_george", "am_michael"]);
    await assert.rejects(app.invoke("voice_speak", { text: "hello", voice: "wemi" }), /Wemi's voice is not downloaded\./);

    const fetched = await download(app);
    assert.equal(fetched.answer, null);
    assert.deepEqual(fetched.events[0], { kind: "progress", received: 0, total: 340743432 });
    assert.deepEqual(fetched.events.at(-2), { kind: "progress", received: 340743432, total: 340743432 });
    assert.deepEqual(fetched.events.at(-1), { kind: "done" });
    const modelAsks = host.seen.filter((r) => r.url.endsWith("/onnx/model.onnx"));
    assert.deepEqual(modelAsks.map((r) => r.host.split(":")[0]), [HUB, FILES]);
    assert.equal((await app.invoke("voice_status")).ready, true);

    assert.deepEqual(await app.invoke("voice_sentences", { text: "Hello there, Wemi. Is it **here**?" }), [
      "Hello there, Wemi.",
      "Is it here?",
    ]);

    // "hello" is five phonemes: the test model echoes 7 ids, the 256-value style row and the speed, then
    // 1200 samples per id.
    const spoken = await app.session.run(`
      const buf = await window.__TUVORA_IPC__.invoke("voice_speak", { text: "hello", voice: "af_heart" });
      if (!(buf instanceof ArrayBuffer)) return "not an ArrayBuffer";
      const samples = new Float32Array(buf);
      return { bytes: buf.byteLength, ids: Array.from(samples.slice(0, 7)), speed: samples[7 + 256] };
    `);
    assert.equal(spoken.bytes, 4 * (7 + 256 + 1 + 7 * 1200));
    assert.deepEqual(spoken.ids, [0, 50, 83, 54, 156, 31, 0]);
    assert.equal(spoken.speed, 1);

    // The page's speaker plays each sentence through Web Audio with no click behind it, as a reply does
    // when it arrives; the promise settles only once the last sentence has played to its end.
    const said = await app.session.run(`
      const state = await window.__tuvoraVoice.ensureVoice();
      if (state.state !== "ready") return state;
      return await window.__tuvoraVoice.say("Hello there, Wemi. Is it here?");
    `);
    assert.deepEqual(said, { spoken: true, sentences: ["Hello there, Wemi.", "Is it here?"] });

    assert.equal(await app.invoke("voice_unload"), null);
    assert.equal(await app.invoke("voice_remove"), null);
    assert.equal((await app.invoke("voice_status")).ready, false);
    await assert.rejects(app.invoke("voice_speak", { text: "hello", voice: "af_heart" }), /Wemi's voice is not downloaded\./);
    assert.equal(await app.invoke("voice_download_cancel"), null);
  });

  it("starts without the voice runtime beside it and says the voice cannot load", async () => {
    const folder = mkdtempSync(join(tmpdir(), "tuvora-e2e-bare-"));
    const bin = join(folder, "tuvora");
    copyFileSync(binary, bin);
    chmodSync(bin, 0o755);
    const bare = await launch({ bin, env: { ...host.env, TUVORA_TEST_VOICE_PACK: join(packDir, "manifest.json") } });
    try {
      assert.deepEqual((await download(bare)).events.at(-1), { kind: "done" });
      assert.equal((await bare.invoke("voice_status")).ready, true);
      await assert.rejects(
        bare.invoke("voice_speak", { text: "hello", voice: "af_heart" }),
        /Wemi's voice could not load \(its runtime libonnxruntime\.so\.1 is missing or unusable: /,
      );
    } finally {
      await bare.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
