import type { Rubric, RubricBand, RubricCriterion, WorkspaceState } from "../notes";
import { currentProfile, type Scheme } from "./universities";

// The assessment workspace's rules that need no screen: what the assistant is sent and how much of
// the request that fills, the outline, tasks and deliverables lists, and rubrics read from a reply
// or built by hand.

// New list entries: a prefix (d deliverable, s section, t task, c criterion), the time and a
// running counter, both in base 36.
let counter = 0;
export function newListId(prefix: "d" | "s" | "t" | "c", now = Date.now()): string {
  counter += 1;
  return `${prefix}-${now.toString(36)}${counter.toString(36)}`;
}

// What the assistant sees.

export const CONTEXT_BUDGET = 200_000;
export const CONTEXT_WARNING = 150_000;
export const IMAGE_TOKENS = 1600;

export type Extraction = "idle" | "pending" | "done" | "failed";

export interface MeterFile {
  kind: string;
  include: boolean;
  extraction: Extraction;
  chars: number;
}

export interface Meter {
  tokens: number;
  level: "fine" | "warning" | "over";
  pending: number;
  textless: number;
  images: number;
}

export const tokensOf = (chars: number) => Math.ceil(Math.max(0, chars) / 4);

// The brief, the rubric and the draft always go; an included image counts at a flat estimate and a
// file without text (a scanned PDF) adds nothing.
export function contextMeter(always: { brief: string; rubric: string; draft: string }, files: readonly MeterFile[]): Meter {
  let tokens = tokensOf(always.brief.length) + tokensOf(always.rubric.length) + tokensOf(always.draft.length);
  let pending = 0;
  let textless = 0;
  let images = 0;
  for (const f of files) {
    if (!f.include) continue;
    if (f.kind === "image") {
      images++;
      tokens += IMAGE_TOKENS;
    } else if (f.extraction === "pending") pending++;
    else if (f.extraction === "done" && f.chars > 0 && f.kind !== "scanned") tokens += tokensOf(f.chars);
    else if (f.extraction === "done" || f.extraction === "failed") textless++;
  }
  const level = tokens > CONTEXT_BUDGET ? "over" : tokens > CONTEXT_WARNING ? "warning" : "fine";
  return { tokens, level, pending, textless, images };
}

export function amountText(tokens: number): string {
  if (tokens < 1000) return String(tokens);
  if (tokens < 10_000) return `${(Math.floor(tokens / 100) / 10).toFixed(1)}k`;
  return `${Math.floor(tokens / 1000)}k`;
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function meterLines(m: Meter): string[] {
  const lines = [
    m.level === "over"
      ? "Too much to send in one question. Turn some files off or it will not fit."
      : m.level === "warning"
        ? `Past ${amountText(CONTEXT_WARNING)}. A long request costs more and answers get vaguer. Turn off what this question does not need.`
        : `The bar fills as you include more. Full is ${amountText(CONTEXT_BUDGET)}.`,
  ];
  if (m.pending > 0) lines.push(`${m.pending} included ${plural(m.pending, "file is", "files are")} still being read.`);
  if (m.textless > 0) lines.push(`${m.textless} included ${plural(m.textless, "file", "files")} carry no text, so ${plural(m.textless, "it", "they")} add nothing to the request.`);
  if (m.images > 0) lines.push(`${m.images} ${plural(m.images, "image", "images")} go as a vision block, counted at a flat estimate.`);
  return lines;
}

// Pasted text becomes a Markdown file named for the local minute it was pasted.
export function pastedFileName(now: Date): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `Pasted ${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())} ${p(now.getHours())}${p(now.getMinutes())}.md`;
}

// The outline.

export type Section = WorkspaceState["outline"][number];

export function moveSection(outline: readonly Section[], index: number, by: -1 | 1): Section[] {
  const to = index + by;
  if (index < 0 || index >= outline.length || to < 0 || to >= outline.length) return [...outline];
  const out = [...outline];
  [out[index], out[to]] = [out[to]!, out[index]!];
  return out;
}

export const targetTotal = (outline: readonly Section[]) => outline.reduce((n, s) => n + Math.max(0, s.target), 0);

// A word target as typed: whole words, 0 or more; anything else is 0.
export function targetOf(typed: string): number {
  const n = Number(typed.trim());
  return Number.isFinite(n) && n > 0 ? Math.min(100_000, Math.round(n)) : 0;
}

// Tasks: undone first, then by date with the undated last.

export type Task = WorkspaceState["tasks"][number];

export function sortTasks(tasks: readonly Task[]): Task[] {
  return tasks
    .map((t, i) => ({ t, i }))
    .sort((a, b) => {
      if (a.t.done !== b.t.done) return a.t.done ? 1 : -1;
      if (a.t.due !== b.t.due) return a.t.due === "" ? 1 : b.t.due === "" ? -1 : a.t.due < b.t.due ? -1 : 1;
      return a.i - b.i;
    })
    .map((x) => x.t);
}

export const doneText = (list: readonly { done: boolean }[]) => `${list.filter((x) => x.done).length} of ${list.length} done`;

// Deliverables drafted from the assistant's reply: one per line without its bullet or number,
// lines of two characters or fewer dropped, at most 12, and none already listed.

export const MAX_DRAFTED_DELIVERABLES = 12;

