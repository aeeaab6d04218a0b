import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { strToU8, Zip, ZipDeflate, zipSync, type Zippable } from "fflate";
import { describe, expect, it } from "vitest";
import { studentDate } from "../notes";
import { notesPages } from "../notes/testing";
import { emptySkipped, placeFromPath, placeImport, runImport, screenBatch, type ImportContext } from ".";
import {
  NOTION_NO_PAGES,
  NOTION_NOT_ZIP_NAME,
  NOTION_TOO_LARGE,
  NOTION_UNREADABLE,
  NotionError,
  readNotionEntries,
  readNotionExport,
  safeEntryName,
  type NotionBatch,
} from "./notion";
import { readZip, ZipReadError } from "./zip";

const open = notesPages();
const NOW = new Date("2026-03-02T22:30:00Z");

// Notion's ids: 32 hexadecimal digits after a space.
const id = (n: number) => n.toString(16).padStart(32, "a");
const ID = { team: id(1), other: id(2), first: id(3), second: id(4), design: id(5), tasks: id(6), report: id(7), html: id(8), missing: id(9) };
const enc = (s: string) => s.replace(/ /g, "%20");

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3, 4]);

// A small export as Notion makes it: pages in folders named after their parents, two pages of the
// same name, an attachment, a database with its "_all" twin and a row page, an HTML page, and
// entries whose names try to leave the folder or are of kinds the import leaves out.
function notionFiles(): Zippable {
  const ps = "Private & Shared";
  return {
    [`${ps}/Team ${ID.team}/Meeting notes ${ID.first}.md`]: strToU8(
      `# Meeting notes\n\nTeam one. See [Design](../Design%20${ID.design}.md) and ![diagram](Meeting%20notes%20${ID.first}/diagram.png).\n`,
    ),
    [`${ps}/Team ${ID.team}/Meeting notes ${ID.first}/diagram.png`]: PNG,
    [`${ps}/Other ${ID.other}/Meeting notes ${ID.second}.md`]: strToU8("# Meeting notes\n\nOther team.\n"),
    [`${ps}/Design ${ID.design}.md`]: strToU8(
      [
        "# Design",
        "",
        `[first](Team%20${ID.team}/${enc(`Meeting notes ${ID.first}`)}.md), [second](${enc(`Other ${ID.other}/Meeting notes ${ID.second}`)}.md#top)`,
        `[on the web](https://www.notion.so/acme/Meeting-notes-${ID.second}?pvs=4), [gone](Missing%20${ID.missing}.md), [site](https://example.com/a), [mail](mailto:a@b.c)`,
        "![lost](nothere.png)",
        "",
      ].join("\n"),
    ),
    [`${ps}/Tasks ${ID.tasks}.csv`]: strToU8(`\uFEFFName,Status\r\nWrite report,Done\r\n"Call | Sam",Open\r\n`),
    [`${ps}/Tasks ${ID.tasks}_all.csv`]: strToU8("Name,Status\r\nWrite report,Done\r\nHidden row,Open\r\n"),
    [`${ps}/Tasks ${ID.tasks}/Write report ${ID.report}.md`]: strToU8("# Write report\n\nDue Friday.\n"),
    [`${ps}/Html page ${ID.html}.html`]: strToU8(
      `<html><head><title>x</title><script>alert(1)</script></head><body><h1>Html page</h1><p>Read <a href="Design%20${ID.design}.md">the design</a> and <a href="Nowhere.md">nowhere</a>.</p></body></html>`,
    ),
    [`${ps}/Empty ${id(10)}.md`]: strToU8("   \n"),
    "../../evil.md": strToU8("# escaped"),
    "/abs.md": strToU8("# absolute"),
    "a/../../b.md": strToU8("# climbing"),
    "..\\..\\win.md": strToU8("# backslashes"),
    "__MACOSX/._Design.md": strToU8("x"),
    [`${ps}/.hidden.md`]: strToU8("x"),
    [`${ps}/tool.exe`]: strToU8("MZ"),
  };
}

const zipOf = (files: Zippable) => zipSync(files, { level: 6 });
const exportOf = (bytes: Uint8Array, name = "Export-1.zip") => ({ name, size: bytes.length, read: async () => bytes });
const fileIn = (batch: NotionBatch, path: string) => {
  const f = batch.files.find((x) => x.path === path);
  if (!f || f.source.kind !== "bytes") throw new Error(`${path} is not in the batch: ${batch.files.map((x) => x.path).join(", ")}`);
  return f.source.bytes;
};
const textIn = (batch: NotionBatch, path: string) => new TextDecoder().decode(fileIn(batch, path));
const bodyOf = (note: string) => note.slice(note.indexOf("---\n\n") + 5);

