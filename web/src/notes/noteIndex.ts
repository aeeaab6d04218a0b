// The in-memory index of every note in the notes folder, with resolved wikilinks and backlinks.
import { fs } from "../shell";
import { NO_NOTES_FOLDER_MESSAGE, NotesError } from "./errors";
import { APP_DIR, CHATS_DIR, INBOX_NOTE, MEMORY_DIR, notesRootAndInclude, WEMI_DIR } from "./folder";
import { noteTags, noteTitle, wikilinks } from "./markdown";
import { joinPath, normalisePath } from "./paths";

export const MAX_NOTE_BYTES = 1_048_576;
const READS_IN_FLIGHT = 16;
const CACHE_MS = 15_000;
const CONTEXT_CHARS = 220;

// Folders never entered, at any depth (besides those whose name begins with ".").
export const SKIPPED_FOLDERS: ReadonlySet<string> = new Set(["node_modules", "_builds", "dist", "build", "__pycache__", "venv"]);

export interface NoteRecord {
  path: string;
  title: string;
  // Seconds, fractional; 0 when unknown.
  mtime: number;
  tags: string[];
  text: string;
  rawLinks: string[];
  links: Record<string, string | null>;
}

export interface NoteIndex {
  root: string;
  name: string;
  notes: Map<string, NoteRecord>;
  backlinks: Map<string, Map<string, string>>;
  includeWarning?: string;
}

export const isSkippedFolder = (name: string) => name.startsWith(".") || SKIPPED_FOLDERS.has(name);
export const isNoteName = (name: string) => name.endsWith(".md") && !name.startsWith(".");

interface Found {
  rel: string;
  size?: number;
  mtime?: number;
}

interface Scan {
  notes: Found[];
  // Every folder entered, by its notes-relative path in lower case.
  folders: Set<string>;
  // Top-level folders holding a "_unit.md", in lower case.
  unitFolders: Set<string>;
}

// Walks the folder depth first in directory order. A folder that cannot be read is skipped; a linked
// folder is not entered, so the walk neither leaves the notes folder nor loops.
async function scanFolder(root: string): Promise<Scan> {
  const scan: Scan = { notes: [], folders: new Set(), unitFolders: new Set() };
  const walk = async (rel: string) => {
    let entries: fs.DirEntry[];
    try {
      entries = await fs.readDir(rel === "" ? root : joinPath(root, rel));
    } catch {
      return;
    }
    if (rel !== "") scan.folders.add(rel.toLowerCase());
    for (const e of entries) {
      const child = rel === "" ? e.name : `${rel}/${e.name}`;
      if (e.isDirectory) {
        if (e.isSymlink || isSkippedFolder(e.name)) continue;
        await walk(child);
      } else {
        if (rel !== "" && !rel.includes("/") && e.name.toLowerCase() === "_unit.md") scan.unitFolders.add(rel.toLowerCase());
        if (isNoteName(e.name)) {
          const info = e as fs.DirEntry & { size?: number; mtime?: number };
          scan.notes.push({ rel: child, size: info.size, mtime: info.mtime });
        }
      }
    }
  };
  await walk("");
  return scan;
}

export interface IncludeFilter {
  everything: boolean;
  prefixes: { written: string; normal: string }[];
}

export function parseInclude(value: string): IncludeFilter {
  const prefixes: IncludeFilter["prefixes"] = [];
  let everything = false;
  for (const raw of value.split(",")) {
    const written = raw.trim();
    if (written === "") continue;
    const segments = written.split("/").filter((s) => s !== "" && s !== ".");
    while (segments.length > 0 && (segments[segments.length - 1] === "*" || segments[segments.length - 1] === "**")) segments.pop();
    const normal = normalisePath(segments.join("/")).toLowerCase();
    if (normal === ".") everything = true;
    else prefixes.push({ written, normal });
  }
  return { everything: everything || prefixes.length === 0, prefixes };
}

const under = (lowerPath: string, prefix: string) => lowerPath === prefix || lowerPath.startsWith(prefix + "/");
const ALWAYS_KEPT = [APP_DIR, CHATS_DIR, MEMORY_DIR, WEMI_DIR].map((d) => d.toLowerCase());

function alwaysKept(lowerPath: string, unitFolders: Set<string>): boolean {
  if (lowerPath === INBOX_NOTE.toLowerCase()) return true;
  if (ALWAYS_KEPT.some((d) => under(lowerPath, d))) return true;
  const slash = lowerPath.indexOf("/");
  return slash > 0 && unitFolders.has(lowerPath.slice(0, slash));
}

