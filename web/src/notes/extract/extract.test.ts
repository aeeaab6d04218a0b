import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { zipSync, strToU8 } from "fflate";
import { notesPages } from "../testing";
import { detectFileKind, extractCachePath, extractPathHash, extractText, forgetExtractions, ExtractionError, NO_OCR, PPTX_FALLBACK } from "./index";
import { officeFixtures, pictureDeck } from "./testing";

const enc = (s: string) => new TextEncoder().encode(s);
const bytes = (...b: number[]) => new Uint8Array(b);
const zipOf = (...names: string[]) => zipSync(Object.fromEntries(names.map((n) => [n, strToU8("<x/>")])));

describe("detectFileKind", () => {
  it.each([
    ["notes.txt holding PDF bytes is a PDF", "notes.txt", "", enc("%PDF-1.7\n..."), "pdf", "application/pdf", undefined],
    ["an old .xls is a workbook", "marks.xls", "", bytes(208, 207, 17, 224, 0, 0), "sheet", "application/vnd.ms-excel", undefined],
    ["an old .doc is the old-Office note", "essay.doc", "", bytes(208, 207, 17, 224, 0, 0), "unsupported", "application/x-ole-storage", "Old Office formats (.doc, .ppt) aren't supported. Save it as .docx or PDF."],
    ["a zip with word parts is a Word file", "x.bin", "", zipOf("word/document.xml"), "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", undefined],
    ["a zip with workbook parts is a sheet", "x", "", zipOf("xl/workbook.xml"), "sheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", undefined],
    ["a zip with slides is a deck", "x", "", zipOf("ppt/slides/slide1.xml"), "pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation", undefined],
    ["OpenDocument is unsupported", "a.odt", "", zipSync({ mimetype: [strToU8("application/vnd.oasis.opendocument.text"), { level: 0 }] }), "unsupported", "application/vnd.oasis.opendocument.text", "OpenDocument files aren't supported. Save it as .docx or PDF."],
    ["a plain zip is unsupported", "a.zip", "", zipOf("readme.txt"), "unsupported", "application/zip", "Zip archives aren't extracted. Add the files inside it instead."],
    ["a PNG by its signature", "x.dat", "", bytes(137, 80, 78, 71, 13, 10), "image", "image/png", undefined],
    ["a TIFF says to convert it", "x.tif", "", bytes(73, 73, 42, 0, 1), "unsupported", "image/tiff", "TIFF images can't be sent to the model. Convert it to PNG or JPEG."],
    ["a .key names the converter", "deck.key", "", undefined, "unsupported", "", "Tuvora can't read a .key itself. It converts one with LibreOffice, which is not installed."],
    ["a .tsv by name", "t.tsv", "", enc("a\tb"), "sheet", "text/tab-separated-values", undefined],
    ["a declared csv", "upload", "text/csv; charset=utf-8", enc("a,b"), "sheet", "text/csv", undefined],
    ["a declared odd image type", "upload", "image/avif", bytes(0, 0, 0, 0, 1), "unsupported", "image/avif", "image/avif images can't be sent to the model. Convert it to PNG or JPEG."],
    ["plain bytes without a name are text", "", "", enc("hello there"), "text", "text/plain", undefined],
    ["empty content is text", "", "", new Uint8Array(), "text", "text/plain", undefined],
    ["binary with a declared type", "", "application/x-thing", bytes(1, 0, 2, 3, 4), "unsupported", "application/x-thing", "Tuvora can't read application/x-thing files yet."],
    ["binary with nothing declared", "", "", bytes(1, 0, 2, 3, 4), "unsupported", "", "Tuvora couldn't tell what kind of file this is."],
  ])("%s", (_what, name, type, content, kind, mimeType, note) => {
    const got = detectFileKind(name, type, content);
    expect(got).toEqual(note === undefined ? { kind, mimeType } : { kind, mimeType, note });
  });
});

