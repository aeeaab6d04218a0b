// Collecting the files of a chosen folder (or of chosen files) into candidates: each keeps its path
// on disk, and its bytes stay there until it is read.
import { fs } from "../shell";
import { isHiddenFolder, isPackageFolder, MAX_COLLECTED, MAX_DEPTH, type Candidate, type Skipped } from "./screen";

const baseName = (full: string) => full.replace(/\/+$/, "").split("/").pop() ?? full;

async function candidateAt(full: string, rel: string): Promise<Candidate | null> {
  try {
    const info = await fs.stat(full);
    if (info.isDirectory) return null;
    return { path: rel, size: info.size, modified: info.mtime ?? 0, source: { kind: "path", full } };
  } catch {
    return null;
  }
}

// Every file under a chosen folder, with paths relative to the folder's parent (so the folder's own
// name is the first segment and can name the unit), walked depth first.
export async function collectFolder(folder: string, skipped: Skipped, max = MAX_COLLECTED): Promise<Candidate[]> {
  const out: Candidate[] = [];
  const root = folder.replace(/\/+$/, "");
  const walk = async (full: string, rel: string, depth: number): Promise<void> => {
    if (depth > MAX_DEPTH) return;
    let entries: fs.DirEntry[];
    try {
      entries = await fs.readDir(full);
    } catch {
      return;
    }
    entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const e of entries) {
      if (out.length >= max) return;
      const childFull = `${full}/${e.name}`;
      const childRel = `${rel}/${e.name}`;
      if (e.isDirectory) {
        // A linked folder is not entered: it may lead back up the tree.
        if (e.isSymlink) continue;
        if (isHiddenFolder(e.name)) skipped.hidden++;
        else if (isPackageFolder(e.name)) skipped.packages++;
        else await walk(childFull, childRel, depth + 1);
      } else if (e.isFile) out.push({ path: childRel, size: e.size, modified: e.mtime, source: { kind: "path", full: childFull } });
    }
  };
  await walk(root, baseName(root), 1);
  return out;
}

// Chosen files keep their own names.
export async function collectFiles(paths: readonly string[]): Promise<Candidate[]> {
  const out: Candidate[] = [];
  for (const full of paths) {
    const c = await candidateAt(full, baseName(full));
    if (c) out.push(c);
  }
  return out;
}

// Dropped files: a folder dropped from the file manager comes as entries when the web view gives
// them, walked like a chosen folder; otherwise each file stands alone.
export async function collectDropped(items: DataTransfer, skipped: Skipped, max = MAX_COLLECTED): Promise<Candidate[]> {
  const out: Candidate[] = [];
  const roots: FileSystemEntry[] = [];
  for (const item of Array.from(items.items ?? [])) {
    const entry = typeof item.webkitGetAsEntry === "function" ? item.webkitGetAsEntry() : null;
    if (entry) roots.push(entry);
  }
  const fileOf = (f: File, rel: string): Candidate => ({ path: rel, size: f.size, modified: f.lastModified, source: { kind: "file", file: f } });
  if (roots.length === 0) {
    for (const f of Array.from(items.files)) if (out.length < max) out.push(fileOf(f, f.name));
    return out;
  }
  const readAll = (dir: FileSystemDirectoryEntry) =>
    new Promise<FileSystemEntry[]>((resolve) => {
      const reader = dir.createReader();
      const all: FileSystemEntry[] = [];
      const next = () =>
        reader.readEntries(
          (batch) => {
            if (batch.length === 0) resolve(all);
            else {
              all.push(...batch);
              next();
            }
          },
          () => resolve(all),
        );
      next();
    });
  const walk = async (entry: FileSystemEntry, rel: string, depth: number): Promise<void> => {
    if (out.length >= max) return;
    if (entry.isFile) {
      const file = await new Promise<File | null>((resolve) => (entry as FileSystemFileEntry).file(resolve, () => resolve(null)));
      if (file) out.push(fileOf(file, rel));
      return;
    }
    if (depth > 1 && isHiddenFolder(entry.name)) return void skipped.hidden++;
    if (depth > 1 && isPackageFolder(entry.name)) return void skipped.packages++;
    if (depth > MAX_DEPTH) return;
    for (const child of await readAll(entry as FileSystemDirectoryEntry)) await walk(child, `${rel}/${child.name}`, depth + 1);
  };
  for (const root of roots) await walk(root, root.name, 1);
  return out;
}
