// Opening a document for the viewer: the best way it can be shown here, tried in order. Its own
// bytes when the web view can draw them; the preview saved for decks, documents and workbooks; a PDF
// converted by LibreOffice; and when all of that fails, the reasons why.
import { isDesktopShell, platformWording } from "../../frame";
import { base64, extractText, detectFileKind, isOfficeFile, openPdf, pdfPageText, type PDFDocumentProxy } from "../extract";
import { readNotesFile } from "../files";
import { notesRoot } from "../folder";
import { extensionOf, kindByName } from "../kinds";
import { officeToPdf, quicklookPreview } from "./api";

export type DocumentSource = { name: string; path: string } | { key: string; name: string; bytes: Uint8Array };

export interface Sheet {
  name: string;
  rows: string[][];
}

export type HtmlFamily = "slides" | "document" | "sheet";

export type OpenedDocument =
  | { kind: "pages"; doc: PDFDocumentProxy; pages: number; via: "file" | "quicklook" | "converter" }
  | {
      kind: "html";
      family: HtmlFamily;
      pages: string[];
      page(n: number): string;
      width: number | null;
      height: number | null;
      labels: string[];
      omitted: number;
      text(n: number): Promise<string | null>;
    }
  | { kind: "image"; url: string }
  | { kind: "text"; markdown: string; truncated: boolean }
  | { kind: "sheet"; sheets: Sheet[] }
  | { kind: "none"; why: string; text?: (n: number) => Promise<string | null> };

export const QUICKLOOK_EXTENSIONS = ["pptx", "ppt", "key", "docx", "doc", "pages", "xlsx", "xls", "numbers"];
export const OPENABLE_EXTENSIONS = ["pdf", "doc", "docx", "ppt", "pptx", "xls", "xlsx", "csv", "md", "txt", "png", "jpg", "jpeg", "key", "pages", "numbers"];
const MAX_TEXT = 500_000;
const MAX_ROWS = 2000;
const MAX_CELLS = 60;
const PAGES_KEPT = 3;

export const COULD_NOT_READ = "That file could not be read.";
export const NOT_IN_NOTES = "It is not saved in your notes folder, so Tuvora cannot show it here.";
export const CANNOT_SHOW = "Tuvora cannot show this kind of file.";

const isNotesFile = (s: DocumentSource): s is { name: string; path: string } => "path" in s;

export function displayName(source: DocumentSource): string {
  if (!isNotesFile(source)) return source.name;
  const last = source.path.slice(source.path.lastIndexOf("/") + 1);
  return extensionOf(last) ? last : source.name;
}

