// Marking runs by workspace: one at a time per workspace, their progress and outcome for the screens,
// the saved marking file and the comparison of two runs.
import { bandRange, gradeCode } from "../../courses";
import type { MarkingRunEntry } from "../../notes";
import type { AggregatedCriterion } from "./engine";
import { markWork, MarkingError, NotSent, type MarkingDeps, type MarkingResult, type MarkOptions, type MarkTarget } from "./markWork";

export interface RunState {
  running: boolean;
  progress: { stage: "reading" | "sampling"; done: number; total: number } | null;
  result: MarkingResult | null;
  error: { message: string; code?: string } | null;
  targetName: string | null;
  saved: boolean;
}

export const IDLE: RunState = Object.freeze({ running: false, progress: null, result: null, error: null, targetName: null, saved: false }) as RunState;

const states = new Map<string, RunState>();
const controllers = new Map<string, AbortController>();
const listeners = new Set<() => void>();

function put(key: string, state: RunState): void {
  states.set(key, state);
  for (const l of [...listeners]) l();
}

export const markingState = (key: string): RunState => states.get(key) ?? IDLE;

export function onMarkingChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function startMarking(
  key: string,
  request: { workspaceDir: string; target: MarkTarget; samples?: number },
  options: MarkOptions,
  deps: MarkingDeps,
  onDone?: (result: MarkingResult) => void,
): void {
  if (markingState(key).running) return;
  const controller = new AbortController();
  controllers.set(key, controller);
  const targetName = request.target.kind === "draft" ? "draft.md" : (request.target.path ?? "").split("/").pop() || null;
  put(key, { running: true, progress: null, result: null, error: null, targetName, saved: false });
  const onProgress: MarkOptions["onProgress"] = (p) => {
    options.onProgress?.(p);
    if (controllers.get(key) === controller) put(key, { ...markingState(key), progress: p });
  };
  markWork(request, { ...options, onProgress }, deps, controller.signal).then(
    (result) => {
      if (controllers.get(key) !== controller) return;
      controllers.delete(key);
      put(key, { ...markingState(key), running: false, progress: null, result });
      onDone?.(result);
    },
    (e: unknown) => {
      if (controllers.get(key) !== controller) return;
      controllers.delete(key);
      const quiet = controller.signal.aborted || e instanceof NotSent;
      const code = e && typeof e === "object" && typeof (e as { code?: unknown }).code === "string" ? (e as { code: string }).code : undefined;
      const message = e instanceof Error ? e.message : String(e);
      put(key, { ...markingState(key), running: false, progress: null, error: quiet ? null : code ? { message, code } : { message } });
    },
  );
}

export function stopMarking(key: string): void {
  controllers.get(key)?.abort(new MarkingError("Marking stopped", "aborted"));
}

export function markSaved(key: string): void {
  put(key, { ...markingState(key), saved: true });
}

export function clearMarking(key: string): void {
  controllers.get(key)?.abort(new MarkingError("Marking stopped", "aborted"));
  controllers.delete(key);
  states.delete(key);
  for (const l of [...listeners]) l();
}

// Allowance codes of a failed run, as the workspace names its states.
export function allowanceState(code: string | undefined): string | null {
  if (code === "trial_spent") return "spent";
  if (code === "trial_disabled") return "disabled";
  if (code === "used_on_this_mac" || code === "daily_ceiling" || code === "trial_too_large") return code;
  return null;
}

const round1 = (n: number) => Math.round(n * 10) / 10;
const oneLine = (v: unknown) => String(v ?? "").replace(/[\r\n]+/g, " ");
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

// The grade band a total reaches, "n/a" when there are no points.
export const bandOf = (total: number, points: number) => (points > 0 ? gradeCode((total / points) * 100) : "n/a");

// What the marking file needs of a run: a fresh result, or a saved run read back.
export interface MarkingFileInput {
  criteria: Pick<AggregatedCriterion, "id" | "level" | "median" | "missing" | "nextLevel" | "evidence">[];
  priorities: string[];
  scale: { denominator: number };
  generatedAt: string;
}

