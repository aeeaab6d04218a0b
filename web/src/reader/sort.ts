// Sort my notes: a unit folder proposed for each note on the To sort shelf, the chosen moves carried
// out after an undo entry is saved, and the last sort put back.
import { allCodes, isStrictCode, mentionsUnit } from "../courses";
import { courseServices, type Unit } from "../frame";
import { ensureUnitLayout, moveNotesFile, notesFileExists, readAppFile, writeAppFile, type LibraryNote, type NoteIndex } from "../notes";

export const SORT_LOG = "sort-log.json";
export const LOG_FAILED = "Tuvora could not save the undo list, so nothing was moved.";
export const STUDY_STAYS = "Study keeps this note by its path, so it stays. Give it a unit there.";
const LOG_LIMIT = 20;

export interface Proposal {
  from: string;
  title: string;
  unit: string | null;
  to: string | null;
  why: string;
  strong: boolean;
  stays: boolean;
}

export interface Move {
  from: string;
  to: string;
}

export interface SortEntry {
  id: string;
  at: string;
  moves: Move[];
  pending?: boolean;
}

// Unit named in a text.

const STOP_WORDS = new Set(
  "advanced applied introduction introductory principles foundations fundamentals special topics studies study project research practice professional contemporary issues methods theory senior junior intermediate general semester major minor honours capstone science sciences health systems management development".split(
    " ",
  ),
);

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// The student's units whose codes the text holds: strict codes, and the labels of units without one.
function codesIn(text: string, units: readonly Pick<Unit, "code" | "label">[]): string[] {
  const found = new Set<string>();
  const strict = new Set(allCodes(text, false).map((c) => c.key));
  for (const u of units) {
    const key = u.code.toUpperCase();
    if (isStrictCode(key)) {
      if (strict.has(key)) found.add(u.code);
    } else if (mentionsUnit(text, u.label || u.code)) found.add(u.code);
  }
  return [...found];
}

// A word of a unit's name as a pattern: long words lose their last two letters, shorter ones a final
// "e", and either may then run on by up to five letters.
function stemPattern(word: string): RegExp {
  const w = word.toLowerCase();
  const stem = w.length >= 8 ? w.slice(0, -2) : w.replace(/e$/, "");
  return new RegExp(`(?<![a-z])${escape(stem)}[a-z]{0,5}(?![a-z])`, "i");
}

export function unitNamedIn(text: string, units: readonly Pick<Unit, "code" | "label" | "name">[], fallback: string | null): { unit: string | null; named: boolean } {
  const codes = codesIn(text, units);
  if (codes.length === 1) return { unit: codes[0], named: true };
  if (codes.length > 1) return { unit: null, named: true };
  const byName = units.filter((u) =>
    (u.name.match(/[A-Za-z]+/g) ?? []).some((word) => word.length >= 5 && !STOP_WORDS.has(word.toLowerCase()) && stemPattern(word).test(text)),
  );
  if (byName.length === 1) return { unit: byName[0].code, named: true };
  if (byName.length > 1) return { unit: fallback !== null && byName.some((u) => u.code === fallback) ? fallback : null, named: true };
  return { unit: fallback, named: false };
}

// Proposals.

export interface SortContext {
  index: Pick<NoteIndex, "notes">;
  units: readonly Unit[] | null;
  tracked: (path: string) => boolean;
  recording: { path: string } | null;
  readRecording: (text: string) => RecordingLike | null;
  recordingPath: (kind: string, unit: string, week: number | null, title: string, started: Date) => string;
  teachingWeekOf: (date: Date) => number | null;
}

export interface RecordingLike {
  kind: string;
  week: number | null;
  title: string;
  date: string;
  started: string;
  summary: string | null;
  lines: { text: string }[];
}

const byPath = (a: { path: string }, b: { path: string }) => a.path.localeCompare(b.path, "en", { numeric: true });
const PREFIXES = ["notes/imported/", "notes/", "recordings/"];