describe("reading a Notion export", () => {
  it("tidies names, keeps links between pages, and turns databases into tables", async () => {
    const batch = await readNotionExport(exportOf(zipOf(notionFiles())), NOW);
    expect(batch.files.map((f) => f.path).sort()).toEqual([
      "Notion/Design.md",
      "Notion/Html page.md",
      "Notion/Other/Meeting notes.md",
      "Notion/Tasks.md",
      "Notion/Tasks/Write report.md",
      "Notion/Team/Meeting notes 2.md",
      "Notion/Team/Meeting notes/diagram.png",
    ]);
    expect(batch.keepNames).toBe(true);
    expect(batch.limit).toBe(4000);

    // Each of the two "Meeting notes" pages is linked by its own new name.
    expect(bodyOf(textIn(batch, "Notion/Design.md"))).toBe(
      [
        "# Design",
        "",
        "[[Meeting notes 2|first]], [[Meeting notes|second]]",
        "[[Meeting notes|on the web]], gone, [site](https://example.com/a), [mail](mailto:a@b.c)",
        "",
      ].join("\n"),
    );
    expect(textIn(batch, "Notion/Team/Meeting notes 2.md")).toBe(
      [
        "---",
        "tags: [note, vrelmast, import, notion]",
        'source: "Notion: Team/Meeting notes 2"',
        `imported: ${studentDate(NOW)}`,
        "---",
        "",
        "# Meeting notes",
        "",
        "Team one. See [[Design]] and ![[diagram.png]].",
        "",
      ].join("\n"),
    );
    expect(fileIn(batch, "Notion/Team/Meeting notes/diagram.png")).toEqual(PNG);
    expect(bodyOf(textIn(batch, "Notion/Html page.md"))).toBe("# Html page\n\nRead [[Design|the design]] and nowhere.\n");
    // The row naming a page links to it; a bar in a cell is escaped; the "_all" twin is left out.
    expect(bodyOf(textIn(batch, "Notion/Tasks.md"))).toBe(
      ["# Tasks", "", "| Name | Status |", "| --- | --- |", "| [[Write report]] | Done |", "| Call \\| Sam | Open |", ""].join("\n"),
    );
    expect(batch.report).toBe(
      "Notion export: 5 pages, 1 database and 1 file. Names are tidied and links between pages are kept. " +
        "3 links to pages that were not in the export were left as plain words. 4 files of a kind Tuvora does not bring in were left out.",
    );
  });

  it("keeps 5,000 rows of a larger database and says so", async () => {
    const rows = Array.from({ length: 6000 }, (_, i) => `Row ${i + 1},${i}`).join("\n");
    const batch = await readNotionExport(exportOf(zipOf({ [`Big ${ID.tasks}.csv`]: strToU8(`Name,N\n${rows}\n`) })), NOW);
    const lines = bodyOf(textIn(batch, "Notion/Big.md")).trimEnd().split("\n");
    expect(lines.filter((l) => l.startsWith("| Row "))).toHaveLength(5000);
    expect(lines.at(-3)).toBe("| Row 5000 | 4999 |");
    expect(lines.at(-1)).toBe("The first 5,000 of 6,000 rows.");
  });

  it("opens zips inside the export two levels down, not three", async () => {
    const level3 = zipOf({ "Deepest.md": strToU8("# Deepest") });
    const level2 = zipOf({ "Deeper.md": strToU8("# Deeper"), "level3.zip": level3 });
    const level1 = zipOf({ "Deep.md": strToU8("# Deep"), "level2.zip": level2 });
    const batch = await readNotionExport(exportOf(zipOf({ "Top.md": strToU8("# Top"), "Part-1.zip": level1 })), NOW);
    expect(batch.files.map((f) => f.path).sort()).toEqual(["Notion/Deep.md", "Notion/Deeper.md", "Notion/Top.md"]);
    expect(batch.report).toContain("1 file of a kind Tuvora does not bring in was left out");
  });

  it.each([
    ["a name that is not a .zip", exportOf(zipOf({ "a.md": strToU8("# a") }), "export.tar"), NOTION_NOT_ZIP_NAME],
    ["an export over 768 MiB", { name: "big.zip", size: 805_306_369, read: async () => { throw new Error("read"); } }, NOTION_TOO_LARGE],
    ["bytes that are not a zip", exportOf(strToU8("just some text, not a zip")), NOTION_UNREADABLE],
    ["a zip cut short", exportOf(zipOf(notionFiles()).slice(0, 300)), NOTION_UNREADABLE],
    ["a zip without pages", exportOf(zipOf({ "photo.png": PNG, "tool.exe": strToU8("MZ") })), NOTION_NO_PAGES],
  ])("fails with its sentence for %s", async (_, zip, sentence) => {
    await expect(readNotionExport(zip, NOW)).rejects.toThrow(new NotionError(sentence));
  });

  it("refuses an entry that inflates past the size the zip states", () => {
    const bytes = zipOf({ "Page.md": new Uint8Array(1_000_000).fill(0x61) });
    // The local header's uncompressed size, rewritten to claim 100 bytes.
    new DataView(bytes.buffer, bytes.byteOffset).setUint32(22, 100, true);
    expect(() => readNotionEntries(bytes)).toThrow(NOTION_UNREADABLE);
  });

  it("reads a zip written as a stream, whose entries state their sizes only after their data", () => {
    // Bytes that look like the headers a streamed entry's end is otherwise searched for.
    const lookalike = new Uint8Array([0x50, 0x4b, 0x07, 0x08, 1, 2, 3, 0x50, 0x4b, 0x03, 0x04, 0x50, 0x4b, 0x01, 0x02, 9]);
    const parts: Uint8Array[] = [];
    const zip = new Zip((err, chunk) => {
      if (err) throw err;
      parts.push(chunk);
    });
    for (const [name, bytes, level] of [
      ["Page.md", strToU8("# Page\n\nWords.\n"), 6],
      ["Page/board.png", lookalike, 0],
      ["Other.md", strToU8("# Other\n"), 6],
    ] as const) {
      const entry = new ZipDeflate(name, { level });
      zip.add(entry);
      entry.push(bytes, true);
    }
    zip.end();
    const whole = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    parts.reduce((at, p) => (whole.set(p, at), at + p.length), 0);
    // The first entry's local header says its sizes follow the data.
    expect(whole[6]! & 8).toBe(8);
    const taken = new Map<string, Uint8Array>();
    readZip(whole, { want: () => true, take: (e, bytes) => void taken.set(e.name, bytes), entryCap: 1e9 });
    expect([...taken.keys()]).toEqual(["Page.md", "Page/board.png", "Other.md"]);
    expect(taken.get("Page/board.png")).toEqual(lookalike);
    expect(new TextDecoder().decode(taken.get("Other.md"))).toBe("# Other\n");
  });

  it("refuses a zip whose local header and directory disagree on a size", () => {
    const bytes = zipOf({ "Page.md": strToU8("# Page\n\nWords.\n") });
    new DataView(bytes.buffer, bytes.byteOffset).setUint32(18, 3, true);
    expect(() => readZip(bytes, { want: () => true, take: () => undefined, entryCap: 1e9 })).toThrow(new ZipReadError("damaged"));
  });

  it("counts inflated bytes against a running allowance and leaves out an entry over its own cap", () => {
    const bytes = zipOf({ "a.md": new Uint8Array(40_000).fill(1), "b.md": new Uint8Array(40_000).fill(2), "c.md": strToU8("small") });
    const budget = { used: 0, cap: 70_000 };
    expect(() => readZip(bytes, { want: () => true, take: () => undefined, entryCap: 1e9, budget })).toThrow(new ZipReadError("total"));
    const taken: string[] = [];
    const over: string[] = [];
    readZip(bytes, { want: () => true, take: (e) => void taken.push(e.name), entryCap: 30_000, tooBig: (e) => void over.push(e.name) });
    expect({ taken, over }).toEqual({ taken: ["c.md"], over: ["a.md", "b.md"] });
  });

  it.each([
    ["Page.md", true],
    ["Folder/Page.md", true],
    ["../evil.md", false],
    ["a/../../evil.md", false],
    ["..\\evil.md", false],
    ["/etc/evil.md", false],
    ["\\evil.md", false],
    ["nul\u0000.md", false],
    ["", false],
  ])("judges the entry name %j safe: %s", (name, safe) => {
    expect(safeEntryName(name)).toBe(safe);
  });
});

