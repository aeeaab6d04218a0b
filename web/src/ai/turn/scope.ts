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

// The fenced course material of a scope, with what went into it; null when there is none or it
// could not be read (the turn then goes without it).
export async function scopeMaterial(scope: Scope | null | undefined): Promise<{ text: string; items: { kind: string; label: string; chars: number }[] } | null> {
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
    if (scope.wemi || !services.readAssignment) return null;
    return await assignmentMaterial(scope, services.readAssignment);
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

async function assignmentMaterial(
  scope: Extract<Scope, { kind: "project" }>,
  read: (dir: string) => Promise<AssignmentMaterial>,
): Promise<{ text: string; items: { kind: string; label: string; chars: number }[] }> {
  const fence = new DataFence();
  const m = await read(scope.dir);
  const items: { kind: string; label: string; chars: number }[] = [];
  const parts = [
    `The student has scoped this conversation to one assignment project folder, ${fence.inline(scope.dir, 160)}, for unit ${fence.inline(scope.unit, 20)} and the assessment ${fence.inline(scope.label, 160)}.`,
    "Two read-only tools reach that folder: list_project_files lists it, and read_project_file reads one file's text by the path the list gives. They cannot write, move or delete anything. Files the student has not included below can still be read with them when the question needs one.",
    fence.explanation(),
  ];
  const add = (kind: string, label: string, name: string, text: string) => {
    const block = fence.block(name, text);
    if (block === "") return;
    parts.push(block);
    items.push({ kind, label, chars: text.length });
  };
  add("context", "Brief", "BRIEF", cutTo(withoutFrontMatter(m.brief).trim(), LIMITS.brief));
  if (m.rubric && m.rubric.criteria.length > 0) add("rubric", "Rubric", "RUBRIC", cutTo(rubricText(m.rubric), LIMITS.rubric));
  add("draft", "Draft", "DRAFT draft.md", cutTo(withoutFrontMatter(m.draft).trim(), LIMITS.draft));
  const used = () => parts.reduce((n, p) => n + p.length + 2, 0);
  const services = turnServices();
  for (const f of m.files.filter((x) => x.include).slice(0, LIMITS.files)) {
    const left = SCOPE_LIMIT - used() - 400;
    if (left < 500) break;
    let text: string;
    try {
      const bytes = await services.notesFiles?.read(`${scope.dir}/${f.path}`);
      if (!bytes) continue;
      text = (await extractText({ bytes, name: f.name, mediaType: mediaTypeOf(f.name) })).text;
    } catch {
      continue;
    }
    add("file", f.label || f.name, f.label ? `FILE ${f.label}: ${f.name}` : `FILE ${f.name}`, cutTo(text.trim(), Math.min(LIMITS.file, left)));
  }
  return { text: parts.join("\n\n").slice(0, SCOPE_LIMIT), items };
}
