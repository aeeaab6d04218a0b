// The project list's rules without the disk: cleaning each field, ids, reading and writing the
// projects file, and checking a new project or a rename.
import { confineFolder } from "../chats";
import type { Scope } from "../turn";

export const PROJECTS_FILE = "Wemi/projects.json";
export const PROJECTS_DIR = "Wemi/Projects";
export const MAX_PROJECTS = 60;
export const NAME_CHARS = 60;
export const DESCRIPTION_CHARS = 280;
export const INSTRUCTIONS_CHARS = 4000;

export type ProjectSource = "new" | "unit" | "assessment";

export interface Project {
  id: string;
  name: string;
  description: string;
  instructions: string;
  folder: string;
  source: ProjectSource;
  unit: string | null;
  assessmentId: string | null;
  created: string;
  updated: string;
}

export type ProjectFolderChoice =
  | { kind: "new" }
  | { kind: "unit"; unit: string }
  | { kind: "assessment"; dir: string; unit: string | null; assessmentId: string | null };

export interface ProjectInput {
  name: string;
  description?: string;
  instructions?: string;
  // The unit a project in a folder of its own is about.
  unit?: string | null;
  folder: ProjectFolderChoice;
}

// A unit the student has: its code, and how it is shown.
export interface KnownUnit {
  code: string;
  label?: string;
  name?: string;
}

export class ProjectError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ProjectError";
  }
}

export const NEED_NAME = "Give the project a name.";
export const TOO_MANY = "You have 60 projects already. Remove one first.";
export const SAME_NAME = "You already have a project with that name.";
export const CHOOSE_UNIT = "Choose a unit.";
export const CHOOSE_ASSESSMENT_INSIDE = "Choose an assessment folder inside your notes folder.";
export const PROJECT_GONE = "That project is not in your list any more.";

const ID = /^p-[a-z0-9-]{1,80}$/;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/g;

// A name or description: control characters made spaces, white space runs made one, trimmed, cut.
export function cleanLine(value: unknown, max: number): string {
  return (typeof value === "string" ? value : "").replace(CONTROL, " ").replace(/\s+/g, " ").trim().slice(0, max);
}

export function cleanInstructions(value: unknown): string {
  return (typeof value === "string" ? value : "")
    .replace(/\r\n?/g, "\n")
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, "")
    .trim()
    .slice(0, INSTRUCTIONS_CHARS);
}

export function projectSlug(name: string): string {
  const slug = name
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40);
  return slug || "project";
}

// "p-", the name's slug, "-" and four hex digits from two random bytes.
export function newProjectId(name: string, random: () => Uint8Array = () => crypto.getRandomValues(new Uint8Array(2))): string {
  const bytes = random();
  const hex = [bytes[0] ?? 0, bytes[1] ?? 0].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `p-${projectSlug(name)}-${hex}`;
}

const confines = (folder: string): string | null => {
  try {
    return confineFolder(folder);
  } catch {
    return null;
  }
};

const textOrEmpty = (v: unknown) => (typeof v === "string" ? v : "");

// One entry of the file, cleaned, or null when it cannot be a project.
export function cleanProject(raw: unknown): Project | null {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const r = raw as Record<string, unknown>;
  const id = textOrEmpty(r.id);
  const name = cleanLine(r.name, NAME_CHARS);
  const folder = confines(textOrEmpty(r.folder));
  if (!ID.test(id) || name === "" || folder === null) return null;
  const source: ProjectSource = r.source === "unit" || r.source === "assessment" ? r.source : "new";
  const unit = textOrEmpty(r.unit).trim();
  const assessmentId = textOrEmpty(r.assessmentId).trim();
  return {
    id,
    name,
    description: cleanLine(r.description, DESCRIPTION_CHARS),
    instructions: cleanInstructions(r.instructions),
    folder,
    source,
    unit: unit === "" ? null : unit,
    assessmentId: assessmentId === "" ? null : assessmentId.slice(0, 80),
    created: textOrEmpty(r.created),
    updated: textOrEmpty(r.updated),
  };
}

