// Practice papers: exam-style questions on a range of weeks of a unit, written by the assistant from
// the student's own notes or built from the notes' headings, marked by the student (band by band
// when the rubric has a criterion per question), and the misses counted by week for the coverage.
import { aiBlockReason, askAssistant, blockMessages, DataFence, mayUseAi, NO_AI_KEY, type Rule, type TurnRequest, type TurnResult } from "../ai";
import { assignmentRubric, gradeBand, type CanvasRubric, type Scheme } from "../courses";
import type { Assessment } from "../frame";
import { rubricFromCanvas, type Rubric, type RubricCriterion } from "../notes";
import { MATERIAL_NOTICE, rangeLabel, shareMaterial, type Material, type UnitNote, type WeekRange } from "./maker";

export interface PracticeQuestion {
  id: string;
  week: number | null;
  prompt: string;
  answer: string;
  source: string;
  marks?: number;
  criterionId?: string;
  criterionName?: string;
}

export interface PracticePaper {
  unit: string;
  range: WeekRange;
  questions: PracticeQuestion[];
  by: "notes" | "ai";
  provider?: string;
  generatedAt: string;
  criteria: RubricCriterion[] | null;
  selfMarkable: boolean;
  totalMarks: number;
  minutes: number;
}

export class PracticeError extends Error {}

export const PRACTICE_SOURCE = "Wemi";
export const NO_QUESTIONS_IN_REPLY = "That reply had no questions in it. Try again, or pick more weeks.";
export const noHeadings = (range: WeekRange) => `Your notes for ${rangeLabel(range).toLowerCase()} have no headings to ask about yet.`;
export const noNotesInRange = (range: WeekRange) => `There are no notes of your own in ${rangeLabel(range).toLowerCase()} yet. Pick weeks with a bar under them.`;

// The rubric's criteria that mark one question each: none under three criteria; the "Q1", "Question 2"
// ones when there are three or more of them; else all.
export function markingCriteria(rubric: Rubric | null | undefined): RubricCriterion[] {
  const all = rubric?.criteria ?? [];
  if (all.length < 3) return [];
  const numbered = all.filter((c) => /^(?:q|question)\s*\d/i.test(c.name.trim()));
  return numbered.length >= 3 ? numbered : all;
}

// The unit's final exam, or a test or exam by its name, that is a Canvas assignment.
const EXAM_NAME = /\b(?:exam|examination|test)\b/i;
const CANVAS_ID = /^(\d+):(\d+)$/;

export type CanvasRubricRead = (course: string, assignment: string) => Promise<CanvasRubric>;

// The marking rubric of the unit's exam on Canvas: the first exam (in list order) whose Canvas
// assignment carries a rubric; a read that fails counts as no rubric.
export async function findExamRubric(
  unit: string,
  assessments: readonly Pick<Assessment, "id" | "unit" | "name" | "final">[],
  read: CanvasRubricRead = assignmentRubric,
): Promise<Rubric | null> {
  const code = unit.toUpperCase();
  for (const a of assessments) {
    const ids = CANVAS_ID.exec(a.id);
    if (!ids || a.unit.toUpperCase() !== code || !(a.final === true || EXAM_NAME.test(a.name))) continue;
    const canvas = await read(ids[1], ids[2]).catch(() => null);
    if (!canvas || canvas.rubric.length === 0) continue;
    const rubric = rubricFromCanvas({
      course_id: ids[1],
      id: ids[2],
      name: canvas.assignmentName,
      points_possible: canvas.pointsPossible,
      rubric: canvas.rubric,
      rubric_settings: canvas.rubricSettings,
    });
    return { ...rubric, unit: code };
  }
  return null;
}

export const questionCount = (criteria: readonly RubricCriterion[]) => (criteria.length > 0 ? Math.min(12, criteria.length) : 8);

// The first of each week in ascending week order, then the second of each, and so on; items without a
// week last.
export function interleaveByWeek<T extends { week: number | null }>(items: readonly T[]): T[] {
  const weeks = [...new Set(items.map((i) => i.week).filter((w): w is number => w !== null))].sort((a, b) => a - b);
  const lists = weeks.map((w) => items.filter((i) => i.week === w));
  const out: T[] = [];
  for (let k = 0; lists.some((l) => k < l.length); k++) for (const l of lists) if (k < l.length) out.push(l[k]);
  return [...out, ...items.filter((i) => i.week === null)];
}

const SKIPPED_HEADINGS = /^(?:summary|note|notes|to revisit|questions?|answers?|key idea|evidence)$/i;
const SESSION_HEADINGS = /^(?:week\s*\d|lecture|tutorial)/i;

