import { calendarDaysBetween } from "./dates";

export type Urgency = "urgent" | "soon" | "none";

export interface DueWording {
  text: string;
  urgency: Urgency;
}

const HOUR = 3_600_000;

// How a due time reads relative to now, and how urgently it is shown. Hours are measured exactly;
// "tomorrow" and "in N days" count calendar days, so a deadline 47 hours away that falls two days
// on reads "in 2 days".
export function dueText(due: Date | null | undefined, now: Date): DueWording {
  if (!due || Number.isNaN(due.getTime())) return { text: "no due date", urgency: "none" };
  const h = (due.getTime() - now.getTime()) / HOUR;
  const urgency: Urgency = h <= 48 ? "urgent" : h <= 168 ? "soon" : "none";
  return { text: dueWords(h, due, now), urgency };
}

function dueWords(h: number, due: Date, now: Date): string {
  if (h < 0) {
    // Overdue times are counted as a distance, so they read as positive numbers.
    const late = -h;
    if (late < 1) return "overdue";
    if (late < 48) return `overdue by ${Math.round(late)} h`;
    return `overdue by ${Math.round(late / 24)} days`;
  }
  if (h < 1) return `in ${Math.max(1, Math.round(h * 60))} min`;
  const days = calendarDaysBetween(now, due);
  if (days <= 0) return `in ${Math.max(1, Math.round(h))} h`;
  if (days === 1) return "tomorrow";
  if (days < 14) return `in ${days} days`;
  return `in ${Math.round(days / 7)} weeks`;
}
