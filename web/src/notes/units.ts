// Unit folders, week sessions and the naming rules other importers reuse.
import { fs } from "../shell";
import { errorMessage, WorkspaceError } from "./errors";
import { notesRoot, requireDesktop, requireNotesRoot } from "./folder";
import { ensureNotesFolder } from "./files";
import { fileKindOf, type FileKindName } from "./kinds";
import { fm, frontMatterBlock, setFrontmatterKey } from "./frontmatter";
import { splitFrontMatter } from "./markdown";
import { invalidateNoteIndex } from "./noteIndex";
import { joinPath } from "./paths";
import { zonedParts } from "./queries";

export const UNIT_NOTE = "_unit.md";
export const LECTURES_DIR = "Lectures";
export const TUTORIALS_DIR = "Tutorials";
export const ASSIGNMENTS_DIR = "Assignments";
export const EXAM_DIR = "Exam";
export const NOTES_DIR = "Notes";
export const AI_GENERATED_BY = "tuvora-ai";

export const NEVER_UNIT_FOLDERS: readonly string[] = ["_tuvora", "_vrelmast", "Chats", "Memory", "node_modules", "_builds", "dist", "build", "__pycache__", "venv"];

export function studentDate(date: Date = new Date()): string {
  return zonedParts(date).day;
}

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;

