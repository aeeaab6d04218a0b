// The small editor around the note reader: naming, creating, renaming and deleting a note, and the
// reasons a note may not be renamed or deleted from here because other features find it by path.
import { courseServices } from "../frame";
import {
  deleteNote,
  isTakenError,
  NAME_TAKEN,
  newLooseNoteId,
  NO_NOTES_FOLDER_MESSAGE,
  noteExists,
  NotesError,
  notesRoot,
  readNotesFile,
  renameNotesFile,
  saveLooseNote,
  saveNote,
  splitFrontMatter,
  writeNewNotesFile,
} from "../notes";

export const INCOGNITO_LOCK = "Incognito is on, so notes can't be changed.";
export const NOTHING_WORKED = "That didn't work. Try again.";

export const LOCKS = {
  memory: "Tuvora finds memories and chats by their file name, so manage them in the Memory and Chats tabs.",
  app: "Tuvora keeps this note for itself.",
  inbox: "Quick capture files into this note.",
  summarising: "Wemi is still writing its summary.",
  recording: "Wemi is still writing this recording. Stop it first.",
  beside: "Tuvora keeps this note beside the file it was read from, so it can't be renamed or deleted from Brain.",
  session: "Tuvora finds this note by where it sits in its unit, so it can't be renamed or deleted from Brain.",
  unitStudy:
    "Tuvora finds this note by where it sits in its unit, so it can't be renamed or deleted from Brain. If you wrote it in the unit's Weeks, under Notes without a week, change or delete it there.",
  rootStudy: "Study keeps this note by its path, so it can't be renamed or deleted from Brain. Change or delete it in Study, under Notes.",
} as const;

