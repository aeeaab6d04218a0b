// Wemi's voice pack served from loopback stand-ins under the real host names: the small generated test
// pack (tests/support/make_voice_pack.py), the model hub redirecting its model once to the file server
// and the lexicon host answering straight. `voicePack()` is the part for standInFor (beside the AI
// stand-in, say); `hold()` keeps the model's answer back until `release()`, so a test can see a
// download under way.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { VOICE_HOSTS } from "./harness.mjs";
import { standInFor } from "./pki.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const [HUB, FILES, RAW] = VOICE_HOSTS;
const MODEL_BASE = "/onnx-community/Kokoro-82M-v1.0-ONNX/resolve/1939ad2a8e416c0acfeecc08a694d14ef25f2231/";
const LEXICON_BASE = "/hexgrad/misaki/fba1236595f2d2bf21d414ba6e57d25256afada3/misaki/data/";
const LOCAL_OF_REMOTE = { "onnx/model.onnx": "model.onnx" };

// The voice pack's hosts as one part for standInFor (pki.mjs), so that a test can serve the pack beside
// other stand-ins (the AI providers, say) under the one authority a run trusts. Its `env` points the
// program at the pack's manifest.
export function voicePack() {
  const packDir = mkdtempSync(join(tmpdir(), "tuvora-e2e-voice-"));
  execFileSync("/usr/bin/python3", [join(root, "tests/support/make_voice_pack.py"), packDir]);
  const file = (local) => readFileSync(join(packDir, local));
  let gate = Promise.resolve();
  let open = () => undefined;
  // Answers a request of the pack's hosts; false for any other.
  const answer = (req, res) => {
    const hostName = (req.headers.host ?? "").split(":")[0];
    if (hostName === HUB && req.url.startsWith(MODEL_BASE)) {
      const remote = req.url.slice(MODEL_BASE.length);
      res.writeHead(302, { Location: `https://${FILES}/blob/${remote}` });
      res.end();
      return true;
    }
    if (hostName === FILES && req.url.startsWith("/blob/")) {
      const remote = req.url.slice("/blob/".length);
      const held = remote === "onnx/model.onnx" ? gate : null;
      const send = () => {
        res.writeHead(200, { "Content-Type": "application/octet-stream" });
        res.end(file(LOCAL_OF_REMOTE[remote] ?? remote));
      };
      if (held) held.then(send).catch(() => res.destroy());
      else send();
      return true;
    }
    if (hostName === RAW && req.url.startsWith(LEXICON_BASE)) {
      res.writeHead(200, { "Content-Type": "text/plain" });
      res.end(file(req.url.slice(LEXICON_BASE.length)));
      return true;
    }
    return false;
  };
  return {
    hosts: VOICE_HOSTS,
    env: { TUVORA_TEST_VOICE_PACK: join(packDir, "manifest.json") },
    handle(req, res) {
      const hostName = (req.headers.host ?? "").split(":")[0];
      if (!VOICE_HOSTS.includes(hostName)) return false;
      try {
        if (!answer(req, res)) {
          res.writeHead(404);
          res.end();
        }
      } catch {
        // The pack's folder is gone once the stand-in closes; a model held until then goes unanswered.
        res.destroy();
      }
      return true;
    },
    // Keeps the model's answer back until `release()`.
    hold() {
      gate = new Promise((r) => (open = r));
    },
    release() {
      open();
    },
    close() {
      open();
      rmSync(packDir, { recursive: true, force: true });
    },
  };
}

// The voice pack's stand-in alone: { host, seen, env, hold, release, close }.
export async function voicePackStandIn() {
  const voice = voicePack();
  const host = await standInFor({ voice });
  return {
    host,
    seen: host.seen,
    env: host.env,
    hold: voice.hold,
    release: voice.release,
    close: host.close,
  };
}
