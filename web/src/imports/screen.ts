// What an import batch holds, and the screening that decides which files join the list. An entry
// keeps where its bytes are (a path on disk, a dropped File, or bytes another importer made), never
// the bytes of a file on disk: a batch may name hundreds of large files, and each one is read only
// when its text is needed or when it is filed.
import { extensionOf, sanitiseSegment } from "../notes";

export type Treatment = "note" | "text" | "read" | "copy";

export const TREATMENTS: Readonly<Record<string, Treatment>> = {
  md: "note",
  txt: "text",
  docx: "read",
  pdf: "read",
  pptx: "read",
  key: "copy",
  pages: "copy",
  xlsx: "copy",
  numbers: "copy",
  rtf: "copy",
  csv: "copy",
  png: "copy",
  jpg: "copy",
  jpeg: "copy",
  heic: "copy",
  gif: "copy",
};

export const treatmentOf = (ext: string): Treatment | null => (Object.hasOwn(TREATMENTS, ext) ? TREATMENTS[ext]! : null);

export const ACCEPTED_KINDS = "Markdown, text, Word, PDF, PowerPoint, Keynote, Pages, Excel, Numbers, RTF, CSV and pictures.";

export const BATCH_LIMIT = 500;
export const OTHER_APP_LIMIT = 4000;
export const MAX_FILE_BYTES = 64 * 1024 * 1024;
export const MAX_COLLECTED = 20_000;
export const MAX_DEPTH = 24;
const NAME_BYTES = 120;
const KEPT_FOLDERS = 8;

export type ImportSource = { kind: "path"; full: string } | { kind: "file"; file: Blob } | { kind: "bytes"; bytes: Uint8Array };

// A file offered to the import, before screening.
export interface Candidate {
  path: string;
  size: number;
  modified: number;
  source: ImportSource;
}

export interface ImportEntry extends Candidate {
  id: string;
  name: string;
  ext: string;
}

export interface Skipped {
  hidden: number;
  packages: number;
  cloud: number;
  types: Record<string, number>;
  big: string[];
  empty: number;
  unsafe: number;
  over: number;
  repeats: number;
  limit: number;
}

export const emptySkipped = (limit = BATCH_LIMIT): Skipped => ({
  hidden: 0,
  packages: 0,
  cloud: 0,
  types: {},
  big: [],
  empty: 0,
  unsafe: 0,
  over: 0,
  repeats: 0,
  limit,
});

const HIDDEN_FOLDERS = new Set(["node_modules", "__pycache__", "venv", "_builds", "dist", "build", "_tuvora"]);
const PACKAGE_ENDINGS = [".key", ".pages", ".numbers", ".app", ".photoslibrary", ".xcodeproj", ".bundle", ".framework", ".rtfd", ".sparsebundle", ".playground"];
const HIDDEN_NAMES = new Set(["thumbs.db", "desktop.ini", "icon\r"]);
const HIDDEN_EXTS = new Set(["tmp", "part", "crdownload", "download"]);

export const isHiddenFolder = (name: string) => name.startsWith(".") || HIDDEN_FOLDERS.has(name.toLowerCase());
export const isPackageFolder = (name: string) => PACKAGE_ENDINGS.some((e) => name.toLowerCase().endsWith(e));

export const stemOf = (name: string) => {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
};

// Cut to at most `max` bytes of UTF-8 without splitting a character.
function cutBytes(text: string, max: number): string {
  const encoder = new TextEncoder();
  if (encoder.encode(text).length <= max) return text;
  let out = "";
  let used = 0;
  for (const ch of text) {
    const n = encoder.encode(ch).length;
    if (used + n > max) break;
    out += ch;
    used += n;
  }
  return out;
}

const cleanStem = (stem: string) => cutBytes(sanitiseSegment(stem, ""), NAME_BYTES).replace(/[.\s-]+$/, "");

// The name a file is written under, or null when nothing of its stem survives.
export function cleanFileName(name: string): string | null {
  const ext = extensionOf(name);
  const stem = cleanStem(ext ? name.slice(0, name.length - ext.length - 1) : name);
  if (stem === "") return null;
  return ext ? `${stem}.${ext}` : stem;
}

// The folders kept of a path: each cleaned (empty ones dropped), the last 8 only.
export function cleanFolders(folders: readonly string[]): string[] {
  return folders.map(cleanStem).filter((f) => f !== "").slice(-KEPT_FOLDERS);
}

export const segmentsOf = (path: string) => path.replace(/^\/+/, "").split("/");

// Screens `incoming` into the list, counting what is left out in `skipped`. Returns the new list.
export function screenBatch(list: readonly ImportEntry[], incoming: readonly Candidate[], skipped: Skipped, nextId: () => string): ImportEntry[] {
  const out = [...list];
  const seen = new Set(out.map((e) => `${e.path}\u0000${e.size}\u0000${e.modified}`));
  for (const c of incoming) {
    const segments = segmentsOf(c.path);
    const name = segments[segments.length - 1] ?? "";
    const folders = segments.slice(0, -1);
    if (segments.some((s) => s === ".." || s.includes("\u0000") || s.includes("\\"))) {
      if (name !== "") skipped.unsafe++;
      continue;
    }
    if (/^\..*\.icloud$/i.test(name)) {
      skipped.cloud++;
      continue;
    }
    const ext = extensionOf(name);
    if (
      segments.some((s) => s.startsWith(".")) ||
      folders.some((f) => HIDDEN_FOLDERS.has(f.toLowerCase())) ||
      HIDDEN_NAMES.has(name.toLowerCase()) ||
      name.startsWith("~$") ||
      HIDDEN_EXTS.has(ext)
    ) {
      skipped.hidden++;
      continue;
    }
    if (folders.some(isPackageFolder)) {
      skipped.packages++;
      continue;
    }
    if (!treatmentOf(ext)) {
      skipped.types[ext] = (skipped.types[ext] ?? 0) + 1;
      continue;
    }
    if (name === "" || cleanFileName(name) === null || segments.some((s) => s === "")) {
      skipped.unsafe++;
      continue;
    }
    if (c.size === 0) {
      skipped.empty++;
      continue;
    }
    if (c.size > MAX_FILE_BYTES) {
      skipped.big.push(name);
      continue;
    }
    const key = `${c.path}\u0000${c.size}\u0000${c.modified}`;
    if (seen.has(key)) {
      skipped.repeats++;
      continue;
    }
    if (out.length >= skipped.limit) {
      skipped.over++;
      continue;
    }
    seen.add(key);
    out.push({ ...c, path: segments.join("/"), id: nextId(), name, ext });
  }
  return out;
}
