// Marking wired to the rest of Tuvora: the route, the turn engine, the assessment workspace in the
// notes folder, text extraction, the AI-use policy and log; and matching workspaces to assessments.
import { assignmentRubric, type CanvasRubric } from "../../courses";
import { notesRoot, readNotesFile, readWorkspace, saveMarkingRun, type MarkingRun, type WorkspaceDetails } from "../../notes";
import { modelDisplayName } from "../aiUse";
import { addAiUse } from "../aiUse";
import { aiBlockReason, blockMessages } from "../policy";
import { providerMakers, providerNames } from "../registry";
import { readAiRoute } from "../route";
import type { ProviderId } from "../types";
import { askAssistant, extractText, EXTRACTION_MISSING } from "../turn";
import type { CanvasRubricSettings, MarkingDeps, MarkingResult, MarkingWorkspace, MarkOptions, MarkTarget } from "./markWork";
import { bandOf, markingSendsTo, startMarking } from "./runs";

const MEDIA: Record<string, string> = {
  ".pdf": "application/pdf",
  ".docx": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  ".pptx": "application/vnd.openxmlformats-officedocument.presentationml.presentation",
  ".xlsx": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  ".csv": "text/csv",
  ".md": "text/markdown",
  ".txt": "text/plain",
};

const endingOf = (path: string) => {
  const dot = path.lastIndexOf(".");
  return dot > path.lastIndexOf("/") ? path.slice(dot).toLowerCase() : "";
};

// A workspace file's text: Word files and the rest go through the installed text extraction (which
// converts Word to Markdown); plain text and Markdown need none.
export async function workspaceFileText(path: string): Promise<{ text: string; note?: string | null }> {
  const bytes = await readNotesFile(path);
  const name = path.slice(path.lastIndexOf("/") + 1);
  if (!bytes) return { text: "" };
  const ending = endingOf(path);
  try {
    const out = await extractText({ bytes, name, mediaType: MEDIA[ending] ?? "application/octet-stream" });
    return { text: out.text, note: out.note ?? null };
  } catch (e) {
    if (ending === ".md" || ending === ".txt") return { text: new TextDecoder().decode(bytes) };
    return { text: "", note: e instanceof Error && e.message === EXTRACTION_MISSING ? EXTRACTION_MISSING : null };
  }
}

// A workspace as marking reads it; `draft` stands in for the saved one (the editor's text).
export function markingWorkspaceOf(w: WorkspaceDetails, draft: string = w.draft): MarkingWorkspace {
  return {
    unit: w.unit,
    name: w.title || w.name,
    dir: w.dir,
    weight: w.weight,
    rubric: w.rubricData,
    brief: w.brief,
    draft,
    canvasCourseId: w.canvasCourseId,
    canvasAssignmentId: w.canvasId,
  };
}

export async function markingWorkspace(dir: string): Promise<MarkingWorkspace> {
  return markingWorkspaceOf(await readWorkspace(dir));
}

// What marking needs of an assignment's Canvas rubric: the criteria that do not count, whether points
// are hidden, how Canvas grades it and out of what.
export function rubricSettingsOf(canvas: Pick<CanvasRubric, "rubric" | "rubricSettings" | "gradingType" | "pointsPossible">): CanvasRubricSettings {
  return {
    ignoredCriteria: canvas.rubric.filter((c) => c.ignore_for_scoring && c.id !== "").map((c) => c.id),
    hidePoints: canvas.rubricSettings?.hide_points === true,
    gradingType: canvas.gradingType,
    pointsPossible: canvas.pointsPossible,
  };
}

// The reader installed for marking: the assignment's rubric settings read from Canvas, none for a
// workspace that is not linked to a Canvas assignment.
export async function canvasRubricSettings(w: MarkingWorkspace): Promise<CanvasRubricSettings | null> {
  const course = w.canvasCourseId ?? null;
  const assignment = w.canvasAssignmentId ?? null;
  if (!course || !assignment) return null;
  return rubricSettingsOf(await assignmentRubric(course, assignment));
}

// What the assessment's Canvas rubric settings are, when a course layer has supplied a reader.
let canvasRubricReader: ((workspace: MarkingWorkspace) => Promise<CanvasRubricSettings | null>) | null = null;

export function installCanvasRubricReader(reader: typeof canvasRubricReader): () => void {
  const before = canvasRubricReader;
  canvasRubricReader = reader;
  return () => {
    canvasRubricReader = before;
  };
}

export function markingDeps(): MarkingDeps {
  return {
    route: () => readAiRoute(),
    askAssistant: (request, _events, signal) => askAssistant(request, undefined, signal),
    readWorkspace: markingWorkspace,
    notesRoot,
    readFileText: workspaceFileText,
    canvasRubric: async (w) => (canvasRubricReader ? canvasRubricReader(w) : null),
  };
}

// The sentence under a marking run: where the work goes on this route.
export function markingDestination(route: { kind: string; provider?: string }): string {
  const provider = route.kind === "own_key" && route.provider && route.provider in providerMakers ? (route.provider as ProviderId) : "anthropic";
  return markingSendsTo(providerMakers[provider], providerNames[provider], route.kind === "trial");
}