// Markdown without its HTML comments, except inside code, where they are what the code says.
export function withoutComments(markdown: string): string {
  const out: string[] = [];
  let prose: string[] = [];
  let fence: string | null = null;
  const flush = () => {
    if (prose.length) out.push(prose.join("\n").replace(/(`+)[\s\S]*?\1|<!--[\s\S]*?-->/g, (m) => (m.startsWith("<!--") ? "" : m)));
    prose = [];
  };
  for (const line of markdown.split("\n")) {
    const marker = /^\s*(`{3,}|~{3,})/.exec(line)?.[1];
    if (fence === null && marker) {
      flush();
      fence = marker[0];
      out.push(line);
    } else if (fence !== null) {
      out.push(line);
      if (marker && marker[0] === fence) fence = null;
    } else {
      prose.push(line);
    }
  }
  flush();
  return out.join("\n");
}

const PICTURE = /^data:(image\/(png|jpeg|gif|webp|bmp|tiff)|application\/pdf);base64,/;

export interface Preview {
  kind: "slides" | "document" | "sheet" | "pdf";
  pages: string[];
  pictures: string[];
  width: number | null;
  height: number | null;
  labels: string[];
  pdf: string | null;
  omitted: number;
}

const dimension = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : null);

// The preview the native command answered, or null when it is not one the viewer can trust.
export function validPreview(value: unknown): Preview | null {
  if (!value || typeof value !== "object") return null;
  const p = value as Record<string, unknown>;
  if (!["slides", "document", "sheet", "pdf"].includes(p.kind as string)) return null;
  const texts = (v: unknown) => Array.isArray(v) && v.every((x) => typeof x === "string");
  if (!texts(p.pages)) return null;
  if (p.pictures !== undefined && p.pictures !== null && !(texts(p.pictures) && (p.pictures as string[]).every((x) => PICTURE.test(x)))) return null;
  return {
    kind: p.kind as Preview["kind"],
    pages: p.pages as string[],
    pictures: (p.pictures as string[] | null | undefined) ?? [],
    width: dimension(p.width),
    height: dimension(p.height),
    labels: texts(p.labels) ? (p.labels as string[]) : [],
    pdf: typeof p.pdf === "string" ? p.pdf : null,
    omitted: typeof p.omitted === "number" && p.omitted > 0 ? p.omitted : 0,
  };
}

// A preview page with its picture markers replaced by the pictures; an unknown index becomes nothing.
export function pageWithPictures(page: string, pictures: string[]): string {
  return page.replace(/\u0001(\d+)\u0001/g, (_m, i: string) => pictures[Number(i)] ?? "");
}

// The words of an HTML page, as a person reading it would see them.
export function htmlText(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  doc.querySelectorAll("style, script, title").forEach((e) => e.remove());
  return (doc.body?.textContent ?? "")
    .replace(/[ \t\u00a0]+/g, " ")
    .replace(/\s*\n\s*/g, "\n")
    .trim();
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : "").trim();

async function pdfPages(bytes: Uint8Array, via: "file" | "quicklook" | "converter"): Promise<OpenedDocument | null> {
  try {
    const doc = await openPdf(bytes);
    return { kind: "pages", doc, pages: doc.numPages, via };
  } catch {
    return null;
  }
}

function imageUrl(bytes: Uint8Array, type: string): string {
  try {
    return URL.createObjectURL(new Blob([bytes.slice()], { type }));
  } catch {
    return `data:${type};base64,${base64(bytes)}`;
  }
}

// The document drawn from its own bytes, when the web view can.
async function drawDirectly(bytes: Uint8Array, name: string): Promise<OpenedDocument | null> {
  const kind = detectFileKind(name, "", bytes);
  if (kind.kind === "pdf" || kind.kind === "scanned") {
    return (await pdfPages(bytes, "file")) ?? { kind: "none", why: "That pdf could not be opened, so the pages cannot be shown." };
  }
  if (kind.kind === "image" || kind.mimeType.startsWith("image/")) return { kind: "image", url: imageUrl(bytes, kind.mimeType || "image/png") };
  const byName = kindByName(name)?.kind;
  if ((kind.kind === "markdown" || kind.kind === "text") && (byName === "markdown" || byName === "text")) {
    const decoded = new TextDecoder("utf-8").decode(bytes).replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n");
    const text = byName === "markdown" ? withoutComments(decoded) : decoded;
    return { kind: "text", markdown: text.slice(0, MAX_TEXT), truncated: text.length > MAX_TEXT };
  }
  const ext = extensionOf(name);
  if (ext === "csv" || ext === "tsv") {
    const sheets = await readSheets(bytes, ext === "tsv" ? "\t" : ",");
    return sheets.length ? { kind: "sheet", sheets } : { kind: "none", why: "That file has no rows in it." };
  }
  return null;
}

async function readSheets(bytes: Uint8Array, separator: string): Promise<Sheet[]> {
  const XLSX = await import("@e965/xlsx");
  const text = new TextDecoder("utf-8").decode(bytes).replace(/^\uFEFF/, "");
  const book = XLSX.read(text, { type: "string", FS: separator, dense: true, cellFormula: false, cellHTML: false, raw: true });
  const sheets: Sheet[] = [];
  for (const name of book.SheetNames) {
    const rows = XLSX.utils.sheet_to_json<unknown[]>(book.Sheets[name], { header: 1, raw: false, defval: "", blankrows: false });
    const cut = rows.slice(0, MAX_ROWS).map((r) => r.slice(0, MAX_CELLS).map((c) => String(c ?? "")));
    if (cut.length) sheets.push({ name, rows: cut });
  }
  return sheets;
}

// Slide n's words from the extraction of a deck, for the assistant when the deck cannot be shown.
function slideText(source: DocumentSource): (n: number) => Promise<string | null> {
  return async (n) => {
    const read = await extractDeck(source);
    const slide = read?.slides?.[n - 1];
    if (!slide) return null;
    return [slide.title, ...slide.lines].filter(Boolean).join("\n") || null;
  };
}

async function extractDeck(source: DocumentSource) {
  try {
    if (isNotesFile(source)) {
      const root = await notesRoot();
      if (!root) return null;
      return await extractText(`${root}/${source.path}`, { name: displayName(source) });
    }
    return await extractText(source.bytes, { name: source.name });
  } catch {
    return null;
  }
}

function htmlDocument(preview: Preview, source: DocumentSource): OpenedDocument {
  const built = new Map<number, string>();
  const page = (n: number) => {
    const hit = built.get(n);
    if (hit !== undefined) {
      built.delete(n);
      built.set(n, hit);
      return hit;
    }
    const html = pageWithPictures(preview.pages[n - 1] ?? "", preview.pictures);
    built.set(n, html);
    while (built.size > PAGES_KEPT) built.delete(built.keys().next().value as number);
    return html;
  };
  const isDeck = extensionOf(displayName(source)) === "pptx";
  const text = async (n: number) => {
    if (isDeck) {
      const read = await extractDeck(source);
      const slide = read?.slides?.length === preview.pages.length ? read.slides[n - 1] : undefined;
      if (slide) return [slide.title, ...slide.lines].join("\n");
    }
    if (n < 1 || n > preview.pages.length) return null;
    return htmlText(page(n));
  };
  return {
    kind: "html",
    family: preview.kind as HtmlFamily,
    pages: preview.pages,
    page,
    width: preview.width,
    height: preview.height,
    labels: preview.labels,
    omitted: preview.omitted,
    text,
  };
}

// What the saved preview gives, or the reason it gives nothing.
async function throughPreview(source: { name: string; path: string }): Promise<OpenedDocument | string> {
  let answer: unknown;
  try {
    answer = await quicklookPreview(source.path);
  } catch (e) {
    return errorText(e) || "Quick Look could not preview that file.";
  }
  const preview = validPreview(answer);
  if (!preview) return "Quick Look returned nothing Tuvora could show.";
  if (preview.kind === "pdf") {
    const opened = preview.pdf ? await pdfPages(fromBase64(preview.pdf), "quicklook") : null;
    return opened ?? "Quick Look had nothing to show for that file";
  }
  if (preview.pages.length === 0) return "Quick Look had nothing to show for that file";
  return htmlDocument(preview, source);
}

async function throughConverter(source: { name: string; path: string }): Promise<OpenedDocument | string> {
  if (!isDesktopShell()) return "Showing a document needs the Tuvora desktop app.";
  const root = await notesRoot().catch(() => null);
  if (!root) return "Tuvora could not find that file in your notes folder.";
  let converted: string;
  try {
    converted = await officeToPdf(`${root}/${source.path}`);
  } catch (e) {
    return errorText(e) || platformWording("That file could not be converted on this Mac.");
  }
  const bytes = await readNotesFile(converted).catch(() => null);
  const opened = bytes ? await pdfPages(bytes, "converter") : null;
  return opened ?? "The converted pdf could not be opened.";
}

export function joinReasons(reasons: string[]): string {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const r of reasons.map((x) => x.trim()).filter(Boolean)) {
    const ended = /[.!?]$/.test(r) ? r : `${r}.`;
    if (seen.has(ended)) continue;
    seen.add(ended);
    out.push(ended);
  }
  return out.join(" ") || CANNOT_SHOW;
}

