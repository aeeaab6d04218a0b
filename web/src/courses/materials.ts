import { isDesktopShell } from "../frame";
import { joinPath, listWorkspaceFiles, notesRoot, NO_NOTES_FOLDER_MESSAGE, readAppFile, writeAppFile } from "../notes";
import { fs, invoke } from "../shell";
import { canvasError, courseIdOf, isObject, pagedRead } from "./canvas";
import { pageFileIds } from "./canvasReads";
import { currentWeeks } from "./term";
import { isUnitCode } from "./units";

// A unit's course files from its Canvas modules: the module tree with the teaching week of each
// module, the files not saved yet, and saving a file into <UNIT>/<folder> of the notes folder with
// an index, `_tuvora/materials.json`, so that no file is fetched twice.

export const MATERIALS_FOLDERS = ["Lectures", "Tutorials", "Materials"] as const;
export type MaterialsFolder = (typeof MATERIALS_FOLDERS)[number];
const INDEX_FILE = "materials.json";
const TREE_FRESH_MS = 120_000;
const PAGE_READS = 6;
const SUBFOLDER = /^[A-Za-z0-9][A-Za-z0-9 _-]{0,39}$/;

export class MaterialsError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "MaterialsError";
  }
}

const DESKTOP_ONLY = "Course materials are only available in the Tuvora desktop app";

// "Tutorials" counts as well: a module named so holds tutorial material.
const TUTORIAL_WORDS = /\b(?:tutorials?|tute|workshop|seminar|labs?|practical|prac|pbl|problem set|exercises?)\b/i;
const LECTURE_WORDS = /\b(?:lectures?|slides|deck|recordings?)\b/i;

export function kindOfText(text: string): MaterialsFolder | null {
  if (TUTORIAL_WORDS.test(text)) return "Tutorials";
  if (LECTURE_WORDS.test(text)) return "Lectures";
  return null;
}

// The module's name decides first, then the item's title.
export const kindOf = (moduleName: string, title: string): MaterialsFolder => kindOfText(moduleName) ?? kindOfText(title) ?? "Materials";

const WEEK_WORDS = /\b(?:weeks?|wk)[\s._-]*0*(\d{1,2})(?!\d)/i;
const OTHER_WORDS = /\b(?:module|topic|lecture)[\s._-]*0*(\d{1,2})(?!\d)/i;

// The week a title names: the first kind of word that matches decides; out of range means none.
export function weekInTitle(title: string, lenient = false, weeks = currentWeeks()): number | null {
  const limit = lenient ? Math.max(weeks, 13) : weeks;
  const m = WEEK_WORDS.exec(title) ?? OTHER_WORDS.exec(title);
  if (!m) return null;
  const n = Number(m[1]);
  return n >= 1 && n <= limit ? n : null;
}

const GENERAL = new RegExp(
  "^\\s*(?:" +
    [
      "(?:unit|course|subject)\\s+(?:information|info|outline|overview|details|guide|resources)",
      "assessments?",
      "assessment\\s+(?:information|details|tasks?|hub)",
      "(?:(?:additional|useful|learning|general|library|unit|course)\\s+)?resources?",
      "readings?",
      "welcome",
      "start here",
      "getting started",
      "introduction to (?:the )?(?:unit|course)",
      "announcements?",
      "help",
      "support",
      "(?:final\\s+)?(?:exams?|examination)(?:\\s+(?:information|preparation|prep|revision))?\\s*$",
      "past (?:exams?|papers?)",
      "echo ?360",
      "lecture recordings?",
    ].join("|") +
    ")\\b",
  "i",
);

export const isGeneralModule = (name: string) => GENERAL.test(name);

export function weeksOfModules<M extends { name: string }>(modules: readonly M[], weeks = currentWeeks()): Array<{ module: M; week: number | null }> {
  const numbered = modules.some((m) => !isGeneralModule(m.name) && weekInTitle(m.name, false, weeks) !== null);
  let count = 0;
  return modules.map((module) => {
    if (isGeneralModule(module.name)) return { module, week: null };
    count += 1;
    const own = weekInTitle(module.name, false, weeks);
    if (own !== null) return { module, week: own };
    if (numbered) return { module, week: null };
    return { module, week: count <= weeks ? count : null };
  });
}

