// Which tools a turn offers and how each is carried out, with the AI-use policy hiding what the
// student has kept from the assistant.
import { courseServices, timeZoneCity } from "../../frame";
import { isDesktop } from "../../shell";
import { aiBlockReason, blockMessages, currentAiPolicy } from "../policy";
import type { ToolDefinition } from "../types";
import { artifactTools, canvasTools, listClassesTool, notesTools, ownTools, projectTools, proposalTools, PROPOSAL_TOOL_KIND } from "./definitions";
import { parseProposal, proposalTitle, ProposalError, PROPOSAL_REFUSAL, VISUAL_REFUSAL } from "./proposals";
import type { Scope } from "./scope";
import { mediaTypeOf } from "./media";
import { turnServices, extractText, type ToolHandler } from "./services";
import { CanvasError } from "../../frame";
import { DESKTOP_ONLY } from "./wording";

export interface World {
  own: boolean;
  classes: boolean;
}

export function chooseTools(
  hasCanvas: boolean,
  hasNotes: boolean,
  scope: Scope | null | undefined,
  options: { world: World; artifacts?: readonly unknown[] | null; city?: string },
): ToolDefinition[] {
  const services = turnServices();
  const city = options.city ?? timeZoneCity();
  const out: ToolDefinition[] = [];
  if (hasCanvas) {
    for (const [name, def] of Object.entries(canvasTools)) if ((services.canvas as Record<string, unknown> | undefined)?.[name]) out.push(def);
  } else if (options.world.own) {
    for (const [name, def] of Object.entries(ownTools)) if ((services.own as Record<string, unknown> | undefined)?.[name]) out.push(def);
  }
  if (options.world.classes && services.list_classes) out.push(listClassesTool);
  if (hasNotes && services.notes) out.push(...notesTools);
  const proposals = proposalTools(city);
  const offered = services.proposals ?? {};
  if (hasNotes) {
    for (const kind of ["assignment", "notes", "note", "block"] as const) if (offered[kind]) out.push(proposals[kind]);
  } else if ((hasCanvas || options.world.own) && offered.block) out.push(proposals.block);
  if (options.artifacts && services.artifacts) out.push(...artifactTools(city));
  if (scope?.kind === "project" && hasNotes && services.projectFolder) {
    for (const def of projectTools) if (!out.some((t) => t.name === def.name)) out.push(def);
  }
  return out;
}

// The AI-use gate: fails with the policy's sentence when the unit (or its assessment) is kept from AI.
export function gate(unit: string | null | undefined, assessmentId: string | null | undefined, what: string): void {
  const policy = currentAiPolicy();
  const code = (unit ?? "").trim();
  if (code === "" && !assessmentId) {
    if (policy.noAi) throw new CanvasError(gateMessage("no-ai-mode", what));
    return;
  }
  const reason = aiBlockReason({ unit: code, assessmentId }, policy);
  if (reason) throw new CanvasError(gateMessage(reason, what));
}

function gateMessage(reason: keyof typeof blockMessages, what: string): string {
  return `${blockMessages[reason]} ${what} is not available to the assistant. Tell the student it is off, and do not guess at what is in it.`;
}

const isGated = (unit: string | null, assessmentId?: string | null) => {
  try {
    gate(unit, assessmentId, "");
    return false;
  } catch {
    return true;
  }
};

const textOf = (v: unknown) => (typeof v === "string" ? v : "");

// The units a note path belongs to: the unit folder it sits in, plus the front matter's units for
// saved memory and chats. Null when a memory or chat note cannot be read.
async function noteUnits(path: string): Promise<string[] | null> {
  const first = path.split("/")[0] ?? "";
  const units: string[] = [];
  const upper = first.toUpperCase();
  if (upper !== "" && courseServices().isUnitCode(upper)) units.push(upper);
  if (first === "Memory" || first === "Chats") {
    const own = await turnServices().notes!.noteUnits(path);
    if (own === null) return null;
    units.push(...own);
  }
  return units;
}

async function noteAllowed(path: string): Promise<boolean> {
  const units = await noteUnits(path).catch(() => null);
  if (units === null) return false;
  if (units.length === 0) return !currentAiPolicy().noAi;
  return units.every((u) => !isGated(u));
}