async function openNotesFile(source: { name: string; path: string }): Promise<OpenedDocument> {
  const name = displayName(source);
  const bytes = await readNotesFile(source.path).catch(() => null);
  if (!bytes) return { kind: "none", why: "That file could not be read from your notes folder." };
  const direct = await drawDirectly(bytes, name);
  if (direct) return direct;
  const ext = extensionOf(name);
  const reasons: string[] = [];
  if (QUICKLOOK_EXTENSIONS.includes(ext)) {
    const shown = await throughPreview(source);
    if (typeof shown !== "string") return shown;
    reasons.push(shown);
  }
  if (isOfficeFile(name)) {
    const converted = await throughConverter(source);
    if (typeof converted !== "string") return converted;
    reasons.push(converted);
  }
  return { kind: "none", why: joinReasons(reasons.map((r) => platformWording(r))), ...(ext === "pptx" ? { text: slideText(source) } : {}) };
}

async function openInMemory(source: { key: string; name: string; bytes: Uint8Array }): Promise<OpenedDocument> {
  const direct = await drawDirectly(source.bytes, source.name);
  if (direct) return direct;
  return { kind: "none", why: isOfficeFile(source.name) ? NOT_IN_NOTES : CANNOT_SHOW };
}

// The two promise caches: one opening per document for the page's life.
const notesOpened = new Map<string, Promise<OpenedDocument>>();
const memoryOpened = new Map<string, Promise<OpenedDocument>>();

