// The Brain library's reading of the notes folder: where each note sits (`placeNote`), what it is
// (its kind and label), which shelf it stands on, and the shelves with their counts. Pure: it works
// on the note index's records, so sorting, the library and the study screens all classify alike.
import { readFrontmatter } from "./frontmatter";
import { plainText, splitFrontMatter } from "./markdown";
import type { NoteIndex, NoteRecord } from "./noteIndex";
import { SESSION_PLACEHOLDERS } from "./units";

export type NotePlaceName =
  | "inbox"
  | "root"
  | "session"
  | "imports"
  | "notes"
  | "revision"
  | "meetings"
  | "unit-other"
  | "meetings-root"
  | "recordings-root"
  | "imports-root"
  | "notes-root"
  | "wemi"
  | "chats"
  | "memory"
  | "folder";

export interface NotePlace {
  segments: string[];
  // The unit folder's code, upper-cased, when the note lies in one.
  unit: string | null;
  place: NotePlaceName;
}

export type Shelf = "unit" | "sort" | "meetings" | "wemi" | "captures" | "everything" | "hidden";
export type UnitPart = "notes" | "meetings" | "revision" | "imported";
export type NoteStream = "lecture" | "tutorial";

export const KIND_LABELS = {
  lecture: "Lecture notes",
  tutorial: "Tutorial notes",
  attempt: "Tutorial attempt",
  solution: "Worked solution",
  review: "Where I went wrong",
  transcript: "Transcript",
  recording: "Recording",
  meeting: "Meeting",
  summary: "Summary",
  recap: "Spoken recap",
  clean: "Clean notes",
  practice: "Practice questions",
  missed: "Missed points",
  flashcards: "Flashcards",
  set: "Study set",
  talk: "Talk",
  imported: "Imported",
  chat: "Chat",
  memory: "Memory",
  wemi: "Wemi",
  capture: "Capture",
  note: "Note",
} as const;

export type NoteKind = keyof typeof KIND_LABELS;

export interface LibraryNote {
  path: string;
  title: string;
  tags: string[];
  shelf: Shelf;
  unit: string | null;
  week: number | null;
  part: UnitPart | null;
  stream: NoteStream | null;
  // A note kind, or for an assistant artifact its artifact kind.
  kind: string;
  word: string;
  date: number;
  edited: number;
  snippet: string;
  recording: string | null;
  meeting: boolean;
  audio: boolean;
  durationS: number | null;
  ai: boolean;
  artifact: boolean;
  pinned: boolean;
  size: number;
}

// What the recordings layer reads out of a recording note.
export interface RecordingFacts {
  kind: string;
  unit: string | null;
  week: number | null;
  date: string;
  started: string;
  durationS: number | null;
  recording: string | null;
  summary: string | null;
  lines: { text: string }[];
}

export interface ClassifyOptions {
  // Top-level folders that are unit folders, in lower case.
  unitFolders: ReadonlySet<string>;
  readRecording?: (text: string) => RecordingFacts | null;
  // The assistant's artifact kinds, and the label of each where its owner gives one.
  artifactKinds?: readonly string[];
  artifactLabel?: (kind: string) => string | null;
}

const lower = (s: string) => s.toLowerCase();

// The unit folders of an index: top-level folders holding a "_unit.md".
export function unitFoldersOf(paths: Iterable<string>): Set<string> {
  const out = new Set<string>();
  for (const p of paths) {
    const s = p.split("/");
    if (s.length === 2 && lower(s[1]) === "_unit.md") out.add(lower(s[0]));
  }
  return out;
}

export function placeNote(path: string, unitFolders: ReadonlySet<string>): NotePlace {
  const segments = path.split("/").filter((s) => s !== "");
  const s = segments.map(lower);
  const n = segments.length;
  if (n <= 1) return { segments, unit: null, place: s[0] === "tuvora inbox.md" ? "inbox" : "root" };
  if (unitFolders.has(s[0])) {
    const unit = segments[0].toUpperCase();
    const place: NotePlaceName =
      (s[1] === "lectures" || s[1] === "tutorials") && n >= 4
        ? "session"
        : s[1] === "notes" && s[2] === "imported" && n >= 4
          ? "imports"
          : s[1] === "notes" && n >= 3
            ? "notes"
            : s[1] === "revise" && n >= 3
              ? "revision"
              : s[1] === "meetings" && n >= 3
                ? "meetings"
                : "unit-other";
    return { segments, unit, place };
  }
  const place: NotePlaceName =
    s[0] === "meetings"
      ? "meetings-root"
      : s[0] === "recordings"
        ? "recordings-root"
        : s[0] === "notes" && s[1] === "imported" && n > 2
          ? "imports-root"
          : s[0] === "notes"
            ? "notes-root"
            : s[0] === "wemi"
              ? "wemi"
              : s[0] === "chats"
                ? "chats"
                : s[0] === "memory"
                  ? "memory"
                  : "folder";
  return { segments, unit: null, place };
}

