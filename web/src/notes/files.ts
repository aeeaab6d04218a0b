// The writing side of the notes folder: notes, imported files, audio and Tuvora's own JSON files.
// Every path is confined first; every write, move and removal carries the notes folder, so the
// plug-in refuses a target whose real parent lies outside it (a linked sub-folder cannot lead out).
import { dialog, fs, shellWindow } from "../shell";
import { writeSetting } from "../frame";
import { NotesError, NO_NOTES_FOLDER_MESSAGE } from "./errors";
import { APP_DIR, CHATS_DIR, configuredNotesFolder, INBOX_NOTE, MEMORY_DIR, NOTES_FOLDER_EVENT, notesRoot, requireDesktop, requireNotesRoot } from "./folder";
import { invalidateNoteIndex } from "./noteIndex";
import { confineNotePath, confineRel, freeNotesName, joinPath, splitExtension, type PathKind } from "./paths";
import { INBOX_TEXT } from "./queries";
import type { NotesPlace } from "./place";

const parentOf = (full: string) => full.slice(0, full.lastIndexOf("/"));

async function makeParents(root: string, full: string): Promise<void> {
  const parent = parentOf(full);
  if (parent !== root) await fs.mkdir(parent, { recursive: true, within: root });
}

// An answer of the plug-in saying the target name is taken.
export const isTakenError = (e: unknown) => /EEXIST|File exists/.test(e instanceof Error ? e.message : String(e));

async function writeText(kind: PathKind, rel: string, text: string): Promise<{ path: string }> {
  requireDesktop();
  const root = await requireNotesRoot();
  const path = confineRel(rel, kind);
  const full = joinPath(root, path);
  await makeParents(root, full);
  await fs.writeTextFile(full, text, { within: root });
  invalidateNoteIndex([path]);
  return { path };
}

async function writeBytes(kind: PathKind, rel: string, bytes: Uint8Array): Promise<{ path: string }> {
  requireDesktop();
  const root = await requireNotesRoot();
  const path = confineRel(rel, kind);
  const full = joinPath(root, path);
  await makeParents(root, full);
  await fs.writeFile(full, bytes, { within: root });
  invalidateNoteIndex([path]);
  return { path };
}

async function existsAs(kind: PathKind, rel: string): Promise<boolean> {
  requireDesktop();
  const path = confineRel(rel, kind);
  const root = await notesRoot();
  if (!root) return false;
  return fs.exists(joinPath(root, path));
}

// A notes-relative path, or an absolute one inside the notes folder.
function relativeTo(root: string, rel: string): string {
  const base = root.replace(/\/+$/, "") + "/";
  return rel.startsWith(base) ? rel.slice(base.length) : rel;
}

async function readAs(kind: PathKind, rel: string): Promise<Uint8Array | null> {
  requireDesktop();
  const root = await notesRoot();
  const path = confineRel(root ? relativeTo(root, rel) : rel, kind);
  if (!root) return null;
  try {
    return await fs.readFile(joinPath(root, path));
  } catch {
    return null;
  }
}

async function removeAs(kind: PathKind, rel: string): Promise<void> {
  requireDesktop();
  const path = confineRel(rel, kind);
  const root = await requireNotesRoot();
  const full = joinPath(root, path);
  if (await fs.exists(full)) {
    await fs.remove(full, { within: root });
    invalidateNoteIndex([path]);
  }
}

// Notes.
export const writeNote = (rel: string, text: string) => writeText("note", rel, text);
export const deleteNote = (rel: string) => removeAs("note", rel);
export const noteExists = (rel: string) => existsAs("note", rel);

// Writes through a hidden ".name.part.md" beside the note and renames it over the note, so the note
// is always either the old text or the new one.
export async function saveNote(rel: string, text: string): Promise<{ path: string }> {
  requireDesktop();
  const root = await requireNotesRoot();
  const path = confineRel(rel, "note");
  const slash = path.lastIndexOf("/");
  const name = path.slice(slash + 1);
  const tempRel = `${slash < 0 ? "" : path.slice(0, slash + 1)}.${name.replace(/\.md$/i, "")}.part.md`;
  const temp = confineNotePath(root, tempRel, "note");
  const full = joinPath(root, path);
  try {
    await makeParents(root, full);
    await fs.writeTextFile(temp, text, { within: root });
    await fs.rename(temp, full, { within: root });
  } catch (e) {
    await fs.remove(temp, { within: root }).catch(() => {});
    throw e;
  }
  invalidateNoteIndex([path]);
  return { path };
}

// Imported files.
// Writes a file that must not be there yet: a taken name fails with the plug-in's "File exists".
export async function writeNewNotesFile(rel: string, bytes: Uint8Array): Promise<{ path: string }> {
  requireDesktop();
  const root = await requireNotesRoot();
  const path = confineRel(rel, "imported");
  const full = joinPath(root, path);
  await makeParents(root, full);
  await fs.writeFile(full, bytes, { within: root, createNew: true });
  invalidateNoteIndex([path]);
  return { path };
}

export const writeNotesFile = (rel: string, bytes: Uint8Array) => writeBytes("imported", rel, bytes);
export const notesFileExists = (rel: string) => existsAs("imported", rel);
export const readNotesFile = (rel: string) => readAs("imported", rel);

