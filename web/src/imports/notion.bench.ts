import { strToU8, zipSync, type Zippable } from "fflate";
import { bench, describe } from "vitest";
import { readNotionExport } from "./notion";

// A workspace of 5,000 pages in 50 folders, each page about 2 KB linking to the next one, with a
// picture in every tenth page's folder: read from its zip and converted into a batch.
// Run with `npx vitest bench --run src/imports/notion.bench.ts`.
const id = (n: number) => n.toString(16).padStart(32, "0");
const files: Zippable = {};
const filler = "Lecture notes about loops, arrays and pointers. ".repeat(40);
for (let i = 0; i < 5000; i++) {
  const folder = `Private & Shared/Area ${i % 50} ${id(100000 + (i % 50))}`;
  const next = i + 1;
  files[`${folder}/Page ${i} ${id(i)}.md`] = strToU8(
    `# Page ${i}\n\n${filler}\n\nNext: [Page ${next}](../${encodeURIComponent(`Area ${next % 50} ${id(100000 + (next % 50))}`)}/${encodeURIComponent(`Page ${next} ${id(next)}`)}.md)\n`,
  );
  if (i % 10 === 0) files[`${folder}/Page ${i} ${id(i)}/picture.png`] = new Uint8Array(20_000).fill(i % 255);
}
const zip = zipSync(files, { level: 6 });

describe("readNotionExport", () => {
  bench(
    `5,000 pages and 500 pictures (${Math.round(zip.length / 1e6)} MB zipped)`,
    async () => {
      await readNotionExport({ name: "Export.zip", size: zip.length, read: async () => zip });
    },
    { iterations: 3, warmupIterations: 1 },
  );
});
