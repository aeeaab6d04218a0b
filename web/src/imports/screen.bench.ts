import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterAll, bench, describe } from "vitest";
import { notesPage } from "../notes/testing";
import { collectFolder } from "./collect";
import { readObsidianVault } from "./otherApps";
import { placeFromPath, placeImport, type ImportContext } from "./place";
import { BATCH_LIMIT, emptySkipped, screenBatch, type Candidate } from "./screen";

// A chosen folder of 5,000 files (two years of four units, by week, with slides, notes, readings,
// pictures, and the clutter a real folder has: hidden files, a .git folder, Office lock files, kinds
// that are not imported), collected through the file plug-in, screened and placed, as the import
// dialog does before it shows the list: once as a folder (500 listed, the rest over the limit) and
// once as an Obsidian vault (4,000 listed). Only paths and sizes are held, never the files' bytes.
// Run with `npx vitest bench --run src/imports/screen.bench.ts`.
const page = notesPage();
const folder = nodePath.join(page.dir, "Uni");
const UNITS = ["COMP2017", "MATH1131", "INFO1110", "ELEC1601"];
const KINDS = ["Lecture {n} slides.pdf", "Tutorial {n} solutions.docx", "notes.md", "summary.txt", "board photo {n}.jpg", "reading {n}.pdf", "wk{n} lab.pptx", "data {n}.csv", "~$draft {n}.docx", "recording {n}.m4a"];
let made = 0;
for (let year = 2025; made < 5000; year++)
  for (const unit of UNITS)
    for (let week = 1; week <= 13 && made < 5000; week++)
      for (let k = 0; k < KINDS.length && made < 5000; k++, made++) {
        const name = KINDS[k]!.replace("{n}", String(week));
        const file = nodePath.join(folder, String(year), unit, `Week ${week}`, name);
        nodeFs.mkdirSync(nodePath.dirname(file), { recursive: true });
        nodeFs.writeFileSync(file, "x".repeat(1 + (made % 100)));
      }
nodeFs.mkdirSync(nodePath.join(folder, ".git", "objects"), { recursive: true });
nodeFs.writeFileSync(nodePath.join(folder, ".git", "objects", "pack"), "x");
nodeFs.writeFileSync(nodePath.join(folder, ".DS_Store"), "x");

const ctx: ImportContext = { units: UNITS.map((code) => ({ code })), accepted: [], keepNames: false, weeks: 13 };

async function screenAndPlace(limit: number, vault: boolean): Promise<number> {
  const skipped = emptySkipped(limit);
  let files: Candidate[] = await collectFolder(folder, skipped);
  if (vault) files = readObsidianVault(files).files;
  let n = 0;
  const list = screenBatch([], files, skipped, () => `n${++n}`);
  for (const entry of list) placeImport(entry, placeFromPath(entry.path, ctx), {}, ctx);
  if (files.length < 4000) throw new Error(`only ${files.length} files collected`);
  return list.length;
}

afterAll(() => page.done());

describe("screening and placing a chosen folder", () => {
  bench(`5,000 files as a folder (${BATCH_LIMIT} listed)`, () => screenAndPlace(BATCH_LIMIT, false).then(() => undefined), { iterations: 5, warmupIterations: 1 });
  bench("5,000 files as an Obsidian vault (4,000 listed)", () => screenAndPlace(4000, true).then(() => undefined), { iterations: 5, warmupIterations: 1 });
});