export function deliverablesFromReply(reply: string, listed: readonly string[]): string[] {
  const seen = new Set(listed.map((t) => t.trim().toLowerCase()));
  const out: string[] = [];
  for (const raw of reply.split(/\r?\n/)) {
    const line = raw
      .trim()
      .replace(/^(?:[-*+•]|\d+[.)]|\(\d+\)|\[[ xX]?\])\s*/, "")
      .replace(/^\[[ xX]?\]\s*/, "")
      .trim();
    if (line.length <= 2) continue;
    const key = line.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(line);
    if (out.length === MAX_DRAFTED_DELIVERABLES) break;
  }
  return out;
}

export const draftedNote = (n: number) => `${n} ${n === 1 ? "line" : "lines"} drafted by Wemi from the brief. Check them against the brief before you rely on them.`;

// Rubrics.

export const RUBRIC_SOURCE_LABELS: Record<string, string> = {
  canvas: "From Canvas",
  pasted: "Pasted",
  extracted: "Read from a file",
  manual: "Built by hand",
};

// Pasted text whose criteria carry neither points nor bands is not a rubric: saving it would make a
// criterion of every line.
export const NOTHING_IN_PASTE = "No criteria with points or bands in that text. Paste the rubric's table, or build it by hand.";
export const usableRubric = (r: Rubric) => r.criteria.some((c) => c.points > 0 || c.bands.length > 0);
export const NO_RUBRIC_IN_REPLY = "Wemi found no rubric in that text.";
export const MAX_CRITERIA = 20;
export const MAX_BANDS = 10;

const oneDecimal = (n: number) => Math.round(n * 10) / 10;
const textOf = (v: unknown, max = 2000) => (typeof v === "string" ? v.replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, " ").trim().slice(0, max) : "");
const numberOf = (v: unknown): number | null => {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : null;
};

// The grading scheme's letter table as a criterion's bands, best first: each band's points are the
// criterion's points times its floor, to one decimal.
export function letterBands(points: number, scheme: Scheme = currentProfile().scheme): RubricBand[] {
  const bands = [...scheme.bands].sort((a, b) => b.floor - a.floor);
  return [
    ...bands.map((b) => ({ label: b.code, points: oneDecimal((points * b.floor) / 100), description: b.name })),
    { label: scheme.fail.code, points: 0, description: scheme.fail.name },
  ];
}

// The assistant's reply read as a rubric: the JSON from the first "{" to the last "}".
export function rubricFromReply(reply: string, unit: string, source: "pasted" | "extracted", scheme?: Scheme): Rubric {
  const start = reply.indexOf("{");
  const end = reply.lastIndexOf("}");
  let data: unknown = null;
  if (start >= 0 && end > start) {
    try {
      data = JSON.parse(reply.slice(start, end + 1));
    } catch {
      data = null;
    }
  }
  const list = data && typeof data === "object" && Array.isArray((data as { criteria?: unknown }).criteria) ? ((data as { criteria: unknown[] }).criteria) : [];
  const criteria: RubricCriterion[] = [];
  for (const raw of list) {
    if (criteria.length === MAX_CRITERIA) break;
    if (!raw || typeof raw !== "object") continue;
    const c = raw as Record<string, unknown>;
    const name = textOf(c.name, 200);
    const pointsRaw = numberOf(c.points);
    if (name === "" || pointsRaw === null || pointsRaw < 0) continue;
    const points = oneDecimal(pointsRaw);
    const bands: RubricBand[] = [];
    for (const rawBand of Array.isArray(c.bands) ? c.bands : []) {
      if (bands.length === MAX_BANDS) break;
      if (!rawBand || typeof rawBand !== "object") continue;
      const b = rawBand as Record<string, unknown>;
      const label = textOf(b.label, 80);
      const bp = numberOf(b.points);
      if (label === "" || bp === null || bp < 0 || bp > points) continue;
      bands.push({ label, points: oneDecimal(bp), description: textOf(b.description) });
    }
    const description = textOf(c.description);
    criteria.push({ id: `c${criteria.length + 1}`, name, ...(description ? { description } : {}), points, bands: bands.length > 0 ? bands : letterBands(points, scheme) });
  }
  if (criteria.length === 0) throw new Error(NO_RUBRIC_IN_REPLY);
  const total = numberOf((data as { totalPoints?: unknown }).totalPoints);
  return { source, unit, totalPoints: total !== null && total > 0 ? oneDecimal(total) : oneDecimal(criteria.reduce((n, c) => n + c.points, 0)), criteria };
}

export const HAND_BUILT_NOTE = "Hand built criteria get the standard HD to F cut-offs. Paste the real rubric to keep its own band wording.";

// A criterion added by hand: a name and points above 0.
export function handCriterion(name: string, pointsTyped: string, scheme?: Scheme): RubricCriterion | null {
  const title = name.trim().replace(/\s+/g, " ").slice(0, 200);
  const n = Number(pointsTyped.trim());
  if (title === "" || !Number.isFinite(n) || n <= 0) return null;
  const points = oneDecimal(n);
  return { id: newListId("c"), name: title, points, bands: letterBands(points, scheme) };
}

export function withCriterion(rubric: Rubric | null, unit: string, criterion: RubricCriterion): Rubric {
  const criteria = [...(rubric?.criteria ?? []), criterion];
  return { source: rubric?.source ?? "manual", unit, totalPoints: oneDecimal(criteria.reduce((n, c) => n + c.points, 0)), criteria };
}
