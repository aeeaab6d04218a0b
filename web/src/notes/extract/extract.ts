// The text of a document for the features that need it: kind detection, the reading (in a worker,
// else in the page), the cap, and the caches in memory and beside the document.
import { isDesktopShell } from "../../frame";
import { fs } from "../../shell";
import { notesRoot } from "../folder";
import { detectFileKind } from "./detect";
import type { ReadRequest } from "./read";
import { DEFAULT_MAX_CHARS, ExtractionError, MAX_EXTRACT_BYTES, type ExtractResult } from "./types";

export interface ExtractOptions {
  mimeType?: string;
  name?: string;
  maxChars?: number;
  worker?: boolean;
  cache?: boolean;
  fileId?: string;
}

export const EXTRACT_DESKTOP_ONLY = "File extraction is only available in the Tuvora desktop app";
export const EXTRACT_TIMEOUT_MS = 180_000;
const MEMORY_ENTRIES = 32;
export const EXTRACTED_DIR = "_extracted";

const couldNotRead = (name: string) => new ExtractionError(`Couldn't read ${name || "that file"}`);

function refuseLarge(size: number): void {
  if (size > MAX_EXTRACT_BYTES)
    throw new ExtractionError(`That file is ${Math.round(size / 1_048_576)} MB; Tuvora extracts files up to ${MAX_EXTRACT_BYTES / 1_048_576} MB`);
}

const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const parentOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf("/")));

// The 32-bit hash that names a document's cache file by its path. It is not the key of flash cards,
// which hash card text their own way.
export function extractPathHash(path: string): string {
  let h = 2166136261;
  for (let i = 0; i < path.length; i++) {
    const c = path.charCodeAt(i);
    h = Math.imul(h ^ (c & 0xff), 16777619) >>> 0;
    h = Math.imul(h ^ (c >> 8), 16777619) >>> 0;
  }
  return h.toString(16).padStart(8, "0");
}

// The name of a document's cache file, without ".json".
export function extractCacheId(path: string, fileId?: string): string {
  const name = baseName(path);
  const digits = /^(\d{2,})-/.exec(name)?.[1];
  const dot = name.lastIndexOf(".");
  const raw = fileId || digits || `${extractPathHash(path)}-${dot > 0 ? name.slice(0, dot) : name}`;
  const clean = raw
    .replace(/[/\\]+/g, "-")
    .replace(/[^\p{L}\p{N}._-]+/gu, "-")
    .replace(/^[.-]+/, "")
    .slice(0, 80);
  return clean || "file";
}

// The cache file of a document: in "_extracted" beside it, or beside its folder when that folder is
// a "files" folder (a workspace's added files share the workspace's cache).
export function extractCachePath(path: string, fileId?: string): string {
  let dir = parentOf(path);
  if (baseName(dir).toLowerCase() === "files") dir = parentOf(dir);
  return `${dir}/${EXTRACTED_DIR}/${extractCacheId(path, fileId)}.json`;
}

// Memory cache: newest last.
const memory = new Map<string, ExtractResult>();

function remember(key: string, result: ExtractResult): void {
  memory.delete(key);
  memory.set(key, result);
  while (memory.size > MEMORY_ENTRIES) memory.delete(memory.keys().next().value as string);
}

export function forgetExtractions(): void {
  memory.clear();
}

// The worker and its pending requests.
interface Pending {
  resolve(result: ExtractResult): void;
  reject(error: Error): void;
  timer: ReturnType<typeof setTimeout>;
}

let worker: Worker | null = null;
let workersUsable = true;
let nextId = 1;
const pending = new Map<number, Pending>();

// Why a request failed other than by the file: the worker could not run, so the page reads instead.
class WorkerTrouble extends Error {}

function endWorker(reason: (id: number) => Error): void {
  worker?.terminate();
  worker = null;
  for (const [id, p] of pending) {
    clearTimeout(p.timer);
    p.reject(reason(id));
  }
  pending.clear();
}

function startWorker(): Worker | null {
  if (worker) return worker;
  if (!workersUsable || typeof Worker === "undefined") return null;
  try {
    // Served from the application origin like every other script; the page policy admits no other kind.
    worker = new Worker(new URL("./worker.ts", import.meta.url), { type: "module", name: "extract" });
  } catch {
    workersUsable = false;
    return null;
  }
  worker.onmessage = (e: MessageEvent<{ id: number; ok: boolean; result?: ExtractResult; error?: string }>) => {
    const p = pending.get(e.data.id);
    if (!p) return;
    pending.delete(e.data.id);
    clearTimeout(p.timer);
    if (e.data.ok && e.data.result) p.resolve(e.data.result);
    else p.reject(new ExtractionError(e.data.error || "Couldn't read that file"));
  };
  const broken = () => {
    workersUsable = false;
    endWorker(() => new WorkerTrouble("The extraction worker stopped"));
  };
  worker.onerror = broken;
  worker.onmessageerror = broken;
  return worker;
}

function readInWorker(w: Worker, request: ReadRequest, transfer: boolean): Promise<ExtractResult> {
  const id = nextId++;
  return new Promise<ExtractResult>((resolve, reject) => {
    const timer = setTimeout(() => {
      // A read that runs away takes the worker with it; the next request starts a fresh one.
      const self = pending.get(id);
      pending.delete(id);
      endWorker(() => new ExtractionError("Extraction was cancelled"));
      self?.reject(new ExtractionError("Extracting that file took too long"));
    }, EXTRACT_TIMEOUT_MS);
    pending.set(id, { resolve, reject, timer });
    w.postMessage({ id, ...request }, transfer ? [request.bytes.buffer] : []);
  });
}