// The tree.

export type ItemType = "File" | "Page" | "Assignment" | "Quiz" | "ExternalUrl" | "ExternalTool" | "Discussion" | "SubHeader" | "Other";
const TYPES = new Set(["File", "Page", "Assignment", "Quiz", "ExternalUrl", "ExternalTool", "Discussion", "SubHeader"]);

export interface ModuleItem {
  id: string;
  type: ItemType;
  title: string;
  contentId: string | null;
  pageUrl: string | null;
  htmlUrl: string | null;
  externalUrl: string | null;
  position: number;
  indent: number;
  fileIds: string[];
  fileIdsError: string | null;
  kind: MaterialsFolder;
}

export interface CourseModule {
  id: string;
  name: string;
  position: number;
  week: number | null;
  itemCount: number;
  items: ModuleItem[];
}

export interface CourseTree {
  unitCode: string;
  courseId: string;
  modules: CourseModule[];
  fileItemCount: number;
  pageFileCount: number;
  fetchedAt: string;
}

type Obj = Record<string, unknown>;
const text = (v: unknown) => (typeof v === "string" ? v : null);
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const idText = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? String(v) : typeof v === "string" ? v : "");
const objects = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter(isObject) : []);

function requireDesktop(): void {
  if (!isDesktopShell()) throw new MaterialsError(DESKTOP_ONLY);
}

function unitOf(code: string): string {
  const unit = code.trim().toUpperCase();
  if (!isUnitCode(unit)) throw new MaterialsError(`Unknown unit code: ${JSON.stringify(unit)}`);
  return unit;
}

function itemOf(raw: Obj, moduleName: string): ModuleItem {
  const type = (TYPES.has(String(raw.type)) ? raw.type : "Other") as ItemType;
  const contentId = raw.content_id === undefined || raw.content_id === null ? null : idText(raw.content_id);
  const title = text(raw.title) ?? "";
  return {
    id: idText(raw.id),
    type,
    title,
    contentId,
    pageUrl: text(raw.page_url),
    htmlUrl: text(raw.html_url),
    externalUrl: text(raw.external_url),
    position: num(raw.position),
    indent: num(raw.indent),
    fileIds: type === "File" && contentId !== null && /^\d+$/.test(contentId) ? [contentId] : [],
    fileIdsError: null,
    kind: kindOf(moduleName, title),
  };
}

async function inFlight<T>(items: readonly T[], width: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  await Promise.all(
    Array.from({ length: Math.min(width, items.length) }, async () => {
      while (next < items.length) await work(items[next++]!);
    }),
  );
}

const trees = new Map<string, { at: number; tree: CourseTree }>();

export function forgetCourseTrees(): void {
  trees.clear();
}

export async function courseTree(code: string, options: { pageFiles?: boolean; force?: boolean } = {}): Promise<CourseTree> {
  requireDesktop();
  const unit = unitOf(code);
  const pages = options.pageFiles !== false;
  const key = `${unit}|${pages}`;
  const cached = trees.get(key);
  if (!options.force && cached && Date.now() - cached.at < TREE_FRESH_MS) return cached.tree;
  const courseId = await courseIdOf(unit);
  const raw = objects(await pagedRead(`courses/${courseId}/modules`, { "include[]": "items", per_page: 50 }, 10));
  const modules: CourseModule[] = [];
  for (const m of raw) {
    const name = text(m.name) ?? "";
    const id = idText(m.id);
    let items = Array.isArray(m.items) ? objects(m.items) : null;
    if (items === null && num(m.items_count) > 0 && /^\d+$/.test(id)) items = objects(await pagedRead(`courses/${courseId}/modules/${id}/items`, { per_page: 100 }, 5));
    const built = (items ?? []).map((i) => itemOf(i, name));
    modules.push({ id, name, position: num(m.position), week: null, itemCount: built.length, items: built });
  }
  for (const { module, week } of weeksOfModules(modules)) module.week = week;
  if (pages) {
    const pageItems = modules.flatMap((m) => m.items.filter((i) => i.type === "Page"));
    await inFlight(pageItems, PAGE_READS, async (item) => {
      if (!item.pageUrl) {
        item.fileIdsError = "That page has no address in Canvas";
        return;
      }
      try {
        item.fileIds = await pageFileIds(courseId, item.pageUrl);
      } catch (e) {
        item.fileIds = [];
        item.fileIdsError = canvasError(e).message;
      }
    });
  }
  const distinct = (type: ItemType) => new Set(modules.flatMap((m) => m.items.filter((i) => i.type === type).flatMap((i) => i.fileIds))).size;
  const tree: CourseTree = { unitCode: unit, courseId, modules, fileItemCount: distinct("File"), pageFileCount: pages ? distinct("Page") : 0, fetchedAt: new Date().toISOString() };
  trees.set(key, { at: Date.now(), tree });
  return tree;
}

