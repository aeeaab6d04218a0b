// Local calendar days written "YYYY-MM-DD". Arithmetic runs on the calendar date itself (through
// UTC, where no day is ever 23 or 25 hours long), so a daylight-saving change never moves a due day.
import { localDay } from "../frame";

export const DAY_PATTERN = /^\d{4}-\d{2}-\d{2}$/;

export const isDay = (value: unknown): value is string => typeof value === "string" && DAY_PATTERN.test(value);

export const todayDay = (now: Date = new Date()): string => localDay(now);

function utcOf(day: string): number {
  return Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)));
}

export function addDays(day: string, n: number): string {
  const d = new Date(utcOf(day) + n * 86_400_000);
  return `${String(d.getUTCFullYear()).padStart(4, "0")}-${String(d.getUTCMonth() + 1).padStart(2, "0")}-${String(d.getUTCDate()).padStart(2, "0")}`;
}

// Whole days from one day to another (negative when `to` is earlier).
export const daysBetween = (from: string, to: string): number => Math.round((utcOf(to) - utcOf(from)) / 86_400_000);