const retally = (summary: string, n: number) => summary.replace(/^\d+/, String(n));

export const PATH_REFUSAL = "That path is not inside the project folder. Use a path from list_project_files.";

// A path the model gave for a project file, cleaned; null when it could leave the folder.
export function projectPath(raw: unknown): string | null {
  let path = textOf(raw).trim();
  if (path.startsWith("./")) path = path.slice(2);
  if (path === "" || path.length > 400 || path.startsWith("/") || path.startsWith("~")) return null;
  if (/[\\\u0000-\u001f\u007f]/.test(path)) return null;
  if (path.split("/").some((seg) => seg === "" || seg === "." || seg === "..")) return null;
  return path;
}

// The assignment folder ("<unit>/Assignments/<folder>") a notes path belongs to, or null.
export function assignmentFolderOf(path: string): string | null {
  const parts = path.split("/");
  return parts.length >= 3 && parts[1] === "Assignments" ? parts.slice(0, 3).join("/") : null;
}

const READ_CHUNK = 12_000;

async function readProjectFile(input: Record<string, unknown>, scope: Extract<Scope, { kind: "project" }>): Promise<[string, string]> {
  const path = projectPath(input.path);
  if (path === null) return [JSON.stringify({ error: PATH_REFUSAL }), "refused a path outside the folder"];
  const services = turnServices();
  const full = `${scope.dir}/${path}`;
  let files;
  try {
    if (services.projectFolder?.allowed && !(await services.projectFolder.allowed(full))) gate(scope.unit, null, "That file");
    files = await services.projectFolder!.list(scope.dir);
  } catch (error) {
    if (error instanceof CanvasError) throw error;
    return [JSON.stringify({ error: `The project folder could not be read: ${messageOf(error)}` }), "could not read the project folder"];
  }
  const file = files.find((f) => f.path === path);
  if (!file) return [JSON.stringify({ error: `No file called ${path} in the project folder. Use a path from list_project_files.` }), `no file ${path}`];
  const rawStart = typeof input.start === "number" ? input.start : Number(input.start);
  const start = Number.isFinite(rawStart) && rawStart > 0 ? Math.floor(rawStart) : 0;
  let extracted;
  try {
    const bytes = await services.notesFiles!.read(full);
    if (!bytes) throw new Error("the file is missing");
    extracted = await extractText({ bytes, name: file.path.split("/").pop() ?? file.path, mediaType: mediaTypeOf(file.path) });
  } catch (error) {
    return [JSON.stringify({ error: `Could not read ${path}: ${messageOf(error)}` }), `could not read ${path}`];
  }
  const text = extracted.text ?? "";
  const end = start >= text.length ? start : Math.min(text.length, start + READ_CHUNK);
  const answer: Record<string, unknown> = { path, kind: file.kind, start, end, total_chars: text.length, more: end < text.length };
  if (text.trim() === "") answer.note = extracted.note || "This file has no text to read.";
  answer.text = text.slice(start, end);
  return [JSON.stringify(answer), `read ${path}`];
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));


async function listProjectFiles(scope: Extract<Scope, { kind: "project" }>): Promise<[string, string]> {
  const folder = turnServices().projectFolder!;
  const all = await folder.list(scope.dir);
  const visible: typeof all = [];
  for (const f of all) if (!folder.allowed || (await folder.allowed(`${scope.dir}/${f.path}`))) visible.push(f);
  const files = visible.slice(0, 300);
  const answer: Record<string, unknown> = { folder: scope.dir, files };
  if (visible.length > 300) answer.more = visible.length - 300;
  return [JSON.stringify(answer), `listed ${files.length} project files`];
}

// Drops the items of a JSON list answer the gate hides, and rewrites the summary's count.
function filterItems(content: string, summary: string, hidden: (item: Record<string, unknown>) => boolean): [string, string] {
  let items: unknown;
  try {
    items = JSON.parse(content);
  } catch {
    return [content, summary];
  }
  if (!Array.isArray(items)) return [content, summary];
  const kept = items.filter((item) => !hidden((item ?? {}) as Record<string, unknown>));
  return [JSON.stringify(kept), retally(summary, kept.length)];
}