// A safe folder or file name made of any text.
export function sanitiseSegment(value: unknown, fallback = "Untitled"): string {
  let s = typeof value === "string" ? value : value === null || value === undefined ? "" : String(value);
  s = s
    .replace(/[\u0000-\u001f\u007f-\u009f]/g, " ")
    .replace(/\.{2,}/g, ".")
    .replace(/[/\\:*?"<>|#^[\]]/g, "-")
    .replace(/\s+/g, " ")
    .trim()
    .replace(/^[.\s]+/, "")
    .replace(/[.\s]+$/, "");
  if (s.length > 80) s = s.slice(0, 80).replace(/[.\s]+$/, "");
  if (RESERVED.test(s)) s = `_${s}`;
  if (s === "" || s.includes("..") || s.includes("/") || s.includes("\\")) return fallback;
  return s;
}

export function unitFolder(code: unknown): string {
  const name = sanitiseSegment(code, "");
  if (!/[A-Za-z0-9]/.test(name)) throw new WorkspaceError("Unknown unit");
  if (NEVER_UNIT_FOLDERS.some((n) => n.toLowerCase() === name.toLowerCase())) throw new WorkspaceError(`"${name}" is not a unit folder`);
  return name;
}

export function weekFolder(week: unknown): { week: string; dir: string } {
  const text = typeof week === "number" ? String(week) : typeof week === "string" ? week.trim() : "";
  const n = /^-?\d+(\.\d+)?$/.test(text) ? Number(text) : NaN;
  if (!Number.isInteger(n) || n < 0 || n > 99) throw new WorkspaceError("Week must be a number between 0 and 99");
  const two = String(n).padStart(2, "0");
  return { week: two, dir: `Week ${two}` };
}

// Every path this module builds is checked again before use.
export function safeRel(rel: string): string {
  if (rel === "" || rel.startsWith("/") || rel.includes("\\") || rel.split("/").some((s) => s === "" || s === "." || s === ".."))
    throw new WorkspaceError("Unsafe note path");
  return rel;
}

export async function absoluteVaultPath(rel: string): Promise<string> {
  requireDesktop();
  return joinPath(await requireNotesRoot(), safeRel(rel));
}

// The notes folder for the operations that create: made first when it is missing.
async function creatingRoot(): Promise<string> {
  requireDesktop();
  return (await notesRoot()) ?? (await ensureNotesFolder()).root;
}

// The file's status, or null when there is nothing (or nothing readable) at the path.
export async function statOrNull(full: string): Promise<fs.FileInfo | null> {
  try {
    return await fs.stat(full);
  } catch {
    return null;
  }
}

export interface Made {
  created: string[];
  skipped: string[];
}

export async function makeFolder(root: string, rel: string, made: Made): Promise<void> {
  const full = joinPath(root, safeRel(rel));
  const info = await statOrNull(full);
  if (info && !info.isDirectory) throw new WorkspaceError(`A file is already at ${rel}`);
  if (!info) {
    await fs.mkdir(full, { recursive: true, within: root });
    made.created.push(rel);
  }
}

// Writes a starter file unless a file with something in it is there already.
export async function writeStarter(root: string, rel: string, text: string, made: Made): Promise<void> {
  const full = joinPath(root, safeRel(rel));
  const info = await statOrNull(full);
  if (info?.isDirectory) throw new WorkspaceError(`A folder is already at ${rel}`);
  if (info) {
    const current = await fs.readTextFile(full);
    if (current.trim() !== "") {
      made.skipped.push(rel);
      return;
    }
  }
  await fs.writeTextFile(full, text, { within: root });
  made.created.push(rel);
}

// The unit's name as shown: the folder name, which is the unit code. The course rules' display
// names are not available here yet.
const unitDisplayName = (unit: string) => unit;

export interface UnitLayoutOptions {
  title?: string;
  canvasId?: string | number | null;
  term?: string;
  aiLane?: string;
}

function unitNoteText(unit: string, options: UnitLayoutOptions, now: Date): string {
  const title = cleanTitle(options.title, unit);
  const display = unitDisplayName(unit);
  const heading = title === unit || title === display ? display : `${display}: ${title}`;
  return (
    frontMatterBlock([
      ["tags", "[tuvora, unit]"],
      ["code", fm.quoted(unit)],
      ["title", fm.quoted(title)],
      ["canvas_id", fm.quoted(fm.digits(options.canvasId))],
      ["term", fm.quoted(options.term ?? "")],
      ["ai_lane", fm.quoted(options.aiLane ?? "")],
      ["created", fm.quoted(now.toISOString())],
    ]) +
    `# ${heading}\n\nUnit hub. Lectures and tutorials sit in \`Lectures/\` and \`Tutorials/\` by week, assignment workspaces in \`Assignments/\`, exam prep in \`Exam/\`.\n`
  );
}

const cleanTitle = (title: unknown, fallback: string) => {
  const t = typeof title === "string" ? title.replace(/[\u0000-\u001f\u007f-\u009f]/g, " ").replace(/\s+/g, " ").trim().slice(0, 200) : "";
  return t || fallback;
};

export async function ensureUnitLayout(code: unknown, options: UnitLayoutOptions = {}, now = new Date()) {
  const unit = unitFolder(code);
  const root = await creatingRoot();
  const made: Made = { created: [], skipped: [] };
  await makeFolder(root, unit, made);
  for (const sub of [LECTURES_DIR, TUTORIALS_DIR, ASSIGNMENTS_DIR, EXAM_DIR]) await makeFolder(root, `${unit}/${sub}`, made);
  await writeStarter(root, `${unit}/${UNIT_NOTE}`, unitNoteText(unit, options, now), made);
  if (made.created.length > 0) invalidateNoteIndex(made.created);
  return { unit, dir: unit, ...made };
}

export type SessionKind = "lecture" | "tutorial";

// Each session kind's files: the field they hold, their heading and the text an empty field leaves.
export const SESSION_FILES: Readonly<Record<SessionKind, readonly { file: string; tag: string; heading: string; placeholder: string }[]>> = {
  lecture: [
    { file: "notes.md", tag: "notes", heading: "Lecture notes", placeholder: "Your notes. Nothing in this file is ever rewritten by the app." },
    { file: "transcript.md", tag: "transcript", heading: "Transcript", placeholder: "Nothing recorded yet." },
  ],
  tutorial: [
    { file: "attempt.md", tag: "attempt", heading: "My attempt", placeholder: "Work the questions here before you look at the solution." },
    { file: "solution.md", tag: "solution", heading: "Worked solution", placeholder: "Paste the released solution here." },
    {
      file: "review.md",
      tag: "review",
      heading: "Where I went wrong",
      placeholder: "What you got wrong and why. Tutorial questions are what exams reuse, so this feeds Exams.",
    },
  ],
};

// The texts a fresh session file holds before the student writes anything.
export const SESSION_PLACEHOLDERS: readonly string[] = Object.values(SESSION_FILES).flatMap((files) => files.map((f) => f.placeholder));

export async function createSession(unitCode: unknown, kind: unknown, week: unknown, now = new Date()) {
  if (kind !== "lecture" && kind !== "tutorial") throw new WorkspaceError("A session is either a lecture or a tutorial");
  const w = weekFolder(week);
  const layout = await ensureUnitLayout(unitCode, {}, now);
  const unit = layout.unit;
  const root = await requireNotesRoot();
  const dir = `${unit}/${kind === "lecture" ? LECTURES_DIR : TUTORIALS_DIR}/${w.dir}`;
  const made: Made = { created: [], skipped: [] };
  await makeFolder(root, dir, made);
  const label = `${unitDisplayName(unit)} ${w.dir}`;
  for (const f of SESSION_FILES[kind]) {
    const entries: [string, string][] = [
      ["tags", `[tuvora, ${kind}, ${f.tag}]`],
      ["unit", fm.quoted(unit)],
      ["week", String(Number(w.week))],
      ["kind", kind],
      ["created", fm.quoted(now.toISOString())],
    ];
    if (f.file === "transcript.md") entries.push(["generated_by", AI_GENERATED_BY]);
    await writeStarter(root, `${dir}/${f.file}`, `${frontMatterBlock(entries)}# ${label}: ${f.heading}\n\n${f.placeholder}\n`, made);
  }
  if (made.created.length > 0) invalidateNoteIndex(made.created);
  return { unit, kind, week: Number(w.week), dir, path: dir, created: made.created, skipped: made.skipped };
}

async function readOr(full: string, fallback: string | null): Promise<string> {
  try {
    return await fs.readTextFile(full);
  } catch (e) {
    if (fallback === null) throw e;
    return fallback;
  }
}

// Replaces the body of a session file, keeping its front matter and heading line.
export async function writeSessionText(dir: string, file: string, text: string, fallback = "") {
  const rel = safeRel(`${dir}/${file}`);
  const root = await creatingRoot();
  const full = joinPath(root, rel);
  const current = await readOr(full, "");
  const split = splitFrontMatter(current);
  const head = split.found ? `---\n${split.frontMatter}\n---\n\n` : "";
  const firstLine = split.body.startsWith("#") ? split.body.slice(0, split.body.indexOf("\n") + 1 || split.body.length) : "";
  const heading = firstLine && !firstLine.endsWith("\n") ? firstLine + "\n" : firstLine;
  const trimmed = text.trim();
  await fs.writeTextFile(full, `${head}${heading}\n${trimmed === "" ? fallback : trimmed}\n`, { within: root });
  invalidateNoteIndex([rel]);
  return { path: rel };
}

export async function setSessionFrontmatter(dir: string, file: string, key: string, value: string | null) {
  const rel = safeRel(`${dir}/${file}`);
  const root = await creatingRoot();
  const full = joinPath(root, rel);
  const current = await readOr(full, null);
  const next = setFrontmatterKey(current, key, value);
  if (next !== current) {
    await fs.writeTextFile(full, next, { within: root });
    invalidateNoteIndex([rel]);
  }
  return { path: rel };
}

export interface ListedFile {
  path: string;
  rel: string;
  name: string;
  kind: FileKindName;
  size: number;
  mtime: number | null;
}

const MAX_DEPTH = 6;
const MAX_ENTRIES = 2000;
const byCodePoint = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

// What a walk leaves out beyond its usual skips, and how many files it stops at.
export interface FolderWalkRules {
  skip?: (name: string, isDirectory: boolean) => boolean;
  maxFiles?: number;
}

// The files of a folder tree, depth first by name; hidden, partial and linked entries, extracted
// and converted text are left out, and so are the names given for the walk's top level. Each folder
// is one listing: its entries carry their size and time, so no file is looked at again (a plug-in
// without them is asked per file).
export async function listFolderTree(root: string, startRel: string, topSkips: readonly string[] = [], rules: FolderWalkRules = {}): Promise<ListedFile[]> {
  const out: ListedFile[] = [];
  let seen = 0;
  const full = rules.maxFiles ?? Infinity;
  const walk = async (rel: string, depth: number): Promise<void> => {
    let entries: fs.DirEntry[];
    try {
      entries = await fs.readDir(joinPath(root, rel));
    } catch {
      return;
    }
    entries.sort((a, b) => byCodePoint(a.name, b.name));
    for (const e of entries) {
      if (seen >= MAX_ENTRIES || out.length >= full) return;
      if (e.name === "" || e.name.startsWith(".") || e.name.endsWith(".part") || e.isSymlink) continue;
      if (depth === 0 && topSkips.includes(e.name)) continue;
      if (rules.skip?.(e.name, e.isDirectory)) continue;
      if (rules.maxFiles === undefined) seen++;
      const childRel = `${rel}/${e.name}`;
      if (e.isDirectory) {
        if (e.name === "_extracted" || e.name === "_converted" || depth + 1 > MAX_DEPTH) continue;
        await walk(childRel, depth + 1);
      } else if (e.isFile) {
        const listed = typeof e.size === "number" && typeof e.mtime === "number";
        const info = listed ? { size: e.size, mtime: e.mtime } : await statOrNull(joinPath(root, childRel));
        out.push({ path: childRel, rel: childRel.slice(startRel.length + 1), name: e.name, kind: fileKindOf(e.name), size: info?.size ?? 0, mtime: info?.mtime ?? null });
      }
    }
  };
  await walk(startRel, 0);
  return out;
}

export async function listUnitOriginals(code: unknown): Promise<ListedFile[]> {
  requireDesktop();
  const unit = unitFolder(code);
  const root = await requireNotesRoot();
  const lists = [];
  for (const sub of [LECTURES_DIR, TUTORIALS_DIR, NOTES_DIR]) lists.push(...(await listFolderTree(root, `${unit}/${sub}`)));
  return lists.filter((f) => !f.name.toLowerCase().endsWith(".md"));
}

const QUIET = ["only available in the tuvora desktop app", "no notes folder yet", "add your canvas token in settings"];

// Runs an operation, giving `fallback` instead of failing where the notes folder or the desktop
// program is simply not there.
export async function quietly<T>(operation: () => Promise<T>, fallback: T): Promise<T> {
  try {
    return await operation();
  } catch (e) {
    const message = errorMessage(e).toLowerCase();
    if (QUIET.some((q) => message.includes(q))) return fallback;
    throw e;
  }
}

// Typed input as a note's title and text: the first line is the title and the rest the text; a first
// line over 120 characters is cut at a blank for the title and the whole input kept as the text.
export function splitNote(input: string): { title: string; text: string } {
  const lines = input.replace(/\r\n?/g, "\n").split("\n");
  while (lines.length > 0 && lines[0].trim() === "") lines.shift();
  if (lines.length === 0) return { title: "", text: "" };
  const first = lines[0].trim();
  if (first.length > 120) {
    const blank = first.lastIndexOf(" ", 120);
    return { title: first.slice(0, blank > 0 ? blank : 120).trim(), text: lines.join("\n").trim() };
  }
  const rest = lines.slice(1);
  while (rest.length > 0 && rest[0].trim() === "") rest.shift();
  return { title: first, text: rest.join("\n").trimEnd() };
}