describe("extractText from bytes", () => {
  let files: Record<string, Uint8Array>;
  beforeAll(() => {
    files = officeFixtures();
  }, 60_000);

  it("refuses 65 MB before reading, naming the size and the limit", async () => {
    const big = new Uint8Array(65 * 1_048_576);
    await expect(extractText(big, { name: "huge.pdf" })).rejects.toThrow(new ExtractionError("That file is 65 MB; Tuvora extracts files up to 64 MB"));
  });

  it("reads a text PDF page by page", async () => {
    const r = await extractText(files["text.pdf"], { name: "text.pdf" });
    expect(r).toMatchObject({ kind: "pdf", pages: 3, truncated: false, source: "extracted", name: "text.pdf" });
    expect(r.text).toContain("Lecture page 2");
    expect(r.text).toMatch(/plain\s+words\./);
    expect(r.chars).toBe(r.text.length);
  });

  it("gives a scanned PDF no text and the note that no OCR is run", async () => {
    const r = await extractText(files["scan.pdf"], { name: "scan.pdf" });
    expect(r).toMatchObject({ kind: "scanned", text: "", chars: 0, pages: 1, note: NO_OCR });
  });

  it("stops at the cap and marks the text cut", async () => {
    const r = await extractText(files["text.pdf"], { name: "text.pdf", maxChars: 50 });
    expect(r.truncated).toBe(true);
    expect(r.text).toHaveLength(51);
    expect(r.text.endsWith("…")).toBe(true);
  });

  it.each([
    ["notes.docx", ["Lecture notes, page 1", "Paragraph 12 of page 1"]],
    ["book.xlsx", ["## book\nweek\ttopic\thours\n1\tCells\t3"]],
    ["deck.pptx", ["## Slide 1\nLecture 3: cells", "## Slide 2\nMitosis in four steps"]],
  ])("reads %s made by LibreOffice", async (name, wanted) => {
    const r = await extractText(files[name], { name });
    for (const w of wanted) expect(r.text).toContain(w);
    if (name === "deck.pptx") {
      expect(r).toMatchObject({ kind: "pptx", pages: 2, note: PPTX_FALLBACK });
      expect(r.slides?.map((s) => s.title)).toEqual(["Lecture 3: cells", "Mitosis in four steps"]);
    }
    if (name === "book.xlsx") expect(r.sheets).toEqual(["book"]);
  });

  it("reads comma- and tab-separated text as sheets", async () => {
    const csv = await extractText(enc("a,b\n1,2\n\n3,4\n"), { name: "t.csv" });
    expect(csv).toMatchObject({ kind: "sheet", text: "## Sheet1\na\tb\n1\t2\n3\t4" });
    const tsv = await extractText(enc("x\ty\n5\t6\n"), { name: "t.tsv" });
    expect(tsv.text).toBe("## Sheet1\nx\ty\n5\t6");
  });

  it("keeps the first 120 deck pictures and skips one over 4 MB without counting it", async () => {
    const r = await extractText(pictureDeck(130, { bigOnSlide: 1 }), { name: "pics.pptx" });
    const images = r.slides?.flatMap((s) => s.images) ?? [];
    expect(images).toHaveLength(120);
    expect(r.slides?.[0].images).toHaveLength(1);
    expect(images.every((i) => i.startsWith("data:image/png;base64,"))).toBe(true);
  });

  it("gives placeholders for pictures and unsupported files", async () => {
    expect(await extractText(bytes(137, 80, 78, 71, 13, 10), { name: "p.png" })).toMatchObject({
      kind: "image",
      text: "",
      note: "Images are sent to the model as pictures, not text.",
    });
    expect(await extractText(zipOf("a.txt"), "application/zip")).toMatchObject({ kind: "unsupported", note: "Zip archives aren't extracted. Add the files inside it instead." });
  });

  it("decodes text without its byte-order mark and with plain line feeds", async () => {
    const r = await extractText(new Uint8Array([0xef, 0xbb, 0xbf, ...enc("  # Title\r\nline\rend  ")]), { name: "a.md" });
    expect(r).toMatchObject({ kind: "markdown", text: "# Title\nline\nend" });
  });
});