export function includedByFilter(rel: string, filter: IncludeFilter, unitFolders: Set<string>): boolean {
  if (filter.everything) return true;
  const lower = rel.toLowerCase();
  return filter.prefixes.some((p) => under(lower, p.normal)) || alwaysKept(lower, unitFolders);
}

export function includeWarningOf(filter: IncludeFilter, notePaths: Iterable<string>, folders: Set<string>): string | undefined {
  if (filter.everything) return undefined;
  const lowered = [...notePaths].map((p) => p.toLowerCase());
  const missing = filter.prefixes.filter((p) => !folders.has(p.normal) && !lowered.some((n) => under(n, p.normal)));
  if (missing.length === 0) return undefined;
  const one = missing.length === 1;
  const names = missing.map((p) => `"${p.written}"`).join(", ");
  const head = `Folders to index: ${names} ${one ? "is not a folder" : "are not folders"}`;
  if (missing.length === filter.prefixes.length)
    return `${head} in your notes folder, so none of your own notes are indexed. Fix or clear that setting.`;
  return `${head} in your notes folder, so ${one ? "it was" : "they were"} skipped.`;
}

// Lookup tables for resolving links, built once per index.
interface LinkTables {
  byLowerPath: Map<string, string>;
  byLowerBase: Map<string, string[]>;
}

function linkTables(paths: Iterable<string>): LinkTables {
  const byLowerPath = new Map<string, string>();
  const byLowerBase = new Map<string, string[]>();
  for (const path of paths) {
    const lower = path.toLowerCase();
    if (!byLowerPath.has(lower)) byLowerPath.set(lower, path);
    const base = lower.slice(lower.lastIndexOf("/") + 1).replace(/\.md$/, "");
    const list = byLowerBase.get(base);
    if (list) list.push(path);
    else byLowerBase.set(base, [path]);
  }
  return { byLowerPath, byLowerBase };
}

const shortest = (paths: string[]) => paths.reduce<string | null>((best, p) => (best === null || p.length < best.length ? p : best), null);

function resolveWith(raw: string, source: string, t: LinkTables): string | null {
  let target = raw.split("|")[0].split("#")[0].trim().replace(/\\/g, "/");
  if (target === "") return source;
  target = target.replace(/\.md$/i, "");
  const slash = source.lastIndexOf("/");
  const folder = slash < 0 ? "" : source.slice(0, slash);
  const candidates = [normalisePath(folder ? `${folder}/${target}` : target), target.replace(/^\/+/, "")];
  for (const c of candidates) {
    const hit = t.byLowerPath.get(`${c.toLowerCase()}.md`);
    if (hit !== undefined) return hit;
  }
  const lowerTarget = target.toLowerCase();
  const last = lowerTarget.slice(lowerTarget.lastIndexOf("/") + 1);
  const sameBase = t.byLowerBase.get(last) ?? [];
  const suffix = "/" + lowerTarget;
  const ending = shortest(sameBase.filter((p) => p.toLowerCase().replace(/\.md$/, "").endsWith(suffix)));
  if (ending !== null) return ending;
  return shortest(sameBase);
}

// Resolves a wikilink's raw text written in the note at `source` against the notes' paths, in index
// order: beside the source, from the root, the shortest path ending in the target, the shortest path
// whose file name is the target.
export function resolveWikilink(raw: string, source: string, paths: Iterable<string>): string | null {
  return resolveWith(raw, source, linkTables(paths));
}

const LINE_BREAK = /[\r\n\u2028\u2029\u0085\v\f]/;

// The first line of the text holding the link in double brackets, trimmed and cut.
function contextLine(text: string, raw: string): string {
  const needle = `[[${raw}]]`;
  const at = LINE_BREAK.test(needle) ? -1 : text.indexOf(needle);
  if (at < 0) return "";
  let start = at;
  while (start > 0 && !LINE_BREAK.test(text[start - 1])) start--;
  let end = at + needle.length;
  while (end < text.length && !LINE_BREAK.test(text[end])) end++;
  return text.slice(start, end).trim().slice(0, CONTEXT_CHARS);
}

// Contexts are kept per record, so that after one note changes only its own are looked for again.
const contexts = new WeakMap<NoteRecord, Map<string, string>>();

function contextOf(note: NoteRecord, raw: string): string {
  let known = contexts.get(note);
  if (!known) contexts.set(note, (known = new Map()));
  let line = known.get(raw);
  if (line === undefined) known.set(raw, (line = contextLine(note.text, raw)));
  return line;
}

