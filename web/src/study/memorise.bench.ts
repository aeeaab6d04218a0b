import { bench, describe } from "vitest";
import { alignWords } from "./memorise";

// The whole-thing mode aligns a full script with everything heard at once; keep it well under 250 ms.
// Run with `npx vitest bench --run src/study/memorise.bench.ts`.
const VOCABULARY = "the student read a book about colour theory in 1984 and then organised her notes for the centre".split(" ");
const script = Array.from({ length: 1500 }, (_, i) => VOCABULARY[(i * 7) % VOCABULARY.length]);
const heard: string[] = [];
script.forEach((w, i) => {
  heard.push(i % 50 === 0 ? "banana" : w);
  if (i % 15 === 0) heard.push("um");
});

describe("alignWords", () => {
  bench("a 1,500-word script with 1,600 heard words", () => {
    alignWords(script, heard.slice(0, 1600));
  });
});