// A run saved in the workspace's marking folder, as the marking file takes it.
export function savedRunForFile(entry: MarkingRunEntry): MarkingFileInput {
  const at = entry.savedAt ?? new Date(`${entry.date}T00:00:00`).getTime();
  return {
    criteria: entry.criteria.map((c) => ({
      id: c.criterionId ?? c.criterion,
      level: c.band ?? "",
      median: c.points ?? 0,
      missing: c.missing,
      nextLevel: c.fix,
      evidence: c.evidence.map((quote) => ({ quote, verified: true })),
    })),
    priorities: entry.priorities,
    scale: { denominator: entry.outOf ?? 0 },
    generatedAt: new Date(Number.isFinite(at) ? at : 0).toISOString(),
  };
}

export function markingFile(workspace: { unit: string; id: string; name: string }, result: MarkingFileInput, at: Date = new Date(result.generatedAt)): string {
  const total = round1(result.criteria.reduce((a, c) => a + c.median, 0));
  const points = result.scale.denominator;
  const band = bandOf(total, points);
  const lines = [
    "---",
    "generated_by: tuvora-ai",
    "estimated: true",
    `unit: ${oneLine(workspace.unit)}`,
    `workspace: ${oneLine(workspace.id)}`,
    `assessment: ${oneLine(workspace.name)}`,
    `at: ${at.toISOString()}`,
    `estimated_total: ${total}`,
    `total_points: ${points}`,
    `band: ${band}`,
    "---",
    "",
    `# Estimated mark, ${at.getDate()} ${MONTHS[at.getMonth()]} ${at.getFullYear()}`,
    "",
    `Estimated ${total} of ${points}, band ${band}. Wemi's read of the rubric, not a mark.`,
    "",
  ];
  for (const c of result.criteria) {
    lines.push(`## ${c.id} · ${c.level}`, `- points: ${c.median}`, `- band: ${c.level}`, `- missing: ${oneLine(c.missing)}`, `- fix: ${oneLine(c.nextLevel)}`);
    for (const e of c.evidence) if (e.verified) lines.push(`- evidence: ${JSON.stringify(e.quote)}`);
    lines.push("");
  }
  lines.push("## Priorities", "", ...result.priorities.map((p, i) => `${i + 1}. ${oneLine(p)}`), "");
  return lines.join("\n");
}

export interface RunForComparison {
  total: number;
  criteria: { id: string; points: number; band: string }[];
}

const signed = (n: number) => (n > 0 ? `+${n}` : `${n}`);

export function compareRuns(current: RunForComparison, previous: RunForComparison) {
  return {
    total: current.total,
    previous: previous.total,
    difference: round1(current.total - previous.total),
    shown: signed(round1(current.total - previous.total)),
    criteria: current.criteria.map((c) => {
      const before = previous.criteria.find((p) => p.id === c.id);
      const difference = round1(c.points - (before?.points ?? 0));
      return { id: c.id, points: c.points, previous: before?.points ?? null, difference, shown: signed(difference), band: c.band, previousBand: before?.band ?? null };
    }),
  };
}

// "12 to 15.5 of 20" and the band range it spans; nothing when there is nothing to be out of.
export function rangeWording(total: { low: number; high: number; outOf: number }): { range: string; bands: string } | null {
  if (total.outOf <= 0) return null;
  return {
    range: `${round1(total.low)} to ${round1(total.high)} of ${round1(total.outOf)}`,
    bands: bandRange((total.low / total.outOf) * 100, (total.high / total.outOf) * 100),
  };
}

// Marking goes to whichever provider the route uses: say which. On Tuvora access it passes through
// Tuvora's server, which keeps what each request cost.
export function markingSendsTo(company: string, product: string, throughTuvora = false): string {
  const api = product === company ? `${company}'s API` : `${company}'s ${product} API`;
  return throughTuvora
    ? `Marking sends this work, the brief and the rubric through Tuvora's server to ${api}. Tuvora keeps only what each request cost, and nothing of the work beyond the run you choose to save.`
    : `Marking sends this work, the brief and the rubric to ${api}. Nothing is kept by Tuvora beyond the run you choose to save.`;
}

export const ESTIMATE_NOTICE = "Estimated by Wemi against the rubric. It is not a mark, it is not from your marker, and it carries no weight.";
export const AI_RULES_NOTICE = "Check the unit's AI rules and acknowledge AI use if required.";