const SESSION_NAMES: Record<string, NoteKind> = {
  notes: "lecture",
  attempt: "attempt",
  solution: "solution",
  review: "review",
  transcript: "transcript",
  clean: "clean",
  summary: "summary",
  recap: "recap",
  practice: "practice",
  missed: "missed",
  cards: "flashcards",
  questions: "practice",
};

// The session kind a file name stands for, or null.
function sessionKindOf(name: string): NoteKind | null {
  const stem = lower(name).replace(/\.md$/, "");
  if (/^recap \d+$/.test(stem)) return "recap";
  return Object.hasOwn(SESSION_NAMES, stem) ? SESSION_NAMES[stem] : null;
}

const weekOfFolder = (name: string): number | null => {
  const m = /^week\s*0*(\d{1,2})$/i.exec(name.trim());
  return m ? Number(m[1]) : null;
};

// A session file still as it was made: nothing but its heading and a placeholder.
function untouchedSession(text: string): boolean {
  const body = splitFrontMatter(text).body.replace(/^\s*#[^\n]*\n?/, "").trim();
  return body === "" || SESSION_PLACEHOLDERS.includes(body);
}

function isHidden(place: NotePlace, text: string): boolean {
  const { segments } = place;
  const s = segments.map(lower);
  const name = s[s.length - 1];
  if (s[0] === "_tuvora") return true;
  if (name === "_unit.md" || name === "_assignment.md") return true;
  if (s.slice(0, -1).some((f) => f === "_extracted" || f === "_converted")) return true;
  if (place.unit) {
    if ((s[1] === "lectures" || s[1] === "tutorials") && s[3] === "versions" && s.length >= 5) return true;
    // Assignments/versions, and a workspace's own versions folder inside it.
    if (s[1] === "assignments" && (s[2] === "versions" || s[3] === "versions") && s.length >= 4) return true;
    if (place.place === "session" && s.length === 4 && sessionKindOf(name) !== null && untouchedSession(text)) return true;
  }
  return false;
}

const SNIPPET_MAX = 170;
const SNIPPET_SOFT = 80;

// One line of a note for the list: its plain text, cut at a blank before 170 characters.
export function librarySnippet(text: string, title: string): string {
  const plain = plainText(text.slice(0, 4096), title, { headingColon: true });
  if (plain.length <= SNIPPET_MAX) return plain;
  let at = plain.lastIndexOf(" ", SNIPPET_MAX);
  if (at <= SNIPPET_SOFT) at = SNIPPET_MAX;
  return plain.slice(0, at).trimEnd() + "…";
}

const TOP_EVERYTHING = new Set(["readme", "claude", "agents", "index"]);

function timeOfTalkName(name: string): number | null {
  const m = /^talk-(\d{4})-(\d{2})-(\d{2})(?:[-T ]?(\d{2})[-:]?(\d{2}))?/i.exec(name);
  if (!m) return null;
  const t = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4] ?? 0), Number(m[5] ?? 0)).getTime();
  return Number.isNaN(t) ? null : t;
}

const parsedTime = (text: string | undefined | null): number | null => {
  if (!text) return null;
  const t = Date.parse(text);
  return Number.isNaN(t) ? null : t;
};

export function kindLabel(kind: string, durationS: number | null = null): string {
  const word = Object.hasOwn(KIND_LABELS, kind) ? KIND_LABELS[kind as NoteKind] : "Note";
  if (kind === "recording" && durationS !== null && durationS >= 60) return `${word} · ${Math.floor(durationS / 60)} min`;
  return word;
}

