// Files the student attaches to a chat: which are accepted, the limits, their text, where they are
// kept in the notes folder, their chip's words, and pictures shrunk to what a route can take.
import { courseServices } from "../../frame";
import type { AttachmentKind, AttachmentPart } from "./request";
import type { Scope } from "./scope";
import { extractText, turnServices } from "./services";

export const attachLimits = Object.freeze({
  perFileBytes: 31_457_280,
  perChat: 20,
  perRequestBase64: 33_554_432,
  pasteChipChars: 2000,
  accept: [".pdf", ".docx", ".pptx", ".xlsx", ".csv", ".txt", ".md", ".png", ".jpg", ".jpeg", ".gif", ".webp", "application/pdf", "text/plain", "text/markdown", "text/csv", "image/png", "image/jpeg", "image/gif", "image/webp"],
});

export class AttachError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "AttachError";
  }
}

export interface ChatAttachment {
  id: string;
  name: string;
  kind: AttachmentKind;
  mediaType: string;
  size: number;
  vaultPath: string | null;
  text?: string;
  pages?: number;
  unit?: string | null;
  week?: number | null;
}

const BY_EXT: Record<string, AttachmentKind> = {
  pdf: "pdf",
  docx: "docx",
  pptx: "pptx",
  xlsx: "xlsx",
  csv: "csv",
  md: "text",
  markdown: "text",
  txt: "text",
  png: "image",
  jpg: "image",
  jpeg: "image",
  gif: "image",
  webp: "image",
};
const BY_TYPE: Record<string, AttachmentKind> = {
  "application/pdf": "pdf",
  "text/plain": "text",
  "text/markdown": "text",
  "text/csv": "csv",
  "image/png": "image",
  "image/jpeg": "image",
  "image/gif": "image",
  "image/webp": "image",
};
const IMAGE_BY_EXT: Record<string, string> = { png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", gif: "image/gif", webp: "image/webp" };
const DOC_TYPES: Record<Exclude<AttachmentKind, "image">, string> = {
  pdf: "application/pdf",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  pptx: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  csv: "text/csv",
  text: "text/plain",
};
export const KIND_LABELS: Record<AttachmentKind, string> = { pdf: "PDF", docx: "Word", pptx: "PowerPoint", xlsx: "Excel", csv: "CSV", text: "Text", image: "Image" };

const extOf = (name: string) => /\.([^./]+)$/.exec(name)?.[1]?.toLowerCase() ?? "";

export function attachmentKind(name: string, type?: string | null): AttachmentKind | null {
  return BY_EXT[extOf(name)] ?? BY_TYPE[(type ?? "").split(";")[0]!.trim().toLowerCase()] ?? null;
}

export function attachmentMediaType(kind: AttachmentKind, name: string, type?: string | null): string {
  if (kind === "image") return IMAGE_BY_EXT[extOf(name)] ?? (type?.startsWith("image/") ? type : "image/png");
  if (kind === "text" && extOf(name) === "md") return "text/markdown";
  return DOC_TYPES[kind];
}

let counter = 0;
function attachmentId(): string {
  const random = Array.from(crypto.getRandomValues(new Uint8Array(6)), (b) => (b % 36).toString(36)).join("");
  return `att-${Date.now().toString(36)}-${++counter}-${random}`;
}

// In-session stores, cleared by a new chat or a resume.
const heldBytes = new Map<string, Uint8Array>();
const cutTexts = new Set<string>();

// Forgets every file of the chat being left but those in `keep`.
export function clearAttachmentSession(keep: readonly string[] = []): void {
  for (const id of [...heldBytes.keys()]) if (!keep.includes(id)) heldBytes.delete(id);
  for (const id of [...cutTexts.keys()]) if (!keep.includes(id)) cutTexts.delete(id);
}

export function forgetAttachment(id: string): void {
  heldBytes.delete(id);
  cutTexts.delete(id);
}

export function cleanAttachmentName(name: string): string {
  const clean = name
    .replace(/[/\\:\u0000-\u001f\u007f]/g, " ")
    .replace(/\s+/g, " ")
    .trim()
    .replace(/^\.+/, "");
  return (clean || "Attachment").slice(0, 120);
}

export interface AttachContext {
  scope?: Scope | null;
  chatId: string;
  incognito: boolean;
  // Attachments already in the chat, sent and pending.
  count: number;
  // The chat is kept off the record.
  offRecord?: boolean;
}

function saveFolder(scope: Scope | null | undefined, chatId: string): string {
  if (scope?.kind === "project") return scope.wemi ? `${scope.dir}/Knowledge` : `${scope.dir}/files`;
  return `_tuvora/attachments/${chatId}`;
}

const SAVED_KINDS = new Set(["pdf", "docx", "md", "txt"]);

async function saveToNotes(bytes: Uint8Array, name: string, folder: string): Promise<string | null> {
  const files = turnServices().notesFiles;
  if (!files) return null;
  const dot = name.lastIndexOf(".");
  const stem = name.slice(0, dot);
  const ext = name.slice(dot + 1);
  for (let n = 1; n <= 99; n++) {
    const path = `${folder}/${n === 1 ? name : `${stem}-${n}.${ext}`}`;
    try {
      await files.writeNew(path, bytes);
      return path;
    } catch (error) {
      if (!isTaken(error)) return null;
    }
  }
  throw new AttachError("Too many files with that name in this chat's folder");
}

const isTaken = (error: unknown) => /EEXIST|File exists|os error 17/.test(error instanceof Error ? error.message : String(error));

export async function attachFile(
  file: { name: string; bytes: Uint8Array; type?: string; kind?: AttachmentKind; saveAs?: string },
  ctx: AttachContext,
): Promise<ChatAttachment> {
  const kind = file.kind ?? attachmentKind(file.name, file.type);
  if (!kind) throw new AttachError(`${file.name} is not a file Tuvora can attach. PDF, Word, PowerPoint, Excel, CSV, Markdown, text and images can.`);
  if (ctx.count >= attachLimits.perChat) throw new AttachError("A chat can hold 20 attachments. Start a new chat to attach more.");
  if (file.bytes.length > attachLimits.perFileBytes)
    throw new AttachError(`${file.name} is ${Math.ceil(file.bytes.length / 1_048_576)} MB. Attachments can be up to 30 MB each.`);
  const saveName = file.saveAs ?? file.name;
  const att: ChatAttachment = { id: attachmentId(), name: file.name, kind, mediaType: attachmentMediaType(kind, saveName, file.type), size: file.bytes.length, vaultPath: null };
  if (kind === "image") att.pages = 1;
  else {
    const got = await extractText({ bytes: file.bytes, name: saveName, mediaType: att.mediaType });
    att.text = got.text;
    if (typeof got.pages === "number") att.pages = got.pages;
    if (got.truncated || got.text.length >= 200_000) cutTexts.add(att.id);
  }
  const clean = cleanAttachmentName(saveName);
  if (!ctx.incognito && !ctx.offRecord && SAVED_KINDS.has(extOf(clean)) && turnServices().notesFiles)
    att.vaultPath = await saveToNotes(file.bytes, clean, saveFolder(ctx.scope, ctx.chatId));
  if (att.vaultPath === null) heldBytes.set(att.id, file.bytes);
  return att;
}

export const isLongPaste = (text: string) => text.length > attachLimits.pasteChipChars;

export function attachPaste(text: string, ctx: AttachContext): Promise<ChatAttachment> {
  return attachFile({ name: "Pasted text", saveAs: "Pasted text.txt", kind: "text", type: "text/plain", bytes: new TextEncoder().encode(text) }, ctx);
}

export const attachmentRef = (att: ChatAttachment) => ({ name: att.name, kind: att.kind, vaultPath: att.vaultPath });

export function chipFromRef(ref: { name: string; kind: AttachmentKind; vaultPath: string | null }): ChatAttachment {
  return { id: attachmentId(), name: ref.name, kind: ref.kind, mediaType: attachmentMediaType(ref.kind, ref.vaultPath ?? ref.name), size: 0, vaultPath: ref.vaultPath };
}

function safeNotesPath(path: string): string | null {
  if (path.startsWith("/")) return null;
  const parts = path.split("/").filter((p) => p !== "" && p !== ".");
  return parts.length === 0 || parts.includes("..") ? null : parts.join("/");
}

export async function attachmentBytes(att: ChatAttachment): Promise<Uint8Array | null> {
  const held = heldBytes.get(att.id);
  if (held) return held;
  const path = att.vaultPath ? safeNotesPath(att.vaultPath) : null;
  const files = turnServices().notesFiles;
  if (!path || !files) return null;
  return files.read(path).catch(() => null);
}

export const attachmentAvailable = (att: ChatAttachment) => heldBytes.has(att.id) || att.vaultPath !== null;

// A chip made from a reference, read again: its bytes, size, text and pages.
export async function refill(att: ChatAttachment): Promise<ChatAttachment> {
  const bytes = await attachmentBytes(att);
  if (!bytes) return att;
  const out: ChatAttachment = { ...att, size: bytes.length };
  if (att.kind === "image") out.pages = 1;
  else {
    try {
      const got = await extractText({ bytes, name: att.vaultPath ?? att.name, mediaType: att.mediaType });
      out.text = got.text;
      if (typeof got.pages === "number") out.pages = got.pages;
      if (got.truncated || got.text.length >= 200_000) cutTexts.add(out.id);
    } catch {
      // The chip stays as it is.
    }
  }
  return out;
}

const WEEK = /(?:weeks?|wk)[\s._-]*0*(\d{1,2})(?!\d)/i;

export function weekIn(text: string): number | null {
  const m = WEEK.exec(text);
  if (!m) return null;
  const n = Number(m[1]);
  return n >= 1 && n <= courseServices().teachingWeeks() ? n : null;
}

// Bytes as base64. The binary text is built in 32 KiB slices (spreading a whole file into one call
// would overflow the stack) and encoded once, so no padding lands in the middle.
export function base64Of(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 32_768) binary += String.fromCharCode(...bytes.subarray(i, i + 32_768));
  return btoa(binary);
}

