import { bench, describe } from "vitest";
import { readTranscript } from "./transcript";

// The paste box reads on every keystroke; each case should stay well under 50 ms.
// Run with `npx vitest bench --run src/speech/transcript.bench.ts`.
const cue = (n: number) => {
  const stamp = (s: number) => new Date(s * 1000).toISOString().slice(11, 23);
  return `${n}\n${stamp(n * 3)} --> ${stamp(n * 3 + 3)}\n<v Speaker ${n % 4}>Words of caption number ${n} with a <b>tag</b> &amp; more.</v>\n\n`;
};
let vtt = "WEBVTT\n\n";
for (let n = 1; vtt.length < 1024 * 1024; n++) vtt += cue(n);
// A label beside a long run of spaces is where a lazy group next to `\s+` backtracks quadratically.
const SPACES = `Jane${" ".repeat(32000)}Smith 00:01:05\nHello`;
const SPACES_NO_TIME = `Jane${" ".repeat(32000)}x`;

describe("readTranscript", () => {
  bench("a 1 MB WebVTT paste", () => {
    readTranscript(vtt);
  });
  bench("a line with 32,000 spaces before a time", () => {
    readTranscript(SPACES);
  });
  bench("a line with 32,000 spaces and no time", () => {
    readTranscript(SPACES_NO_TIME);
  });
});
