// The only files the assistant rewrites or removes outside chats and memory notes: the projects
// list, a project's memory and a chat's artifacts. The path is checked as text here; the file
// plug-in then checks the real path against the notes folder, so a linked folder cannot lead out.
import { fs } from "../../shell";
import { invalidateNoteIndex, isTakenError, joinPath } from "../../notes";
import { storeRoot, refuseWhileIncognito, ChatStoreError } from "./incognito";

export const NOT_INSIDE = "That folder is not inside your notes folder";
export const NOT_OWN_FILE = "Wemi only rewrites its own files";
export const NOT_OWN_ARTIFACTS = "Wemi only removes a deleted chat's own artifacts";

// A notes-relative folder or path that stays inside the notes folder as written.
export function confineFolder(value: string): string {
  const path = String(value ?? "").trim().replace(/\/+$/, "");
  const bad =
    path === "" ||
    path.length > 600 ||
    path.startsWith("/") ||
    path.startsWith("~") ||
    path.includes("\\") ||
    /[\u0000-\u001f\u007f]/.test(path) ||
    path.split("/").some((s) => s === "" || s === "." || s === ".." || s.startsWith("."));
  if (bad) throw new ChatStoreError(NOT_INSIDE);
  return path;
}

const OWN_FILE = /(?:^|\/)Wemi\/(?:projects\.json|memory\.md|Artifacts\/[a-z0-9-]{1,120}\.json)$/;
const OWN_ARTIFACTS = /(?:^|\/)Artifacts\/[a-z0-9-]{1,120}\.json$/;

export const isOwnFile = (path: string) => OWN_FILE.test(path);

// Writes one of the assistant's own files, making missing folders; refused under incognito unless
// the student's own edit asks for it (the project list).
export async function writeOwnFile(rel: string, text: string, options: { whileIncognito?: boolean } = {}): Promise<{ path: string }> {
  if (!options.whileIncognito) refuseWhileIncognito();
  const path = confineFolder(rel);
  if (!isOwnFile(path)) throw new ChatStoreError(NOT_OWN_FILE);
  const root = await storeRoot();
  const full = joinPath(root, path);
  await fs.mkdir(full.slice(0, full.lastIndexOf("/")), { recursive: true, within: root });
  await fs.writeTextFile(full, text, { within: root });
  invalidateNoteIndex([path]);
  return { path };
}

// Keeps a copy of an own file that could not be read beside it, under a new name, before the file
// is written again: "<file>.unreadable-<time>". The copy never replaces another file.
export async function keepUnreadableCopy(rel: string, text: string, now: Date): Promise<{ path: string }> {
  const path = confineFolder(rel);
  if (!isOwnFile(path)) throw new ChatStoreError(NOT_OWN_FILE);
  const root = await storeRoot();
  const stamp = now.toISOString().replace(/[-:]/g, "").replace(/\.\d+Z$/, "Z");
  for (let n = 1; ; n++) {
    const copy = `${path}.unreadable-${stamp}${n === 1 ? "" : `-${n}`}`;
    try {
      await fs.writeTextFile(joinPath(root, copy), text, { within: root, createNew: true });
      invalidateNoteIndex([copy]);
      return { path: copy };
    } catch (error) {
      if (n >= 20 || !isTakenError(error)) throw error;
    }
  }
}

export async function readOwnFile(rel: string): Promise<string | null> {
  const path = confineFolder(rel);
  if (!isOwnFile(path)) throw new ChatStoreError(NOT_OWN_FILE);
  const root = await storeRoot();
  try {
    return await fs.readTextFile(joinPath(root, path));
  } catch {
    return null;
  }
}

// Removes a chat's artifacts file; a missing file is not an error.
export async function removeOwnArtifacts(rel: string): Promise<void> {
  refuseWhileIncognito();
  const path = confineFolder(rel);
  if (!OWN_ARTIFACTS.test(path) || !isOwnFile(path)) throw new ChatStoreError(NOT_OWN_ARTIFACTS);
  const root = await storeRoot();
  const full = joinPath(root, path);
  if (!(await fs.exists(full))) return;
  await fs.remove(full, { within: root });
  invalidateNoteIndex([path]);
}
