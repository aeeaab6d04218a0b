// Where the student is working when they ask: nowhere in particular, a unit (maybe a week or an
// assessment of it) or a folder of their notes (an assignment workspace or an assistant project).
import { courseServices } from "../../frame";
import { DataFence } from "./fence";
import { extractText, turnServices, type AssignmentMaterial } from "./services";
import { mediaTypeOf } from "./media";

export type Scope =
  | { kind: "none" }
  | { kind: "unit"; unit: string; week?: number; assessmentId?: string; label?: string }
  | { kind: "project"; unit: string; dir: string; assessmentId: string | null; label: string; wemi?: string };

export function scopeKey(scope: Scope | null | undefined): string {
  if (!scope || scope.kind === "none") return "none";
  if (scope.kind === "project") return `project:${scope.dir}`;
  return `unit:${scope.unit}:${scope.week ?? ""}:${scope.assessmentId ?? ""}`;
}

export function scopeLabel(scope: Scope | null | undefined): string | null {
  if (!scope || scope.kind === "none") return null;
  if (scope.label) return scope.label;
  if (scope.kind === "unit" && scope.week !== undefined) return `Week ${scope.week}`;
  return null;
}

export interface PageWorkspace {
  id: string;
  name: string;
  unit: string;
  canvasCourseId?: string | number | null;
  canvasAssignmentId?: string | number | null;
}

export interface PageAssessment {
  id: string;
  name: string;
  unit: string;
}

export interface PageData {
  workspaces: readonly PageWorkspace[];
  assessments: readonly PageAssessment[];
}

function validUnit(raw: string | undefined): string | null {
  if (!raw) return null;
  let code: string;
  try {
    code = decodeURIComponent(raw).trim().toUpperCase();
  } catch {
    code = raw.trim().toUpperCase();
  }
  return code !== "" && courseServices().isUnitCode(code) ? code : null;
}

function validWeek(raw: string | undefined): number | null {
  if (!raw || !/^\d{1,2}$/.test(raw)) return null;
  const n = Number(raw);
  return n >= 1 && n <= Math.max(courseServices().teachingWeeks(), 13) ? n : null;
}

const canvasPair = (w: PageWorkspace) =>
  w.canvasCourseId != null && w.canvasAssignmentId != null && `${w.canvasCourseId}` !== "" && `${w.canvasAssignmentId}` !== ""
    ? `${w.canvasCourseId}:${w.canvasAssignmentId}`
    : null;

// The scope that belongs to the page on screen.
export function scopeFromPage(path: string, query: URLSearchParams | string, data: PageData): Scope {
  const params = typeof query === "string" ? new URLSearchParams(query) : query;
  const parts = path.split("/").filter((p) => p !== "");
  if (parts[0] === "study" && parts.length >= 2) {
    const unit = validUnit(parts[1]);
    if (unit) return { kind: "unit", unit };
  }
  if (parts[0] === "units" && parts.length >= 2) {
    const unit = validUnit(parts[1]);
    if (unit) {
      if (parts[2] === "weeks") {
        const week = validWeek(parts[3]);
        return week !== null ? { kind: "unit", unit, week, label: `Week ${week}` } : { kind: "unit", unit };
      }
      if (parts[2] === "assessments" && parts.length >= 4) {
        const raw = parts.slice(3).join("/");
        let id: string;
        try {
          id = decodeURIComponent(raw);
        } catch {
          id = raw;
        }
        const workspace = data.workspaces.find((w) => w.id === id);
        const pair = workspace ? canvasPair(workspace) : null;
        const assessment = pair ? data.assessments.find((a) => a.id === pair) : undefined;
        const label = assessment?.name || workspace?.name || id.split("/").filter((p) => p !== "").pop() || id;
        return { kind: "project", unit, dir: id, assessmentId: assessment?.id ?? pair ?? null, label };
      }
      return { kind: "unit", unit };
    }
  }
  if (parts[0] === "deadlines" && parts.length === 1) {
    const id = params.get("id");
    const assessment = id ? data.assessments.find((a) => a.id === id) : undefined;
    if (!assessment) return { kind: "none" };
    const workspace = data.workspaces.find((w) => canvasPair(w) === assessment.id);
    if (workspace) return { kind: "project", unit: workspace.unit.toUpperCase(), dir: workspace.id, assessmentId: assessment.id, label: assessment.name };
    return { kind: "unit", unit: assessment.unit.toUpperCase(), assessmentId: assessment.id, label: assessment.name };
  }
  if (parts[0] === "revise" && parts.length === 1) {
    const unit = validUnit(params.get("unit") ?? undefined);
    if (unit) return { kind: "unit", unit };
  }
  return { kind: "none" };
}