function cached(cache: Map<string, Promise<OpenedDocument>>, key: string, limit: number, open: () => Promise<OpenedDocument>) {
  const hit = cache.get(key);
  if (hit) return hit;
  const opening = open().catch((): OpenedDocument => ({ kind: "none", why: COULD_NOT_READ }));
  cache.set(key, opening);
  while (cache.size > limit) cache.delete(cache.keys().next().value as string);
  return opening;
}

export function openDocument(source: DocumentSource): Promise<OpenedDocument> {
  return isNotesFile(source)
    ? cached(notesOpened, source.path, 4, () => openNotesFile(source))
    : cached(memoryOpened, source.key, 8, () => openInMemory(source));
}

export function forgetOpenedDocuments(): void {
  notesOpened.clear();
  memoryOpened.clear();
}

export function documentPageCount(opened: OpenedDocument): number | null {
  switch (opened.kind) {
    case "pages":
      return opened.pages;
    case "html":
      return opened.pages.length;
    case "none":
      return null;
    default:
      return 1;
  }
}

export async function documentPageText(source: DocumentSource, n: number): Promise<string | null> {
  const opened = await openDocument(source);
  if (opened.kind === "pages") {
    if (n < 1 || n > opened.pages) return null;
    try {
      return (await pdfPageText(opened.doc, n)).trim() || null;
    } catch {
      return null;
    }
  }
  if (opened.kind === "html" || (opened.kind === "none" && opened.text)) return (await opened.text?.(n)) ?? null;
  return null;
}

// A whole deck's words for the assistant, slide by slide.
export async function deckText(source: DocumentSource): Promise<string | null> {
  const read = await extractDeck(source);
  if (!read) return null;
  const blocks = (read.slides ?? [])
    .filter((s) => s.title || s.lines.length)
    .map((s) => `[Slide ${s.index}]\n${[s.title, ...s.lines].filter(Boolean).join("\n")}`);
  const text = blocks.length ? blocks.join("\n\n") : read.text;
  return text.trim() ? text : null;
}

// Keeps a page number inside 1 … count; a missing or invalid number counts as 1.
export function clampPage(page: number | null | undefined, count: number | null): number {
  const n = typeof page === "number" && Number.isFinite(page) ? Math.floor(page) : 1;
  const top = count && count > 0 ? count : 1;
  return Math.min(Math.max(n, 1), top);
}