export function classifyNote(note: Pick<NoteRecord, "path" | "title" | "mtime" | "tags" | "text">, options: ClassifyOptions): LibraryNote {
  const place = placeNote(note.path, options.unitFolders);
  const s = place.segments.map(lower);
  const fileName = place.segments[place.segments.length - 1] ?? note.path;
  const front = readFrontmatter(note.text);
  const rec = options.readRecording?.(note.text) ?? null;
  const inSession = place.place === "session";
  const directSession = inSession && place.segments.length === 4;
  const ai = front.generated_by === "tuvora-ai";
  const artifactKind = ai && front.kind && (options.artifactKinds ?? []).includes(front.kind) ? front.kind : null;
  const importTag = note.tags.some((t) => lower(t) === "imported" || lower(t) === "import");
  const imported =
    place.place === "imports" || place.place === "imports-root" || fileName.startsWith("Imported - ") || (front.imported !== undefined && importTag);

  let kind: string;
  let word: string | null = null;
  if (rec) kind = rec.kind === "meeting" ? "meeting" : "recording";
  else if (inSession && /^recording-/i.test(fileName)) kind = "recording";
  else if (inSession && /^talk-/i.test(fileName)) kind = "talk";
  else if (imported) kind = "imported";
  else if (artifactKind) {
    kind = artifactKind;
    word = options.artifactLabel?.(artifactKind) ?? KIND_LABELS.wemi;
  } else if (directSession && sessionKindOf(fileName)) {
    const k = sessionKindOf(fileName)!;
    kind = k === "lecture" && s[1] === "tutorials" ? "tutorial" : k;
  } else if (place.place === "revision") kind = /^##\s+(?:cards|flashcards)\s*$/im.test(note.text) ? "flashcards" : "set";
  else if (place.place === "meetings" || place.place === "meetings-root") kind = "meeting";
  else if (place.place === "chats") kind = "chat";
  else if (place.place === "memory") kind = "memory";
  else if (place.place === "wemi") kind = "wemi";
  else if (place.place === "inbox") kind = "capture";
  else kind = "note";

  const frontUnit = (front.unit ?? "").trim().toUpperCase();
  const unit = place.unit ?? (frontUnit !== "" ? frontUnit : null) ?? (rec?.unit ? rec.unit.toUpperCase() : null);
  const frontWeek = /^\d{1,2}$/.test((front.week ?? "").trim()) ? Number(front.week.trim()) : null;
  const week = (inSession ? weekOfFolder(place.segments[2]) : null) ?? frontWeek;
  const pinned = front.pinned === "true";
  const hidden = isHidden(place, note.text);

  let shelf: Shelf;
  if (hidden) shelf = "hidden";
  else if (place.place === "inbox") shelf = "captures";
  else if (place.place === "wemi" || place.place === "chats" || place.place === "memory") shelf = "wemi";
  else if (unit) shelf = "unit";
  else if (artifactKind) shelf = "wemi";
  else if (kind === "meeting") shelf = "meetings";
  else if (pinned) shelf = "everything";
  else if (
    (place.segments.length === 2 && (s[0] === "recordings" || s[0] === "notes")) ||
    (place.segments.length === 3 && s[0] === "notes" && s[1] === "imported")
  )
    shelf = "sort";
  else if (place.place === "root") shelf = TOP_EVERYTHING.has(lower(fileName).replace(/\.md$/, "")) ? "everything" : "sort";
  else shelf = "everything";

  let part: UnitPart | null = null;
  if (unit) {
    if (kind === "imported") part = "imported";
    else if (place.place === "notes") part = "notes";
    else if (place.place === "revision") part = "revision";
    else if (place.place === "meetings" || kind === "meeting") part = "meetings";
  }
  const stream: NoteStream | null = inSession
    ? s[1] === "tutorials"
      ? "tutorial"
      : "lecture"
    : rec?.kind === "lecture" || rec?.kind === "tutorial"
      ? (rec.kind as NoteStream)
      : null;

  const edited = note.mtime > 0 ? Math.round(note.mtime * 1000) : 0;
  const date =
    parsedTime(rec?.started) ?? parsedTime(rec?.date) ?? (/^talk-/i.test(fileName) ? timeOfTalkName(fileName) : null) ?? (edited > 0 ? edited : null) ?? parsedTime(front.created) ?? 0;
  const source = rec ? (rec.summary ?? rec.lines[0]?.text ?? "") : note.text;
  return {
    path: note.path,
    title: note.title,
    tags: note.tags,
    shelf,
    unit,
    week: week !== null && week >= 0 && week <= 99 ? week : null,
    part,
    stream,
    kind,
    word: word ?? kindLabel(kind, rec?.durationS ?? null),
    date,
    edited,
    snippet: librarySnippet(source, note.title),
    recording: rec?.recording ?? null,
    meeting: rec?.kind === "meeting",
    audio: Boolean(rec?.recording),
    durationS: rec?.durationS ?? null,
    ai,
    artifact: artifactKind !== null,
    pinned,
    size: note.text.length,
  };
}

