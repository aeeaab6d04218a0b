import { calendarDaysBetween, localDay, type AssessmentKind, type AssessmentStatus, type ClassEvent } from "../frame";
import { addDays, blockLength, busyOf, clockText, freeGaps, instantOf, minuteOfDay, up15, weekOfDate, type UnitBlock } from "./studyBlocks";

// "Plan my week": preparation blocks for the open deadlines of the coming days, placed in the free
// time between classes and the blocks already kept. Heavier work that is due sooner gets more and
// earlier blocks. It only proposes; the calendar stores what the student keeps.

export interface SuggestSettings {
  earliest: number;
  latest: number;
  shortest: number;
  longest: number;
  between: number;
  perDay: number;
  days: number;
}

export const SUGGEST_SETTINGS: SuggestSettings = { earliest: 8 * 60, latest: 22 * 60, shortest: 50, longest: 90, between: 30, perDay: 3, days: 7 };
export const NOTHING_TO_SUGGEST = "Nothing to suggest. No open deadline this week fits the hours you have free";

export interface SuggestInput {
  id: string;
  unit: string;
  name: string;
  due: string | null;
  weight: number | null;
  status: AssessmentStatus;
  kind: AssessmentKind;
}

export interface SuggestedBlock {
  id: string;
  unit: string;
  assessmentId: string;
  date: string;
  start: string;
  end: string;
  title: string;
  why: string;
  week: number | null;
  kind: "review" | "notes";
}

const needOf = (weight: number | null) => {
  const w = weight ?? 10;
  return w >= 30 ? 4 : w >= 15 ? 3 : w >= 5 ? 2 : 1;
};

const isTest = (kind: AssessmentKind) => kind === "exam" || kind === "quiz";

function dueWhy(due: Date, date: string, weight: number | null): string {
  const days = calendarDaysBetween(instantOf(date, 0), due);
  const when = days <= 0 ? "Due today" : days === 1 ? "Due tomorrow" : `Due in ${days} days`;
  return weight === null ? when : `${when}, worth ${weight}%`;
}

export function suggestWeek(p: {
  assessments: readonly SuggestInput[];
  firstDay: string;
  now: Date;
  events: readonly ClassEvent[];
  blocks: readonly UnitBlock[];
  settings?: Partial<SuggestSettings>;
}): SuggestedBlock[] {
  const s = { ...SUGGEST_SETTINGS, ...p.settings };
  if (s.latest - s.earliest < s.shortest || s.perDay < 1) return [];
  const today = localDay(p.now);
  const t = p.now.getTime();
  const candidates = p.assessments
    .filter((a) => a.status !== "submitted" && a.status !== "marked" && a.due !== null && new Date(a.due).getTime() > t)
    .map((a) => {
      const due = new Date(a.due!);
      const days = (due.getTime() - t) / 86_400_000;
      return { a, due, need: needOf(a.weight), score: (a.weight ?? 10) / Math.max(0.5, days) };
    })
    .sort((x, y) => y.score - x.score || x.due.getTime() - y.due.getTime() || x.a.unit.localeCompare(y.a.unit) || x.a.id.localeCompare(y.a.id));
  const placed: SuggestedBlock[] = [];
  const start = p.firstDay > today ? p.firstDay : today;
  const last = addDays(p.firstDay, s.days - 1);
  for (let date = start; date <= last; date = addDays(date, 1)) {
    if (!candidates.some((c) => c.need > 0)) break;
    const dayStart = date === today ? Math.max(s.earliest, up15(minuteOfDay(p.now))) : s.earliest;
    if (dayStart >= s.latest) continue;
    const midnight = instantOf(date, 0).getTime();
    const usedToday = new Set<string>();
    let count = 0;
    let dayEnded = false;
    for (const [a, b] of freeGaps(busyOf(date, p.events, p.blocks), dayStart, s.latest)) {
      let at = up15(a);
      while (count < s.perDay && b - at >= s.shortest) {
        let chosen: { c: (typeof candidates)[number]; length: number } | null = null;
        for (const c of candidates) {
          if (c.need <= 0 || usedToday.has(c.a.id)) continue;
          const dueMinute = (c.due.getTime() - midnight) / 60_000;
          const limit = Math.min(s.longest, b - at, dueMinute - at);
          const length = Math.floor(limit / 5) * 5;
          if (length >= s.shortest) {
            chosen = { c, length };
            break;
          }
        }
        if (!chosen) {
          dayEnded = true;
          break;
        }
        const { c, length } = chosen;
        placed.push({
          id: `${c.a.unit}-${date}-${clockText(at).replace(":", "")}`,
          unit: c.a.unit,
          assessmentId: c.a.id,
          date,
          start: clockText(at),
          end: clockText(at + length),
          title: `${isTest(c.a.kind) ? "Revise" : "Prep"} ${c.a.name}`,
          why: dueWhy(c.due, date, c.a.weight),
          week: weekOfDate(date),
          kind: isTest(c.a.kind) ? "review" : "notes",
        });
        c.need -= 1;
        usedToday.add(c.a.id);
        count++;
        at = up15(at + length + s.between);
      }
      if (dayEnded || count >= s.perDay) break;
    }
  }
  return placed;
}

export const totalMinutes = (blocks: readonly { start: string; end: string }[]) => blocks.reduce((sum, b) => sum + blockLength(b), 0);