function resolveAll(notes: Map<string, NoteRecord>, only?: Set<string>) {
  const t = linkTables(notes.keys());
  for (const note of notes.values()) {
    if (only && !only.has(note.path)) continue;
    const links: Record<string, string | null> = {};
    for (const raw of note.rawLinks) if (!(raw in links)) links[raw] = resolveWith(raw, note.path, t);
    note.links = links;
  }
}

function backlinksOf(notes: Map<string, NoteRecord>): Map<string, Map<string, string>> {
  const back = new Map<string, Map<string, string>>();
  for (const note of notes.values()) {
    for (const raw of note.rawLinks) {
      const target = note.links[raw];
      if (!target || target === note.path) continue;
      let sources = back.get(target);
      if (!sources) back.set(target, (sources = new Map()));
      if (!sources.has(note.path)) sources.set(note.path, contextOf(note, raw));
    }
  }
  return back;
}

function recordOf(rel: string, text: string, mtimeMs: number): NoteRecord {
  const name = rel.slice(rel.lastIndexOf("/") + 1);
  return { path: rel, title: noteTitle(text, name), mtime: mtimeMs / 1000, tags: noteTags(text), text, rawLinks: wikilinks(text), links: {} };
}

// Reads one note; null when it is a folder, too large or cannot be read.
async function readRecord(root: string, found: Found): Promise<NoteRecord | null> {
  try {
    const full = joinPath(root, found.rel);
    let size = found.size;
    let mtime = found.mtime;
    if (size === undefined || mtime === undefined) {
      const info = await fs.stat(full);
      if (info.isDirectory) return null;
      size = info.size;
      mtime = info.mtime;
    }
    if (size > MAX_NOTE_BYTES) return null;
    return recordOf(found.rel, await fs.readTextFile(full), mtime ?? 0);
  } catch {
    return null;
  }
}

async function readAll(root: string, found: Found[], reuse?: Map<string, NoteRecord>): Promise<Map<string, NoteRecord>> {
  const results: (NoteRecord | null)[] = new Array(found.length).fill(null);
  let next = 0;
  const worker = async () => {
    while (next < found.length) {
      const i = next++;
      results[i] = reuse?.get(found[i].rel) ?? (await readRecord(root, found[i]));
    }
  };
  await Promise.all(Array.from({ length: Math.min(READS_IN_FLIGHT, found.length) }, worker));
  const notes = new Map<string, NoteRecord>();
  for (const r of results) if (r) notes.set(r.path, r);
  return notes;
}

interface Built {
  index: NoteIndex;
  filter: IncludeFilter;
  folders: Set<string>;
  unitFolders: Set<string>;
}

const folderName = (root: string) => root.replace(/\/+$/, "").split("/").pop() ?? root;

async function build(root: string, include: string, previous?: Built, dirty?: Set<string>): Promise<Built> {
  const filter = parseInclude(include);
  const scan = await scanFolder(root);
  const selected = scan.notes.filter((n) => includedByFilter(n.rel, filter, scan.unitFolders));
  let reuse: Map<string, NoteRecord> | undefined;
  if (previous && dirty) {
    reuse = new Map([...previous.index.notes].filter(([path]) => !dirty.has(path)));
  }
  const notes = await readAll(root, selected, reuse);
  resolveAll(notes);
  const index: NoteIndex = { root, name: folderName(root), notes, backlinks: backlinksOf(notes) };
  const warning = includeWarningOf(filter, notes.keys(), scan.folders);
  if (warning) index.includeWarning = warning;
  return { index, filter, folders: scan.folders, unitFolders: scan.unitFolders };
}

const relOf = (root: string, path: string): string | null => {
  const base = root.replace(/\/+$/, "") + "/";
  if (path.startsWith("/")) return path.startsWith(base) ? path.slice(base.length) : null;
  return normalisePath(path);
};

// What a changed path means for the index: nothing (a hidden or skipped path, a file that is not a
// note), one note to read again, or a change of the folder tree, which walks the folder again.
async function changeOf(built: Built, rel: string): Promise<"none" | "note" | "tree"> {
  const segments = rel.split("/");
  const last = segments[segments.length - 1];
  if (segments.some((s) => s.startsWith(".")) || segments.slice(0, -1).some(isSkippedFolder)) return "none";
  if (segments.length === 2 && last.toLowerCase() === "_unit.md") return "tree";
  if (isNoteName(last)) return "note";
  if (isSkippedFolder(last)) return "none";
  try {
    return (await fs.stat(joinPath(built.index.root, rel))).isDirectory ? "tree" : "none";
  } catch {
    return built.folders.has(rel.toLowerCase()) ? "tree" : "none";
  }
}