export function libraryNotes(index: Pick<NoteIndex, "notes">, options: Omit<ClassifyOptions, "unitFolders">): LibraryNote[] {
  const unitFolders = unitFoldersOf(index.notes.keys());
  return [...index.notes.values()].map((n) => classifyNote(n, { ...options, unitFolders }));
}

// Shelves

export type ShelfName = "all" | "recent" | "sort" | "meetings" | "recordings" | "wemi" | "captures" | "everything";

export const SHELVES: readonly { name: ShelfName; title: string; description: string }[] = [
  { name: "all", title: "All notes", description: "" },
  { name: "recent", title: "Recently edited", description: "Edited in the last two weeks" },
  { name: "sort", title: "To sort", description: "Notes with no unit yet" },
  { name: "meetings", title: "Meetings", description: "Recorded and typed, with or without a unit" },
  { name: "recordings", title: "Recordings", description: "Lectures, tutorials and meetings" },
  { name: "wemi", title: "Wemi", description: "Chats, memories, projects and saved artifacts" },
  { name: "captures", title: "Captures", description: "Quick captures with no unit, in Tuvora Inbox" },
  { name: "everything", title: "Everything else", description: "In folders of your own" },
];

export const RECENT_MS = 1_209_600_000;

export const PART_LABELS: Record<UnitPart, string> = { notes: "Notes", meetings: "Meetings", revision: "Revision", imported: "Imported" };
const PART_ORDER: readonly UnitPart[] = ["notes", "meetings", "revision", "imported"];

// A shelf as the `shelf` parameter names it.
export type ShelfKey = { kind: "shelf"; name: ShelfName } | { kind: "unit"; unit: string; week?: number; part?: UnitPart };

export function parseShelf(value: string | null | undefined): ShelfKey {
  const text = (value ?? "").trim();
  const named = SHELVES.find((s) => s.name === text);
  if (named) return { kind: "shelf", name: named.name };
  const m = /^unit:([^:]+)(?::(.+))?$/i.exec(text);
  if (m && /^[A-Za-z0-9-]+$/.test(m[1])) {
    const unit = m[1].toUpperCase();
    const rest = (m[2] ?? "").toLowerCase();
    if (rest === "") return { kind: "unit", unit };
    const week = /^w(\d{1,2})$/.exec(rest);
    if (week) return { kind: "unit", unit, week: Number(week[1]) };
    if ((PART_ORDER as readonly string[]).includes(rest)) return { kind: "unit", unit, part: rest as UnitPart };
  }
  return { kind: "shelf", name: "all" };
}

export function shelfParam(key: ShelfKey): string {
  if (key.kind === "shelf") return key.name;
  if (key.week !== undefined) return `unit:${key.unit}:w${key.week}`;
  if (key.part) return `unit:${key.unit}:${key.part}`;
  return `unit:${key.unit}`;
}

