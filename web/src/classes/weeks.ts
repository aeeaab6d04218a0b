// The unit's Weeks page: which weeks are listed, which fold away behind "Earlier weeks", and the
// "This week" card's few things to do.
import type { Assessment } from "../frame";
import { LECTURES_DIR, SESSION_FILES, TUTORIALS_DIR, weekFolder } from "../notes";
import { MADE, MADE_KINDS } from "../study";

// Today's teaching week, or during a break the teaching week of seven days earlier.
export function anchorWeek(today: Date, teachingWeekOf: (day: Date) => number | null): number | null {
  return teachingWeekOf(today) ?? teachingWeekOf(new Date(today.getTime() - 7 * 86_400_000));
}

export interface WeekRow {
  week: number;
  modules: string[];
  files: number;
  notes: boolean;
}

// Weeks 1 to the term's teaching weeks, then each later week up to 13 that has notes.
export function weekRows(input: { teachingWeeks: number; modules: ReadonlyMap<number, { names: string[]; files: number }>; withNotes: ReadonlySet<number> }): WeekRow[] {
  const rows: WeekRow[] = [];
  const row = (w: number): WeekRow => ({ week: w, modules: input.modules.get(w)?.names ?? [], files: input.modules.get(w)?.files ?? 0, notes: input.withNotes.has(w) });
  for (let w = 1; w <= input.teachingWeeks; w++) rows.push(row(w));
  for (let w = input.teachingWeeks + 1; w <= 13; w++) if (input.withNotes.has(w)) rows.push(row(w));
  return rows;
}

// With the anchor at week 3 or later, the rows before anchor − 1 fold away.
export function foldRows(rows: readonly WeekRow[], anchor: number | null): { folded: WeekRow[]; shown: WeekRow[]; label: string | null; count: string | null } {
  if (anchor === null || anchor < 3) return { folded: [], shown: [...rows], label: null, count: null };
  const folded = rows.filter((r) => r.week < anchor - 1);
  const shown = rows.filter((r) => r.week >= anchor - 1);
  if (!folded.length) return { folded: [], shown, label: null, count: null };
  return { folded, shown, label: `Earlier weeks, 1 to ${anchor - 2}`, count: `${folded.filter((r) => r.notes).length} of ${folded.length} with notes` };
}

export type ThisWeekItem =
  | { kind: "assessment"; assessment: Assessment; when: string }
  | { kind: "lecture"; week: number; line: "No notes yet" | "Never written up" }
  | { kind: "cards"; due: number };

const DAY = 86_400_000;
const midnight = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
const calendarDays = (from: Date, to: Date) => Math.round((midnight(to) - midnight(from)) / DAY);

// At most three things, in the card's order: an assessment overdue or due within 48 hours, the anchor
// week's lecture without notes, cards due, then the next assessment within 14 days or else the latest
// earlier lecture never written up.
export function thisWeekItems(input: {
  unit: string;
  now: Date;
  assessments: readonly Assessment[];
  anchor: number | null;
  lectureNotes: ReadonlySet<number>;
  moduleWeeks: readonly number[];
  cardsDue: number;
}): ThisWeekItem[] {
  const open = input.assessments
    .filter((a) => a.unit === input.unit && (a.status === "todo" || a.status === "doing") && a.due && !Number.isNaN(new Date(a.due).getTime()))
    .sort((a, b) => new Date(a.due!).getTime() - new Date(b.due!).getTime());
  const next = open[0] ?? null;
  const items: ThisWeekItem[] = [];
  const when = (a: Assessment) => {
    const due = new Date(a.due!);
    if (due.getTime() < input.now.getTime()) return "Overdue";
    if (due.getTime() - input.now.getTime() <= 48 * 3_600_000) return "Due within 48 hours";
    return `Due in ${calendarDays(input.now, due)} days`;
  };
  const urgent = next && new Date(next.due!).getTime() - input.now.getTime() <= 48 * 3_600_000;
  if (next && urgent) items.push({ kind: "assessment", assessment: next, when: when(next) });
  if (input.anchor !== null && !input.lectureNotes.has(input.anchor)) items.push({ kind: "lecture", week: input.anchor, line: "No notes yet" });
  if (input.cardsDue > 0) items.push({ kind: "cards", due: input.cardsDue });
  if (next && !urgent && calendarDays(input.now, new Date(next.due!)) <= 14) items.push({ kind: "assessment", assessment: next, when: when(next) });
  else if (input.anchor !== null) {
    const weeks = input.moduleWeeks.length ? input.moduleWeeks : Array.from({ length: input.anchor }, (_, i) => i + 1);
    const earlier = weeks.filter((w) => w < input.anchor! && !input.lectureNotes.has(w)).sort((a, b) => b - a)[0];
    if (earlier !== undefined) items.push({ kind: "lecture", week: earlier, line: "Never written up" });
  }
  return items.slice(0, 3);
}

// The files a week's lecture and tutorial sessions keep in their folders: the session's own and what
// was made from it, with the older versions of those.
const SESSION_NAMES = new Set([...SESSION_FILES.lecture, ...SESSION_FILES.tutorial].map((f) => f.file).concat(MADE_KINDS.map((k) => MADE[k].file).filter((f): f is string => !!f)));

function isSessionFile(path: string, unit: string, week: number): boolean {
  for (const dir of [LECTURES_DIR, TUTORIALS_DIR]) {
    const prefix = `${unit}/${dir}/${weekFolder(week).dir}/`;
    if (!path.startsWith(prefix)) continue;
    const rest = path.slice(prefix.length);
    if (SESSION_NAMES.has(rest) || rest.startsWith("versions/")) return true;
  }
  return false;
}

// Per week, the unit's notes besides the session files, and whether every one of them was imported.
export function weekExtras(notes: readonly { path: string; week: number | null; kind: string }[], unit: string): Map<number, { count: number; imported: boolean }> {
  const out = new Map<number, { count: number; imported: boolean }>();
  for (const n of notes) {
    if (n.week === null || isSessionFile(n.path, unit, n.week)) continue;
    const was = out.get(n.week) ?? { count: 0, imported: true };
    out.set(n.week, { count: was.count + 1, imported: was.imported && n.kind === "imported" });
  }
  return out;
}

// The row's link to the week's other notes.
export const extrasLabel = (e: { count: number; imported: boolean }) =>
  e.imported ? `${e.count} imported ${e.count === 1 ? "note" : "notes"}` : `${e.count} more ${e.count === 1 ? "note" : "notes"}`;

// The footer's count of Canvas files not yet in the notes folder.
export const newFilesLine = (n: number) => (n === 1 ? "1 file is new since your last sync" : `${n} files are new since your last sync`);