// The index.

export interface MaterialsEntry {
  fileId: string;
  unit: string;
  kind: MaterialsFolder;
  path: string;
  name: string;
  size: number;
  contentType: string;
  downloadedAt: string;
}

export interface MaterialsIndex {
  version: 1;
  files: Record<string, MaterialsEntry>;
}

const emptyIndex = (): MaterialsIndex => ({ version: 1, files: {} });

export function parseMaterialsIndex(raw: unknown): MaterialsIndex {
  const out = emptyIndex();
  if (!isObject(raw) || !isObject(raw.files)) return out;
  for (const [key, e] of Object.entries(raw.files)) {
    if (!isObject(e)) continue;
    const fileId = text(e.fileId);
    const unit = text(e.unit);
    const path = text(e.path);
    const kind = text(e.kind);
    if (!fileId || !/^\d+$/.test(fileId) || !unit || !isUnitCode(unit) || !path || path.split(/[\\/]/).includes("..") || !MATERIALS_FOLDERS.includes(kind as MaterialsFolder)) continue;
    if (key !== `${unit}:${fileId}`) continue;
    const size = typeof e.size === "number" && Number.isFinite(e.size) && e.size >= 0 ? e.size : 0;
    out.files[key] = { fileId, unit, kind: kind as MaterialsFolder, path, name: text(e.name) ?? "", size, contentType: text(e.contentType) ?? "", downloadedAt: text(e.downloadedAt) ?? "" };
  }
  return out;
}

export async function readMaterialsIndex(): Promise<MaterialsIndex> {
  if (!isDesktopShell()) return emptyIndex();
  try {
    const body = await readAppFile(INDEX_FILE);
    return body === null ? emptyIndex() : parseMaterialsIndex(JSON.parse(body));
  } catch {
    return emptyIndex();
  }
}

// Every read-change-write of the index waits for the one before it, so saves running side by side
// each add their entry to what the others wrote.
let indexQueue: Promise<unknown> = Promise.resolve();
function changeIndex(change: (index: MaterialsIndex) => void): Promise<void> {
  const run = indexQueue.then(async () => {
    const index = await readMaterialsIndex();
    change(index);
    await writeAppFile(INDEX_FILE, `${JSON.stringify(index, null, 2)}\n`);
  });
  indexQueue = run.catch(() => {});
  return run;
}

export async function savedFileIds(code: string): Promise<Set<string>> {
  const unit = code.trim().toUpperCase();
  const index = await readMaterialsIndex();
  return new Set(Object.values(index.files).filter((e) => e.unit === unit).map((e) => e.fileId));
}

export interface UnsavedFile {
  fileId: string;
  title: string;
  module: string;
  week: number | null;
  kind: MaterialsFolder;
  via: "file-item" | "page";
  itemUrl: string | null;
}

export async function unsavedFiles(code: string, options: { tree?: CourseTree; force?: boolean } = {}): Promise<UnsavedFile[]> {
  const unit = code.trim().toUpperCase();
  const tree = options.tree && options.tree.unitCode === unit ? options.tree : await courseTree(unit, { force: options.force });
  const saved = await savedFileIds(unit);
  const seen = new Set<string>();
  const rows: UnsavedFile[] = [];
  for (const m of tree.modules)
    for (const item of m.items)
      for (const fileId of item.fileIds) {
        if (seen.has(fileId)) continue;
        seen.add(fileId);
        if (saved.has(fileId)) continue;
        rows.push({ fileId, title: item.title, module: m.name, week: m.week ?? weekInTitle(item.title), kind: item.kind, via: item.type === "File" ? "file-item" : "page", itemUrl: item.htmlUrl });
      }
  return rows;
}