export function onShelf(note: LibraryNote, key: ShelfKey, now: number): boolean {
  if (note.shelf === "hidden") return false;
  if (key.kind === "unit") {
    if (note.unit !== key.unit) return false;
    if (key.week !== undefined) return note.week === key.week;
    if (key.part) return note.part === key.part;
    return true;
  }
  switch (key.name) {
    case "all":
      return true;
    case "recent":
      return note.edited > 0 && now - note.edited <= RECENT_MS;
    case "meetings":
      return note.kind === "meeting";
    case "recordings":
      return note.kind === "recording" || note.kind === "meeting";
    case "wemi":
      return note.shelf === "wemi" || note.artifact;
    default:
      return note.shelf === key.name;
  }
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

export function shelfTitle(key: ShelfKey): string {
  if (key.kind === "shelf") return SHELVES.find((s) => s.name === key.name)!.title;
  if (key.week !== undefined) return `${key.unit}, Week ${twoDigits(key.week)}`;
  if (key.part) return `${key.unit}, ${PART_LABELS[key.part]}`;
  return key.unit;
}

export interface UnitShelf {
  unit: string;
  count: number;
  weeks: { week: number; count: number }[];
  parts: { part: UnitPart; label: string; count: number }[];
}

export interface ShelfCounts {
  shelves: { name: ShelfName; title: string; description: string; count: number }[];
  units: UnitShelf[];
}

const byName = new Intl.Collator("en", { numeric: true, sensitivity: "base" });

// The shelves with their counts, then one entry per unit: the student's units in their order, then
// other units found in the notes, sorted.
export function shelfCounts(notes: readonly LibraryNote[], studentUnits: readonly string[], now: number): ShelfCounts {
  const shelves = SHELVES.map((s) => ({ ...s, count: notes.filter((n) => onShelf(n, { kind: "shelf", name: s.name }, now)).length }));
  const own = studentUnits.map((u) => u.toUpperCase());
  const found = [...new Set(notes.filter((n) => n.shelf !== "hidden" && n.unit).map((n) => n.unit!))].filter((u) => !own.includes(u)).sort(byName.compare);
  const units = [...own, ...found].map((unit): UnitShelf => {
    const mine = notes.filter((n) => n.shelf !== "hidden" && n.unit === unit);
    const weeks = [...new Set(mine.map((n) => n.week).filter((w): w is number => w !== null))].sort((a, b) => b - a);
    return {
      unit,
      count: mine.length,
      weeks: weeks.map((week) => ({ week, count: mine.filter((n) => n.week === week).length })),
      parts: PART_ORDER.map((part) => ({ part, label: PART_LABELS[part], count: mine.filter((n) => n.part === part).length })).filter((p) => p.count > 0),
    };
  });
  return { shelves, units };
}

// The list

export type ListOrder = "newest" | "oldest" | "az" | "best";

export function orderNotes(notes: readonly LibraryNote[], order: Exclude<ListOrder, "best">): LibraryNote[] {
  const list = [...notes];
  if (order === "az") return list.sort((a, b) => byName.compare(a.title, b.title) || byName.compare(a.path, b.path));
  const sign = order === "newest" ? -1 : 1;
  return list.sort((a, b) => sign * (a.date - b.date) || byName.compare(a.title, b.title));
}

// The kinds on a list, most first, for the "Kind of note" choice.
export function kindsOf(notes: readonly LibraryNote[]): { word: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const n of notes) counts.set(n.word.replace(/ · \d+ min$/, ""), (counts.get(n.word.replace(/ · \d+ min$/, "")) ?? 0) + 1);
  return [...counts].map(([word, count]) => ({ word, count })).sort((a, b) => b.count - a.count || byName.compare(a.word, b.word));
}

export const ofKind = (note: LibraryNote, word: string | null) => word === null || note.word.replace(/ · \d+ min$/, "") === word;

// Quick capture: where a captured line goes, and the hint that says so.
export type CaptureTarget =
  | { to: "unit"; unit: string; hint: string }
  | { to: "inbox"; hint: string }
  | { to: "none"; hint: string; refusal: string };

export function captureTarget(input: { shelfUnit: string | null; classUnit: string | null; incognito: boolean; hasFolder: boolean }): CaptureTarget {
  if (input.incognito) return { to: "none", hint: "Incognito is on, so capture is paused", refusal: "Incognito is on, so nothing is written to your notes" };
  if (!input.hasFolder) return { to: "none", hint: "Choose your notes folder in Settings to capture a note", refusal: "Choose your notes folder in Settings to capture a note" };
  if (input.shelfUnit) return { to: "unit", unit: input.shelfUnit, hint: `Filed in ${input.shelfUnit} notes, from the shelf you have open` };
  if (input.classUnit) return { to: "unit", unit: input.classUnit, hint: `Filed in ${input.classUnit} notes, from the class on now` };
  return { to: "inbox", hint: "Filed in Tuvora Inbox in your notes" };
}
