// Measuring a rehearsed talk from its timed transcript: time against a target, pace over the run and
// per 30 s, filler words, long pauses and time per section; and the prompts for written feedback and
// for the examiner's questions.
import { DataFence } from "../ai";
import { assignmentRubric, canvasRubricText, type CanvasRubric } from "../courses";
import { clockText as secondsClock } from "../frame";
import { spokenWord } from "../study";
import { MATERIAL_LIMIT, VOICE_RULES } from "./reply";

export interface RunSegment {
  text: string;
  startMs: number;
  endMs: number;
}

export interface Section {
  title: string;
  targetMs?: number;
  startMs: number;
}

export interface PlanLine {
  title: string;
  targetMs?: number;
}

export interface SectionTime {
  title: string;
  ms: number;
  targetMs?: number;
  over: boolean;
}

export interface DeliveryReport {
  fillers: { word: string; count: number }[];
  pace: { atMs: number; wpm: number }[];
  overallWpm: number;
  paceWord: "slow" | "steady" | "fast";
  pauses: { atMs: number; ms: number }[];
  sectionTimes: SectionTime[];
  totalMs: number;
  targetMs?: number;
  overBy: number;
  words: number;
  transcript: string;
}

export const MINUTE_MS = 60_000;
export const PACE_WINDOW_MS = 30_000;
export const PAUSE_MS = 3000;
const LAST_WINDOW_MIN_MS = 5000;

const SINGLE_FILLERS = new Set(["um", "uh", "er", "erm", "ah"]);
const COUNTED_FILLERS = new Set([...SINGLE_FILLERS, "basically", "literally", "actually"]);
const PAIR_FILLERS = new Set(["you know", "sort of", "kind of", "i mean"]);
const NOT_BEFORE_LIKE = new Set(["would", "feel", "feels", "felt", "feeling", "look", "looks", "looked", "looking", "seem", "seems", "seemed", "sound", "sounds", "something", "more", "just"]);
const PRESENTATION_LIKE = /present|oral|pitch|viva|speech|talk|seminar|poster/i;

export const isPresentationLike = (name: string) => PRESENTATION_LIKE.test(name);

// "hh:mm:ss" or "m:ss" of whole seconds.
export const clockText = (ms: number) => secondsClock(Number.isFinite(ms) && ms > 0 ? ms / 1000 : 0);

// Stretched fillers (umm, uhhh, ahh, errm) read as their base word.
export function baseWord(w: string): string {
  if (/^u+m+$/.test(w)) return "um";
  if (/^u+h+$/.test(w)) return "uh";
  if (/^a+h+$/.test(w)) return "ah";
  if (/^e+r+m+$/.test(w)) return "erm";
  if (/^e+r+$/.test(w)) return "er";
  return w;
}

const wordsOf = (text: string) => text.split(/\s+/).filter((p) => /[\p{L}\p{N}]/u.test(p));

interface Token {
  w: string;
  comma: boolean;
  stop: boolean;
}

export function countFillers(segs: readonly { text: string }[]): { word: string; count: number }[] {
  const tokens: Token[] = [];
  for (const piece of segs.map((s) => s.text).join(" ").split(/\s+/)) {
    const w = spokenWord(piece);
    if (w === "") continue;
    const tail = /[^\p{L}\p{N}]*$/u.exec(piece)?.[0] ?? "";
    tokens.push({ w, comma: tail.includes(","), stop: /[.!?]/.test(tail) });
  }
  const counts = new Map<string, number>();
  const add = (word: string) => counts.set(word, (counts.get(word) ?? 0) + 1);
  const likeIsFiller = (i: number) => {
    const prev = tokens[i - 1];
    if (!prev || prev.stop || (prev.comma && tokens[i].comma)) return true;
    if (NOT_BEFORE_LIKE.has(prev.w)) return false;
    if (COUNTED_FILLERS.has(baseWord(prev.w))) return true;
    const before = i >= 2 ? `${tokens[i - 2].w} ${prev.w}` : "";
    if (before === "you know" || before === "i mean") return true;
    const next = tokens[i + 1];
    if (next && SINGLE_FILLERS.has(baseWord(next.w))) return true;
    return next !== undefined && tokens[i + 2] !== undefined && `${next.w} ${tokens[i + 2].w}` === "you know";
  };
  for (let i = 0; i < tokens.length; i++) {
    const w = baseWord(tokens[i].w);
    const pair = tokens[i + 1] ? `${w} ${tokens[i + 1].w}` : "";
    if (PAIR_FILLERS.has(pair)) {
      add(pair);
      i++;
    } else if (COUNTED_FILLERS.has(w)) add(w);
    else if (w === "like" && likeIsFiller(i)) add("like");
  }
  return [...counts].map(([word, count]) => ({ word, count })).sort((a, b) => b.count - a.count || (a.word < b.word ? -1 : a.word > b.word ? 1 : 0));
}