export const STRICT_MARKER = "Marked as a strict marker would: the highest level the work fully shows, the lower one when torn, and nothing for length or intent.";
export const QUICK_SAMPLES = "Three samples on the quick model.";

// Deep think's sentence, naming the deep model in force.
export const deepSentence = (deepModel: string | null | undefined) =>
  `Deep think marks on ${deepModel ? modelDisplayName(deepModel) : "your deep model"} and takes longer.`;

export interface MarkingScope {
  unit: string;
  assessmentId: string | null;
  target: { id: string; name: string; workspaceDir: string };
}

export function markingScope(workspace: { unit: string; name: string; dir: string }, assessment: { id: string; name: string; unit?: string } | null): MarkingScope {
  return {
    unit: workspace.unit || assessment?.unit || "",
    assessmentId: assessment?.id ?? null,
    target: assessment ? { id: assessment.id, name: assessment.name, workspaceDir: workspace.dir } : { id: `folder-${workspace.dir}`, name: workspace.name, workspaceDir: workspace.dir },
  };
}

// The AI-use policy's refusal for the scope, or null when marking may go ahead.
export function markingRefusal(scope: MarkingScope): string | null {
  const reason = aiBlockReason({ unit: scope.unit, assessmentId: scope.assessmentId });
  return reason ? blockMessages[reason] : null;
}

// A run started from the workspace or from Wemi's panel: the policy decides, and the use goes into the
// AI-use log (the workspace's own purpose unless one is given; none when `use` is null, as for a chat
// kept off the record).
export function startWorkspaceMarking(
  key: string,
  scope: MarkingScope,
  request: { workspaceDir: string; target: MarkTarget; samples?: number },
  options: MarkOptions,
  onDone?: (result: MarkingResult) => void,
  deps: MarkingDeps = markingDeps(),
  use?: { purpose: string; excerpt?: string } | null,
): void {
  const refusal = markingRefusal(scope);
  const consent: MarkOptions["consent"] = async (ask) => {
    if (markingRefusal(scope)) return false;
    return options.consent ? options.consent(ask) : true;
  };
  const withLog: MarkingDeps = {
    ...deps,
    route: async () => {
      if (refusal) throw new Error(refusal);
      return deps.route();
    },
  };
  startMarking(key, request, { ...options, consent }, withLog, async (result) => {
    try {
      if (use !== null)
        await addAiUse(scope.target, {
          model: result.model,
          ...(use ?? { purpose: request.target.kind === "draft" ? "check my draft against the rubric" : "check my work against the rubric" }),
        });
    } catch (e) {
      result.unlogged = `That use could not be added to your AI-use log (${e instanceof Error && e.message ? e.message : "unknown error"}). Note it yourself for the statement.`;
    }
    onDone?.(result);
  });
}

const after = (id: string) => (id.includes(":") ? id.slice(id.indexOf(":") + 1) : id);
const same = (a: string | null | undefined, b: string | null | undefined) => !!a && !!b && a.trim().toLowerCase() === b.trim().toLowerCase();

// The first workspace that is this assessment's, by its Canvas assignment id or by name.
export function workspaceOfAssessment<W extends { name: string; title?: string; dir: string; canvasId: string | null }>(workspaces: readonly W[], assessment: { id: string; name: string }): W | null {
  const folderName = (w: W) => w.dir.slice(w.dir.lastIndexOf("/") + 1);
  return workspaces.find((w) => (w.canvasId !== null && w.canvasId === after(assessment.id)) || same(w.title ?? w.name, assessment.name) || same(folderName(w), assessment.name)) ?? null;
}

export function assessmentOfWorkspace<A extends { id: string; name: string }>(assessments: readonly A[], workspace: { name: string; title?: string; dir: string; canvasId: string | null }): A | null {
  const canvas = workspace.canvasId;
  const folderName = workspace.dir.slice(workspace.dir.lastIndexOf("/") + 1);
  return (
    (canvas !== null ? assessments.find((a) => a.id === canvas || after(a.id) === canvas || after(a.id) === after(canvas)) : undefined) ??
    assessments.find((a) => same(a.name, workspace.title ?? workspace.name) || same(a.name, folderName)) ??
    null
  );
}

// A result as the workspace keeps a run in its marking folder.
export function markingRunOf(result: MarkingResult): MarkingRun {
  const total = Math.round(result.criteria.reduce((a, c) => a + c.median, 0) * 10) / 10;
  return {
    total,
    outOf: result.scale.denominator,
    band: bandOf(total, result.scale.denominator),
    model: result.model,
    criteria: result.criteria.map((c) => ({
      id: c.id,
      name: c.name,
      band: c.level,
      points: c.median,
      outOf: c.outOf,
      evidence: c.evidence.filter((e) => e.verified).map((e) => e.quote),
      missing: c.missing,
      fix: c.nextLevel,
    })),
    priorities: result.priorities,
  };
}

export const saveMarking = (workspaceDir: string, result: MarkingResult) => saveMarkingRun(workspaceDir, markingRunOf(result));