async function readInPage(request: ReadRequest): Promise<ExtractResult> {
  const { extractBytes, readFailure } = await import("./read");
  try {
    return await extractBytes(request);
  } catch (e) {
    throw new ExtractionError(readFailure(e, request.name));
  }
}

async function read(request: ReadRequest, useWorker: boolean, owned: boolean): Promise<ExtractResult> {
  const w = useWorker ? startWorker() : null;
  if (!w) return readInPage(request);
  try {
    return await readInWorker(w, owned ? request : { ...request, bytes: request.bytes.slice() }, true);
  } catch (e) {
    if (e instanceof ExtractionError) throw e;
    workersUsable = false;
    return readInPage(request);
  }
}

function placeholder(kind: ReturnType<typeof detectFileKind>, name: string): ExtractResult {
  return {
    kind: kind.kind,
    text: "",
    chars: 0,
    truncated: false,
    mimeType: kind.mimeType,
    name,
    source: "extracted",
    note: kind.note ?? (kind.kind === "image" ? "Images are sent to the model as pictures, not text." : "Tuvora can't read this file type."),
  };
}

const readable = (kind: string) => kind !== "image" && kind !== "unsupported";

async function fromBytes(bytes: Uint8Array, options: ExtractOptions, maxChars: number): Promise<ExtractResult> {
  const name = options.name ?? "";
  refuseLarge(bytes.length);
  const kind = detectFileKind(name, options.mimeType, bytes);
  if (!readable(kind.kind)) return placeholder(kind, name);
  return read({ bytes, kind: kind.kind, mimeType: kind.mimeType, name, maxChars }, options.worker !== false, false);
}

interface DiskEntry {
  v: number;
  size: number;
  mtimeMs: number;
  mimeType: string;
  result: ExtractResult;
}

const inside = (path: string, root: string) => path.startsWith(root.replace(/\/+$/, "") + "/");

async function readDiskCache(file: string, size: number, mtimeMs: number, name: string): Promise<ExtractResult | null> {
  try {
    if (!(await fs.exists(file))) return null;
    const entry = JSON.parse(await fs.readTextFile(file)) as DiskEntry;
    const r = entry?.result;
    if (entry.v !== 1 || entry.size !== size || entry.mtimeMs !== mtimeMs) return null;
    if (!r || typeof r.text !== "string" || typeof r.kind !== "string") return null;
    // Files named "01-…" share the id "01": the stored name tells whose text this is.
    if (r.name !== name) return null;
    return { ...r, source: "cache" };
  } catch {
    return null;
  }
}

async function writeDiskCache(root: string, file: string, entry: DiskEntry): Promise<void> {
  try {
    await fs.mkdir(parentOf(file), { recursive: true, within: root });
    await fs.writeTextFile(file, JSON.stringify(entry), { within: root });
  } catch {
    // The cache only saves time; a folder that refuses it costs a fresh read next time.
  }
}

async function fromPath(path: string, options: ExtractOptions, maxChars: number): Promise<ExtractResult> {
  if (!isDesktopShell()) throw new ExtractionError(EXTRACT_DESKTOP_ONLY);
  const name = options.name ?? baseName(path);
  let size: number;
  let mtimeMs: number;
  try {
    const info = await fs.stat(path);
    size = info.size;
    mtimeMs = info.mtime;
  } catch {
    throw couldNotRead(name);
  }
  refuseLarge(size);
  const key = [path, size, mtimeMs, maxChars].join("|");
  const known = memory.get(key);
  if (known) {
    remember(key, known);
    return { ...known, source: "cache" };
  }
  const root = options.cache !== false ? await notesRoot().catch(() => null) : null;
  const cacheFile = root && inside(path, root) ? extractCachePath(path, options.fileId) : null;
  if (cacheFile) {
    const cached = await readDiskCache(cacheFile, size, mtimeMs, name);
    if (cached) {
      remember(key, cached);
      return cached;
    }
  }
  let bytes: Uint8Array;
  try {
    bytes = await fs.readFile(path);
  } catch {
    throw couldNotRead(name);
  }
  refuseLarge(bytes.length);
  const kind = detectFileKind(name, options.mimeType, bytes);
  const result = readable(kind.kind)
    ? await read({ bytes, kind: kind.kind, mimeType: kind.mimeType, name, maxChars }, options.worker !== false, true)
    : placeholder(kind, name);
  remember(key, result);
  // Decks carry their pictures, too heavy to keep on disk.
  if (root && cacheFile && readable(kind.kind) && result.kind !== "pptx") {
    await writeDiskCache(root, cacheFile, { v: 1, size, mtimeMs, mimeType: result.mimeType, result });
  }
  return result;
}

// The text of a file: `source` is an absolute path or the file's bytes. A text second argument is the
// declared type.
export async function extractText(source: string | Uint8Array | ArrayBuffer, options: ExtractOptions | string = {}): Promise<ExtractResult> {
  const opts: ExtractOptions = typeof options === "string" ? { mimeType: options } : options;
  const maxChars = Math.max(1, Math.floor(opts.maxChars ?? DEFAULT_MAX_CHARS));
  if (typeof source === "string") return fromPath(source, opts, maxChars);
  return fromBytes(source instanceof Uint8Array ? source : new Uint8Array(source), opts, maxChars);
}
