// Live speech seen from a test: the spoken fixture as the test microphone's WAV, a session the page
// opens with its events kept in window.__speech, and a sound server of the test's own whose output is
// recorded.
import { execFileSync, spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { readFileSync, renameSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { notesWithText } from "./harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

// Writes the spoken fixture (tests/support/spoken-fixture) at `rate` into `folder`, said `times` times
// over (for a test that needs more words than its four sentences hold); answers its path and its
// length in milliseconds.
export function spokenWav(folder, rate = 48000, { times = 1 } = {}) {
  const file = join(folder, "spoken.wav");
  execFileSync("bash", [join(root, "tests/support/spoken-fixture"), file, String(rate)], { stdio: "ignore" });
  if (times > 1) {
    const once = join(folder, "spoken-once.wav");
    renameSync(file, once);
    execFileSync("sox", [...Array(times).fill(once), file], { stdio: "ignore" });
    rmSync(once);
  }
  const bytes = readFileSync(file);
  const dataAt = bytes.indexOf("data") + 8;
  return { file, ms: ((bytes.length - dataAt) / 2 / rate) * 1000 };
}

// The content words of the fixture's sentences.
export function contentWords() {
  const small = new Set(["the", "is", "we", "will", "very", "a", "please"]);
  const text = readFileSync(join(root, "tests/fixtures/speech/sentences.txt"), "utf8");
  return [...new Set(text.split(/\s+/).filter((w) => w && !small.has(w)))];
}

// Starts a session from the page; its events go to window.__speech. Answers the start's answer, or
// the rejection's text as { error }.
export function startFromPage(app, args = {}) {
  return app.session.run(
    `window.__speech = [];
     const id = window.__TUVORA_IPC__.channel((m) => window.__speech.push(m));
     try {
       return await window.__TUVORA_IPC__.invoke("speech_start", { ...args[0], onEvent: { __channel: id } });
     } catch (e) {
       return { error: String(e) };
     }`,
    args,
  );
}

export const eventsOf = (app) => app.session.execute("return window.__speech || [];");

// Every recording note under the notes folder, as {path, text}.
export function recordingNotes(root) {
  return notesWithText(root, { recursive: true }).filter((n) => /^kind: recording$/m.test(n.text));
}

// A sound server of the test file's own (tests/support/pulse-run: a private PulseAudio daemon with one
// null sink), so that what its program plays is heard by nothing else of the run. `env` goes to
// `launch`; `record(file)` records the sink's monitor (16-bit mono, 44.1 kHz) until the `stop()` it
// answers; `close()` ends the daemon.
export async function privateSound() {
  const child = spawn("bash", [join(root, "tests/support/pulse-run"), "--", "bash", "-c", 'echo "$PULSE_SERVER"; exec cat'], { stdio: ["pipe", "pipe", "inherit"] });
  const ended = new Promise((resolve) => child.once("exit", resolve));
  const server = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`pulse-run ended (${code}) before its server was up`)));
  });
  const env = { PULSE_SERVER: server, PULSE_SINK: "tuvora_null", PULSE_SOURCE: "tuvora_null.monitor" };
  return {
    env,
    record(file) {
      const recorder = spawn("parecord", ["--latency-msec=20", "--device=tuvora_null.monitor", "--file-format=wav", "--format=s16le", "--rate=44100", "--channels=1", file], {
        env: { ...process.env, ...env },
        stdio: "ignore",
      });
      const done = new Promise((resolve) => recorder.once("exit", resolve));
      return {
        async stop() {
          recorder.kill("SIGTERM");
          await done;
        },
      };
    },
    async close() {
      child.stdin.end();
      await ended;
    },
  };
}

// The stretch of a 16-bit mono WAV from its first to its last sample louder than `floor` (of 32768),
// in seconds; 0 when nothing is.
export function soundingSeconds(file, floor = 300) {
  const bytes = readFileSync(file);
  const fmt = bytes.indexOf("fmt ");
  const rate = bytes.readUInt32LE(fmt + 12);
  const at = bytes.indexOf("data") + 8;
  let first = -1;
  let last = -1;
  for (let i = at; i + 1 < bytes.length; i += 2) {
    if (Math.abs(bytes.readInt16LE(i)) <= floor) continue;
    if (first < 0) first = i;
    last = i;
  }
  return first < 0 ? 0 : (last - first) / 2 / rate;
}
