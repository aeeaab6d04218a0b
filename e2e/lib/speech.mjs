// Live speech seen from a test: the spoken fixture as the test microphone's WAV, and a session the
// page opens with its events kept in window.__speech.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

// Writes the spoken fixture (tests/support/spoken-fixture) at `rate` into `folder`; answers its path
// and its length in milliseconds.
export function spokenWav(folder, rate = 48000) {
  const file = join(folder, "spoken.wav");
  execFileSync("bash", [join(root, "tests/support/spoken-fixture"), file, String(rate)], { stdio: "ignore" });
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
  const found = [];
  const walk = (dir) => {
    if (!existsSync(dir)) return;
    for (const name of readdirSync(dir)) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else if (name.endsWith(".md") && !name.startsWith(".")) {
        const text = readFileSync(full, "utf8");
        if (/^kind: recording$/m.test(text)) found.push({ path: full.slice(root.length + 1), text });
      }
    }
  };
  walk(root);
  return found;
}
