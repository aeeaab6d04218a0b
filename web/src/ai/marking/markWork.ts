// One marking run: the work read from the workspace, one sample alone to prime the provider's cache,
// then the rest together, and the replies brought into one estimate.
import type { Rubric, RubricCriterion } from "../../notes";
import type { TurnRequest, TurnResult } from "../turn";
import { aggregate, parseMarking, type AggregatedCriterion, type MarkTotal, type SampleSet } from "./engine";
import { markingMessage, markingPrompt, rubricText } from "./prompts";

export const NO_ROUTE = "Add your own AI key in Settings to mark your work.";
export const NO_RUBRIC = "This project has no rubric with criteria yet. Add one on the Brief tab first.";
export const EMPTY_DRAFT = "draft.md is empty. Write in it, or pick a file in the folder to mark.";
export const NO_FOLDER_TO_MARK = "Choose a notes folder in Settings to mark a file in it.";
export const NOT_IN_PROJECT = "That file is not in this project folder.";
export const UNREADABLE_REPLIES = "None of the marker's replies could be read. Try again.";
export const MARKING_STOPPED = "Marking stopped";

// Declining the send: nothing went anywhere, and the run shows no error.
export class NotSent extends Error {
  constructor() {
    super("Nothing was sent.");
    this.name = "NotSent";
  }
}

export class MarkingError extends Error {
  constructor(
    message: string,
    readonly code?: string,
  ) {
    super(message);
    this.name = "MarkingError";
  }
}

export interface ScoreScale {
  denominator: number;
  source: "rubric" | "points_possible";
  percentConvertible: boolean;
  hidePoints: boolean;
  gradingType?: string;
  pointsPossible?: number;
  unitWeight?: number;
}

export interface CanvasRubricSettings {
  ignoredCriteria?: readonly string[];
  hidePoints?: boolean;
  gradingType?: string | null;
  pointsPossible?: number | null;
}

export function scoreScale(rubric: Pick<Rubric, "criteria" | "totalPoints">, kept: readonly RubricCriterion[], canvas: CanvasRubricSettings | null, unitWeight: number | null): ScoreScale {
  const sum = Math.round(kept.reduce((a, c) => a + c.points, 0) * 10) / 10;
  const all = kept.length === rubric.criteria.length;
  const value = all ? rubric.totalPoints || sum : sum;
  const pointsPossible = canvas?.pointsPossible ?? null;
  const denominator = value > 0 ? value : pointsPossible !== null && pointsPossible > 0 ? pointsPossible : 0;
  const hidePoints = canvas?.hidePoints === true;
  const gradingType = canvas?.gradingType ?? undefined;
  const scale: ScoreScale = {
    denominator,
    source: value > 0 ? "rubric" : "points_possible",
    hidePoints,
    percentConvertible: denominator > 0 && !hidePoints && gradingType !== "pass_fail" && gradingType !== "not_graded",
  };
  if (gradingType) scale.gradingType = gradingType;
  if (pointsPossible !== null) scale.pointsPossible = pointsPossible;
  if (unitWeight !== null && Number.isFinite(unitWeight) && unitWeight > 0) scale.unitWeight = unitWeight;
  return scale;
}

export interface MarkingResult {
  criteria: AggregatedCriterion[];
  total: MarkTotal;
  priorities: string[];
  scale: ScoreScale;
  samples: number;
  rubricSource: string;
  generatedAt: string;
  model: string;
  route: string;
  unlogged?: string;
}

export interface MarkTarget {
  kind: "draft" | "file";
  path?: string;
}

export interface MarkingWorkspace {
  unit: string;
  name: string;
  dir: string;
  weight: number | null;
  rubric: Rubric | null;
  brief: string;
  draft: string;
  rubricFromFile?: boolean;
  // The Canvas course and assignment the workspace was made from, when it was.
  canvasCourseId?: string | null;
  canvasAssignmentId?: string | null;
}

export interface MarkingDeps {
  route(): Promise<{ kind: string } | null>;
  askAssistant(request: TurnRequest, onEvent: undefined, signal?: AbortSignal): Promise<TurnResult>;
  readWorkspace(dir: string): Promise<MarkingWorkspace>;
  // The notes folder (null when there is none) and a file's text inside it.
  notesRoot(): Promise<string | null>;
  readFileText(path: string): Promise<{ text: string; note?: string | null }>;
  canvasRubric?(workspace: MarkingWorkspace): Promise<CanvasRubricSettings | null>;
}

export interface MarkOptions {
  deep?: boolean;
  workspace?: MarkingWorkspace;
  canvas?: CanvasRubricSettings | null;
  // Asked once the work is read: what would be sent, the mode and the number of samples.
  consent?: (ask: { mode: "deep" | "quick"; samples: number; items: { kind: string; label: string; chars: number }[] }) => Promise<boolean>;
  onProgress?: (p: { stage: "reading" | "sampling"; done: number; total: number }) => void;
  onUsed?: (model: string) => void;
}

function stopIfAborted(signal?: AbortSignal): void {
  if (signal?.aborted) throw new MarkingError(MARKING_STOPPED, "aborted");
}

