// Flash cards as Markdown in the notes folder: the study set (one file per set in a unit's Revise
// folder, the form every writer produces) and the older week cards file (cards.md in a week folder,
// only ever read). The review states live apart, in the scheduler's store.
import { fileNameSlug } from "../notes";
import { isDay } from "./days";
import { newState, type ReviewState } from "./reviewState";

export interface Card {
  front: string;
  back: string;
}

export interface Question {
  prompt: string;
  answer: string;
}

export interface StudySet {
  path: string;
  unit: string | null;
  title: string;
  summary: string;
  cards: Card[];
  questions: Question[];
  ai: boolean;
  created: string;
  sources: string[];
}

export interface WeekCard {
  id: string;
  unit: string;
  week: number;
  kind: "lecture" | "tutorial";
  path: string;
  front: string;
  back: string;
  sched: ReviewState;
  inline: boolean;
}

export const AI_MARK = "tuvora-ai";
export const UNTITLED_SET = "Untitled set";

// Most fronts have single spaces only; for them the replacement would rebuild the same text, and
// the card list collapses every front it schedules.
const BLANK_RUN_OR_OTHER_BLANK = /\s\s|[^\S ]/;
export const collapse = (text: string): string => (BLANK_RUN_OR_OTHER_BLANK.test(text) ? text.replace(/\s+/g, " ") : text).trim();
// How fronts compare: blanks collapsed, lower case.
export const frontKey = (front: string): string => collapse(front).toLowerCase();

const STUDY_SET_PATH = /(^|\/)revise\/[^/]+\.md$/i;
export const isStudySetPath = (path: string): boolean => STUDY_SET_PATH.test(path);

export function unitOfSetPath(path: string): string | null {
  const parts = path.split("/");
  return parts.length === 3 && parts[1].toLowerCase() === "revise" && parts[0] ? parts[0] : null;
}

const fileStem = (path: string) => path.slice(path.lastIndexOf("/") + 1).replace(/\.md$/i, "");

// The week a set belongs to, from its file name alone ("Week 03 lecture", "week_4", "WEEK-12").
export function weekOfSetPath(path: string, highestWeek: number): number | null {
  const m = /week[\s_-]*0*(\d{1,2})(?!\d)/i.exec(fileStem(path));
  if (!m) return null;
  const week = Number(m[1]);
  return week >= 1 && week <= highestWeek ? week : null;
}

// Front matter: the block between a first line "---" and the next line that is exactly "---".
function splitFront(text: string): { front: string | null; body: string } {
  const m = /^---\r?\n([\s\S]*?)(?:^|\r?\n)---(?:\r?\n|$)/.exec(text);
  if (!m) return { front: null, body: text };
  return { front: m[1], body: text.slice(m[0].length) };
}

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

