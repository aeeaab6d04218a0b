// Study coverage: week by week, what the student did for a unit (own notes, a tutorial attempt and its
// review, flashcards, wrong answers, flags), a score out of four per week, the unit's summary and the
// gaps to close first.
import { AI_GENERATED_BY, splitFrontMatter } from "../notes";
import { roleOf } from "./maker";

export interface NoteFacts {
  unit: string;
  kind: "lecture" | "tutorial";
  week: number;
  file: string;
  words: number;
  ai: boolean;
  flagged: boolean;
  headings: string[];
}

const YES = /^["']?(?:true|yes)["']?$/i;

// What one note of a unit's week folder says about the week; null for any other path and for cards.md.
export function noteFacts(path: string, text: string): NoteFacts | null {
  const parts = path.split("/");
  if (parts.length !== 4 || !/^(lectures|tutorials)$/i.test(parts[1]) || parts[3].toLowerCase() === "cards.md") return null;
  const m = /^week[\s_-]*0*(\d{1,2})$/i.exec(parts[2]);
  if (!m) return null;
  const { frontMatter, body } = splitFrontMatter(text);
  const front = new Map(
    frontMatter.split("\n").flatMap((line) => {
      const kv = /^([A-Za-z_]+)\s*:\s*(.*)$/.exec(line);
      return kv ? [[kv[1].toLowerCase(), kv[2].trim()] as const] : [];
    }),
  );
  const generated = (front.get("generated_by") ?? "").replace(/^["']|["']$/g, "");
  return {
    unit: parts[0].toUpperCase(),
    kind: /^tutorials$/i.test(parts[1]) ? "tutorial" : "lecture",
    week: Number(m[1]),
    file: roleOf(parts[3]),
    words: body.split(/\s+/).filter(Boolean).length,
    ai: generated === AI_GENERATED_BY,
    flagged: YES.test(front.get("revise") ?? "") || YES.test(front.get("exam_revision") ?? "") || /(^|\s)#revise\b/i.test(body),
    headings: body
      .split("\n")
      .flatMap((l) => {
        const h = /^#{1,3}\s+(.+?)\s*$/.exec(l);
        return h ? [h[1]] : [];
      })
      .slice(0, 12),
  };
}

export interface WeekCards {
  total: number;
  due: number;
  // Last graded below 3.
  lapsed: number;
}

export type CoverageStatus = "covered" | "thin" | "missing";

export interface WeekCoverage {
  week: number;
  label: string;
  items: string[];
  lectureItems: number;
  tutorialItems: number;
  ownWords: number;
  aiFiles: number;
  attempt: boolean;
  review: boolean;
  flagged: boolean;
  cards: number;
  cardsDue: number;
  wrong: number;
  score: number;
  status: CoverageStatus;
  missing: string[];
}

export const OWN_WORDS_ENOUGH = 120;
const TUTORIAL_ITEM = /tutorial|workshop|practical|problem set|exercise|questions?/i;

export function weekCoverage(input: { week: number; notes: readonly NoteFacts[]; items?: readonly string[]; cards?: WeekCards; practiceMisses?: number }): WeekCoverage {
  const { week } = input;
  const notes = input.notes.filter((n) => n.week === week);
  const items = [...(input.items ?? [])];
  const tutorialItems = items.filter((i) => TUTORIAL_ITEM.test(i)).length;
  const own = notes.filter((n) => !n.ai);
  const ownWords = own.filter((n) => n.kind === "lecture" && (n.file === "notes" || n.file === "other")).reduce((t, n) => t + n.words, 0);
  const attempt = own.some((n) => n.file === "attempt" && n.words > 0);
  const review = own.some((n) => n.file === "review" && n.words > 0);
  const flagged = notes.some((n) => n.flagged);
  const cards = input.cards ?? { total: 0, due: 0, lapsed: 0 };
  const wrong = cards.lapsed + (input.practiceMisses ?? 0);
  const score = Math.min(4, (ownWords >= OWN_WORDS_ENOUGH ? 2 : ownWords > 0 ? 1 : 0) + (attempt ? 1 : 0) + (cards.total > 0 ? 1 : 0));
  const missing: string[] = [];
  if (ownWords === 0) missing.push("No notes of your own");
  else if (ownWords < OWN_WORDS_ENOUGH) missing.push(`Notes are ${ownWords} words`);
  if (tutorialItems > 0 && !attempt) missing.push("Tutorial not attempted");
  if (attempt && !review) missing.push("No review of the attempt");
  if (cards.total === 0) missing.push("No flashcards");
  if (wrong > 0) missing.push(`${wrong} answered wrong`);
  if (flagged) missing.push("Flagged for revision");
  return {
    week,
    label: `Week ${String(week).padStart(2, "0")}`,
    items,
    lectureItems: items.length - tutorialItems,
    tutorialItems,
    ownWords,
    aiFiles: notes.filter((n) => n.ai).length,
    attempt,
    review,
    flagged,
    cards: cards.total,
    cardsDue: cards.due,
    wrong,
    score,
    status: score >= 3 ? "covered" : score >= 1 ? "thin" : "missing",
    missing,
  };
}

// Every week with Canvas material or notes, in order.
export function unitWeeks(input: { notes: readonly NoteFacts[]; items?: ReadonlyMap<number, readonly string[]>; cards?: ReadonlyMap<number, WeekCards>; misses?: ReadonlyMap<number, number> }): WeekCoverage[] {
  const weeks = [...new Set([...input.notes.map((n) => n.week), ...(input.items?.keys() ?? [])])].sort((a, b) => a - b);
  return weeks.map((week) => weekCoverage({ week, notes: input.notes, items: input.items?.get(week), cards: input.cards?.get(week), practiceMisses: input.misses?.get(week) }));
}

export interface UnitCoverage {
  weeks: number;
  covered: number;
  thin: number;
  missing: number;
  percent: number;
  cardsDue: number;
  worst: WeekCoverage | null;
}

export function unitSummary(weeks: readonly WeekCoverage[]): UnitCoverage {
  const count = (s: CoverageStatus) => weeks.filter((w) => w.status === s).length;
  const covered = count("covered");
  const thin = count("thin");
  const worst = [...weeks].filter((w) => w.status !== "covered").sort((a, b) => a.score - b.score || a.week - b.week)[0] ?? null;
  return {
    weeks: weeks.length,
    covered,
    thin,
    missing: count("missing"),
    percent: weeks.length ? Math.round(((covered + thin / 2) / weeks.length) * 100) : 0,
    cardsDue: weeks.reduce((t, w) => t + w.cardsDue, 0),
    worst,
  };
}

export type GapKind = "notes" | "tutorial" | "flagged" | "practice" | "cards";

export interface Gap {
  kind: GapKind;
  week: number;
  label: string;
  detail: string;
  severity: number;
}

export const GAP_LABELS: Record<GapKind, string> = {
  notes: "Write up the lecture",
  tutorial: "Work the tutorial",
  practice: "Redo what you got wrong",
  flagged: "Flagged for revision",
  cards: "Make flashcards",
};

export function coverageGaps(weeks: readonly WeekCoverage[]): Gap[] {
  const gaps: Gap[] = [];
  const add = (kind: GapKind, week: number, detail: string, severity: number) => gaps.push({ kind, week, label: GAP_LABELS[kind], detail, severity });
  for (const w of weeks) {
    if (w.ownWords === 0) add("notes", w.week, w.items.length ? `${w.items.length} items on Canvas, nothing written` : "Nothing written", 50);
    else if (w.ownWords < OWN_WORDS_ENOUGH) add("notes", w.week, `Notes are ${w.ownWords} words`, 40);
    if (w.tutorialItems > 0 && !w.attempt) add("tutorial", w.week, `${w.tutorialItems} tutorial ${w.tutorialItems === 1 ? "item" : "items"}, no attempt`, 25);
    if (w.flagged) add("flagged", w.week, "Flagged for revision in your review", 15);
    if (w.wrong > 0) add("practice", w.week, `${w.wrong} answered wrong`, 20 + Math.min(w.wrong, 10));
    if (w.cards === 0 && w.ownWords > 0) add("cards", w.week, "No flashcards yet", 10);
  }
  return gaps.sort((a, b) => b.severity - a.severity || a.week - b.week);
}

// One Canvas item of a module, as the course tree gives it.
export interface CanvasItem {
  type: string;
  title: string;
  fileIds: readonly string[];
  kind: string;
}

export interface CanvasWeek {
  // The items' titles, in module order.
  items: string[];
  // The week's files: each file id once, with the item's title and materials folder.
  files: { fileId: string; title: string; kind: string }[];
}

// The unit's Canvas module items by teaching week: modules without a week and sub-headers are left out.
export function canvasWeeks(modules: readonly { week: number | null; items: readonly CanvasItem[] }[]): Map<number, CanvasWeek> {
  const out = new Map<number, CanvasWeek>();
  for (const m of modules) {
    if (m.week === null) continue;
    const week = out.get(m.week) ?? { items: [], files: [] };
    for (const item of m.items) {
      if (item.type === "SubHeader") continue;
      week.items.push(item.title);
      if (item.type !== "File") continue;
      for (const fileId of item.fileIds) if (!week.files.some((f) => f.fileId === fileId)) week.files.push({ fileId, title: item.title, kind: item.kind });
    }
    out.set(m.week, week);
  }
  return out;
}

export type NextStep = { kind: "review"; text: string } | { kind: "week"; week: number; text: string } | null;

// What to do first for a unit: review the cards due, else open the week of the worst gap.
export function nextStep(summary: UnitCoverage, gaps: readonly Gap[]): NextStep {
  if (summary.cardsDue > 0) return { kind: "review", text: `Review ${summary.cardsDue} ${summary.cardsDue === 1 ? "card" : "cards"}` };
  const first = gaps[0];
  return first ? { kind: "week", week: first.week, text: `Open week ${first.week}` } : null;
}
