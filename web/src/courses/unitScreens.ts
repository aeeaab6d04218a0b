import { dueText, type Assessment } from "../frame";
import { classify } from "./assessments";
import { isUnitCode } from "./units";

// The small rules of the unit screens: which codes a route accepts, which file paths open inside a
// unit, and the figures of "What to do now".

// The upper-cased unit code of a route's code part, or null when it is not a unit code.
export function unitRouteCode(part: string | undefined, broad?: boolean): string | null {
  if (!part) return null;
  return isUnitCode(part, broad) ? part.trim().toUpperCase() : null;
}

export const FILE_REFUSED = "That file cannot be opened here";
export const FILE_REFUSED_DETAIL = "Only files downloaded into this unit's own folder open in Tuvora.";

// A downloaded file's path opens only when it lies inside the unit's own folder: relative, no
// backslash, no empty, "." or ".." segment, the unit's code first and a file below it.
export function unitFileAllowed(path: string | null | undefined, code: string): boolean {
  if (!path || path.startsWith("/") || path.includes("\\")) return false;
  const parts = path.split("/");
  if (parts.length < 2 || parts.some((p) => p === "" || p === "." || p === "..")) return false;
  return parts[0] === code;
}

const DAY = 86_400_000;
const at = (iso: string | null) => (iso ? new Date(iso).getTime() : Number.NaN);
const isOpen = (a: Assessment) => a.status === "todo" || a.status === "doing";

export interface Figure {
  value: number;
  label: string;
  detail: string;
}

// Open work with a due date that is not an exam: the count due within two weeks, overdue included.
export function assignmentsFigure(unit: string, assessments: readonly Assessment[], now: Date): Figure & { soonest: number | null } {
  const t = now.getTime();
  const open = assessments
    .filter((a) => a.unit === unit && isOpen(a) && classify(a) !== "exam" && !Number.isNaN(at(a.due)))
    .sort((a, b) => at(a.due) - at(b.due) || a.name.localeCompare(b.name));
  const first = open[0];
  return {
    value: open.filter((a) => at(a.due) <= t + 14 * DAY).length,
    label: "Due in 2 weeks",
    detail: first ? `${first.name} ${dueText(new Date(first.due!), now).text}` : "Nothing open with a due date",
    soonest: first ? at(first.due) : null,
  };
}

export function examsFigure(unit: string, assessments: readonly Assessment[], now: Date, cardsDue: number): Figure & { soonest: number | null } {
  const exam = assessments
    .filter((a) => a.unit === unit && isOpen(a) && classify(a) === "exam" && !Number.isNaN(at(a.due)) && at(a.due) >= now.getTime())
    .sort((a, b) => at(a.due) - at(b.due))[0];
  return {
    value: cardsDue,
    label: cardsDue === 1 ? "Card due" : "Cards due",
    detail: exam ? `${exam.name} ${dueText(new Date(exam.due!), now).text}` : cardsDue > 0 ? "Review them in Revise" : "Nothing due",
    soonest: exam ? at(exam.due) : null,
  };
}

export type FigureKind = "notes" | "assignments" | "exams";

// Which figure leads: work due within 48 hours, then an exam that close or cards due, then weeks
// to write up, then anything due within two weeks.
export function primaryFigure(p: { now: Date; assignment: number | null; assignmentsSoon: number; exam: number | null; cardsDue: number; weeksToWrite: number }): FigureKind {
  const t = p.now.getTime();
  if (p.assignment !== null && p.assignment <= t + 2 * DAY) return "assignments";
  if ((p.exam !== null && p.exam <= t + 2 * DAY) || p.cardsDue > 0) return "exams";
  if (p.weeksToWrite > 0) return "notes";
  if (p.assignmentsSoon > 0) return "assignments";
  return "notes";
}

// The notes figure: teaching weeks up to the current one with no lecture note of the unit.
export interface NoteFacts {
  path: string;
  unit: string | null;
  week: number | null;
  stream: string | null;
  kind: string;
}

const isLectureNote = (n: NoteFacts) => n.stream === "lecture" || n.kind === "lecture";

export function notesFigure(unit: string, notes: readonly NoteFacts[], currentWeek: number | null): Figure & { week: number | null } {
  if (currentWeek === null) return { value: 0, label: "Weeks to write up", detail: "No teaching week is running", week: null };
  const written = new Set(notes.filter((n) => n.unit === unit && n.week !== null && isLectureNote(n)).map((n) => n.week));
  const missing: number[] = [];
  for (let w = 1; w <= currentWeek; w++) if (!written.has(w)) missing.push(w);
  const latest = missing[missing.length - 1] ?? null;
  return {
    value: missing.length,
    label: missing.length === 1 ? "Week to write up" : "Weeks to write up",
    detail: latest !== null ? `Week ${latest} lecture: no notes` : "Every week so far is written up",
    week: latest,
  };
}

// A note of the unit's folder, as the Notes tab lists it.
export interface UnitNote extends NoteFacts {
  title: string;
  part: string | null;
  edited: number;
}

export interface NoteGroup {
  key: string;
  title: string;
  notes: UnitNote[];
}

// A note path opens in the unit's reader only when it lies inside the unit's folder.
export function noteInUnit(path: string | null | undefined, folder: string): boolean {
  if (!path || path.includes("\\") || path.startsWith("/")) return false;
  const parts = path.split("/");
  if (parts.length < 2 || parts.some((p) => p === "" || p === "." || p === "..")) return false;
  return parts[0]!.toLowerCase() === folder.toLowerCase();
}

const weekTitle = (w: number) => `Week ${w}`;

