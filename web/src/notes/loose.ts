// Loose notes: notes that belong to no lecture or tutorial, typed in the app and kept in local
// storage, and written as ordinary Markdown into the unit's Notes folder (or the top-level Notes
// folder) when there is a notes folder.
import { isDesktop } from "../shell";
import { readLocalJson, writeLocalJson } from "../frame";
import { errorMessage, WorkspaceError } from "./errors";
import { notesRoot } from "./folder";
import { frontMatterBlock } from "./frontmatter";
import { deleteNote, noteExists, readNotesFile, saveNote } from "./files";
import { splitFrontMatter } from "./markdown";
import { loadNoteIndex } from "./noteIndex";
import { fileNameSlug } from "./slug";
import { ensureUnitLayout, NOTES_DIR, splitNote } from "./units";

export const LOOSE_NOTES_KEY = "tuvora-loose-notes";
export const LOOSE_NOTES_EVENT = "tuvora:loose-notes";
export const NOT_WRITTEN = "That note was kept here but not written to your notes folder";

export interface LooseNote {
  id: string;
  unit: string | null;
  title: string;
  text: string;
  createdAt: number;
  updatedAt: number;
  path: string | null;
}

export function newLooseNoteId(now = Date.now()): string {
  let tail = "";
  while (tail.length < 6) tail += Math.floor(Math.random() * 36).toString(36);
  return `n:${now.toString(36)}${tail}`;
}

// The store as it stands; entries of the wrong shape are dropped.
export function readLooseNotes(now = Date.now()): Record<string, LooseNote> {
  const raw = readLocalJson(LOOSE_NOTES_KEY);
  const out: Record<string, LooseNote> = {};
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  for (const value of Object.values(raw as Record<string, unknown>)) {
    if (!value || typeof value !== "object") continue;
    const v = value as Record<string, unknown>;
    if (typeof v.id !== "string" || typeof v.title !== "string" || typeof v.text !== "string") continue;
    const time = (t: unknown) => (typeof t === "number" && Number.isFinite(t) ? t : now);
    out[v.id] = {
      id: v.id,
      unit: typeof v.unit === "string" ? v.unit : null,
      title: v.title,
      text: v.text,
      createdAt: time(v.createdAt),
      updatedAt: time(v.updatedAt),
      path: typeof v.path === "string" ? v.path : null,
    };
  }
  return out;
}

function writeLooseNotes(notes: Record<string, LooseNote>): void {
  writeLocalJson(LOOSE_NOTES_KEY, notes);
  if (typeof window !== "undefined") window.dispatchEvent(new Event(LOOSE_NOTES_EVENT));
}

// Whether Study keeps a note of the notes folder by its path.
export function isLooseNotePath(path: string, notes = readLooseNotes()): boolean {
  const want = path.toLowerCase();
  return Object.values(notes).some((n) => n.path !== null && n.path.toLowerCase() === want);
}

// A unit's loose notes (all of them for `undefined`), newest first, matching a search in the title or text.
export function looseNotesOf(unit: string | null | undefined, query = "", notes = readLooseNotes()): LooseNote[] {
  const q = query.trim().toLowerCase();
  return Object.values(notes)
    .filter((n) => unit === undefined || n.unit === unit)
    .filter((n) => q === "" || n.title.toLowerCase().includes(q) || n.text.toLowerCase().includes(q))
    .sort((a, b) => b.updatedAt - a.updatedAt);
}

export function looseNoteSize(text: string): string {
  const words = text.trim() === "" ? 0 : text.trim().split(/\s+/).length;
  return words === 0 ? "Empty" : words === 1 ? "1 word" : `${words} words`;
}

export function looseNoteText(note: Pick<LooseNote, "unit" | "title" | "text" | "createdAt">): string {
  const unit = note.unit ? note.unit.toUpperCase() : null;
  const entries: [string, string][] = [
    ["tags", unit ? `[note, vrelmast, ${unit.toLowerCase()}]` : "[note, vrelmast]"],
    ["created", new Date(note.createdAt).toISOString()],
  ];
  if (unit) entries.push(["unit", unit]);
  return `${frontMatterBlock(entries)}# ${note.title || "Untitled note"}\n\n${note.text.trim()}\n`;
}

const folderOf = (unit: string | null) => (unit ? `${unit.toUpperCase()}/${NOTES_DIR}` : NOTES_DIR);
const stemOf = (path: string) => path.slice(path.lastIndexOf("/") + 1).replace(/\.md$/i, "");