// Saving.

export interface SaveResult {
  fileId: string;
  unitCode: string;
  kind: MaterialsFolder;
  path: string;
  relativePath: string;
  name: string;
  size: number;
  contentType: string;
  skipped: boolean;
}

const absoluteOf = (root: string, path: string) => (path.startsWith("/") ? path : joinPath(root, path));
const lastSegment = (path: string) => path.split(/[\\/]/).filter((s) => s !== "").at(-1) ?? "";

export async function saveMaterial(fileIdText: string, code: string, folder: string, options: { subdir?: string } = {}): Promise<SaveResult> {
  requireDesktop();
  const fileId = fileIdText.trim();
  if (!/^\d+$/.test(fileId)) throw new MaterialsError("Unknown file id");
  const unit = unitOf(code);
  if (!MATERIALS_FOLDERS.includes(folder as MaterialsFolder)) throw new MaterialsError(`Unknown materials folder: ${JSON.stringify(folder)}`);
  const kind = folder as MaterialsFolder;
  const subdir = options.subdir?.trim() ?? "";
  if (subdir !== "" && !SUBFOLDER.test(subdir)) throw new MaterialsError(`Unusable folder name: ${JSON.stringify(subdir)}`);
  const root = await notesRoot();
  if (!root) throw new MaterialsError(NO_NOTES_FOLDER_MESSAGE);
  const index = await readMaterialsIndex();
  const meta = await pagedRead(`files/${fileId}`);
  if (!isObject(meta)) throw new MaterialsError(`Canvas returned non-JSON for files/${fileId}`);
  if (meta.locked === true || !text(meta.url)) throw new MaterialsError("That file is locked in Canvas");
  const metaSize = typeof meta.size === "number" && Number.isFinite(meta.size) ? meta.size : null;
  const metaType = text(meta["content-type"]) ?? text(meta.content_type) ?? "";
  const known = index.files[`${unit}:${fileId}`];
  if (known) {
    const info = await fs.stat(absoluteOf(root, known.path)).catch(() => null);
    if (info?.isFile && info.size === (metaSize ?? known.size))
      return {
        fileId,
        unitCode: unit,
        kind: known.kind,
        path: absoluteOf(root, known.path),
        relativePath: known.path,
        name: known.name,
        size: info.size,
        contentType: known.contentType || metaType,
        skipped: true,
      };
  }
  const parts = [unit, kind, ...(subdir ? [subdir] : [])];
  const saved = await invoke<{ path: string; bytes: number; content_type?: string | null }>("canvas_download", {
    fileId: Number(fileId),
    destDir: joinPath(root, parts.join("/")),
  });
  const name = lastSegment(saved.path);
  const tail = `/${[...parts, name].join("/")}`;
  const relativePath = saved.path.endsWith(tail) ? tail.slice(1) : saved.path.startsWith(`${root}/`) ? saved.path.slice(root.length + 1) : saved.path;
  const entry: MaterialsEntry = {
    fileId,
    unit,
    kind,
    path: relativePath,
    name,
    size: saved.bytes,
    contentType: saved.content_type || metaType,
    downloadedAt: new Date().toISOString(),
  };
  await changeIndex((i) => {
    i.files[`${unit}:${fileId}`] = entry;
  });
  return { fileId, unitCode: unit, kind, path: saved.path, relativePath, name, size: saved.bytes, contentType: entry.contentType, skipped: false };
}

export function folderOfKind(kind: string): MaterialsFolder {
  if (kind === "lecture") return "Lectures";
  if (kind === "tutorial") return "Tutorials";
  return "Materials";
}

export async function saveMaterialByKind(fileId: string, code: string, kind: string): Promise<string> {
  return (await saveMaterial(fileId, code, folderOfKind(kind))).relativePath;
}