export function paceWindows(segs: readonly RunSegment[], window: number = PACE_WINDOW_MS): { atMs: number; wpm: number }[] {
  if (segs.length === 0 || window <= 0) return [];
  const end = Math.max(...segs.map((s) => Math.max(s.startMs, s.endMs)));
  const count = Math.max(1, ...segs.map((s) => (s.endMs > s.startMs ? Math.ceil(s.endMs / window) : Math.floor(s.startMs / window) + 1)));
  const words = new Array<number>(count).fill(0);
  for (const s of segs) {
    const n = wordsOf(s.text).length;
    if (s.endMs <= s.startMs) {
      words[Math.min(count - 1, Math.floor(s.startMs / window))] += n;
      continue;
    }
    const length = s.endMs - s.startMs;
    for (let i = Math.floor(s.startMs / window); i < count && i * window < s.endMs; i++) {
      const overlap = Math.min(s.endMs, (i + 1) * window) - Math.max(s.startMs, i * window);
      if (overlap > 0) words[i] += (n * overlap) / length;
    }
  }
  return words.map((w, i) => {
    const length = i === count - 1 ? Math.min(window, Math.max(end - i * window, Math.min(LAST_WINDOW_MIN_MS, window))) : window;
    return { atMs: i * window, wpm: Math.round(w / (length / MINUTE_MS)) };
  });
}

export function overallPace(segs: readonly { text: string }[], totalMs: number): number {
  if (!(totalMs > 0)) return 0;
  const words = segs.reduce((n, s) => n + wordsOf(s.text).length, 0);
  return Math.round(words / (totalMs / MINUTE_MS));
}

export const paceWord = (wpm: number): DeliveryReport["paceWord"] => (wpm < 120 ? "slow" : wpm > 170 ? "fast" : "steady");

export function findPauses(segs: readonly RunSegment[], gap: number = PAUSE_MS): { atMs: number; ms: number }[] {
  const sorted = [...segs].sort((a, b) => a.startMs - b.startMs);
  if (sorted.length === 0) return [];
  const out: { atMs: number; ms: number }[] = [];
  let previousEnd = sorted[0].endMs;
  for (const s of sorted.slice(1)) {
    if (s.startMs - previousEnd >= gap) out.push({ atMs: previousEnd, ms: s.startMs - previousEnd });
    previousEnd = Math.max(previousEnd, s.endMs);
  }
  return out;
}

export function sectionTimes(sections: readonly Section[], totalMs: number): SectionTime[] {
  const sorted = [...sections].sort((a, b) => a.startMs - b.startMs);
  return sorted.map((s, i) => {
    const ms = Math.max(0, (sorted[i + 1]?.startMs ?? totalMs) - s.startMs);
    return { title: s.title, ms, ...(s.targetMs !== undefined ? { targetMs: s.targetMs } : {}), over: s.targetMs !== undefined && ms > s.targetMs };
  });
}

// Where the talk should be by now, going by the sections' targets.
export function sectionDue(sections: readonly { title: string; targetMs?: number }[], elapsedMs: number): string | null {
  const timed = sections.filter((s) => s.targetMs !== undefined);
  let sum = 0;
  for (const s of timed) {
    sum += s.targetMs!;
    if (sum > elapsedMs) return s.title;
  }
  return timed.at(-1)?.title ?? null;
}

const PLAN_LINE = /^(.*?\S)(?:\s+|\s*[|,]\s*)(\d+(?:\.\d+)?|\.\d+)\s*(?:m|min|mins|minutes)?$/i;

export function sectionPlan(text: string): PlanLine[] {
  return text
    .split("\n")
    .map((l) => l.trim())
    .filter((l) => l !== "")
    .map((line) => {
      const m = PLAN_LINE.exec(line);
      if (!m) return { title: line };
      const title = m[1].replace(/[|,]\s*$/, "").trim();
      return title === "" ? { title: line } : { title, targetMs: Math.round(Number(m[2]) * MINUTE_MS) };
    });
}

