import * as nodeFs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { randomFillSync } from "node:crypto";
import { zipSync, type Zippable } from "fflate";
import { afterAll, bench, describe } from "vitest";
import { readAnkiPackage } from "./anki";
import { ankiTables, CLOZE_MODEL, sqliteFile } from "./testing";

// A 100 MB deck package of 50,000 notes and 100,000 cards, read from disk into decks: four notes
// in five are two-sided (a card each way), the fifth a cloze note with two clozes; every note has
// a paragraph of HTML on its back, one in ten a picture, and the package carries media files as
// Anki's do. The package is made once, in a temporary folder, with the sqlite3 command.
// Run with `npx vitest bench --run src/imports/anki.bench.ts`; it prints the process's peak memory.
const NOTES = 50_000;
const PACKAGE_BYTES = 100 * 1000 * 1000;

const REVERSED_MODEL = {
  name: "Basic (and reversed card)",
  type: 0,
  flds: [
    { name: "Front", ord: 0 },
    { name: "Back", ord: 1 },
  ],
  tmpls: [
    { name: "Card 1", ord: 0, qfmt: "{{Front}}", afmt: "{{FrontSide}}<hr id=answer>{{Back}}" },
    { name: "Card 2", ord: 1, qfmt: "{{Back}}", afmt: "{{FrontSide}}<hr id=answer>{{Front}}" },
  ],
};
const DECKS: Record<number, string> = Object.fromEntries(Array.from({ length: 8 }, (_, i) => [i + 1, `Biology::Week ${i + 1}`]));
const PROSE =
  "Cells take in glucose and oxygen and give out carbon dioxide and water, and the energy released is kept as ATP. " +
  "Enzymes speed reactions without being used up; each has an active site shaped for its substrate. " +
  "Diffusion moves particles from where they are many to where they are few, osmosis does the same for water across a membrane. ";

const dir = nodeFs.mkdtempSync(nodePath.join(os.tmpdir(), "tuvora-anki-bench-"));
const packagePath = nodePath.join(dir, "Biology.apkg");
{
  const db = nodePath.join(dir, "collection.anki2");
  const back = `'<div>' || substr(${sqlText(PROSE.repeat(6))}, 1 + (i * 37) % ${PROSE.length}, 900) || '</div><div>' || lower(hex(randomblob(120))) || '</div>' || CASE WHEN i % 10 = 0 THEN '<img src="pic' || i || '.jpg">' ELSE '' END`;
  const cloze = `'<div>Note ' || i || ': the {{c1::mitochondria::organelle}} makes {{c2::ATP}} from glucose.</div>'`;
  sqliteFile(
    db,
    [
      ...ankiTables({ 1: REVERSED_MODEL, 2: CLOZE_MODEL }, DECKS),
      "BEGIN;",
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${NOTES})`,
      `INSERT INTO notes SELECT i, 'g' || i, CASE WHEN i % 5 = 0 THEN 2 ELSE 1 END, 'week' || (i % 13 + 1),`,
      `  CASE WHEN i % 5 = 0 THEN ${cloze} || char(31) || ${back} ELSE '<div>What does <b>term ' || i || '</b> mean?</div>' || char(31) || ${back} END FROM n;`,
      "INSERT INTO cards (id, nid, did, ord) SELECT id * 2 - 1, id, 1 + id % 8, 0 FROM notes;",
      "INSERT INTO cards (id, nid, did, ord) SELECT id * 2, id, 1 + id % 8, 1 FROM notes;",
      "COMMIT;",
    ].join("\n"),
  );
  const files: Zippable = { "collection.anki2": new Uint8Array(nodeFs.readFileSync(db)) };
  nodeFs.rmSync(db);
  const collectionZipped = zipSync(files, { level: 6 }).length;
  // Media to make up the rest, stored as they are, like Anki's pictures.
  const media: Record<string, string> = {};
  const each = 500_000;
  for (let i = 0; i * each < PACKAGE_BYTES - collectionZipped; i++) {
    files[String(i)] = [randomFillSync(new Uint8Array(Math.min(each, PACKAGE_BYTES - collectionZipped - i * each))), { level: 0 }];
    media[String(i)] = `pic${i * 10}.jpg`;
  }
  files.media = new TextEncoder().encode(JSON.stringify(media));
  nodeFs.writeFileSync(packagePath, zipSync(files, { level: 6 }));
}

const peak = { before: process.memoryUsage().rss, cards: 0 };
afterAll(() => {
  const mb = (n: number) => `${Math.round(n / 1e6)} MB`;
  console.log(
    `anki bench: package ${mb(nodeFs.statSync(packagePath).size)}, ${peak.cards} cards; process memory before ${mb(peak.before)}, ` +
      `peak ${mb(process.resourceUsage().maxRSS * 1024)}`,
  );
  nodeFs.rmSync(dir, { recursive: true, force: true });
});

describe("readAnkiPackage", () => {
  bench(
    "a 100 MB package of 50,000 notes and 100,000 cards",
    () => {
      const pkg = readAnkiPackage(new Uint8Array(nodeFs.readFileSync(packagePath)));
      peak.cards = pkg.total;
    },
    { iterations: 3, warmupIterations: 1 },
  );
});

function sqlText(text: string): string {
  return `'${text.replace(/'/g, "''")}'`;
}