export async function toRequestPart(att: ChatAttachment): Promise<AttachmentPart | null> {
  const bytes = await attachmentBytes(att);
  if (!bytes) return null;
  const first = att.vaultPath?.split("/")[0]?.toUpperCase() ?? "";
  const unit = att.unit ?? (first !== "" && courseServices().isUnitCode(first) ? first : null);
  const week = att.week ?? (att.vaultPath ? weekIn(att.vaultPath) : null) ?? weekIn(att.name);
  const part: AttachmentPart = { name: att.name, kind: att.kind, mediaType: att.mediaType, source: { unit, week, page: null } };
  if (att.kind === "pdf" || att.kind === "image") part.base64 = base64Of(bytes);
  if (att.kind !== "image") part.text = att.text ?? (await extractText({ bytes, name: att.name, mediaType: att.mediaType })).text;
  return part;
}

function tokensText(n: number): string {
  if (n < 1000) return String(n);
  if (n < 10_000) return `${(n / 1000).toFixed(1)}k`;
  return `${Math.round(n / 1000)}k`;
}

export function attachmentTokens(att: ChatAttachment): number {
  if (att.kind === "image") return 1600;
  const t = Math.ceil((att.text ?? "").length / 4);
  return att.kind === "pdf" ? Math.max(t, 1500 * (att.pages ?? 0)) : t;
}

