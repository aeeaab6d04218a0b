import { bench, describe } from "vitest";
import { renderRecap } from "./recap";
import { StreamFeeder } from "./reply";

// Goals: a 10-minute recap (14.4 M samples) to WAV bytes under 150 ms; a 10,000-character reply fed
// in 500 deltas under 30 ms in all. Run with `npx vitest bench --run src/voice/voice.bench.ts`.
const SENTENCES = 400;
const PER_SENTENCE = 14_400_000 / SENTENCES;
const piece = new Float32Array(PER_SENTENCE).map((_, i) => Math.sin(i / 7) * 0.6);
const paragraphs = Array.from({ length: 40 }, (_, p) => Array.from({ length: 10 }, (_, s) => `Sentence ${s} of paragraph ${p}.`).join(" "));
const io = {
  sentences: async (text: string) => text.split(/(?<=\.)\s+/),
  speak: async () => piece,
};

const reply = Array.from({ length: 200 }, (_, i) => `This is sentence number ${i} of a long reply, with **bold** words.`).join(" ").slice(0, 10_000);
const step = Math.ceil(reply.length / 500);

describe("voice", () => {
  bench("a 10-minute recap to WAV bytes", async () => {
    await renderRecap({ paragraphs, voice: "wemi", speed: 1, io });
  });
  bench("a 10,000-character reply fed in 500 deltas", () => {
    const feeder = new StreamFeeder({ push: () => undefined, end: () => undefined });
    for (let at = step; at < reply.length + step; at += step) feeder.update(reply.slice(0, at), at >= reply.length);
  });
});