// The course outline for the assessment workspace, quiet when Canvas or the notes folder is not
// set up.

const QUIET = /only available in the Tuvora desktop app|No notes folder yet|Add your Canvas token in Settings/i;

async function quietly<T>(work: () => Promise<T[]>): Promise<T[]> {
  if (!isDesktopShell()) return [];
  try {
    return await work();
  } catch (e) {
    if (QUIET.test(canvasError(e).message)) return [];
    throw e;
  }
}

export interface OutlineItem {
  type: "File" | "Page" | "Assignment" | "Quiz" | "SubHeader" | "ExternalUrl";
  title: string;
  contentId: string;
  position: number;
  embeddedFileIds?: string[];
}

export function courseOutline(code: string): Promise<Array<{ id: string; name: string; position: number; items: OutlineItem[] }>> {
  return quietly(async () => {
    const tree = await courseTree(code);
    return tree.modules.map((m) => ({
      id: m.id,
      name: m.name,
      position: m.position,
      items: m.items.flatMap((i, n): OutlineItem[] => {
        const position = n + 1;
        const own = i.contentId ?? i.id;
        if (i.type === "ExternalTool") return [{ type: "ExternalUrl", title: i.title, contentId: i.htmlUrl ?? i.externalUrl ?? "", position }];
        if (i.type === "ExternalUrl") return [{ type: "ExternalUrl", title: i.title, contentId: i.externalUrl ?? "", position }];
        if (i.type === "Page") return [{ type: "Page", title: i.title, contentId: i.pageUrl ?? own, position, ...(i.fileIds.length > 0 ? { embeddedFileIds: i.fileIds } : {}) }];
        if (i.type === "File" || i.type === "Assignment" || i.type === "Quiz" || i.type === "SubHeader") return [{ type: i.type, title: i.title, contentId: own, position }];
        return [];
      }),
    }));
  });
}

export function unsavedAsOutline(code: string): Promise<OutlineItem[]> {
  return quietly(async () => (await unsavedFiles(code)).map((f, n) => ({ type: "File" as const, title: f.title, contentId: f.fileId, position: n + 1 })));
}

// Saving a Canvas file into an assessment workspace's `files` folder, under a name not taken there.

export function cleanFileName(name: string): string {
  const out = name
    .replace(/[\u0000-\u001f\u007f/\\]/g, "")
    .replace(/\.{2,}/g, ".")
    .replace(/^[\s.]+|[\s.]+$/g, "")
    .slice(0, 140);
  return out === "" ? "file" : out;
}

export function freeFileName(name: string, taken: readonly string[], now = Date.now()): string {
  const lower = new Set(taken.map((t) => t.toLowerCase()));
  if (!lower.has(name.toLowerCase())) return name;
  const dot = name.lastIndexOf(".");
  const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
  for (let n = 2; n <= 99; n++) if (!lower.has(`${stem}-${n}${ext}`.toLowerCase())) return `${stem}-${n}${ext}`;
  return `${stem}-${now}${ext}`;
}

export async function saveToWorkspace(workspace: string, fileIdText: string, fallbackName = ""): Promise<{ path: string; name: string }> {
  requireDesktop();
  const fileId = fileIdText.trim();
  if (!/^\d+$/.test(fileId)) throw new MaterialsError("Unknown file id");
  const meta = await pagedRead(`files/${fileId}`);
  const display = isObject(meta) ? text(meta.display_name) : null;
  const wanted = display && display.trim() !== "" ? display : fallbackName.trim() !== "" ? fallbackName : `file-${fileId}`;
  const listed = await listWorkspaceFiles(workspace);
  const taken = listed.filter((f) => f.rel === `files/${f.name}`).map((f) => f.name);
  const name = freeFileName(cleanFileName(wanted), taken);
  const root = await notesRoot();
  if (!root) throw new MaterialsError(NO_NOTES_FOLDER_MESSAGE);
  const saved = await invoke<{ path: string }>("canvas_download", { fileId: Number(fileId), destDir: joinPath(root, `${workspace}/files`), filename: name });
  const savedName = lastSegment(saved.path) || name;
  return { path: `${workspace}/files/${savedName}`, name: savedName };
}
