// What kind of file this is, from its bytes first, then its name, then the type it was declared with.
// The bytes win because names lie: an attachment called notes.txt may well be a PDF.
import { kindByName, extensionOf, MIME, type FileKind } from "../kinds";

const OLD_OFFICE_NOTE = "Old Office formats (.doc, .ppt) aren't supported. Save it as .docx or PDF.";


const convertNote = (what: string) => `${what} images can't be sent to the model. Convert it to PNG or JPEG.`;

function startsWith(bytes: Uint8Array, at: number, ...want: number[]): boolean {
  if (bytes.length < at + want.length) return false;
  return want.every((b, i) => bytes[at + i] === b);
}

const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));

function latin1(bytes: Uint8Array, from: number, to: number): string {
  let out = "";
  const end = Math.min(bytes.length, to);
  for (let i = Math.max(0, from); i < end; i += 8192) out += String.fromCharCode(...bytes.subarray(i, Math.min(end, i + 8192)));
  return out;
}

// A zip tells what it holds by the names of its parts, which sit in its local headers near the start
// and in its directory at the end.
function zipKind(bytes: Uint8Array): FileKind {
  const head = latin1(bytes, 0, 65536);
  const tail = bytes.length > 65536 ? latin1(bytes, Math.max(65536, bytes.length - 131072), bytes.length) : "";
  const has = (name: string) => head.includes(name) || tail.includes(name);
  if (has("word/document.xml") || has("word/_rels")) return { kind: "docx", mimeType: MIME.docx };
  if (has("xl/workbook.xml") || has("xl/worksheets/")) return { kind: "sheet", mimeType: MIME.sheet };
  if (has("ppt/presentation.xml") || has("ppt/slides/")) return { kind: "pptx", mimeType: MIME.pptx };
  if (has("mimetypeapplication/vnd.oasis.opendocument"))
    return { kind: "unsupported", mimeType: "application/vnd.oasis.opendocument.text", note: "OpenDocument files aren't supported. Save it as .docx or PDF." };
  return { kind: "unsupported", mimeType: "application/zip", note: "Zip archives aren't extracted. Add the files inside it instead." };
}

function byContent(bytes: Uint8Array): FileKind | null {
  if (bytes.length < 4) return null;
  if (latin1(bytes, 0, 1024).includes("%PDF-")) return { kind: "pdf", mimeType: MIME.pdf };
  if (startsWith(bytes, 0, 137, 80, 78, 71)) return { kind: "image", mimeType: "image/png" };
  if (startsWith(bytes, 0, 255, 216, 255)) return { kind: "image", mimeType: "image/jpeg" };
  if (startsWith(bytes, 0, ...ascii("GIF8"))) return { kind: "image", mimeType: "image/gif" };
  if (startsWith(bytes, 0, ...ascii("RIFF")) && startsWith(bytes, 8, 87, 69, 66, 80)) return { kind: "image", mimeType: "image/webp" };
  if (startsWith(bytes, 0, ...ascii("BM"))) return { kind: "unsupported", mimeType: "image/bmp", note: convertNote("BMP") };
  if (startsWith(bytes, 0, 73, 73, 42, 0) || startsWith(bytes, 0, 77, 77, 0, 42))
    return { kind: "unsupported", mimeType: "image/tiff", note: convertNote("TIFF") };
  if (startsWith(bytes, 4, ...ascii("ftypheic")) || startsWith(bytes, 4, ...ascii("ftypheix")))
    return { kind: "unsupported", mimeType: "image/heic", note: convertNote("HEIC") };
  if (startsWith(bytes, 0, 208, 207, 17, 224)) return { kind: "unsupported", mimeType: "application/x-ole-storage", note: OLD_OFFICE_NOTE };
  if (startsWith(bytes, 0, 80, 75, 3, 4) || startsWith(bytes, 0, 80, 75, 5, 6)) return zipKind(bytes);
  return null;
}

const IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/gif", "image/webp"]);

function byType(type: string): FileKind | null {
  if (!type) return null;
  if (type === "application/pdf" || type === "application/x-pdf") return { kind: "pdf", mimeType: type };
  if (type === MIME.docx) return { kind: "docx", mimeType: type };
  if (type === MIME.sheet || type === "application/vnd.ms-excel" || type === "application/vnd.ms-excel.sheet.macroenabled.12")
    return { kind: "sheet", mimeType: type };
  if (type === MIME.pptx) return { kind: "pptx", mimeType: type };
  if (type === "text/csv" || type === "application/csv") return { kind: "sheet", mimeType: "text/csv" };
  if (type === "text/tab-separated-values") return { kind: "sheet", mimeType: type };
  if (type === "text/markdown" || type === "text/x-markdown") return { kind: "markdown", mimeType: type };
  if (IMAGE_TYPES.has(type)) return { kind: "image", mimeType: type };
  if (type.startsWith("image/")) return { kind: "unsupported", mimeType: type, note: convertNote(type) };
  if (type === "text/plain" || type === "application/json" || type.startsWith("text/")) return { kind: "text", mimeType: type };
  return null;
}

function looksLikeText(bytes: Uint8Array): boolean {
  const n = Math.min(bytes.length, 4096);
  let control = 0;
  for (let i = 0; i < n; i++) {
    const b = bytes[i];
    if (b === 0) return false;
    if (b < 9 || (b >= 14 && b <= 31)) control++;
  }
  return n === 0 || control / n < 0.05;
}

export function detectFileKind(name?: string | null, mimeType?: string | null, bytes?: Uint8Array | null): FileKind {
  const ext = extensionOf(name ?? "");
  const declared = (mimeType ?? "").split(";")[0].trim().toLowerCase();
  const content = bytes ? byContent(bytes) : null;
  // An old .xls shares the OLE signature with the old Word and PowerPoint formats; its name tells it apart.
  if (content?.mimeType === "application/x-ole-storage" && WORKBOOK_FAMILY.includes(ext)) {
    return { kind: "sheet", mimeType: kindByName(`x.${ext}`)?.mimeType || "application/vnd.ms-excel" };
  }
  if (content) return content;
  const named = ext ? kindByName(`x.${ext}`) : null;
  if (named) return named;
  const typed = byType(declared);
  if (typed) return typed;
  if (!bytes || looksLikeText(bytes)) return { kind: "text", mimeType: declared || "text/plain" };
  return declared
    ? { kind: "unsupported", mimeType: declared, note: `Tuvora can't read ${declared} files yet.` }
    : { kind: "unsupported", mimeType: "", note: "Tuvora couldn't tell what kind of file this is." };
}

// The extension families callers ask about; office files are the ones the converter turns into PDFs.
export const DECK_EXTENSIONS = ["pptx", "ppt", "key"];
export const DOCUMENT_EXTENSIONS = ["docx", "doc", "pages"];
export const WORKBOOK_FAMILY = ["xlsx", "xls", "xlsm", "numbers"];

export function isOfficeFile(name: string): boolean {
  const ext = extensionOf(name);
  return DECK_EXTENSIONS.includes(ext) || DOCUMENT_EXTENSIONS.includes(ext) || WORKBOOK_FAMILY.includes(ext);
}