// Moves a file to `to`, or to the first free name after it: never over another file.
export async function moveNotesFile(from: string, to: string): Promise<{ path: string }> {
  requireDesktop();
  const root = await requireNotesRoot();
  const src = confineRel(from, "imported");
  const dst = confineRel(to, "imported");
  if (splitExtension(src)[1].toLowerCase() !== splitExtension(dst)[1].toLowerCase())
    throw new NotesError("A move cannot change what kind of file it is");
  const srcFull = joinPath(root, src);
  if (!(await fs.exists(srcFull))) throw new NotesError("That note isn't in your notes folder any more");
  // A move that only changes letter case tries the name itself first: on a folder that ignores case
  // the name is "taken" by the very file being moved.
  const caseOnly = src !== dst && src.toLowerCase() === dst.toLowerCase();
  for (let attempt = 0; attempt < 50; attempt++) {
    const target = caseOnly && attempt === 0 ? dst : await freeNotesName(root, dst, "imported");
    const full = joinPath(root, target);
    await makeParents(root, full);
    try {
      await fs.rename(srcFull, full, { noReplace: true, within: root });
    } catch (e) {
      // Taken between the look and the move: look again.
      if (isTakenError(e)) continue;
      throw e;
    }
    invalidateNoteIndex([src, target]);
    return { path: target };
  }
  throw new NotesError("There are already 999 files with that name in that folder");
}

export const NAME_TAKEN = "A note with that name is already in this folder.";

// Renames a file without ever replacing another: a taken name is refused. A change of letter case
// alone goes through (the plug-in steps aside on a folder that ignores case), but not onto a second
// file that really holds the new name.
export async function renameNotesFile(from: string, to: string): Promise<{ path: string }> {
  requireDesktop();
  const root = await requireNotesRoot();
  const src = confineRel(from, "imported");
  const dst = confineRel(to, "imported");
  const full = joinPath(root, dst);
  await makeParents(root, full);
  try {
    await fs.rename(joinPath(root, src), full, { noReplace: true, within: root });
  } catch (e) {
    if (isTakenError(e)) throw new NotesError(NAME_TAKEN);
    throw e;
  }
  invalidateNoteIndex([src, dst]);
  return { path: dst };
}

// Audio.
export const writeNotesAudio = (rel: string, bytes: Uint8Array) => writeBytes("audio", rel, bytes);
export const notesAudioExists = (rel: string) => existsAs("audio", rel);
export const readNotesAudio = (rel: string) => readAs("audio", rel);
export const removeNotesAudio = (rel: string) => removeAs("audio", rel);

// Tuvora's own files in "_tuvora".
const APP_FILE = /^[a-z0-9][a-z0-9-]*\.json$/;

function appFileRel(name: string): string {
  if (!APP_FILE.test(name)) throw new NotesError("That is not one of Tuvora's own files");
  return `${APP_DIR}/${name}`;
}

export async function readAppFile(name: string): Promise<string | null> {
  requireDesktop();
  const rel = appFileRel(name);
  const root = await notesRoot();
  if (!root) return null;
  try {
    return await fs.readTextFile(joinPath(root, rel));
  } catch {
    return null;
  }
}

export async function writeAppFile(name: string, text: string): Promise<{ path: string }> {
  const rel = appFileRel(name);
  return writeText("app", rel, text);
}

// Makes the folder and its fixed parts, each only when missing.
export async function ensureNotesFolder(): Promise<{ root: string; created: string[] }> {
  requireDesktop();
  const root = await configuredNotesFolder();
  if (!root) throw new NotesError(NO_NOTES_FOLDER_MESSAGE);
  const created: string[] = [];
  for (const full of [root, ...[APP_DIR, CHATS_DIR, MEMORY_DIR].map((d) => joinPath(root, d))]) {
    if (await fs.exists(full)) continue;
    await fs.mkdir(full, { recursive: true });
    created.push(full);
  }
  const inbox = joinPath(root, INBOX_NOTE);
  if (!(await fs.exists(inbox))) {
    try {
      await fs.writeTextFile(inbox, INBOX_TEXT, { createNew: true, within: root });
      created.push(inbox);
    } catch (e) {
      if (!(await fs.exists(inbox))) throw e;
    }
  }
  if (created.length > 0) {
    invalidateNoteIndex();
    if (created[0] === root) window.dispatchEvent(new Event(NOTES_FOLDER_EVENT));
  }
  return { root, created };
}

// The folders the chooser starts in for each place, under the home folder. On Linux the cloud ones
// do not exist, and the chooser then starts at the configured folder.
const PLACE_START: Record<NotesPlace, string> = {
  icloud: "Library/Mobile Documents/com~apple~CloudDocs",
  onedrive: "Library/CloudStorage",
  local: "",
};

async function startFolder(place: NotesPlace | undefined): Promise<string | undefined> {
  if (place) {
    try {
      // "Documents" is the system's documents folder, wherever the desktop keeps it.
      const dir = place === "local" ? await shellWindow.resolveDirectory("Document") : await shellWindow.resolveDirectory("Home", PLACE_START[place]);
      if (await fs.exists(dir)) return dir;
    } catch {
      // Falls back to the configured folder below.
    }
  }
  return (await configuredNotesFolder().catch(() => null)) ?? undefined;
}

export async function chooseNotesFolder(place?: NotesPlace): Promise<string | null> {
  requireDesktop();
  const title = place && place !== "local" ? "Choose or make a Tuvora folder for your notes" : "Choose a folder for your notes";
  const path = await dialog.open({ directory: true, title, defaultPath: await startFolder(place) });
  if (!path) return null;
  await writeSetting("vaultPath", path);
  invalidateNoteIndex();
  window.dispatchEvent(new Event(NOTES_FOLDER_EVENT));
  return path;
}
