// Which folder holds the student's notes, and the checks every operation starts with.
import { isDesktopShell, readSettings, timeZone } from "../frame";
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

// The settings in force (the stored value cleaned, else the native default). The settings reader
// already trims and drops one pair of matching quotes.
async function settingsOf(): Promise<{ vaultPath: string | null; vaultInclude: string }> {
  const s = await readSettings();
  return { vaultPath: s.vaultPath || null, vaultInclude: s.vaultInclude ?? "" };
}

// The configured notes folder, whether or not it exists yet.
export async function configuredNotesFolder(): Promise<string | null> {
  requireDesktop();
  const { vaultPath } = await settingsOf();
  if (vaultPath) return vaultPath;
  try {
    return await shellWindow.resolveDirectory("Document", "Tuvora");
  } catch {
    return null;
  }
}

export async function vaultIncludeSetting(): Promise<string> {
  requireDesktop();
  return (await settingsOf()).vaultInclude;
}

// The notes folder when it exists and is a folder, else null.
export async function notesRoot(): Promise<string | null> {
  const folder = await configuredNotesFolder();
  if (!folder) return null;
  try {
    return (await fs.stat(folder)).isDirectory ? folder : null;
  } catch {
    return null;
  }
}

export async function requireNotesRoot(): Promise<string> {
  const root = await notesRoot();
  if (!root) throw new NotesError(NO_NOTES_FOLDER_MESSAGE);
  return root;
}