export const SCOPE_LIMIT = 40_000;
const FOLDERS_LISTED = 40;
const FILES_LISTED = 200;

export type MaterialItem = { kind: string; label: string; chars: number };
export type ScopeMaterial = { text: string; items: MaterialItem[] };
type ProjectScope = Extract<Scope, { kind: "project" }>;

// A file's size as the project's list words it.
export const sizeWording = (n: number) => (n < 1024 ? `${n} B` : n < 1_048_576 ? `${Math.round(n / 1024)} KB` : `${(n / 1_048_576).toFixed(1)} MB`);

// The assignment folder's path form: "<unit>/Assignments/<folder>", nothing deeper.
const isAssignmentFolder = (dir: string) => {
  const parts = dir.split("/");
  return parts.length === 3 && parts[1] === "Assignments";
};

// The fenced course material of a scope, with what went into it; null when there is none or it
// could not be read (the turn then goes without it).
export async function scopeMaterial(scope: Scope | null | undefined): Promise<ScopeMaterial | null> {
  if (!scope || scope.kind === "none") return null;
  try {
    const services = turnServices();
    if (scope.kind === "unit") {
      if (!services.assessmentFolders) return null;
      const fence = new DataFence();
      const folders = (await services.assessmentFolders(scope.unit)).slice(0, FOLDERS_LISTED);
      const lines = folders.map((f) =>
        "- " +
        [f.name, f.due ? `due ${f.due}` : "no due date", ...(f.weight != null ? [`${f.weight}%`] : []), f.hasRubric ? "has a rubric" : "no rubric yet", `folder ${f.path}`].join(", "),
      );
      let lead = `The student is working in the unit ${fence.inline(scope.unit, 20)}. Answer with that unit in mind when the question is about it; a question about another unit or anything else is answered as asked.`;
      if (Number.isInteger(scope.week)) lead += ` The student is looking at Week ${scope.week} of it.`;
      const body = lines.length > 0 ? fence.block("PROJECT FOLDERS", lines.join("\n")) : "The student has no assignment project folders for this unit yet.";
      const text = [lead, fence.explanation(), body].join("\n\n").slice(0, SCOPE_LIMIT);
      return { text, items: [{ kind: "context", label: scope.unit, chars: text.length }] };
    }
    if (scope.wemi) return await projectMaterial(scope);
    if (!services.readAssignment) return null;
    const built = new Material();
    await assignmentMaterial(built, scope, services.readAssignment);
    return built.result();
  } catch {
    return null;
  }
}

export async function scopeText(scope: Scope | null | undefined): Promise<string | null> {
  return (await scopeMaterial(scope))?.text ?? null;
}

const LIMITS = { brief: 8_000, rubric: 8_000, draft: 10_000, file: 6_000, files: 8 };
const grouping = (n: number) => n.toLocaleString("en-AU");

function cutTo(text: string, max: number): string {
  return text.length <= max ? text : `${text.slice(0, max).trimEnd()}\n[cut at ${grouping(max)} characters]`;
}

const withoutFrontMatter = (text: string) => text.replace(/^---\r?\n[\s\S]*?\r?\n---[ \t]*(?:\r?\n|$)/, "");

function rubricText(r: NonNullable<AssignmentMaterial["rubric"]>): string {
  const lines = [`Total ${r.totalPoints} points, ${r.criteria.length} criteria (source: ${r.source}).`];
  for (const c of r.criteria) {
    lines.push(`${c.name} (${c.points} points)`);
    if (c.description) lines.push(`  ${c.description}`);
    for (const b of c.bands) lines.push(`  ${b.label} at ${b.points}: ${b.description}`);
  }
  return lines.join("\n");
}

// Scope material as it is put together: paragraphs and fenced blocks joined by blank lines, what
// went in, and the budget that files share.
class Material {
  readonly fence = new DataFence();
  private readonly parts: string[] = [];
  readonly items: MaterialItem[] = [];

  text(paragraph: string): void {
    this.parts.push(paragraph);
  }

  block(kind: string, label: string, name: string, text: string): void {
    const block = this.fence.block(name, text);
    if (block === "") return;
    this.parts.push(block);
    this.items.push({ kind, label, chars: text.length });
  }