function frontValue(front: string | null, key: string): string | null {
  if (front === null) return null;
  const m = new RegExp(`^${escapeRegExp(key)}[ \\t]*:[ \\t]*(.*)$`, "im").exec(front);
  if (!m) return null;
  let value = m[1].trim();
  const doubleQuoted = value.length >= 2 && value.startsWith('"') && value.endsWith('"');
  value = value.replace(/^["']/, "").replace(/["']$/, "").trim();
  // The writer escapes backslashes and double quotes inside double quotes; undo them so that a
  // source survives any number of saves unchanged.
  return doubleQuoted ? value.replace(/\\(["\\])/g, "$1") : value;
}

type Section = "summary" | "cards" | "questions" | null;

function sectionOf(heading: string): Section {
  const name = collapse(heading).toLowerCase().replace(/[:.]+$/, "");
  if (name === "summary") return "summary";
  if (name === "cards" || name === "flashcards") return "cards";
  if (name === "questions" || name === "practice questions" || name === "practice") return "questions";
  return null;
}

const itemHead = (text: string) =>
  collapse(text)
    .replace(/^\d+[.)]\s*/, "")
    .replace(/^\*\*(.*)\*\*$/, "$1");

export function parseStudySet(text: string, path: string): StudySet {
  const { front, body } = splitFront(text);
  let title: string | null = null;
  let section: Section = null;
  const summary: string[] = [];
  const cards: { head: string; body: string[] }[] = [];
  const questions: { head: string; body: string[] }[] = [];
  for (const line of body.split(/\r?\n/)) {
    const h1 = /^# (.*)$/.exec(line);
    if (h1) {
      if (title === null && collapse(h1[1])) title = collapse(h1[1]);
      section = null;
      continue;
    }
    const h2 = /^## (.*)$/.exec(line);
    if (h2) {
      section = sectionOf(h2[1]);
      continue;
    }
    const list = section === "cards" ? cards : section === "questions" ? questions : null;
    const h3 = /^### (.*)$/.exec(line);
    if (h3 && list) {
      list.push({ head: itemHead(h3[1]), body: [] });
      continue;
    }
    if (section === "summary") summary.push(line);
    else if (list && list.length) list[list.length - 1].body.push(line);
  }
  const items = (list: { head: string; body: string[] }[]) =>
    list.map((i) => ({ head: i.head, body: i.body.join("\n").trim() })).filter((i) => i.head && i.body);
  const source = frontValue(front, "source");
  return {
    path,
    unit: frontValue(front, "unit") || unitOfSetPath(path),
    title: title ?? (fileStem(path) || UNTITLED_SET),
    summary: summary.join("\n").trim(),
    cards: items(cards).map((i) => ({ front: i.head, back: i.body })),
    questions: items(questions).map((i) => ({ prompt: i.head, answer: i.body })),
    ai: frontValue(front, "generated_by") === AI_MARK,
    created: frontValue(front, "created") ?? "",
    sources: source === null ? [] : source.split(",").map((s) => s.trim()).filter(Boolean),
  };
}

export function writeStudySet(set: Omit<StudySet, "path"> & { path?: string }, today: string): string {
  const lines = ["---", `tags: [${["revise", "vrelmast", "flashcards", ...(set.unit ? [set.unit.toLowerCase()] : [])].join(", ")}]`];
  if (set.unit) lines.push(`unit: ${set.unit}`);
  lines.push(`created: ${set.created || today}`);
  if (set.ai) lines.push(`generated_by: ${AI_MARK}`);
  if (set.sources.length) {
    const joined = set.sources.map((s) => collapse(s).replace(/,/g, " ")).join(", ");
    lines.push(`source: "${joined.replace(/[\\"]/g, "\\$&")}"`);
  }
  lines.push("---", "", `# ${collapse(set.title) || UNTITLED_SET}`, "");
  if (set.summary.trim()) lines.push("## Summary", "", set.summary.trim(), "");
  if (set.cards.length) {
    lines.push("## Cards", "");
    for (const c of set.cards) lines.push(`### ${collapse(c.front)}`, c.back.trim(), "");
  }
  if (set.questions.length) {
    lines.push("## Questions", "");
    for (const q of set.questions) lines.push(`### ${q.prompt}`, q.answer.trim(), "");
  }
  return lines.join("\n");
}

const SR_COMMENT = /<!--\s*tuvora-sr\s+([^>]*?)\s*-->/;

function number(attrs: Map<string, string>, name: string, fallback: number, least: number): number {
  const raw = attrs.get(name);
  const n = raw === undefined || raw.trim() === "" ? NaN : Number(raw);
  return Number.isFinite(n) ? Math.max(least, n) : fallback;
}

function stateOfComment(attrText: string, today: string): ReviewState {
  const attrs = new Map<string, string>();
  for (const word of attrText.split(/\s+/)) {
    const eq = word.indexOf("=");
    if (eq <= 0) continue;
    attrs.set(word.slice(0, eq), word.slice(eq + 1));
  }
  const due = attrs.get("due");
  const grade = attrs.get("grade");
  return {
    due: isDay(due) ? due : today,
    interval: number(attrs, "interval", 0, 0),
    ease: number(attrs, "ease", 2.5, 1.3),
    reps: number(attrs, "reps", 0, 0),
    lapses: number(attrs, "lapses", 0, 0),
    lastGrade: grade !== undefined && /^[0-5]$/.test(grade) ? Number(grade) : null,
  };
}

export function parseWeekCards(
  text: string,
  where: { unit: string; week: number; kind: "lecture" | "tutorial"; path: string },
  today: string,
): WeekCard[] {
  const body = text.replace(/^---\r?\n[\s\S]*?\r?\n---[ \t]*(?:\r?\n|$)/, "");
  const sections = body.split(/^##[ \t]/m).slice(1);
  const cards: WeekCard[] = [];
  sections.forEach((section, i) => {
    const lines = section.split(/\r?\n/);
    const front = lines[0].trim();
    if (!front) return;
    let sched: ReviewState | null = null;
    const answer: string[] = [];
    for (const line of lines.slice(1)) {
      const m = SR_COMMENT.exec(line);
      if (m) sched = stateOfComment(m[1], today);
      else answer.push(line);
    }
    const back = answer.join("\n").trim();
    if (!back) return;
    cards.push({ id: `${where.path}#${i + 1}`, ...where, front, back, sched: sched ?? newState(today), inline: sched !== null });
  });
  return cards;
}

// Where a week cards file sits: unit / Lectures or Tutorials / week folder / cards.md.
export function weekCardsPlace(path: string, weekOfFolder: (name: string) => number | null): { unit: string; week: number; kind: "lecture" | "tutorial" } | null {
  const parts = path.split("/");
  if (parts.length !== 4 || parts[3] !== "cards.md" || !/^(lectures|tutorials)$/i.test(parts[1])) return null;
  const week = weekOfFolder(parts[2]);
  if (week === null) return null;
  return { unit: parts[0], week, kind: /^tutorials$/i.test(parts[1]) ? "tutorial" : "lecture" };
}

export const reviseFolder = (unit: string | null): string => (unit ? `${unit}/Revise` : "Revise");

export async function nextSetPath(unit: string | null, title: string, exists: (path: string) => Promise<boolean>, now: Date = new Date()): Promise<string> {
  const stem = fileNameSlug(title.trim() || UNTITLED_SET, now);
  for (let n = 1; n <= 999; n++) {
    const path = `${reviseFolder(unit)}/${n === 1 ? stem : `${stem}-${n}`}.md`;
    if (!(await exists(path))) return path;
  }
  throw new Error(`There are already 999 sets called ${stem} in that folder`);
}

export const isEmptySet = (set: StudySet): boolean => !set.cards.length && !set.questions.length && !set.summary.trim();

export function countLabel(set: Pick<StudySet, "cards" | "questions">): string {
  const parts: string[] = [];
  const n = set.cards.length;
  const q = set.questions.length;
  if (n) parts.push(n === 1 ? "1 card" : `${n} cards`);
  if (q) parts.push(q === 1 ? "1 question" : `${q} questions`);
  return parts.join(", ");
}

// Newest first, then by title.
export const sortSets = <T extends Pick<StudySet, "created" | "title">>(sets: readonly T[]): T[] =>
  [...sets].sort((a, b) => (a.created === b.created ? a.title.localeCompare(b.title) : a.created < b.created ? 1 : -1));

// The set without the cards whose fronts are in the list (how a set drops cards already known).
export function withoutFronts(set: StudySet, fronts: readonly string[]): StudySet {
  const gone = new Set(fronts.map(frontKey));
  return { ...set, cards: set.cards.filter((c) => !gone.has(frontKey(c.front))) };
}