// The unit's notes grouped: by week, then the other notes by sub-folder, then revision. The filter
// keeps notes whose title or path holds the typed text.
export function groupUnitNotes(notes: readonly UnitNote[], filter = ""): { byWeek: NoteGroup[]; other: NoteGroup[]; revision: NoteGroup | null } {
  const needle = filter.trim().toLowerCase();
  const kept = notes.filter((n) => !needle || n.title.toLowerCase().includes(needle) || n.path.toLowerCase().includes(needle));
  const sorted = [...kept].sort((a, b) => a.path.localeCompare(b.path));
  const weeks = new Map<number, UnitNote[]>();
  const folders = new Map<string, UnitNote[]>();
  const revision: UnitNote[] = [];
  for (const n of sorted) {
    if (n.part === "revision") revision.push(n);
    else if (n.week !== null) weeks.set(n.week, [...(weeks.get(n.week) ?? []), n]);
    else {
      const parts = n.path.split("/");
      const folder = parts.length > 2 ? parts.slice(1, -1).join("/") : "";
      folders.set(folder, [...(folders.get(folder) ?? []), n]);
    }
  }
  return {
    byWeek: [...weeks].sort((a, b) => a[0] - b[0]).map(([w, list]) => ({ key: `week:${w}`, title: weekTitle(w), notes: list })),
    other: [...folders].sort((a, b) => a[0].localeCompare(b[0])).map(([f, list]) => ({ key: `folder:${f}`, title: f || "In the unit folder", notes: list })),
    revision: revision.length ? { key: "revision", title: "Revision", notes: revision } : null,
  };
}

// Which groups start open: all of them with at most 24 notes; else the two weeks changed most
// recently, the week in the link, the open note's week and the folders leading to the open note.
export function openGroupsByDefault(groups: ReturnType<typeof groupUnitNotes>, options: { linkWeek: number | null; openNote: string | null }): Set<string> {
  const all = [...groups.byWeek, ...groups.other, ...(groups.revision ? [groups.revision] : [])];
  if (all.reduce((s, g) => s + g.notes.length, 0) <= 24) return new Set(all.map((g) => g.key));
  const open = new Set<string>();
  const recent = [...groups.byWeek].sort((a, b) => Math.max(...b.notes.map((n) => n.edited)) - Math.max(...a.notes.map((n) => n.edited))).slice(0, 2);
  for (const g of recent) open.add(g.key);
  if (options.linkWeek !== null) open.add(`week:${options.linkWeek}`);
  if (options.openNote) for (const g of all) if (g.notes.some((n) => n.path === options.openNote)) open.add(g.key);
  return open;
}

// The outline's "AI use" row: counts of each rule, zero counts left out.
export function aiUseLine(rules: readonly string[]): string {
  if (rules.length === 0) return "None listed";
  const count = (test: (r: string) => boolean) => rules.filter(test).length;
  const parts: [number, string][] = [
    [count((r) => r === "allowed" || r === "allowed-acknowledge"), "allowed"],
    [count((r) => r === "limited"), "limited"],
    [count((r) => r === "not-allowed"), "no AI"],
    [count((r) => r !== "allowed" && r !== "allowed-acknowledge" && r !== "limited" && r !== "not-allowed"), "to check"],
  ];
  return parts
    .filter(([n]) => n > 0)
    .map(([n, w]) => `${n} ${w}`)
    .join(" · ");
}

const FINAL_EXAM = /^\s*(?:the\s+)?final\s+(?:exam|examination)\s*$/i;

// The outline's "Exam" row: the assessment the planner solves for, else the first marked final.
export function examLine(solveFor: Assessment | null, mine: readonly Assessment[], dayText: (iso: string) => string): string {
  const exam = solveFor ?? mine.find((a) => a.final) ?? null;
  if (!exam) return "None listed";
  const name = FINAL_EXAM.test(exam.name) ? "Final exam" : exam.name;
  return `${name}${exam.weight !== null ? `, ${exam.weight}%` : ""}${exam.due ? `, ${dayText(exam.due)}` : ""}`;
}

// Folders in the notes folder that look like units the student has not added: a top-level folder
// named by a unit code, with the notes it holds. Up to six, most notes first.
export function folderSuggestions(
  paths: Iterable<string>,
  isCode: (text: string) => boolean,
  taken: ReadonlySet<string>,
  names: ReadonlyMap<string, string> = new Map(),
): Array<{ folder: string; code: string; name: string; notes: number }> {
  const counts = new Map<string, number>();
  for (const p of paths) {
    const parts = p.split("/");
    if (parts.length < 2 || parts[parts.length - 1] === "_unit.md") continue;
    const folder = parts[0]!;
    if (!isCode(folder) || taken.has(folder.toUpperCase())) continue;
    counts.set(folder, (counts.get(folder) ?? 0) + 1);
  }
  return [...counts]
    .map(([folder, notes]) => ({ folder, code: folder.toUpperCase(), name: names.get(folder) ?? "", notes }))
    .sort((a, b) => b.notes - a.notes || a.folder.localeCompare(b.folder))
    .slice(0, 6);
}

// The Study page that "/units/{CODE}/weeks/{N}" hands on to: week N (1 to the larger of the term's
// teaching weeks and 13) in the stream asked for, the lecture when none; null for any other N.
export function weekSessionRoute(code: string, weekPart: string | undefined, stream: string | null, teachingWeeks: number): string | null {
  const n = weekPart !== undefined && /^\d{1,3}$/.test(weekPart) ? Number(weekPart) : Number.NaN;
  if (!Number.isInteger(n) || n < 1 || n > Math.max(teachingWeeks, 13)) return null;
  return `/study/${encodeURIComponent(code.toUpperCase())}?week=${n}&mode=${stream === "tutorial" ? "tutorial" : "lecture"}`;
}