export function chipMeta(att: ChatAttachment): string {
  if (!attachmentAvailable(att)) return "Not saved, so not sent again";
  const parts = [KIND_LABELS[att.kind]];
  if (att.kind !== "image" && att.pages) parts.push(att.pages === 1 ? "1 page" : att.kind === "pptx" ? `${att.pages} slides` : `${att.pages} pages`);
  const tokens = attachmentTokens(att);
  if (tokens > 0) parts.push(`about ${tokensText(tokens)} tokens`);
  if (cutTexts.has(att.id)) parts.push("first 200k characters only");
  return parts.join(" · ");
}

// Redraws a picture as a JPEG small enough for a route.
export async function shrinkImage(image: { media_type: string; data: string }, limits: { maxEdge: number; maxBase64: number }): Promise<{ media_type: "image/jpeg"; data: string }> {
  if (typeof createImageBitmap !== "function") throw new Error("This window cannot resize images for the trial");
  const raw = Uint8Array.from(atob(image.data), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([raw], { type: image.media_type }));
  let scale = Math.min(1, limits.maxEdge / Math.max(bitmap.width, bitmap.height));
  for (let attempt = 0; attempt < 8; attempt++) {
    const w = Math.max(1, Math.round(bitmap.width * scale));
    const h = Math.max(1, Math.round(bitmap.height * scale));
    for (const quality of [0.85, 0.7, 0.55, 0.4]) {
      const blob = await drawJpeg(bitmap, w, h, quality);
      const data = base64Of(new Uint8Array(await blob.arrayBuffer()));
      if (data.length <= limits.maxBase64) return { media_type: "image/jpeg", data };
    }
    scale *= 0.75;
  }
  throw new Error("That image could not be made small enough for the trial");
}

