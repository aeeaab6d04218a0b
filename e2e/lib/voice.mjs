// Wemi's voice pack served from loopback stand-ins under the real host names: the small generated test
// pack (tests/support/make_voice_pack.py), the model hub redirecting its model once to the file server
// and the lexicon host answering straight. `hold()` keeps the model's answer back until `release()`, so
// a test can see a download under way.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { VOICE_HOSTS } from "./harness.mjs";
import { standIn } from "./pki.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const [HUB, FILES, RAW] = VOICE_HOSTS;
const MODEL_BASE = "/onnx-community/Kokoro-82M-v1.0-ONNX/resolve/1939ad2a8e416c0acfeecc08a694d14ef25f2231/";
const LEXICON_BASE = "/hexgrad/misaki/fba1236595f2d2bf21d414ba6e57d25256afada3/misaki/data/";
const LOCAL_OF_REMOTE = { "onnx/model.onnx": "model.onnx" };

export async function voicePackStandIn() {
  const packDir = mkdtempSync(join(tmpdir(), "tuvora-e2e-voice-"));
  execFileSync("/usr/bin/python3", [join(root, "tests/support/make_voice_pack.py"), packDir]);
  const file = (local) => readFileSync(join(packDir, local));
  let gate = Promise.resolve();
  let open = () => undefined;
  const host = await standIn(VOICE_HOSTS, async (req, res) => {
    const hostName = req.headers.host.split(":")[0];
    if (hostName === HUB && req.url.startsWith(MODEL_BASE)) {
      const remote = req.url.slice(MODEL_BASE.length);
      res.writeHead(302, { Location: `https://${FILES}/blob/${remote}` });
      return res.end();
    }
    if (hostName === FILES && req.url.startsWith("/blob/")) {
      const remote = req.url.slice("/blob/".length);
      if (remote === "onnx/model.onnx") await gate;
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
  return {
    host,
    seen: host.seen,
    env: { ...host.env, TUVORA_TEST_VOICE_PACK: join(packDir, "manifest.json") },
    hold() {
      gate = new Promise((r) => (open = r));
    },
    release() {
      open();
    },
    async close() {
      open();
      await host.close();
      rmSync(packDir, { recursive: true, force: true });
    },
  };
}
