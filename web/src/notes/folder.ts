// Which folder holds the student's notes, and the checks every operation starts with.
import { isDesktopShell, readSettingsOf, timeZone } from "../frame";
import { fs, shellWindow } from "../shell";
import { DESKTOP_ONLY_MESSAGE, NO_NOTES_FOLDER_MESSAGE, NotesError } from "./errors";

export const INBOX_NOTE = "Tuvora Inbox.md";
export const APP_DIR = "_tuvora";
export const CHATS_DIR = "Chats";
export const MEMORY_DIR = "Memory";
export const WEMI_DIR = "Wemi";

// Fired on the window when the notes folder is chosen or made, so that its watch moves to it.
export const NOTES_FOLDER_EVENT = "tuvora:notes-folder";

export function requireDesktop(): void {
  if (!isDesktopShell()) throw new NotesError(DESKTOP_ONLY_MESSAGE);
}

// The time zone of every date and time written into notes.
export function studentTimeZone(): string {
  return timeZone();
}

// The two settings this layer reads, as they are in force (the stored value cleaned, else the native
// default; the settings reader trims and drops one pair of matching quotes).
async function settingsOf(): Promise<{ vaultPath: string | null; vaultInclude: string }> {
  const s = await readSettingsOf(["vaultPath", "vaultInclude"] as const);
  return { vaultPath: s.vaultPath || null, vaultInclude: s.vaultInclude ?? "" };
}

// The folder the settings name, else "Tuvora" in the Documents folder.
async function folderOf(vaultPath: string | null): Promise<string | null> {
  if (vaultPath) return vaultPath;
  try {
    return await shellWindow.resolveDirectory("Document", "Tuvora");
  } catch {
    return null;
  }
}

async function existingFolder(folder: string | null): Promise<string | null> {
  if (!folder) return null;
  try {
    return (await fs.stat(folder)).isDirectory ? folder : null;
  } catch {
    return null;
  }
}

// The configured notes folder, whether or not it exists yet.
export async function configuredNotesFolder(): Promise<string | null> {
  requireDesktop();
  return folderOf((await settingsOf()).vaultPath);
}

// The notes folder when it exists and is a folder, else null.
export async function notesRoot(): Promise<string | null> {
  return existingFolder(await configuredNotesFolder());
}

// The notes folder (null when it does not exist) and the include filter, from one settings read.
export async function notesRootAndInclude(): Promise<{ root: string | null; include: string }> {
  requireDesktop();
  const { vaultPath, vaultInclude } = await settingsOf();
  return { root: await existingFolder(await folderOf(vaultPath)), include: vaultInclude };
}

export async function requireNotesRoot(): Promise<string> {
  const root = await notesRoot();
  if (!root) throw new NotesError(NO_NOTES_FOLDER_MESSAGE);
  return root;
}