async function drawJpeg(bitmap: ImageBitmap, w: number, h: number, quality: number): Promise<Blob> {
  if (typeof OffscreenCanvas === "function") {
    const canvas = new OffscreenCanvas(w, h);
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("This window cannot resize images for the trial");
    ctx.drawImage(bitmap, 0, 0, w, h);
    return canvas.convertToBlob({ type: "image/jpeg", quality });
  }
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("This window cannot resize images for the trial");
  ctx.drawImage(bitmap, 0, 0, w, h);
  return new Promise((resolve, reject) =>
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("This window cannot resize images for the trial"))), "image/jpeg", quality),
  );
}

export interface EstimateFile {
  include: boolean;
  kind: AttachmentKind | string;
  chars: number;
  // A PDF without text (scanned).
  scanned?: boolean;
}

export const SIZE_BUDGET = 200_000;
export const SIZE_WARN = 150_000;

// The token estimate of what a workspace or project would send.
export function sizeEstimate(files: readonly EstimateFile[], base: { brief?: string; rubric?: string; draft?: string }) {
  const included = files.filter((f) => f.include);
  let fileTokens = 0;
  let noText = 0;
  let images = 0;
  for (const f of included) {
    if (f.kind === "image") {
      fileTokens += 1600;
      images++;
    } else if (f.scanned) noText++;
    else {
      if (f.chars <= 0) noText++;
      fileTokens += Math.ceil(f.chars / 4);
    }
  }
  const baseTokens = ["brief", "rubric", "draft"].reduce((n, k) => n + Math.ceil((base[k as "brief"] ?? "").length / 4), 0);
  const tokens = fileTokens + baseTokens;
  return {
    included: included.length,
    total: files.length,
    fileTokens,
    baseTokens,
    tokens,
    budget: SIZE_BUDGET,
    warn: SIZE_WARN,
    over: tokens > SIZE_WARN,
    overBudget: tokens > SIZE_BUDGET,
    fraction: Math.min(1, Math.max(0, tokens / SIZE_BUDGET)),
    noText,
    images,
  };
}

// Tokens as pages of text.
export function pagesWording(tokens: number): string {
  if (tokens <= 0) return "nothing yet";
  if (tokens < 0.75 * 750) return "under a page";
  const n = Math.round(tokens / 750);
  return n <= 1 ? "about 1 page" : `about ${n.toLocaleString("en-AU")} pages`;
}
