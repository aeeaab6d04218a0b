// Reading an imported file's text and filing it into the notes folder: copies, notes made of text,
// and extracted text as a note beside the copy. A file imported twice is found "there" and left alone.
import { fs } from "../shell";
import { ensureUnitLayout, extractText, readNotesFile, splitFrontMatter, studentDate, writeNote, writeNotesFile } from "../notes";
import { destination, type Placement } from "./place";
import { stemOf, type ImportEntry } from "./screen";

export const GONE = "That file is no longer there";
export const NO_TEXT = "no text in it, so only the copy is kept";
export const CUT_SHORT = "text cut short at the extraction limit";
const MAX_NAMES = 999;
// Imported files offered to the study tools after a run.
export const STUDY_TEXTS = 12;

export class ImportError extends Error {}

const errorText = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : typeof e === "string" && e ? e : fallback);

async function sourceGone(entry: ImportEntry): Promise<boolean> {
  if (entry.source.kind !== "path") return false;
  return !(await fs.exists(entry.source.full).catch(() => false));
}

// The file's bytes, read now (the entry never keeps them).
export async function readEntryBytes(entry: ImportEntry): Promise<Uint8Array> {
  const s = entry.source;
  if (s.kind === "bytes") return s.bytes;
  if (s.kind === "file") return new Uint8Array(await s.file.arrayBuffer());
  if (await sourceGone(entry)) throw new ImportError(GONE);
  return fs.readFile(s.full);
}

const decode = (bytes: Uint8Array) => new TextDecoder("utf-8").decode(bytes).replace(/^\uFEFF/, "");

export interface ImportText {
  text: string | null;
  note: string | null;
}

// The text of a file: none for copies, the text itself for notes and text files, the extracted text
// of documents.
export async function importText(entry: ImportEntry, treatment: Placement["treatment"]): Promise<ImportText> {
  if (treatment === "copy") return { text: null, note: null };
  try {
    if (treatment !== "read") return { text: decode(await readEntryBytes(entry)), note: null };
    if (await sourceGone(entry)) return { text: null, note: GONE };
    const s = entry.source;
    const result = await extractText(s.kind === "path" ? s.full : await readEntryBytes(entry), { name: entry.name, cache: false });
    if (result.text.trim() === "") return { text: null, note: result.note || NO_TEXT };
    return { text: result.text, note: result.truncated ? CUT_SHORT : null };
  } catch (e) {
    return { text: null, note: errorText(e, "could not be read") };
  }
}

const quoted = (text: string) => `"${text.replace(/\s+/g, " ").trim().replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`;

// The Markdown note made of a file's text, with the import's front matter.
export function noteFromText(entry: Pick<ImportEntry, "path" | "name">, placement: Pick<Placement, "unit" | "week">, text: string, now: Date = new Date()): string {
  const title = stemOf(entry.name).replace(/\s+/g, " ").trim() || "Imported note";
  const lines = [
    "---",
    `tags: [note, vrelmast, import${placement.unit ? `, ${placement.unit.toLowerCase()}` : ""}]`,
    `source: ${quoted(entry.path)}`,
    `imported: ${studentDate(now)}`,
  ];
  if (placement.unit) lines.push(`unit: ${placement.unit}`);
  if (placement.week !== null && Number.isInteger(placement.week) && placement.week > 0) lines.push(`week: ${placement.week}`);
  lines.push("---", "", `# ${title}`, "", text.trim(), "");
  return lines.join("\n");
}

const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((v, i) => v === b[i]);
const body = (note: string) => splitFrontMatter(note.replace(/\r\n?/g, "\n")).body.trim();

// `text`: the text the file was read as, kept for the study tools on the first few files of a run.
export type FileResult = { status: "there"; main: string } | { status: "filed"; main: string; written: string[]; noText: boolean; text?: string | null };

// Files one entry at its placement: at the first free numbered name, or "there" when the same
// import is already in that folder.
export async function fileImport(entry: ImportEntry, placement: Placement, text: ImportText | null, now: Date = new Date()): Promise<FileResult> {
  if (placement.state === "ask" || placement.refused) throw new ImportError(placement.refused ?? "Choose a unit first");
  if (await sourceGone(entry)) throw new ImportError(GONE);
  const t = placement.treatment;
  const textNow = t === "copy" ? { text: null, note: null } : (text ?? (await importText(entry, t)));
  const note = t === "text" ? noteFromText(entry, placement, textNow.text ?? "", now) : null;
  const bytes = t === "text" ? null : await readEntryBytes(entry);
  for (let n = 1; n <= MAX_NAMES; n++) {
    const paths = destination(placement, n);
    const existing = await readNotesFile(paths.main);
    if (existing) {
      const same = note !== null ? body(decode(existing)) === body(note) : sameBytes(existing, bytes!);
      if (same) return { status: "there", main: paths.main };
      continue;
    }
    if (paths.note && (await readNotesFile(paths.note))) continue;
    if (note !== null) {
      await writeNote(paths.main, note);
      return { status: "filed", main: paths.main, written: [paths.main], noText: false, text: textNow.text };
    }
    await writeNotesFile(paths.main, bytes!);
    const written = [paths.main];
    const hasText = t === "read" && !!textNow.text && textNow.text.trim() !== "";
    if (hasText && paths.note) {
      await writeNote(paths.note, noteFromText(entry, placement, textNow.text!, now));
      written.push(paths.note);
    }
    return { status: "filed", main: paths.main, written, noText: t === "read" && !hasText, text: hasText || t === "note" ? textNow.text : null };
  }
  throw new ImportError(`There are already 999 files called ${placement.name} in that folder`);
}

export interface RunItem {
  entry: ImportEntry;
  placement: Placement;
  text?: ImportText | null;
}

export interface RunOutcome {
  id: string;
  result?: FileResult;
  error?: string;
}

export interface RunOptions {
  // Called before each file with the number done and the total.
  progress?: (done: number, total: number, name: string) => void;
  // Checked after each file: true ends the run.
  stopped?: () => boolean;
  now?: Date;
}

export const readyToFile = (p: Placement) => p.state !== "ask" && !p.refused;

// Files every ready item in order; a failure is kept with its message and the run goes on.
export async function runImport(items: readonly RunItem[], options: RunOptions = {}): Promise<{ outcomes: RunOutcome[]; stopped: boolean }> {
  const ready = items.filter((i) => readyToFile(i.placement));
  const units = [...new Set(ready.map((i) => i.placement.unit).filter((u): u is string => !!u))];
  for (const unit of units) await ensureUnitLayout(unit).catch(() => undefined);
  const outcomes: RunOutcome[] = [];
  let stopped = false;
  let texts = 0;
  for (const [done, item] of ready.entries()) {
    if (options.stopped?.()) {
      stopped = true;
      break;
    }
    options.progress?.(done, ready.length, item.entry.name);
    try {
      const result = await fileImport(item.entry, item.placement, item.text ?? null, options.now);
      // Only the first few texts are kept: a run may file hundreds of documents.
      if (result.status === "filed" && result.text) {
        if (texts < STUDY_TEXTS) texts++;
        else delete result.text;
      }
      outcomes.push({ id: item.entry.id, result });
    } catch (e) {
      outcomes.push({ id: item.entry.id, error: errorText(e, "That file could not be imported") });
    }
  }
  return { outcomes, stopped };
}
