// What other screens and the assistant ask of the note index: read, list, search, and the Inbox.
import { fs } from "../shell";
import { NotesError } from "./errors";
import { INBOX_NOTE, requireNotesRoot, studentTimeZone } from "./folder";
import { plainText } from "./markdown";
import { invalidateNoteIndex, loadNoteIndex, type NoteIndex, type NoteRecord } from "./noteIndex";
import { joinPath } from "./paths";

export interface IndexedNote {
  path: string;
  title: string;
  tags: string[];
  mtime: number;
  content: string;
  links: Record<string, string | null>;
  backlinks: { path: string; title: string; context: string }[];
}

export function readFromIndex(index: NoteIndex, path: string): IndexedNote {
  const rel = path.trim().replace(/^\/+/, "");
  const note = index.notes.get(rel);
  if (!note) throw new NotesError("That note isn't in your notes");
  const backlinks = [...(index.backlinks.get(rel) ?? [])]
    .map(([source, context]) => ({ path: source, title: index.notes.get(source)?.title ?? source, context, mtime: index.notes.get(source)?.mtime ?? 0 }))
    .sort((a, b) => b.mtime - a.mtime)
    .map(({ path, title, context }) => ({ path, title, context }));
  return { path: note.path, title: note.title, tags: note.tags, mtime: note.mtime, content: note.text, links: note.links, backlinks };
}

export async function readIndexedNote(path: string): Promise<IndexedNote> {
  return readFromIndex(await loadNoteIndex(), path);
}

export async function listIndexedNotes(): Promise<{ name: string; notes: { path: string; title: string; mtime: number; tags: string[] }[] }> {
  const index = await loadNoteIndex();
  const notes = [...index.notes.values()]
    .map(({ path, title, mtime, tags }) => ({ path, title, mtime, tags }))
    .sort((a, b) => {
      const x = a.path.toLowerCase();
      const y = b.path.toLowerCase();
      return x < y ? -1 : x > y ? 1 : 0;
    });
  return { name: index.name, notes };
}

export interface NoteSearchHit {
  path: string;
  title: string;
  snippet: string;
  score: number;
  mtime: number;
}

function occurrences(text: string, term: string, cap: number): number {
  let n = 0;
  for (let at = text.indexOf(term); at >= 0 && n < cap; at = text.indexOf(term, at + term.length)) n++;
  return n;
}

export function snippetOf(plain: string, terms: string[]): string {
  const lower = plain.toLowerCase();
  const hits = terms.map((t) => lower.indexOf(t)).filter((i) => i >= 0);
  const hit = hits.length > 0 ? Math.min(...hits) : 0;
  let start = Math.max(0, hit - 60);
  if (start > 0) {
    const space = plain.indexOf(" ", start - 1);
    if (space >= 0 && space < hit) start = space + 1;
  }
  let end = Math.min(plain.length, start + 200);
  if (end < plain.length) {
    const space = plain.lastIndexOf(" ", end);
    if (space > hit) end = space;
  }
  const body = plain.slice(start, end).trim();
  return (start > 0 ? "…" : "") + body + (end < plain.length ? "…" : "");
}

// Each record's lower-cased text, title and path, made at its first search and kept with it.
const lowered = new WeakMap<NoteRecord, { text: string; title: string; path: string }>();

function lowerOf(note: NoteRecord) {
  let l = lowered.get(note);
  if (!l) lowered.set(note, (l = { text: note.text.toLowerCase(), title: note.title.toLowerCase(), path: note.path.toLowerCase() }));
  return l;
}

// The notes holding every word of the query, best first.
export function searchIndex(index: NoteIndex, query: string, limit = 25): NoteSearchHit[] {
  const q = query.toLowerCase().trim();
  if (q.length < 2) return [];
  const terms = q.split(/\s+/).filter(Boolean);
  const found: (NoteSearchHit & { text: string })[] = [];
  for (const note of index.notes.values()) {
    const { text, title, path } = lowerOf(note);
    if (!terms.every((t) => text.includes(t) || title.includes(t) || path.includes(t))) continue;
    let score = 0;
    for (const t of terms) score += (title.includes(t) ? 10 : 0) + (path.includes(t) ? 4 : 0) + occurrences(text, t, 10);
    found.push({ path: note.path, title: note.title, snippet: "", score, mtime: note.mtime, text: note.text });
  }
  found.sort((a, b) => b.score - a.score || b.mtime - a.mtime);
  // Snippets only for the notes kept: the plain text is the costly part.
  return found.slice(0, limit).map(({ text, ...hit }) => ({ ...hit, snippet: snippetOf(plainText(text, hit.title), terms) }));
}

export async function searchNotes(query: string, limit = 25): Promise<NoteSearchHit[]> {
  if (query.toLowerCase().trim().length < 2) return [];
  return searchIndex(await loadNoteIndex(), query, limit);
}

export const INBOX_TEXT = [
  "---",
  "tags: [inbox, vrelmast]",
  "---",
  "",
  "# Tuvora Inbox",
  "",
  "Quick captures from Tuvora. File them into the right note when you review.",
  "",
].join("\n");

// "YYYY-MM-DD" and "HH:MM" of an instant in the student's time zone.
export function zonedParts(date: Date, zone = studentTimeZone()): { day: string; time: string } {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat("en-GB", { timeZone: zone, year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", hourCycle: "h23" })
      .formatToParts(date)
      .map((p) => [p.type, p.value]),
  );
  return { day: `${parts.year}-${parts.month}-${parts.day}`, time: `${parts.hour}:${parts.minute}` };
}

export async function captureToInbox(text: string, now: Date = new Date()): Promise<{ path: string }> {
  const line = text.replace(/\s+/g, " ").trim();
  if (line === "") throw new NotesError("Nothing to capture");
  if (line.length > 4000) throw new NotesError("That capture is too long");
  const root = await requireNotesRoot();
  const full = joinPath(root, INBOX_NOTE);
  if (!(await fs.exists(full))) {
    try {
      await fs.writeTextFile(full, INBOX_TEXT, { createNew: true, within: root });
    } catch (e) {
      // Made meanwhile by another capture: append to that one.
      if (!(await fs.exists(full))) throw e;
    }
  }
  const { day, time } = zonedParts(now);
  await fs.writeTextFile(full, `- ${day} ${time} ${line}\n`, { append: true, within: root });
  invalidateNoteIndex([INBOX_NOTE]);
  return { path: INBOX_NOTE };
}

// The assistant's note tools: each answers the tool's result text and a short status line.
export async function search_notes(args: { query?: unknown }): Promise<[string, string]> {
  const index = await loadNoteIndex();
  const hits = searchIndex(index, typeof args?.query === "string" ? args.query : "", 8);
  let text = JSON.stringify(hits.map(({ path, title, snippet }) => ({ path, title, snippet })));
  if (index.includeWarning) text += `\n\nvault_filter: ${index.includeWarning}`;
  const status = index.includeWarning && hits.length === 0 ? "0 notes, folder filter matches nothing" : `${hits.length} notes`;
  return [text, status];
}

export async function read_note(args: { path?: unknown }): Promise<[string, string]> {
  const note = await readIndexedNote(typeof args?.path === "string" ? args.path : "");
  const content = note.content.length > 12_000 ? note.content.slice(0, 12_000) + "…" : note.content;
  const links_to = [...new Set(Object.values(note.links).filter((l): l is string => l !== null))].slice(0, 30);
  return [JSON.stringify({ path: note.path, title: note.title, content, links_to }), note.title];
}
