// The reading code: the text out of a file's bytes, by kind. It runs in the extraction worker, or in
// the page when no worker can be had, so it touches no page object (no DOM, no bridge).
import type { FileKindName } from "../kinds";
import { openPdf, pdfPageText } from "./pdf";
import { base64, ExtractionError, NO_OCR, PPTX_FALLBACK, wordInput, type ExtractResult, type SlideText } from "./types";

export { base64, NO_OCR, PPTX_FALLBACK };

const NO_SLIDES = "No slides could be read out of that file.";

const MAX_ZIP_ENTRY = 33_554_432;
const MAX_SLIDES = 400;
const MAX_PICTURE = 4_194_304;
const MAX_PICTURES = 120;

export interface ReadRequest {
  bytes: Uint8Array;
  kind: FileKindName;
  mimeType: string;
  name: string;
  maxChars: number;
}

// Cuts a text to `max` characters, marking the cut with "…".
export function capText(text: string, max: number): { text: string; truncated: boolean } {
  const cap = Math.max(1, Math.floor(max));
  return text.length > cap ? { text: text.slice(0, cap) + "…", truncated: true } : { text, truncated: false };
}

// UTF-8 with bad sequences replaced, no byte-order mark, and line feeds for every line ending.
export function decodeText(bytes: Uint8Array): string {
  return new TextDecoder("utf-8").decode(bytes).replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n");
}

export function tidy(text: string): string {
  return text.replace(/[ \t]+\n/g, "\n").replace(/\n{3,}/g, "\n\n").trim();
}

export function unescapeXml(text: string): string {
  return text
    .replace(/&#x([0-9a-fA-F]+);/g, (m, hex: string) => fromCodePoint(parseInt(hex, 16), m))
    .replace(/&#([0-9]+);/g, (m, dec: string) => fromCodePoint(parseInt(dec, 10), m))
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&amp;/g, "&");
}

function fromCodePoint(n: number, original: string): string {
  return Number.isInteger(n) && n >= 0 && n <= 0x10ffff ? String.fromCodePoint(n) : original;
}

// A slide's paragraphs: the text of the runs of each paragraph, unescaped and trimmed; empty ones dropped.
export function slideParagraphs(xml: string): string[] {
  const out: string[] = [];
  const parts = xml.split(/<a:p(?=[\s>/])/);
  for (const part of parts.slice(1)) {
    let text = "";
    for (const run of part.matchAll(/<a:t(?:\s[^>]*)?>([\s\S]*?)<\/a:t>/g)) text += run[1];
    const paragraph = unescapeXml(text).trim();
    if (paragraph) out.push(paragraph);
  }
  return out;
}

const attribute = (tag: string, name: string) => tag.match(new RegExp(`\\s${name}="([^"]*)"`))?.[1];

// A relationships part as id → target, leaving out links to outside the file.
export function slideRels(xml: string): Map<string, string> {
  const rels = new Map<string, string>();
  for (const [tag] of xml.matchAll(/<Relationship\b[^>]*>/g)) {
    const id = attribute(tag, "Id");
    const target = attribute(tag, "Target");
    if (!id || target === undefined || attribute(tag, "TargetMode") === "External") continue;
    rels.set(id, unescapeXml(target));
  }
  return rels;
}

// A relationship's target as a part name, relative to the part that names it.
export function resolvePart(from: string, target: string): string {
  const segments = target.startsWith("/") ? [] : from.split("/").slice(0, -1);
  for (const segment of target.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") segments.pop();
    else segments.push(segment);
  }
  return segments.join("/");
}

const PICTURE_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  bmp: "image/bmp",
  svg: "image/svg+xml",
  tiff: "image/tiff",
};

function result(request: ReadRequest, fields: Partial<ExtractResult> & { text: string }): ExtractResult {
  const capped = capText(fields.text, request.maxChars);
  return {
    kind: request.kind,
    mimeType: request.mimeType,
    name: request.name,
    source: "extracted",
    ...fields,
    text: capped.text,
    chars: capped.text.length,
    truncated: capped.truncated || fields.truncated === true,
  };
}

async function readPdf(request: ReadRequest): Promise<ExtractResult> {
  const doc = await openPdf(request.bytes);
  try {
    const pages: string[] = [];
    let gathered = 0;
    let truncated = false;
    for (let n = 1; n <= doc.numPages; n++) {
      if (gathered > request.maxChars) {
        truncated = true;
        break;
      }
      let text: string;
      try {
        text = await pdfPageText(doc, n);
      } catch {
        continue;
      }
      if (!text.trim()) continue;
      pages.push(text);
      gathered += text.length + 2;
    }
    const text = tidy(pages.join("\n\n"));
    if (!/[\p{L}\p{N}]/u.test(text)) return result(request, { kind: "scanned", text: "", pages: doc.numPages, note: NO_OCR });
    return result(request, { kind: "pdf", text, truncated, pages: doc.numPages });
  } finally {
    void doc.destroy();
  }
}