describe("extractText from the notes folder", () => {
  const open = notesPages();
  let files: Record<string, Uint8Array>;
  beforeAll(() => {
    files = officeFixtures();
  }, 60_000);
  beforeEach(() => forgetExtractions());

  const stored = (page: ReturnType<typeof open>, rel: string) => JSON.parse(nodeFs.readFileSync(extractCachePath(nodePath.join(page.root, rel)), "utf8"));

  it("caches beside the document and uses the cache until the size or time changes", async () => {
    const page = open();
    const full = page.put("Unit/Lectures/notes.docx", files["notes.docx"]);
    const first = await extractText(full);
    expect(first.source).toBe("extracted");
    const cacheFile = extractCachePath(full);
    expect(cacheFile).toBe(nodePath.join(page.root, "Unit/Lectures/_extracted", `${extractPathHash(full)}-notes.json`));
    expect(stored(page, "Unit/Lectures/notes.docx")).toMatchObject({ v: 1, size: files["notes.docx"].length, result: { kind: "docx" } });

    expect((await extractText(full)).source).toBe("cache");
    forgetExtractions();
    const fromDisk = await extractText(full);
    expect(fromDisk).toMatchObject({ source: "cache", text: first.text });

    // A changed time (same size) and a changed size both send it back to the file.
    forgetExtractions();
    nodeFs.utimesSync(full, new Date(), new Date(Date.now() + 5000));
    expect((await extractText(full)).source).toBe("extracted");
    forgetExtractions();
    nodeFs.writeFileSync(full, files["book.xlsx"]);
    const changed = await extractText(full);
    expect(changed).toMatchObject({ source: "extracted", kind: "sheet" });
  });

  it("does not hand a second numbered file the first one's cached text", async () => {
    const page = open();
    // Same size, same time, same cache id "01".
    const intro = page.put("Unit/01-intro.md", "Intro words!!");
    const summary = page.put("Unit/01-summary.md", "Summary word!");
    const when = new Date(2026, 0, 1);
    nodeFs.utimesSync(intro, when, when);
    nodeFs.utimesSync(summary, when, when);
    expect(extractCachePath(intro)).toBe(nodePath.join(page.root, "Unit/_extracted/01.json"));
    expect(extractCachePath(summary)).toBe(extractCachePath(intro));
    expect((await extractText(intro)).text).toBe("Intro words!!");
    expect(await extractText(summary)).toMatchObject({ text: "Summary word!", source: "extracted" });
  });

  it("caches a workspace's added file in the workspace's _extracted folder", async () => {
    const page = open();
    const full = page.put("Unit/Assignments/Essay/files/brief.md", "# Brief\nWrite 2000 words.");
    await extractText(full);
    expect(page.has("Unit/Assignments/Essay/_extracted/" + nodePath.basename(extractCachePath(full)))).toBe(true);
    expect(page.has("Unit/Assignments/Essay/files/_extracted")).toBe(false);
  });

  it("does not write deck results to disk, and skips the disk with cache off", async () => {
    const page = open();
    const deck = page.put("Unit/deck.pptx", files["deck.pptx"]);
    expect((await extractText(deck)).kind).toBe("pptx");
    expect(page.has("Unit/_extracted")).toBe(false);
    const note = page.put("Unit/a.md", "words");
    await extractText(note, { cache: false });
    expect(page.has("Unit/_extracted")).toBe(false);
  });

  it("refuses a 65 MB file from its size alone, without reading it", async () => {
    const page = open();
    const full = page.put("big.pdf", "");
    nodeFs.truncateSync(full, 65 * 1_048_576);
    await expect(extractText(full)).rejects.toThrow("That file is 65 MB; Tuvora extracts files up to 64 MB");
    expect(page.fake.calls.some((c) => c.cmd === "plugin:fs|read_file")).toBe(false);
  });

  it("names the file it could not read", async () => {
    const page = open();
    await expect(extractText(nodePath.join(page.root, "gone.pdf"))).rejects.toThrow(new ExtractionError("Couldn't read gone.pdf"));
  });
});
