import { randomFillSync } from "node:crypto";
import { afterAll, bench, describe } from "vitest";
import { htmlToMarkdown } from "../notes";
import { MAX_COLLECTION_BYTES, readAnkiPackage, unzipEntries } from "./anki";
import { CollectionReader } from "./sqlite";
import { readZip } from "./zip";
import { ankiCollection, ankiPackage, CLOZE_MODEL, type AnkiNote } from "./testing";

// A 100 MB Anki package read into its decks in the page, as "Add cards" does once the file's bytes
// are in: 50,000 notes and 100,000 cards (four notes in five two-sided, a card each way, the fifth a
// cloze note with two clozes; a paragraph of HTML on every back, a picture in one note in ten; media
// stored beside the collection making up the rest), the deck the real program's bench reads. Once,
// before the runs, each step is timed on its own and printed with the heap it leaves. Run with
// `npx vitest bench --run src/imports/anki.bench.ts`; it prints the process's peak memory. The test
// page's HTML parser is far slower than the program's, so the conversion weighs more here.
const NOTES = 50_000;
const PACKAGE_BYTES = 100_000_000;
const PROSE =
  "Cells take in glucose and oxygen and give out carbon dioxide and water, and the energy released is kept as ATP. " +
  "Enzymes speed reactions without being used up; each has an active site shaped for its substrate. " +
  "Diffusion moves particles from where they are many to where they are few, osmosis does the same for water across a membrane. ";
const LONG = PROSE.repeat(6);

const REVERSED = {
  name: "Basic (and reversed card)",
  type: 0,
  flds: [
    { name: "Front", ord: 0 },
    { name: "Back", ord: 1 },
  ],
  tmpls: [
    { ord: 0, qfmt: "{{Front}}", afmt: "{{FrontSide}}<hr id=answer>{{Back}}" },
    { ord: 1, qfmt: "{{Back}}", afmt: "{{FrontSide}}<hr id=answer>{{Front}}" },
  ],
};

const hex = (n: number) => Array.from(randomFillSync(new Uint8Array(n)), (b) => b.toString(16).padStart(2, "0")).join("");
const notes: AnkiNote[] = Array.from({ length: NOTES }, (_, k) => {
  const i = k + 1;
  const start = (i * 37) % PROSE.length;
  const back = `<div>${LONG.slice(start, start + 900)}</div><div>${hex(120)}</div>${i % 10 === 0 ? `<img src="pic${i}.jpg">` : ""}`;
  const deck = 1 + (i % 8);
  return i % 5 === 0
    ? { id: i, model: 2, fields: [`<div>Note ${i}: the {{c1::mitochondria::organelle}} makes {{c2::ATP}} from glucose.</div>`, back], cards: [{ ord: 0, deck }, { ord: 1, deck }] }
    : { id: i, model: 1, fields: [`<div>What does <b>term ${i}</b> mean?</div>`, back], cards: [{ ord: 0, deck }, { ord: 1, deck }] };
});
const decks = Object.fromEntries(Array.from({ length: 8 }, (_, i) => [i + 1, `Biology::Week ${i + 1}`]));
const collection = ankiCollection(notes, decks, { 1: REVERSED, 2: CLOZE_MODEL });
notes.length = 0;
// Media, stored as Anki stores it, fills the package up to 100 MB.
const media: Record<string, [Uint8Array, { level: 0 }]> = {};
for (let i = 0, used = ankiPackage(collection).length; used < PACKAGE_BYTES; i++, used += 500_000)
  media[String(i)] = [randomFillSync(new Uint8Array(Math.min(500_000, PACKAGE_BYTES - used))), { level: 0 }];
const apkg = ankiPackage(collection, "collection.anki2", media);
for (const key of Object.keys(media)) delete media[key];

const mb = (n: number) => `${Math.round(n / 1e6)} MB`;
const heap = () => {
  globalThis.gc?.();
  const m = process.memoryUsage();
  return `heap ${mb(m.heapUsed)}, buffers ${mb(m.arrayBuffers)}`;
};
async function timed<T>(what: string, run: () => T | Promise<T>): Promise<T> {
  const start = performance.now();
  const out = await run();
  console.log(`  ${what}: ${((performance.now() - start) / 1000).toFixed(2)} s, ${heap()}`);
  return out;
}

// Each step on its own, once.
console.log(`anki bench: ${mb(apkg.length)} package, collection ${mb(collection.length)}; ${heap()}`);
{
  const entries = await timed("inflate the collection", () => unzipEntries(apkg, ["collection.anki2"], MAX_COLLECTION_BYTES));
  await timed("inflate the collection in script, where the page has no inflater of its own", () =>
    readZip(apkg, { want: (e) => e.name === "collection.anki2", take: () => undefined, entryCap: MAX_COLLECTION_BYTES }),
  );
  const reader = new CollectionReader(entries.get("collection.anki2")!);
  const rows = await timed("read the notes", () => reader.rows("notes"));
  await timed("read the cards", () => reader.rows("cards"));
  const sides = rows.slice(0, 5000).flatMap((r) => String(r.flds).split("\u001f"));
  await timed(`convert ${sides.length.toLocaleString("en-AU")} sides of HTML (a twentieth)`, () => sides.forEach((s) => htmlToMarkdown(s, { compact: true })));
  const pkg = await timed("the whole read", () => readAnkiPackage(apkg));
  console.log(`  ${pkg.total.toLocaleString("en-AU")} cards in ${pkg.decks.length} decks, ${pkg.withPictures} with pictures`);
}

afterAll(() => {
  console.log(`anki bench: peak ${mb(process.resourceUsage().maxRSS * 1024)}`);
});

describe("readAnkiPackage", () => {
  bench(
    "a 100 MB package of 50,000 notes and 100,000 cards",
    async () => {
      const pkg = await readAnkiPackage(apkg);
      if (pkg.total !== 2 * NOTES) throw new Error(`unexpected read: ${pkg.total} cards`);
    },
    { iterations: 3, warmupIterations: 0, time: 0 },
  );
});