// The changed notes alone are read again when every change is a note's; a change of the folder tree
// walks the folder again but keeps the notes that did not change.
async function update(built: Built, changed: Set<string>): Promise<Built> {
  const { root } = built.index;
  const rels = new Set<string>();
  for (const p of changed) {
    const rel = relOf(root, p);
    // A path written another way (through a link to the folder, say) cannot be placed: walk again.
    if (rel === null || rel === "." || rel.startsWith("../")) return rebuildSame(built);
    rels.add(rel);
  }
  const kinds = await Promise.all([...rels].map((rel) => changeOf(built, rel)));
  if (kinds.includes("tree")) return rebuildSame(built, rels);
  const noteRels = [...rels].filter((_, i) => kinds[i] === "note");
  if (noteRels.length === 0) return built;
  const notes = new Map(built.index.notes);
  let setChanged = false;
  await Promise.all(
    noteRels.map(async (rel) => {
      const kept = includedByFilter(rel, built.filter, built.unitFolders);
      const record = kept ? await readRecord(root, { rel }) : null;
      if (record) {
        if (!notes.has(rel)) setChanged = true;
        notes.set(rel, record);
      } else if (notes.delete(rel)) setChanged = true;
    }),
  );
  // Resolution depends on the set of notes: when notes came or went every link is resolved again.
  resolveAll(notes, setChanged ? undefined : new Set(noteRels));
  const index: NoteIndex = { root, name: built.index.name, notes, backlinks: backlinksOf(notes) };
  const warning = includeWarningOf(built.filter, notes.keys(), built.folders);
  if (warning) index.includeWarning = warning;
  return { ...built, index };
}

function rebuildSame(built: Built, dirty?: Set<string>): Promise<Built> {
  const include = built.filter.everything ? "" : built.filter.prefixes.map((p) => p.written).join(",");
  return build(built.index.root, include, dirty ? built : undefined, dirty);
}

// The cache: one index per notes folder and include filter, kept 15 s, shared by concurrent callers.
let cache: { key: string; at: number; built: Built } | null = null;
let building: { key: string; promise: Promise<Built> } | null = null;
// Paths changed since the cached index was built; null when unknown, so the next load walks again.
let changed: Set<string> | null = new Set();

export async function loadNoteIndex(force = false): Promise<NoteIndex> {
  const { root, include } = await notesRootAndInclude();
  if (!root) throw new NotesError(NO_NOTES_FOLDER_MESSAGE);
  const key = `${root}\n${include}`;
  if (building && building.key === key) return (await building.promise).index;
  const fresh = cache && cache.key === key && Date.now() - cache.at < CACHE_MS;
  if (!force && fresh && changed && changed.size === 0) return cache!.built.index;
  const previous = !force && fresh ? cache!.built : undefined;
  const dirty = changed;
  changed = new Set();
  const at = Date.now();
  const promise = previous && dirty ? update(previous, dirty) : build(root, include);
  building = { key, promise };
  try {
    const built = await promise;
    // An incremental update keeps the age of the walk it started from. A walk the whole index was
    // invalidated during answers its own callers but is not kept.
    if (building?.promise === promise) cache = { key, at: previous ? cache!.at : at, built };
    return built.index;
  } catch (e) {
    if (dirty) for (const p of dirty) changed?.add(p);
    throw e;
  } finally {
    if (building?.promise === promise) building = null;
  }
}

// Marks the cached index stale. With paths (full, or relative to the notes folder) only those are
// read again at the next load; without, the next load walks the whole folder.
export function invalidateNoteIndex(paths?: readonly string[]): void {
  if (!paths) {
    changed = null;
    cache = cache && { ...cache, at: -Infinity };
    // A walk under way may have passed what changed: later callers start a new one.
    building = null;
    return;
  }
  if (changed) for (const p of paths) changed.add(p);
}

// For tests: forget the cache.
export function forgetNoteIndex(): void {
  cache = null;
  building = null;
  changed = new Set();
}

export async function notesSummary(): Promise<{ name: string; notes: number; warning?: string } | null> {
  try {
    const index = await loadNoteIndex();
    const summary: { name: string; notes: number; warning?: string } = { name: index.name, notes: index.notes.size };
    if (index.includeWarning) summary.warning = index.includeWarning;
    return summary;
  } catch (e) {
    if (e instanceof NotesError) return null;
    throw e;
  }
}