  // What a further file may still take; below 500 no more files go in.
  left(): number {
    return SCOPE_LIMIT - this.parts.reduce((n, p) => n + p.length + 2, 0) - 400;
  }

  // Up to eight files of `dir`, each read into text within the budget; a file that cannot be read is skipped.
  async files(dir: string, files: readonly { path: string; name: string; label: string; block: string }[]): Promise<void> {
    const services = turnServices();
    for (const f of files.slice(0, LIMITS.files)) {
      const left = this.left();
      if (left < 500) break;
      let text: string;
      try {
        const bytes = await services.notesFiles?.read(`${dir}/${f.path}`);
        if (!bytes) continue;
        text = (await extractText({ bytes, name: f.name, mediaType: mediaTypeOf(f.name) })).text;
      } catch {
        continue;
      }
      this.block("file", f.label, f.block, cutTo(text.trim(), Math.min(LIMITS.file, left)));
    }
  }

  result(): ScopeMaterial {
    return { text: this.parts.join("\n\n").slice(0, SCOPE_LIMIT), items: this.items };
  }
}

async function assignmentMaterial(built: Material, scope: ProjectScope, read: (dir: string) => Promise<AssignmentMaterial>): Promise<void> {
  const fence = built.fence;
  const m = await read(scope.dir);
  built.text(
    `The student has scoped this conversation to one assignment project folder, ${fence.inline(scope.dir, 160)}, for unit ${fence.inline(scope.unit, 20)} and the assessment ${fence.inline(scope.label, 160)}.`,
  );
  built.text(
    "Two read-only tools reach that folder: list_project_files lists it, and read_project_file reads one file's text by the path the list gives. They cannot write, move or delete anything. Files the student has not included below can still be read with them when the question needs one.",
  );
  built.text(fence.explanation());
  built.block("context", "Brief", "BRIEF", cutTo(withoutFrontMatter(m.brief).trim(), LIMITS.brief));
  if (m.rubric && m.rubric.criteria.length > 0) built.block("rubric", "Rubric", "RUBRIC", cutTo(rubricText(m.rubric), LIMITS.rubric));
  built.block("draft", "Draft", "DRAFT draft.md", cutTo(withoutFrontMatter(m.draft).trim(), LIMITS.draft));
  const included = m.files.filter((x) => x.include);
  await built.files(
    scope.dir,
    included.map((f) => ({ path: f.path, name: f.name, label: f.label || f.name, block: f.label ? `FILE ${f.label}: ${f.name}` : `FILE ${f.name}` })),
  );
}

// An assistant project: its file list and the text of what was added to its Knowledge folder, newest
// first; on an assignment folder, that folder's material comes first. Files the AI-use policy closes
// are left out of both.
async function projectMaterial(scope: ProjectScope): Promise<ScopeMaterial | null> {
  const services = turnServices();
  const folder = services.projectFolder;
  if (!folder) return null;
  const listed = await folder.list(scope.dir);
  const files: typeof listed = [];
  for (const f of listed) if (!folder.allowed || (await folder.allowed(`${scope.dir}/${f.path}`))) files.push(f);
  const knowledge = files
    .filter((f) => f.path.startsWith("Knowledge/"))
    .sort((a, b) => (b.modified ?? "").localeCompare(a.modified ?? ""))
    .map((f) => ({ path: f.path, name: f.path.split("/").pop() ?? f.path, label: f.path, block: `FILE ${f.path}` }));
  const built = new Material();
  if (isAssignmentFolder(scope.dir) && services.readAssignment) {
    await assignmentMaterial(built, scope, services.readAssignment);
    await built.files(scope.dir, knowledge);
    return built.result();
  }
  const fence = built.fence;
  const name = fence.inline(scope.label || scope.dir, 120);
  built.text(`The student is working in their project ${name}, whose folder is ${fence.inline(scope.dir, 160)}${scope.unit ? ` in unit ${fence.inline(scope.unit, 20)}` : ""}.`);
  built.text(
    "Two read-only tools reach that folder: list_project_files lists it, and read_project_file reads one file's text by the path the list gives. They cannot write, move or delete anything. When an answer uses a file, name the file and the page.",
  );
  built.text(fence.explanation());
  const lines = files.slice(0, FILES_LISTED).map((f) => `- ${f.path} (${f.kind}, ${sizeWording(f.size)})`);
  if (lines.length > 0) built.block("context", scope.label || scope.dir, "FILES", lines.join("\n"));
  else built.text("The folder has no files yet.");
  await built.files(scope.dir, knowledge);
  return built.result();
}