// The projects of the file's text, and whether the text was a projects file at all (a file that is
// there but unreadable is kept aside before the list is written again).
export function readProjectsText(text: string | null): { projects: Project[]; readable: boolean } {
  if (text === null) return { projects: [], readable: true };
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return { projects: [], readable: text.trim() === "" };
  }
  const list = data && typeof data === "object" ? (data as { projects?: unknown }).projects : undefined;
  if (!Array.isArray(list)) return { projects: [], readable: false };
  const out: Project[] = [];
  for (const raw of list.slice(0, MAX_PROJECTS)) {
    const p = cleanProject(raw);
    if (p && !out.some((q) => q.id === p.id)) out.push(p);
  }
  return { projects: out, readable: true };
}

export const parseProjects = (text: string | null): Project[] => readProjectsText(text).projects;

export const writeProjectsText = (projects: readonly Project[]): string => `${JSON.stringify({ v: 1, projects }, null, 1)}\n`;

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
const isKnown = (units: readonly KnownUnit[], code: string | null | undefined) => !!code && units.some((u) => u.code === code);

// The first problem with a new project, or null.
export function validateProject(input: ProjectInput, projects: readonly Project[], units: readonly KnownUnit[]): string | null {
  const name = cleanLine(input.name, NAME_CHARS);
  if (name === "") return NEED_NAME;
  if (projects.length >= MAX_PROJECTS) return TOO_MANY;
  if (projects.some((p) => sameName(p.name, name))) return SAME_NAME;
  if (input.folder.kind === "unit" && !isKnown(units, input.folder.unit)) return CHOOSE_UNIT;
  if (input.folder.kind === "assessment" && confines(input.folder.dir) === null) return CHOOSE_ASSESSMENT_INSIDE;
  return null;
}

// The problem with renaming project `id`, or null.
export function validateRename(id: string, name: string, projects: readonly Project[]): string | null {
  if (!projects.some((p) => p.id === id)) return PROJECT_GONE;
  const clean = cleanLine(name, NAME_CHARS);
  if (clean === "") return NEED_NAME;
  if (projects.some((p) => p.id !== id && sameName(p.name, clean))) return SAME_NAME;
  return null;
}

export const knownUnit = (units: readonly KnownUnit[], code: string | null | undefined): string | null => (isKnown(units, code) ? code! : null);

export function projectScope(project: Project): Extract<Scope, { kind: "project" }> {
  return { kind: "project", unit: project.unit ?? "", dir: project.folder, assessmentId: project.assessmentId, label: project.name, wemi: project.id };
}

export const SOURCE_WORDING: Record<ProjectSource, string> = {
  assessment: "An assessment's folder",
  unit: "The unit's folder",
  new: "A folder of its own",
};

// What an assessment folder holds for itself rather than as the student's work: never offered for
// marking.
const NOT_FOR_MARKING = ["brief.md", "rubric.md", "plan.md", "ai-use.md", "_assignment.md", "_workspace.json", "_extracted/", "_converted/", "versions/", "marking/"];

// The files offered for marking: the workspace folder's files by their path in it, without the
// folder's own working files, in path order.
export function markingFiles<F extends { path: string }>(files: readonly F[]): F[] {
  return files
    .filter((f) => {
      const path = f.path.toLowerCase();
      return !NOT_FOR_MARKING.some((start) => path.startsWith(start));
    })
    .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
}

export interface MarkingItem {
  kind: "draft" | "file" | "context" | "rubric";
  label: string;
  // The item's length in characters.
  chars: number;
}

interface MarkedCriterion {
  name: string;
  description?: string;
  bands: readonly { label: string; description: string }[];
}

// What marking would send, as the AI-use check lists it: the work (the draft, or the chosen file
// with the length of its text), the brief when it has any, and the rubric's criteria that count.
export function markingItems(n: {
  work: { kind: "draft"; draft: string } | { kind: "file"; label: string; text: string | null };
  workspaceName: string;
  brief: string;
  criteria: readonly MarkedCriterion[];
}): MarkingItem[] {
  const items: MarkingItem[] = [
    n.work.kind === "draft" ? { kind: "draft", label: "draft.md", chars: n.work.draft.trim().length } : { kind: "file", label: n.work.label, chars: n.work.text?.length ?? 0 },
  ];
  if (n.brief.trim() !== "") items.push({ kind: "context", label: `${n.workspaceName.trim() || "Assessment"} brief`, chars: n.brief.length });
  if (n.criteria.length > 0) {
    const chars = n.criteria.reduce((sum, c) => sum + c.name.length + (c.description ?? "").length + c.bands.reduce((b, band) => b + band.label.length + band.description.length, 0), 0);
    items.push({ kind: "rubric", label: "Rubric", chars });
  }
  return items;
}