async function readDocx(request: ReadRequest): Promise<ExtractResult> {
  const mammoth = await import("mammoth");
  const { value } = await mammoth.extractRawText(wordInput(request.bytes));
  const text = tidy(value);
  return result(request, text ? { text } : { text, note: "This document has no text in it." });
}

const CSV_TYPES = new Set(["text/csv", "application/csv", "text/tab-separated-values", "text/tsv"]);

async function readSheet(request: ReadRequest): Promise<ExtractResult> {
  const XLSX = await import("@e965/xlsx");
  const options = { dense: true, cellFormula: false, cellHTML: false, cellDates: true } as const;
  const type = request.mimeType.toLowerCase();
  const book = CSV_TYPES.has(type)
    ? XLSX.read(decodeText(request.bytes), { ...options, type: "string", FS: type.includes("tab") || type === "text/tsv" ? "\t" : "," })
    : XLSX.read(request.bytes, { ...options, type: "array" });
  const blocks: string[] = [];
  let gathered = 0;
  let truncated = false;
  for (const name of book.SheetNames) {
    if (gathered > request.maxChars) {
      truncated = true;
      break;
    }
    const sheet = book.Sheets[name];
    const lines = sheet ? XLSX.utils.sheet_to_csv(sheet, { FS: "\t", blankrows: false }).trim() : "";
    if (!lines) continue;
    const block = `## ${name}\n${lines}`;
    blocks.push(block);
    gathered += block.length + 2;
  }
  const sheets = [...book.SheetNames];
  if (blocks.length === 0) return result(request, { text: "", sheets, note: "Every sheet in this workbook is empty." });
  return result(request, { text: blocks.join("\n\n"), truncated, sheets });
}

const SLIDE_PART = /^ppt\/slides\/slide(\d+)\.xml$/;
const SLIDE_RELS = /^ppt\/slides\/_rels\/slide\d+\.xml\.rels$/;

async function readDeck(request: ReadRequest): Promise<ExtractResult> {
  const none = () => result(request, { text: "", pages: 0, note: NO_SLIDES });
  const { unzipSync, strFromU8 } = await import("fflate");
  let files: Record<string, Uint8Array>;
  try {
    files = unzipSync(request.bytes, {
      filter: (f) => f.originalSize <= MAX_ZIP_ENTRY && (SLIDE_PART.test(f.name) || SLIDE_RELS.test(f.name) || f.name.startsWith("ppt/media/")),
    });
  } catch {
    return none();
  }
  const parts = Object.keys(files)
    .map((name) => ({ name, n: Number(SLIDE_PART.exec(name)?.[1] ?? NaN) }))
    .filter((p) => Number.isFinite(p.n))
    .sort((a, b) => a.n - b.n)
    .slice(0, MAX_SLIDES);
  const slides: SlideText[] = [];
  const blocks: string[] = [];
  let gathered = 0;
  let truncated = false;
  let pictures = 0;
  for (const part of parts) {
    if (gathered > request.maxChars) {
      truncated = true;
      break;
    }
    const xml = strFromU8(files[part.name]);
    const paragraphs = slideParagraphs(xml);
    const relsName = part.name.replace(/^ppt\/slides\//, "ppt/slides/_rels/") + ".rels";
    const rels = files[relsName] ? slideRels(strFromU8(files[relsName])) : new Map<string, string>();
    const images: string[] = [];
    for (const blip of xml.matchAll(/<a:blip\b[^>]*?\br:embed="([^"]*)"/g)) {
      if (pictures >= MAX_PICTURES) break;
      const target = rels.get(blip[1]);
      if (!target) continue;
      const picture = files[resolvePart(part.name, target)];
      if (!picture || picture.length > MAX_PICTURE) continue;
      const type = PICTURE_TYPES[target.slice(target.lastIndexOf(".") + 1).toLowerCase()];
      if (!type) continue;
      images.push(`data:${type};base64,${base64(picture)}`);
      pictures++;
    }
    const index = slides.length + 1;
    slides.push({ index, title: paragraphs[0] ?? "", lines: paragraphs.slice(1), images });
    const block = [`## Slide ${index}`, ...paragraphs].join("\n");
    blocks.push(block);
    gathered += block.length + 2;
  }
  if (slides.length === 0) return none();
  return result(request, { kind: "pptx", text: tidy(blocks.join("\n\n")), truncated, slides, pages: parts.length, note: PPTX_FALLBACK });
}

// The entry of the reading code: the text of one file whose kind is already known.
export async function extractBytes(request: ReadRequest): Promise<ExtractResult> {
  switch (request.kind) {
    case "pdf":
    case "scanned":
      return readPdf(request);
    case "docx":
      return readDocx(request);
    case "sheet":
      return readSheet(request);
    case "pptx":
      return readDeck(request);
    case "markdown":
    case "text":
      return result(request, { text: decodeText(request.bytes).trim() });
    default:
      return result(request, { kind: "unsupported", text: "", note: "Tuvora can't read this file type." });
  }
}

// The message a failed read gives the page.
export function readFailure(e: unknown, name: string): string {
  if (e instanceof ExtractionError) return e.message;
  return `Couldn't read ${name || "that file"}`;
}