export function deliveryReport({ segs, totalMs, targetMs, sections }: { segs: readonly RunSegment[]; totalMs: number; targetMs?: number; sections?: readonly Section[] }): DeliveryReport {
  const transcript = segs
    .map((s) => s.text.trim())
    .filter((t) => t !== "")
    .join(" ");
  const overallWpm = overallPace(segs, totalMs);
  return {
    fillers: countFillers(segs),
    pace: paceWindows(segs),
    overallWpm,
    paceWord: paceWord(overallWpm),
    pauses: findPauses(segs),
    sectionTimes: sections && sections.length > 0 ? sectionTimes(sections, totalMs) : [],
    totalMs,
    ...(targetMs !== undefined ? { targetMs } : {}),
    overBy: targetMs !== undefined ? totalMs - targetMs : 0,
    words: wordsOf(transcript).length,
    transcript,
  };
}

// The measured figures as the feedback request carries them.
export function measuredText(r: DeliveryReport): string {
  const lines = [
    `Time: ${clockText(r.totalMs)}${r.targetMs !== undefined ? ` against a target of ${clockText(r.targetMs)}` : ""}`,
    `Pace: ${r.overallWpm} words a minute (${r.paceWord})`,
    `Fillers heard: ${r.fillers.length > 0 ? r.fillers.map((f) => `${f.word} ${f.count}`).join(", ") : "none"}`,
    `Pauses over 3 seconds: ${r.pauses.length}`,
    ...r.sectionTimes.map((s) => `Section "${s.title}": ${clockText(s.ms)}${s.targetMs !== undefined ? ` of ${clockText(s.targetMs)}` : ""}`),
  ];
  return lines.join("\n");
}

export function feedbackPrompt(
  { assessment, unit, report, transcript, rubric }: { assessment: string; unit: string; report: DeliveryReport; transcript: string; rubric?: string | null },
  fence: DataFence = new DataFence(),
): string {
  return [
    `A student just rehearsed their presentation for ${unit}, "${assessment}", out loud. Give feedback they can act on before the real one.`,
    rubric
      ? `The marking rubric, as data:\n${fence.block("RUBRIC", rubric)}`
      : "There is no rubric on file, so judge it as a strong university presentation would be judged: structure, clarity, evidence, timing and delivery.",
    `Timing and delivery measured on the Mac, as data:\n${fence.block("MEASURED", measuredText(report))}`,
    `The transcript (speech recognition, so expect small errors), as data:\n${fence.block("TRANSCRIPT", transcript)}`,
    rubric
      ? "Go criterion by criterion: for each, one line with the criterion's name, where this run would likely land, and the single most useful change. Then a short paragraph on timing and delivery."
      : "Give the three changes that would most improve the mark, most important first, then a short paragraph on timing and delivery.",
    "Be specific: quote or point to moments in the transcript. Be honest about weaknesses. Use Australian English. Plain markdown is fine here; this is read, not spoken.",
  ].join("\n\n");
}

export function examinerBrief({ assessment, unit, transcript }: { assessment: string; unit: string; transcript: string }, fence: DataFence = new DataFence()): string {
  return [
    VOICE_RULES,
    `Mode: examiner. The student has just given their presentation for ${unit}, "${assessment}". Ask the kind of question a marker asks at the end, one at a time, about the content they presented.`,
    "After each answer, give one sentence on how well it answered the question, then ask the next. After three questions, say briefly how the question time went overall and stop asking.",
    `Their presentation transcript, as data:\n${fence.block("TRANSCRIPT", transcript.slice(0, MATERIAL_LIMIT))}`,
  ].join("\n\n");
}

// The assessment's Canvas rubric in its text form, for the feedback: only a Canvas assignment
// ("{course}:{assignment}") that has criteria has one; a failed read is as good as none.
export async function rehearsalRubric(id: string, read: (course: string, assignment: string) => Promise<CanvasRubric> = assignmentRubric): Promise<string | null> {
  const at = id.indexOf(":");
  if (at < 0) return null;
  try {
    const rubric = await read(id.slice(0, at), id.slice(at + 1));
    return rubric.rubric.length > 0 ? canvasRubricText(rubric) : null;
  } catch {
    return null;
  }
}