function withoutPrefix(path: string): { rest: string; imported: boolean } {
  const lower = path.toLowerCase();
  for (const p of PREFIXES) if (lower.startsWith(p)) return { rest: path.slice(p.length), imported: p === "notes/imported/" };
  return { rest: path, imported: false };
}

// The path with " n" before its extension (the path itself for 1).
function withNumber(path: string, n: number): string {
  if (n === 1) return path;
  const dot = path.lastIndexOf(".");
  return dot > path.lastIndexOf("/") ? `${path.slice(0, dot)} ${n}${path.slice(dot)}` : `${path} ${n}`;
}

// A free path among `taken` (lower case): " 2" to " 999" before the extension.
function freeAmong(path: string, taken: Set<string>): string {
  for (let n = 1; n <= 999; n++) {
    const candidate = withNumber(path, n);
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
  return withNumber(path, Date.now());
}

function placeOther(note: LibraryNote, text: string, units: readonly Unit[]): Omit<Proposal, "from" | "title" | "stays"> {
  const { rest, imported } = withoutPrefix(note.path);
  const segments = rest.split("/");
  const file = segments[segments.length - 1];
  const head = text.slice(0, 2000);
  const one = (t: string) => {
    const c = codesIn(t, units);
    return c.length === 1 ? c[0] : null;
  };
  let unit: string | null = null;
  let why = "";
  let strong = false;
  let namingFolder = -1;
  const fromFile = one(file);
  if (fromFile) [unit, why, strong] = [fromFile, "Unit from the file name", true];
  else {
    for (let i = segments.length - 2; i >= 0 && !unit; i--) {
      const u = one(segments[i]);
      if (u) [unit, why, strong, namingFolder] = [u, "Unit from the folder name", true, i];
    }
  }
  if (!unit) {
    const u = one(head);
    if (u) [unit, why, strong] = [u, "Unit from the text", false];
  }
  if (!unit) {
    const codes = new Set(units.map((u) => u.code.toUpperCase()));
    const tagged = [...new Set(note.tags.map((t) => t.replace(/^#/, "").toUpperCase()).filter((t) => codes.has(t)))];
    if (tagged.length === 1) [unit, why, strong] = [units.find((u) => u.code.toUpperCase() === tagged[0])!.code, "Unit from its tags", true];
  }
  if (!unit) {
    const named = unitNamedIn(`${note.title}\n${text.slice(0, 800)}`, units, null);
    if (named.unit) [unit, why, strong] = [named.unit, "Unit from what it is about", false];
  }
  if (!unit) {
    const many = codesIn(`${note.path}\n${head}`, units).length > 1;
    return { unit: null, to: null, why: many ? "It names more than one of your units" : "No unit of yours is named in it", strong: false };
  }
  const below = namingFolder >= 0 ? segments.slice(namingFolder + 1).join("/") : rest;
  const to = imported ? `${unit}/Notes/Imported/${below}` : `${unit}/Notes/${rest}`;
  return { unit, to, why, strong };
}

function placeRecording(note: LibraryNote, rec: RecordingLike, units: readonly Unit[], context: SortContext): Omit<Proposal, "from" | "title" | "stays"> {
  const said = [rec.title, rec.summary ?? "", ...rec.lines.slice(0, 30).map((l) => l.text)].join("\n").slice(0, 2000);
  const { unit } = unitNamedIn(said, units, null);
  if (!unit) return { unit: null, to: null, why: "No unit of yours is named in it", strong: false };
  let why = "Unit from what was said";
  const started = new Date(rec.started || `${rec.date}T00:00`);
  let week = rec.week;
  if (week === null && (rec.kind === "lecture" || rec.kind === "tutorial") && !Number.isNaN(started.getTime())) {
    week = context.teachingWeekOf(started);
    if (week !== null) why += ", week from the date";
  }
  let to = context.recordingPath(rec.kind, unit, week, rec.title, Number.isNaN(started.getTime()) ? new Date(note.date) : started);
  if (to.startsWith("Recordings/")) to = `${unit}/Notes/${note.path.split("/").pop()}`;
  return { unit, to, why, strong: false };
}

export function proposeSorts(notes: readonly LibraryNote[], context: SortContext): Proposal[] {
  const candidates = notes.filter((n) => n.shelf === "sort" && !n.pinned).sort(byPath);
  const taken = new Set([...context.index.notes.keys()].map((p) => p.toLowerCase()));
  const out: Proposal[] = [];
  for (const note of candidates) {
    const base = { from: note.path, title: note.title };
    if (context.recording?.path === note.path || context.tracked(note.path)) {
      const why = context.recording?.path === note.path ? "Wemi is still writing this recording. Stop it first." : STUDY_STAYS;
      out.push({ ...base, unit: null, to: null, why, strong: false, stays: true });
      continue;
    }
    if (!context.units) {
      out.push({ ...base, unit: null, to: null, why: "Your units have not loaded yet", strong: false, stays: false });
      continue;
    }
    const text = context.index.notes.get(note.path)?.text ?? "";
    const isRecording = note.recording !== null || note.kind === "recording";
    const rec = isRecording ? context.readRecording(text) : null;
    const placed =
      isRecording && !rec
        ? { unit: null, to: null, why: "Can't tell what kind of recording this is", strong: false }
        : rec
          ? placeRecording(note, rec, context.units, context)
          : placeOther(note, text, context.units);
    const to = placed.to ? freeAmong(placed.to, taken) : null;
    if (to) taken.add(to.toLowerCase());
    out.push({ ...base, ...placed, to, stays: false });
  }
  return out;
}

// The undo log.

function parseLog(text: string | null): SortEntry[] {
  if (!text) return [];
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return [];
  }
  const sorts = raw && typeof raw === "object" ? (raw as { sorts?: unknown }).sorts : null;
  if (!Array.isArray(sorts)) return [];
  const out: SortEntry[] = [];
  for (const e of sorts) {
    if (!e || typeof e !== "object") continue;
    const { id, at, moves, pending } = e as Record<string, unknown>;
    if (typeof id !== "string" || typeof at !== "string" || !Array.isArray(moves)) continue;
    const kept = moves.filter((m): m is Move => !!m && typeof m === "object" && typeof (m as Move).from === "string" && typeof (m as Move).to === "string").map((m) => ({ from: m.from, to: m.to }));
    if (kept.length === 0) continue;
    out.push(pending === true ? { id, at, moves: kept, pending: true } : { id, at, moves: kept });
  }
  return out;
}

export async function readSortLog(): Promise<SortEntry[]> {
  return parseLog(await readAppFile(SORT_LOG).catch(() => null));
}

async function writeSortLog(sorts: SortEntry[]): Promise<void> {
  await writeAppFile(SORT_LOG, JSON.stringify({ v: 1, sorts: sorts.slice(-LOG_LIMIT) }, null, 2) + "\n");
}

export async function lastSort(): Promise<SortEntry | null> {
  const log = await readSortLog();
  return log[log.length - 1] ?? null;
}

// Running a sort.

const isNote = (path: string) => path.toLowerCase().endsWith(".md");
const plural = (n: number) => (n === 1 ? "1 note" : `${n} notes`);

// The extension of an imported original that a text note sits beside.
const ORIGINAL = /\.(txt|docx|pdf|pptx|key|pages|xlsx|numbers|rtf|csv|png|jpg|jpeg|heic|gif)\.md$/i;

export interface SortResult {
  done: Move[];
  failed: { from: string; problem: string }[];
  toast: string;
  problem: string | null;
}

export async function runSort(moves: readonly Move[], now = Date.now()): Promise<SortResult> {
  // Plan: a text note beside its imported original takes the original along, both under one number.
  const planned = new Set<string>();
  const free = async (path: string) => !planned.has(path.toLowerCase()) && !(await notesFileExists(path));
  const plan: Move[] = [];
  for (const move of moves) {
    const original = ORIGINAL.test(move.from) ? move.from.slice(0, -3) : null;
    const withOriginal = original !== null && (await notesFileExists(original));
    for (let n = 1; n <= 999; n++) {
      // The pair keeps its names paired: "x 2.pdf" and "x 2.pdf.md".
      const originalTo = withOriginal ? withNumber(move.to.slice(0, -3), n) : null;
      const to = originalTo ? `${originalTo}.md` : withNumber(move.to, n);
      if ((await free(to)) && (originalTo === null || (await free(originalTo)))) {
        plan.push({ from: move.from, to });
        planned.add(to.toLowerCase());
        if (originalTo && original) {
          plan.push({ from: original, to: originalTo });
          planned.add(originalTo.toLowerCase());
        }
        break;
      }
    }
  }
  const id = `sort-${now.toString(36)}`;
  const at = new Date(now).toISOString();
  const log = await readSortLog();
  try {
    await writeSortLog([...log, { id, at, moves: plan, pending: true }]);
  } catch {
    return { done: [], failed: [], toast: "", problem: LOG_FAILED };
  }
  const done: Move[] = [];
  const failed: { from: string; problem: string }[] = [];
  // Each unit's folders are laid out once, before its first move.
  const laidOut = new Set<string>();
  for (const move of plan) {
    try {
      const unit = move.to.split("/")[0];
      if (!laidOut.has(unit) && courseServices().isUnitCode(unit)) {
        await ensureUnitLayout(unit);
        laidOut.add(unit);
      }
      const moved = await moveNotesFile(move.from, move.to);
      done.push({ from: move.from, to: moved.path });
    } catch (e) {
      failed.push({ from: move.from, problem: e instanceof Error ? e.message : String(e) });
    }
  }
  const rest = (await readSortLog()).filter((e) => e.id !== id);
  await writeSortLog(done.length > 0 ? [...rest, { id, at, moves: done }] : rest).catch(() => {});
  const movedNotes = done.filter((m) => isNote(m.from)).length;
  const failedNotes = failed.filter((f) => isNote(f.from)).length;
  let toast = `Moved ${plural(movedNotes)}`;
  if (failedNotes > 0) toast += `, ${failedNotes} could not move`;
  toast += ". Undo last sort puts them back";
  const problem = failed.length === 0 ? null : failed.length === 1 ? failed[0].problem : `${failed[0].problem} (and ${failed.length - 1} more)`;
  return { done, failed, toast, problem };
}

export interface UndoResult {
  restored: Move[];
  missing: number;
  failed: Move[];
  toast: string;
}

export async function undoLastSort(): Promise<UndoResult | null> {
  const log = await readSortLog();
  const entry = log[log.length - 1];
  if (!entry) return null;
  const restored: Move[] = [];
  const failed: Move[] = [];
  let missing = 0;
  let missingNotes = 0;
  for (const move of [...entry.moves].reverse()) {
    if (!(await notesFileExists(move.to).catch(() => false))) {
      missing++;
      if (isNote(move.to)) missingNotes++;
      continue;
    }
    try {
      const back = await moveNotesFile(move.to, move.from);
      restored.push({ from: move.to, to: back.path });
    } catch {
      failed.unshift(move);
    }
  }
  const rest = log.slice(0, -1);
  await writeSortLog(failed.length > 0 ? [...rest, { id: entry.id, at: entry.at, moves: failed }] : rest);
  let toast = `Put ${plural(restored.filter((m) => isNote(m.from)).length)} back`;
  if (missingNotes > 0) toast += `, ${missingNotes} had moved since`;
  const failedNotes = failed.filter((m) => isNote(m.to)).length;
  if (failedNotes > 0) toast += `, ${failedNotes} would not come back. Undo last sort tries again`;
  return { restored, missing, failed, toast };
}

// The question "Undo last sort" asks.
export function undoQuestion(entry: SortEntry): string {
  const notes = entry.moves.filter((m) => isNote(m.to)).length;
  const time = new Date(entry.at).toLocaleTimeString("en-AU", { hour: "numeric", minute: "2-digit" });
  return `Put back ${plural(notes)} from the sort at ${time}?`;
}

export const UNDO_DETAIL = "Each note goes back to the folder it came from. A note you have moved or deleted since stays as it is.";