// Carries out one tool call. Fails with CanvasError (the Canvas client's kind, and policy refusals),
// the notes layer's error or ProposalError, which the loop hands back to the model.
export async function runTool(name: string, input: Record<string, unknown>, scope: Scope | null | undefined): Promise<[string, string]> {
  if (!isDesktop()) throw new Error(DESKTOP_ONLY);
  const services = turnServices();
  const kind = PROPOSAL_TOOL_KIND[name];
  if (kind) {
    const proposal = parseProposal("", name, input);
    if (!proposal) throw new ProposalError(kind === "visual" ? VISUAL_REFUSAL : PROPOSAL_REFUSAL);
    return ["Proposed. Waiting for the student: nothing has been created yet.", `offered: ${proposalTitle(proposal).replace(/\?$/, "")}`];
  }
  const unit = textOf(input.unit_code).trim() || null;
  const handler = (h: ToolHandler | undefined) => {
    if (!h) throw new Error(`Unknown tool ${name}`);
    return h;
  };
  const course = (tool: "list_units" | "list_assessments" | "get_assessment_details" | "get_announcements" | "list_modules") =>
    services.canvas?.[tool] ?? (tool === "list_units" || tool === "list_assessments" || tool === "get_assessment_details" ? services.own?.[tool] : undefined);
  switch (name) {
    case "list_units":
      return handler(course("list_units"))(input);
    case "list_assessments": {
      gate(unit, null, "That unit's assessments");
      const [content, summary] = await handler(course("list_assessments"))(input);
      return filterItems(content, summary, (a) => isGated(textOf(a.unit) || null, textOf(a.id) || null));
    }
    case "get_assessment_details": {
      const id = textOf(input.assessment_id);
      const unitOf = courseServices().isUnitCode(id.split(":")[0] ?? "") ? id.split(":")[0] : null;
      gate(unitOf, id || null, "That assessment");
      return handler(course("get_assessment_details"))(input);
    }
    case "get_announcements":
      gate(unit, null, "That unit's announcements");
      return handler(course("get_announcements"))(input);
    case "list_modules":
      gate(unit, null, "That unit's modules");
      return handler(course("list_modules"))(input);
    case "list_classes": {
      gate(unit, null, "That unit's classes");
      const [content, summary] = await handler(services.list_classes)(input);
      return filterItems(content, summary, (c) => isGated(textOf(c.unit) || null));
    }
    case "search_notes": {
      const [content, summary] = await handler(services.notes?.search_notes)(input);
      const cut = content.indexOf("\n\nvault_filter: ");
      const list = cut >= 0 ? content.slice(0, cut) : content;
      const tail = cut >= 0 ? content.slice(cut) : "";
      const hits = JSON.parse(list) as { path: string }[];
      const kept: typeof hits = [];
      for (const hit of hits) if (await noteAllowed(hit.path)) kept.push(hit);
      return [JSON.stringify(kept) + tail, kept.length === hits.length ? summary : retally(summary, kept.length)];
    }
    case "read_note": {
      const path = textOf(input.path);
      const units = await noteUnits(path);
      if (units === null) throw new CanvasError(`That note isn't in your notes`);
      if (units.length === 0) gate(null, null, "That note");
      for (const u of units) gate(u, null, "That note");
      return handler(services.notes?.read_note)(input);
    }
    case "list_project_files":
      if (scope?.kind !== "project" || !services.projectFolder) throw new Error(`Unknown tool ${name}`);
      return listProjectFiles(scope);
    case "read_project_file":
      if (scope?.kind !== "project" || !services.projectFolder) throw new Error(`Unknown tool ${name}`);
      return readProjectFile(input, scope);
  }
  throw new Error(`Unknown tool ${name}`);
}

// Whether a failure of a tool goes back to the model as an error result (else the turn ends).
export function isToolFailure(error: unknown): boolean {
  if (error instanceof CanvasError || error instanceof ProposalError) return true;
  return turnServices().notes?.isNotesError(error) === true;
}