describe("importing a Notion export", () => {
  const ctx: ImportContext = { units: [{ code: "COMP2017" }], accepted: [], keepNames: true, weeks: 13 };
  let ids = 0;
  const nextId = () => `x${++ids}`;

  it("files the pages and attachments inside the notes folder only, and finds them there the second time", async () => {
    const p = open();
    const run = async () => {
      const batch = await readNotionExport(exportOf(zipOf(notionFiles())), NOW);
      const list = screenBatch([], batch.files, emptySkipped(batch.limit), nextId);
      // Nothing in the export names a unit: every file goes to Notes/Imported with no unit.
      const items = list.map((entry) => ({ entry, placement: placeImport(entry, placeFromPath(entry.path, ctx), { unit: "none" }, ctx) }));
      return runImport(items, { now: NOW });
    };
    const first = await run();
    expect(first.outcomes.map((o) => o.result?.status ?? o.error)).toEqual(Array(7).fill("filed"));
    expect(p.get("Notes/Imported/Notion/Team/Meeting notes 2.md")).toContain("See [[Design]] and ![[diagram.png]].");
    expect(nodeFs.readFileSync(nodePath.join(p.root, "Notes/Imported/Notion/Team/Meeting notes/diagram.png"))).toEqual(Buffer.from(PNG));
    expect(p.has("Notes/Imported/Notion/Tasks.md")).toBe(true);

    // Nothing anywhere in the test's home came from the hostile names.
    const everything = (nodeFs.readdirSync(p.dir, { recursive: true }) as string[]).map((f) => nodePath.basename(f));
    for (const name of ["evil.md", "abs.md", "b.md", "win.md", "..\\..\\win.md"]) expect(everything).not.toContain(name);

    const second = await run();
    expect(second.outcomes.map((o) => o.result?.status)).toEqual(Array(7).fill("there"));
  });
});
