import * as nodeFs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { randomFillSync } from "node:crypto";
import { strToU8, Zip, ZipDeflate } from "fflate";
import { afterAll, bench, describe } from "vitest";
import { readNotionExport } from "./notion";

// Notion exports read from disk and converted into a batch:
// - a 300 MB workspace of 5,000 pages in 50 folders, each page about 3 KB linking to the next one
//   and, for one page in five, to its picture of about 290 KB, with 20 databases of 250 rows that
//   name the pages;
// - an export of 60,000 entries, the most one may hold: small pages in 300 folders.
// The zips are written once, in a temporary folder, a piece at a time. Run with
// `npx vitest bench --run src/imports/notion.bench.ts`; it prints the process's peak memory.
const id = (n: number) => n.toString(16).padStart(32, "0");
const dir = nodeFs.mkdtempSync(nodePath.join(os.tmpdir(), "tuvora-notion-bench-"));

// Writes a zip entry by entry, so that only one entry is ever held while it is made.
function writeZip(file: string, fill: (add: (name: string, bytes: Uint8Array, level: 0 | 6) => void) => void): void {
  const fd = nodeFs.openSync(file, "w");
  try {
    const zip = new Zip((err, chunk) => {
      if (err) throw err;
      nodeFs.writeSync(fd, chunk);
    });
    fill((name, bytes, level) => {
      const entry = new ZipDeflate(name, { level });
      zip.add(entry);
      entry.push(bytes, true);
    });
    zip.end();
  } finally {
    nodeFs.closeSync(fd);
  }
}

const PAGES = 5000;
const area = (i: number) => `Area ${i % 50} ${id(100_000 + (i % 50))}`;
const pageName = (i: number) => `Page ${i} ${id(i)}`;
const filler = "Lecture notes about loops, arrays and pointers, with the worked examples from the tutorial. ".repeat(32);
const workspace = nodePath.join(dir, "Workspace.zip");
writeZip(workspace, (add) => {
  for (let i = 0; i < PAGES; i++) {
    const folder = `Private & Shared/${area(i)}`;
    const next = (i + 1) % PAGES;
    const picture = i % 5 === 0 ? `\n\n![Board](${encodeURIComponent(pageName(i))}/board.png)` : "";
    const text = `# Page ${i}\n\n${filler}\n\nNext: [Page ${next}](../${encodeURIComponent(area(next))}/${encodeURIComponent(pageName(next))}.md)${picture}\n`;
    add(`${folder}/${pageName(i)}.md`, strToU8(text), 6);
    if (i % 5 === 0) add(`${folder}/${pageName(i)}/board.png`, randomFillSync(new Uint8Array(290_000)), 0);
  }
  for (let d = 0; d < 20; d++) {
    const rows = Array.from({ length: 250 }, (_, r) => `Page ${d * 250 + r},Done,${r}`).join("\n");
    add(`Private & Shared/Tasks ${d} ${id(200_000 + d)}.csv`, strToU8(`Name,Status,Order\n${rows}\n`), 6);
  }
});

const ENTRIES = 60_000;
const many = nodePath.join(dir, "Many.zip");
writeZip(many, (add) => {
  for (let i = 0; i < ENTRIES; i++)
    add(`Private & Shared/Topic ${i % 300} ${id(300_000 + (i % 300))}/Note ${i} ${id(i)}.md`, strToU8(`# Note ${i}\n\nA short note, number ${i}.\n`), 6);
});

const rssBefore = process.memoryUsage().rss;
const read = async (file: string) => {
  const size = nodeFs.statSync(file).size;
  return readNotionExport({ name: nodePath.basename(file), size, read: async () => new Uint8Array(nodeFs.readFileSync(file)) });
};

afterAll(() => {
  const mb = (n: number) => `${Math.round(n / 1e6)} MB`;
  console.log(
    `notion bench: ${mb(nodeFs.statSync(workspace).size)} and ${mb(nodeFs.statSync(many).size)} zips; process memory before ${mb(rssBefore)}, ` +
      `peak ${mb(process.resourceUsage().maxRSS * 1024)}`,
  );
  nodeFs.rmSync(dir, { recursive: true, force: true });
});

describe("readNotionExport", () => {
  bench(
    "a 300 MB export of 5,000 pages, 1,000 pictures and 20 databases",
    async () => {
      const batch = await read(workspace);
      if (batch.files.length !== PAGES + 1000 + 20) throw new Error(`unexpected batch: ${batch.report}`);
    },
    { iterations: 3, warmupIterations: 1 },
  );
  bench(
    "an export of 60,000 small pages",
    async () => {
      const batch = await read(many);
      if (batch.files.length !== ENTRIES) throw new Error(`unexpected batch: ${batch.report}`);
    },
    { iterations: 3, warmupIterations: 1 },
  );
});