// The file a note is written to: its title's slug, made unique among the store's other notes of the
// unit, then the first name of the unit's Notes folder that no other note or file holds.
export async function looseNotePath(note: LooseNote, notes: Record<string, LooseNote>, now = Date.now()): Promise<string> {
  const others = Object.values(notes).filter((n) => n.id !== note.id && (n.unit ?? null) === (note.unit ?? null));
  const takenStems = new Set(others.map((n) => (n.path ? stemOf(n.path) : fileNameSlug(n.title, new Date(now))).toLowerCase()));
  const slug = fileNameSlug(note.title, new Date(now));
  let stem = slug;
  for (let n = 2; takenStems.has(stem.toLowerCase()); n++) stem = n <= 999 ? `${slug}-${n}` : `${slug}-${now.toString(36)}`;
  const index = await loadNoteIndex().catch(() => null);
  const indexed = new Set([...(index?.notes.keys() ?? [])].map((p) => p.toLowerCase()));
  const own = note.path?.toLowerCase() ?? null;
  const folder = folderOf(note.unit);
  for (let n = 1; n <= 999; n++) {
    const path = `${folder}/${n === 1 ? stem : `${stem}-${n}`}.md`;
    const lower = path.toLowerCase();
    if (lower === own) return path;
    if (!indexed.has(lower) && !(await noteExists(path))) return path;
  }
  return `${folder}/${stem}-${now.toString(36)}.md`;
}

export interface SavedLooseNote {
  note: LooseNote;
  // Why the note was not written to the notes folder, or null when it was (or there is none to write to).
  error: string | null;
}

// Keeps the note and, in the desktop app, writes its file. The new file is written before the old one
// goes, so a failed write leaves the note where it was on disk.
export async function saveLooseNote(input: LooseNote, now = Date.now()): Promise<SavedLooseNote> {
  const notes = readLooseNotes(now);
  let note: LooseNote = { ...input, updatedAt: now };
  let error: string | null = null;
  if (isDesktop() && (await notesRoot().catch(() => null))) {
    try {
      if (note.unit) await ensureUnitLayout(note.unit);
      const path = await looseNotePath(note, notes, now);
      await saveNote(path, looseNoteText(note));
      const previous = input.path;
      note = { ...note, path };
      if (previous && previous.toLowerCase() !== path.toLowerCase()) await deleteNote(previous).catch(() => {});
    } catch (e) {
      error = errorMessage(e) || NOT_WRITTEN;
    }
  }
  writeLooseNotes({ ...notes, [note.id]: note });
  return { note, error };
}

// The note as its file reads now: the file may have been edited outside the app since it was written,
// and the editor must start from that text or saving would put the old text back over it. A file
// that is gone or unreadable leaves the stored note as it is.
export async function looseNoteOnDisk(note: LooseNote): Promise<LooseNote> {
  if (!note.path || !isDesktop()) return note;
  const bytes = await readNotesFile(note.path).catch(() => null);
  if (!bytes) return note;
  const { body } = splitFrontMatter(new TextDecoder().decode(bytes).replace(/\r\n?/g, "\n"));
  const heading = /^# (.*)(\n|$)/.exec(body);
  const fileTitle = heading ? heading[1].trim() : note.title;
  const title = heading && fileTitle === "Untitled note" && note.title === "" ? "" : fileTitle;
  const text = (heading ? body.slice(heading[0].length) : body).trim();
  return title === note.title && text === note.text.trim() ? note : { ...note, title, text };
}

// Deletes the note's file (desktop) and the entry. Without a notes folder there is no file to reach,
// so the entry goes alone rather than staying for good.
export async function removeLooseNote(id: string): Promise<void> {
  const notes = readLooseNotes();
  const note = notes[id];
  if (!note) return;
  if (note.path && isDesktop() && (await notesRoot().catch(() => null))) await deleteNote(note.path);
  delete notes[id];
  writeLooseNotes(notes);
}

// A captured thought filed as a loose note of the unit: kept in the store and written to the unit's
// Notes folder; a note that could not be written fails with the reason (it stays in the store).
export async function captureToUnit(code: unknown, input: string, now = new Date()): Promise<{ path: string }> {
  const { title, text } = splitNote(input);
  if (title === "" && text === "") throw new WorkspaceError("Nothing to capture");
  const { unit } = await ensureUnitLayout(code, {}, now);
  const at = now.getTime();
  const { note, error } = await saveLooseNote({ id: newLooseNoteId(at), unit, title, text, createdAt: at, updatedAt: at, path: null }, at);
  if (error !== null || note.path === null) throw new WorkspaceError(error ?? NOT_WRITTEN);
  return { path: note.path };
}