const BAD_CHARACTERS = /[/\\:*?"<>|\u0000-\u001f\u007f]/;

// The cleaned name, or the problem with it.
export function noteNameProblem(text: string): { name: string } | { problem: string } {
  const name = text.trim().replace(/\.md$/i, "").replace(/\s+/g, " ").trim();
  if (name === "") return { problem: "Give the note a name." };
  if (BAD_CHARACTERS.test(name)) return { problem: 'A note name can\'t hold / \\ : * ? " < > or |.' };
  if (name.startsWith(".")) return { problem: "A note name can't start with a full stop." };
  if (name.length > 100) return { problem: "Keep the name under 100 characters." };
  return { name };
}

export interface LockContext {
  incognito: boolean;
  // The note a live recording writes, and whether its summary is being written.
  recording: { path: string; summarising: boolean } | null;
  // Whether Study keeps the note by its path.
  tracked: (path: string) => boolean;
  isUnitCode?: (text: string) => boolean;
}

const SESSION_NAMES = new Set(["notes", "transcript", "clean", "summary", "practice", "missed", "attempt", "solution", "review"].map((n) => `${n}.md`));

export function isSessionFileName(name: string): boolean {
  const n = name.toLowerCase();
  return SESSION_NAMES.has(n) || (n.startsWith("talk-") && n.endsWith(".md")) || n.startsWith("imported - ") || /\.(docx|pdf|pptx)\.md$/.test(n) || n === "_unit.md";
}

// Why a note cannot be renamed or deleted here, or null.
export function noteLock(path: string, context: LockContext): string | null {
  if (context.incognito) return INCOGNITO_LOCK;
  const segments = path.split("/").filter((s) => s !== "");
  const s = segments.map((x) => x.toLowerCase());
  const name = s[s.length - 1] ?? "";
  if (s.length > 1 && (s[0] === "memory" || s[0] === "chats")) return LOCKS.memory;
  if (s.length > 1 && s[0] === "_tuvora") return LOCKS.app;
  if (s.length === 1 && name === "tuvora inbox.md") return LOCKS.inbox;
  if (context.recording && context.recording.path === path) return context.recording.summarising ? LOCKS.summarising : LOCKS.recording;
  const isUnit = context.isUnitCode ?? ((text: string) => courseServices().isUnitCode(text));
  const inUnit = segments.length > 1 && isUnit(segments[0]);
  const inNotes = s.length > 1 && (s[0] === "notes" || (inUnit && s.length > 2 && s[1] === "notes"));
  if (inNotes && /\.(docx|pdf|pptx)\.md$/.test(name)) return LOCKS.beside;
  if (inUnit && s[1] === "meetings") return null;
  if (inUnit && s.length === 4 && (s[1] === "lectures" || s[1] === "tutorials") && /^week \d+$/.test(s[2])) return isSessionFileName(name) ? LOCKS.session : null;
  if (inNotes) {
    if (!context.tracked(path)) return null;
    return inUnit ? LOCKS.unitStudy : LOCKS.rootStudy;
  }
  if (inUnit && isSessionFileName(name)) return LOCKS.session;
  return null;
}

function cleanName(name: string): string {
  const checked = noteNameProblem(name);
  if ("problem" in checked) throw new NotesError(checked.problem);
  return checked.name;
}

async function requireFolder(): Promise<void> {
  if (!(await notesRoot().catch(() => null))) throw new NotesError(NO_NOTES_FOLDER_MESSAGE);
}

async function readText(path: string): Promise<string> {
  const bytes = await readNotesFile(path);
  if (!bytes) throw new NotesError("That note isn't in your notes folder any more");
  return new TextDecoder().decode(bytes);
}

// Makes a note and answers its path: at the root with its name as heading, or as a unit note in the
// unit's Notes folder, written through the loose-notes store.
export async function createNote(name: string, unit: string | null, now = Date.now()): Promise<{ path: string; name: string }> {
  const clean = cleanName(name);
  await requireFolder();
  const path = unit ? `${unit}/Notes/${clean}.md` : `${clean}.md`;
  if (await noteExists(path)) throw new NotesError(NAME_TAKEN);
  if (!unit) {
    try {
      await writeNewNotesFile(path, new TextEncoder().encode(`# ${clean}\n\n`));
    } catch (e) {
      if (isTakenError(e)) throw new NotesError(NAME_TAKEN);
      throw e;
    }
    return { path, name: clean };
  }
  const { note, error } = await saveLooseNote({ id: newLooseNoteId(now), unit, title: clean, text: "", createdAt: now, updatedAt: now, path: null }, now);
  if (error || !note.path) throw new NotesError(error ?? NOTHING_WORKED);
  return { path: note.path, name: clean };
}

const YAML_SPECIAL_START = /^[-?:,[\]{}#&*!|>'"%@`\s]/;

// A front-matter value written in the quote style the old one had.
export function quoteLike(raw: string, value: string): string {
  if (raw.startsWith("'")) return `'${value.replace(/'/g, "''")}'`;
  if (raw.startsWith('"')) return `"${value.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`;
  if (YAML_SPECIAL_START.test(value) || value.includes(" #") || value.includes(": ") || value.endsWith(" ")) return `"${value.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`;
  return value;
}

function unquote(raw: string): string {
  if (raw.length >= 2 && raw.startsWith("'") && raw.endsWith("'")) return raw.slice(1, -1).replace(/''/g, "'");
  if (raw.length >= 2 && raw.startsWith('"') && raw.endsWith('"')) return raw.slice(1, -1).replace(/\\(["\\])/g, "$1");
  return raw;
}

// The places a note's title is written: the front matter's title and the first "# " heading.
export function titlePlaces(text: string): { frontMatter: string | null; heading: string | null } {
  const { frontMatter, body, found } = splitFrontMatter(text.replace(/\r\n?/g, "\n"));
  const fmLine = found ? /^title[ \t]*:[ \t]*(.*?)[ \t]*$/m.exec(frontMatter) : null;
  const heading = /^# +(.+?)[ \t]*$/m.exec(body);
  return { frontMatter: fmLine ? unquote(fmLine[1]) : null, heading: heading ? heading[1] : null };
}

// The note's text with every title place that reads `from` changed to `to`.
export function followTitle(text: string, from: string, to: string): string {
  const normal = text.replace(/\r\n?/g, "\n");
  const { found } = splitFrontMatter(normal);
  let head = "";
  let body = normal;
  if (found) {
    const end = normal.indexOf("\n---", 4) + 4;
    head = normal.slice(0, end);
    body = normal.slice(end);
    head = head.replace(/^(title[ \t]*:[ \t]*)(.*?)([ \t]*)$/m, (all, key: string, raw: string, tail: string) => (unquote(raw) === from ? `${key}${quoteLike(raw, to)}${tail}` : all));
  }
  body = body.replace(/^(# +)(.+?)([ \t]*)$/m, (all, hash: string, title: string, tail: string) => (title === from ? `${hash}${to}${tail}` : all));
  return head + body;
}

const countLink = (n: number) => (n === 1 ? "1 note links" : `${n} notes link`);

// What the rename form says before it saves.
export function renameWarnings(note: { path: string; markdown: string; backlinks: readonly unknown[] }): string[] {
  const out: string[] = [];
  if (note.backlinks.length > 0) out.push(`${countLink(note.backlinks.length)} to this one by name. Those links stop working until you update them.`);
  const places = titlePlaces(note.markdown);
  const first = places.frontMatter ?? places.heading;
  const fileName = (note.path.split("/").pop() ?? "").replace(/\.md$/i, "");
  if (first !== null && first !== fileName) out.push(`This note's title, ${first}, is written inside it and stays as it is. Only the file name changes.`);
  return out;
}

// Renames a note's file, and its title inside where the title followed the file name.
export async function renameNote(path: string, name: string): Promise<{ path: string; toast: string; titleKept: boolean }> {
  const clean = cleanName(name);
  await requireFolder();
  const slash = path.lastIndexOf("/");
  const folder = slash < 0 ? "" : path.slice(0, slash + 1);
  const oldName = path.slice(slash + 1).replace(/\.md$/i, "");
  const to = `${folder}${clean}.md`;
  if (to === path) return { path, toast: `Renamed to ${clean}`, titleKept: false };
  // A change of case alone is left to the rename, which refuses a second file holding that name.
  if (to.toLowerCase() !== path.toLowerCase() && (await noteExists(to))) throw new NotesError(NAME_TAKEN);
  const text = await readText(path);
  await renameNotesFile(path, to);
  const next = followTitle(text, oldName, clean);
  let titleKept = false;
  if (next !== text.replace(/\r\n?/g, "\n")) {
    try {
      await saveNote(to, next);
    } catch {
      titleKept = true;
    }
  }
  return { path: to, toast: titleKept ? `Renamed to ${clean}, but Tuvora couldn't update the title inside the note` : `Renamed to ${clean}`, titleKept };
}

// The delete confirmation's detail line.
export function deleteDetail(path: string, backlinks: number, recording: boolean): string {
  let text = `The file ${path} is removed from your notes folder.`;
  if (backlinks > 0) text += ` ${countLink(backlinks)} to it and will show a link that goes nowhere.`;
  if (recording) text += " This also deletes its audio.";
  return `${text} This can't be undone.`;
}

// Deletes a note, and a recording note's audio (whose failure is ignored).
export async function deleteNoteAndAudio(
  path: string,
  services: { recordingOf: (text: string) => { recording: string | null } | null; deleteAudio: (id: string) => Promise<void> },
): Promise<void> {
  const text = await readText(path);
  await deleteNote(path);
  const id = services.recordingOf(text)?.recording ?? null;
  if (id) await services.deleteAudio(id).catch(() => {});
}