const TEMPLATES = [
  (h: string) => `Explain ${h}. Define the terms you use and give one example from the unit.`,
  (h: string) => `Apply ${h} to a case you have not seen. Set out your steps.`,
  (h: string) => `What is the strongest argument against ${h}, and what answers it?`,
  (h: string) => `Compare ${h} with the idea it builds on. Where do the two disagree?`,
  (h: string) => `Teach ${h} to someone who missed the lecture, in five sentences.`,
];

const inSentence = (h: string) => (/^\p{Lu}{2}/u.test(h) ? h : h.charAt(0).toLowerCase() + h.slice(1));

// Questions without the assistant: the headings of the range's notes, mixed by week, rotated by the
// regenerate counter, each put into one of five templates.
export function headingQuestions(notes: readonly UnitNote[], range: WeekRange, count: number, regenerate = 0): PracticeQuestion[] {
  const seen = new Set<string>();
  const headings: { week: number | null; heading: string; path: string }[] = [];
  const inRange = notes.filter((n) => n.week >= range.from && n.week <= range.to).sort((a, b) => a.week - b.week || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  for (const note of inRange) {
    for (const line of note.text.split(/\r?\n/)) {
      const m = /^#{1,3}\s+(.+?)\s*#*\s*$/.exec(line);
      if (!m) continue;
      const heading = m[1].replace(/[*_`]/g, "").trim();
      const key = heading.toLowerCase();
      if (!heading || SKIPPED_HEADINGS.test(heading) || SESSION_HEADINGS.test(heading) || seen.has(key)) continue;
      seen.add(key);
      headings.push({ week: note.week, heading, path: note.path });
    }
  }
  if (headings.length === 0) throw new PracticeError(noHeadings(range));
  const mixed = interleaveByWeek(headings);
  const shift = (regenerate * count) % mixed.length;
  const rotated = [...mixed.slice(shift), ...mixed.slice(0, shift)].slice(0, count);
  return rotated.map((h, i) => ({
    id: `q${i + 1}`,
    week: h.week,
    prompt: TEMPLATES[(i + regenerate) % TEMPLATES.length](inSentence(h.heading)),
    answer: "",
    source: h.path,
  }));
}

const NUMBER_WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"];
const two = (n: number) => String(n).padStart(2, "0");

// The range's notes as material: per week at most four, joined, named by the week.
export function practiceMaterial(notes: readonly UnitNote[], range: WeekRange): Material[] {
  const out: Material[] = [];
  for (let w = range.from; w <= range.to; w++) {
    const texts = notes.filter((n) => n.week === w && n.text.trim() !== "").slice(0, 4).map((n) => n.text.trim());
    if (texts.length > 0) out.push({ name: `Week ${two(w)} notes`, text: texts.join("\n\n") });
  }
  return out;
}

export function practicePrompt(request: { unit: string; range: WeekRange; count: number; material: readonly Material[] }, fence: DataFence): string {
  const { unit, range, count } = request;
  const weeks = range.from === range.to ? `week ${range.from}` : `weeks ${range.from} to ${range.to}`;
  const asked = [
    `Write ${NUMBER_WORDS[Math.min(12, Math.max(0, count))]} practice questions for ${unit}, ${weeks}, from my own notes below.`,
    "Mix the weeks: never two questions in a row from the same week, and cover as many of the weeks as my notes allow.",
    "Ask me to explain, apply or compare, the way an exam does, not to recall a single word.",
    "Start each question with its week in square brackets, like [Week 4].",
    "Use only what is in my notes. Do not add facts that are not there.",
  ].join(" ");
  const shape = [
    "Reply in exactly this shape, no preamble:",
    "",
    "1. [Week 4] The question, on one line",
    "2. [Week 6] The next question",
    "",
    "## Answers",
    "",
    "1. A short worked answer.",
    "2. The next answer.",
  ].join("\n");
  const blocks = shareMaterial(request.material)
    .map((m) => fence.block(`MATERIAL ${m.name}`, m.text))
    .filter(Boolean);
  return [asked, shape, MATERIAL_NOTICE, ...blocks].join("\n\n");
}

const ANSWERS_HEADING = /^\s*(?:#{1,3}\s*answers?\s*:?|\*\*answers?:?\*\*\s*:?|answers?\s*:?)\s*$/i;
const WEEK_TAG = /^\s*(?:[[(]\s*week\s*0*(\d{1,2})\s*[:.-]?\s*[\])]|week\s*0*(\d{1,2}))\s*[:.\-\u2013]?\s*/i;

// Numbered items: "{N}." or "{N})" starts one, later non-empty lines (not headings) continue it, and a
// number seen again keeps the first item.
function numberedItems(lines: readonly string[]): Map<number, string> {
  const items = new Map<number, string>();
  let current: number | null = null;
  for (const line of lines) {
    const m = /^\s*(\d{1,2})[.)]\s+(.*)$/.exec(line);
    if (m) {
      const n = Number(m[1]);
      if (items.has(n)) current = null;
      else {
        items.set(n, m[2].trim());
        current = n;
      }
      continue;
    }
    const text = line.trim();
    if (current !== null && text !== "" && !text.startsWith("#")) items.set(current, `${items.get(current)} ${text}`.trim());
  }
  return items;
}

export function questionsFromReply(reply: string, range: WeekRange, count: number): PracticeQuestion[] {
  const lines = reply.replace(/\r\n?/g, "\n").split("\n");
  const split = lines.findIndex((l) => ANSWERS_HEADING.test(l));
  const asked = numberedItems(split < 0 ? lines : lines.slice(0, split));
  const answers = split < 0 ? new Map<number, string>() : numberedItems(lines.slice(split + 1));
  const seen = new Set<string>();
  const questions: Omit<PracticeQuestion, "id">[] = [];
  for (const [n, item] of asked) {
    let prompt = item.replace(/\*\*/g, "").trim();
    let week: number | null = null;
    const tag = WEEK_TAG.exec(prompt);
    if (tag) {
      const w = Number(tag[1] ?? tag[2]);
      week = w >= range.from && w <= range.to ? w : null;
      prompt = prompt.slice(tag[0].length).trim();
    }
    const key = prompt.toLowerCase().replace(/\s+/g, "");
    if (!prompt || seen.has(key)) continue;
    seen.add(key);
    questions.push({ week, prompt, answer: (answers.get(n) ?? "").replace(/\*\*/g, "").trim(), source: PRACTICE_SOURCE });
  }
  if (questions.length === 0) throw new PracticeError(NO_QUESTIONS_IN_REPLY);
  return interleaveByWeek(questions)
    .slice(0, Math.max(1, count))
    .map((q, i) => ({ id: `q${i + 1}`, ...q }));
}

const minutesFor = (marks: number) => Math.round((marks * 1.2) / 5) * 5;

// The paper around its questions: marks from the criteria in order, and whether it can be self marked.
export function paperOf(input: { unit: string; range: WeekRange; questions: PracticeQuestion[]; by: "notes" | "ai"; provider?: string; criteria: RubricCriterion[]; now?: Date }): PracticePaper {
  const questions = input.questions.map((q, i) => {
    const c = input.criteria[i];
    return c ? { ...q, marks: c.points, criterionId: c.id, criterionName: c.name } : q;
  });
  const totalMarks = questions.reduce((t, q) => t + (q.marks ?? 10), 0);
  return {
    unit: input.unit,
    range: input.range,
    questions,
    by: input.by,
    ...(input.provider ? { provider: input.provider } : {}),
    generatedAt: (input.now ?? new Date()).toISOString(),
    criteria: input.criteria.length > 0 ? input.criteria : null,
    selfMarkable: input.criteria.length > 0 && questions.length > 0 && questions.every((q) => q.criterionId !== undefined),
    totalMarks,
    minutes: minutesFor(totalMarks),
  };
}

type Ask = (request: TurnRequest) => Promise<TurnResult>;

// Makes a paper: from the assistant when `useAi`, else from the headings. Null when the policy
// refused at the last moment.
export async function makePaper(
  request: { unit: string; range: WeekRange; notes: readonly UnitNote[]; rubric?: Rubric | null; regenerate?: number; useAi: boolean; provider?: string; rules?: Rule[] },
  ask: Ask = (r) => askAssistant(r),
): Promise<PracticePaper | null> {
  const { unit, range } = request;
  const inRange = request.notes.filter((n) => n.week >= range.from && n.week <= range.to && n.text.trim() !== "");
  if (inRange.length === 0) throw new PracticeError(noNotesInRange(range));
  const criteria = markingCriteria(request.rubric);
  const count = questionCount(criteria);
  if (!request.useAi) {
    return paperOf({ unit, range, questions: headingQuestions(inRange, range, count, request.regenerate ?? 0), by: "notes", criteria });
  }
  const reason = aiBlockReason({ unit });
  if (reason) throw new PracticeError(blockMessages[reason]);
  if (!(await mayUseAi({ unit }))) return null;
  let reply: TurnResult;
  try {
    const content = practicePrompt({ unit, range, count, material: practiceMaterial(inRange, range) }, new DataFence());
    reply = await ask({ messages: [{ role: "user", content }], mode: "quick", rules: request.rules ?? [] });
  } catch (e) {
    const text = e instanceof Error ? e.message : String(e);
    throw new PracticeError(text === NO_AI_KEY ? "Wemi is not set up yet" : `That did not generate. ${text}`);
  }
  return paperOf({ unit, range, questions: questionsFromReply(reply.text, range, count), by: "ai", provider: request.provider, criteria });
}

export interface PaperMarks {
  // "got" or "missed" per question id.
  said: Record<string, "got" | "missed">;
  // The points of the chosen band per question id.
  bands: Record<string, number>;
}

export const NO_MARKS: PaperMarks = { said: {}, bands: {} };

const isMissed = (q: PracticeQuestion, marks: PaperMarks) => marks.said[q.id] === "missed" || (q.id in marks.bands && marks.bands[q.id] < (q.marks ?? 10) / 2);

// How many questions of each week were missed.
export function missesByWeek(paper: PracticePaper, marks: PaperMarks): Map<number, number> {
  const out = new Map<number, number>();
  for (const q of paper.questions) if (q.week !== null && isMissed(q, marks)) out.set(q.week, (out.get(q.week) ?? 0) + 1);
  return out;
}

export function marksSummary(paper: PracticePaper, marks: PaperMarks): string {
  const marked = paper.questions.filter((q) => q.id in marks.said || q.id in marks.bands);
  if (marked.length === 0) return `${paper.questions.length} to try`;
  const missed = paper.questions.filter((q) => isMissed(q, marks));
  const weeks = [...new Set(missed.map((q) => q.week).filter((w): w is number => w !== null))].sort((a, b) => a - b);
  return `${marked.length} of ${paper.questions.length} marked, ${missed.length} missed${weeks.length ? ` in ${weeks.map((w) => `Week ${two(w)}`).join(", ")}` : ""}`;
}

// The grade band of an estimate's percent under the university's scheme; none below the lowest band.
export const estimateBand = (percent: number, scheme?: Scheme): string | null => gradeBand(percent, scheme)?.name ?? null;

export function selfEstimate(paper: PracticePaper, marks: PaperMarks, scheme?: Scheme): { points: number; percent: number; band: string | null; unmarked: number; note: string } {
  const chosen = paper.questions.filter((q) => q.id in marks.bands);
  const points = chosen.reduce((t, q) => t + marks.bands[q.id], 0);
  const unmarked = paper.questions.length - chosen.length;
  const note =
    unmarked > 0
      ? `${unmarked} ${unmarked === 1 ? "question" : "questions"} still to mark. This is your own self assessment, not a mark.`
      : "Your own self assessment against the rubric. Not a mark, and not what a marker would give you.";
  const percent = paper.totalMarks > 0 ? Math.round((points / paper.totalMarks) * 100) : 0;
  return { points, percent, band: estimateBand(percent, scheme), unmarked, note };
}

// The paper as a note to keep.
export function paperText(paper: PracticePaper, now: Date = new Date()): string {
  const lines = [
    "---",
    "tags: [tuvora, practice]",
    `unit: ${paper.unit}`,
    "generated_by: tuvora-ai",
    `generated_at: ${now.toISOString()}`,
    "---",
    "",
    `# ${paper.unit} practice exam`,
    "",
    `${rangeLabel(paper.range)}.${paper.selfMarkable ? ` ${paper.totalMarks} marks, ${paper.minutes} minutes.` : ""}`,
    "",
  ];
  paper.questions.forEach((q, i) => {
    lines.push(`## Question ${i + 1}${q.marks !== undefined ? ` (${q.marks} marks)` : ""}`, "", q.prompt, "", `${q.week !== null ? `Week ${two(q.week)}. ` : ""}Source: ${q.source}`, "");
  });
  return lines.join("\n");
}

export const paperCopied = (unit: string) => `Paper copied. Paste it into ${unit}/Exam/practice/ in your notes folder.`;
export const PAPER_NOT_COPIED = "The paper could not be copied to the clipboard.";

// The misses of each unit's current paper, for the coverage.
const misses = new Map<string, Map<number, number>>();
const missWatchers = new Set<() => void>();

export function reportMisses(unit: string, byWeek: Map<number, number>): void {
  misses.set(unit.toUpperCase(), byWeek);
  for (const w of missWatchers) w();
}

export const practiceMisses = (unit: string): ReadonlyMap<number, number> => misses.get(unit.toUpperCase()) ?? new Map();

export function onMissesChange(watcher: () => void): () => void {
  missWatchers.add(watcher);
  return () => missWatchers.delete(watcher);
}