// A path relative to the workspace folder, or a refusal when it could lead outside it.
export function pathInWorkspace(path: string, dir: string, root: string | null): string {
  let rel = String(path ?? "").trim();
  if (root && rel.startsWith(root.replace(/\/+$/, "") + "/")) rel = rel.slice(root.replace(/\/+$/, "").length + 1);
  if (rel.startsWith(`${dir}/`)) rel = rel.slice(dir.length + 1);
  const segments = rel.split("/").filter((s) => s !== "" && s !== ".");
  if (rel === "" || rel.startsWith("/") || rel.split("/").includes("..") || segments.length === 0) throw new MarkingError(NOT_IN_PROJECT);
  return `${dir}/${segments.join("/")}`;
}

export async function markWork(
  request: { workspaceDir: string; target: MarkTarget; samples?: number },
  options: MarkOptions,
  deps: MarkingDeps,
  signal?: AbortSignal,
): Promise<MarkingResult> {
  const route = await deps.route();
  if (!route || route.kind === "none") throw new MarkingError(NO_ROUTE, "no_route");
  const mode: "deep" | "quick" = options.deep && route.kind === "own_key" ? "deep" : "quick";
  const n = Math.min(5, Math.max(1, Math.trunc(request.samples ?? 3) || 1));
  options.onProgress?.({ stage: "reading", done: 0, total: n });
  stopIfAborted(signal);
  const workspace = options.workspace ?? (await deps.readWorkspace(request.workspaceDir));
  const rubric = workspace.rubric;
  if (!rubric || rubric.criteria.length === 0) throw new MarkingError(NO_RUBRIC);
  let workName: string;
  let work: string;
  if (request.target.kind === "draft") {
    workName = "draft.md";
    work = workspace.draft.trim();
    if (work === "") throw new MarkingError(EMPTY_DRAFT);
  } else {
    const root = await deps.notesRoot();
    if (!root) throw new MarkingError(NO_FOLDER_TO_MARK);
    const path = pathInWorkspace(request.target.path ?? "", workspace.dir, root);
    workName = path.slice(path.lastIndexOf("/") + 1);
    stopIfAborted(signal);
    const read = await deps.readFileText(path);
    work = read.text.trim();
    if (work === "") throw new MarkingError(`Tuvora could not read any text in ${workName}.${read.note ? ` ${read.note}` : ""}`);
  }
  stopIfAborted(signal);
  const canvas = options.canvas !== undefined ? options.canvas : ((await deps.canvasRubric?.(workspace).catch(() => null)) ?? null);
  const ignored = new Set(canvas?.ignoredCriteria ?? []);
  const kept = rubric.criteria.filter((c) => !ignored.has(c.id));
  if (kept.length === 0) throw new MarkingError(NO_RUBRIC);
  const scale = scoreScale(rubric, kept, canvas, workspace.weight);
  const prompt = markingPrompt({ unit: workspace.unit, assessment: workspace.name, brief: workspace.brief, criteria: kept, workName, work });
  const items = [
    { kind: "Your work", label: workName, chars: work.length },
    ...(workspace.brief.trim() ? [{ kind: "Brief", label: "brief.md", chars: workspace.brief.length }] : []),
    { kind: "Rubric", label: `${kept.length} ${kept.length === 1 ? "criterion" : "criteria"}`, chars: rubricText({ criteria: kept, totalPoints: scale.denominator }).length },
  ];
  if (options.consent && !(await options.consent({ mode, samples: n, items }))) throw new NotSent();
  stopIfAborted(signal);
  options.onProgress?.({ stage: "sampling", done: 0, total: n });
  let done = 0;
  let model = "";
  let routeUsed = "";
  let firstError: unknown = null;
  const one = async (): Promise<SampleSet | null> => {
    try {
      const result = await deps.askAssistant({ messages: [markingMessage(prompt)], mode, rules: [], focus: [] }, undefined, signal);
      done++;
      options.onProgress?.({ stage: "sampling", done, total: n });
      const parsed = parseMarking(result.text, kept, prompt.keys);
      if (parsed && !model) {
        model = result.model;
        routeUsed = result.route;
      }
      return parsed;
    } catch (e) {
      if (signal?.aborted) throw new MarkingError(MARKING_STOPPED, "aborted");
      done++;
      options.onProgress?.({ stage: "sampling", done, total: n });
      firstError ??= e;
      return null;
    }
  };
  const first = await one();
  const rest = n > 1 ? await Promise.all(Array.from({ length: n - 1 }, one)) : [];
  stopIfAborted(signal);
  const samples = [first, ...rest].filter((s): s is SampleSet => s !== null);
  if (samples.length === 0) {
    if (firstError) throw firstError;
    throw new MarkingError(UNREADABLE_REPLIES);
  }
  const { criteria, total, priorities } = aggregate(kept, samples, work, scale.denominator);
  options.onUsed?.(model);
  return {
    criteria,
    total,
    priorities,
    scale,
    samples: samples.length,
    rubricSource: workspace.rubricFromFile ? "file" : rubric.source,
    generatedAt: new Date().toISOString(),
    model,
    route: routeUsed,
  };
}
