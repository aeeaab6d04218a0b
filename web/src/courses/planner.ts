import { readLocal, readLocalJson, writeLocal, writeLocalJson, type Unit } from "../frame";
import { dayOfText } from "./term";
import { addDays, blockEnd, minuteOfDay, type UnitBlock } from "./studyBlocks";

// The Planner's own records: day and week goals, weekly study-hour targets and the last day that
// was wrapped up.

export const GOALS_KEY = "tuvora-study-goals";
export const TARGETS_KEY = "tuvora-study-targets";
export const WRAPPED_KEY = "tuvora-study-wrapped";
export const GOALS_EVENT = "tuvora-study-goals-changed";

export type GoalScope = "day" | "week";

export interface Goal {
  id: string;
  text: string;
  scope: GoalScope;
  period: string;
  unit?: string;
  done?: boolean;
  carriedFrom?: string;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const randomTail = () => Array.from({ length: 4 }, () => Math.floor(Math.random() * 36).toString(36)).join("");
const newGoalId = () => `goal:${Date.now().toString(36)}${randomTail()}`;

function fire(): void {
  try {
    window.dispatchEvent(new Event(GOALS_EVENT));
  } catch {
    // No window to tell.
  }
}

export function readGoals(): Goal[] {
  const raw = readLocalJson(GOALS_KEY);
  if (!Array.isArray(raw)) return [];
  const out: Goal[] = [];
  for (const g of raw) {
    if (!isObject(g) || typeof g.id !== "string" || typeof g.text !== "string" || typeof g.period !== "string") continue;
    if (g.scope !== "day" && g.scope !== "week") continue;
    const goal: Goal = { id: g.id, text: g.text, scope: g.scope, period: g.period };
    if (typeof g.unit === "string" && g.unit) goal.unit = g.unit;
    if (g.done === true) goal.done = true;
    if (typeof g.carriedFrom === "string") goal.carriedFrom = g.carriedFrom;
    out.push(goal);
  }
  return out;
}

export function replaceGoals(goals: readonly Goal[]): void {
  writeLocalJson(GOALS_KEY, goals);
  fire();
}

export function addGoal(text: string, scope: GoalScope, period: string, unit?: string | null): Goal | null {
  const clean = text.trim();
  if (!clean) return null;
  const goal: Goal = { id: newGoalId(), text: clean, scope, period };
  if (unit) goal.unit = unit;
  replaceGoals([...readGoals(), goal]);
  return goal;
}

export function updateGoal(id: string, fields: Partial<Omit<Goal, "id">>): void {
  replaceGoals(readGoals().map((g) => (g.id === id ? { ...g, ...fields } : g)));
}

export function removeGoal(id: string): void {
  replaceGoals(readGoals().filter((g) => g.id !== id));
}

export function carryGoals(goals: readonly Goal[], period: string): Goal[] {
  const copies = goals.map((g): Goal => {
    const copy: Goal = { id: newGoalId(), text: g.text, scope: g.scope, period, carriedFrom: g.period };
    if (g.unit) copy.unit = g.unit;
    return copy;
  });
  replaceGoals([...readGoals(), ...copies]);
  return copies;
}

export const previousPeriod = (scope: GoalScope, period: string) => addDays(period, scope === "day" ? -1 : -7);

// The previous period's goals that are not done and not brought over yet.
export function unfinishedGoals(goals: readonly Goal[], scope: GoalScope, period: string): Goal[] {
  const before = previousPeriod(scope, period);
  const here = goals.filter((g) => g.scope === scope && g.period === period);
  return goals.filter((g) => g.scope === scope && g.period === before && !g.done && !here.some((h) => h.carriedFrom === before && h.text === g.text));
}

// Weekly targets, in hours rounded to half hours.

function readTargets(): Record<string, number> {
  const raw = readLocalJson(TARGETS_KEY);
  const out: Record<string, number> = {};
  if (!isObject(raw)) return out;
  for (const [monday, hours] of Object.entries(raw)) if (typeof hours === "number" && hours > 0) out[monday] = hours;
  return out;
}

export function weekTarget(monday: string): number | null {
  return readTargets()[monday] ?? null;
}

export function setWeekTarget(monday: string, hours: number | null): void {
  const all = readTargets();
  const rounded = hours === null || !Number.isFinite(hours) ? 0 : Math.round(hours * 2) / 2;
  if (rounded > 0) all[monday] = rounded;
  else delete all[monday];
  writeLocalJson(TARGETS_KEY, all);
  fire();
}

export function wrappedDay(): string | null {
  const day = readLocal(WRAPPED_KEY);
  return day !== null && dayOfText(day) !== null ? day : null;
}

export function markWrapped(day: string): void {
  writeLocal(WRAPPED_KEY, day);
}

// Today asks for a wrap-up when blocks are still open and the evening has come or the last block
// has ended.
export function wrapUpDue(today: readonly UnitBlock[], date: string, now: Date, wrapped: string | null = wrappedDay()): number {
  const mine = today.filter((e) => e.block.date === date);
  const open = mine.filter((e) => !e.block.outcome);
  if (open.length === 0 || wrapped === date) return 0;
  const lastEnd = Math.max(...mine.map((e) => blockEnd(e.block)));
  const minute = minuteOfDay(now);
  return minute >= 19 * 60 || minute >= lastEnd ? open.length : 0;
}

// Unit found in typed text: the first unit whose code or short label stands as a whole word.

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

export function unitInText(text: string, units: readonly Pick<Unit, "code" | "label">[]): { unit: string; title: string } | null {
  const upper = text.toUpperCase();
  for (const u of units) {
    for (const name of [u.code, u.label].filter((n): n is string => !!n)) {
      const m = new RegExp(`(^|[^A-Z0-9])${escape(name.toUpperCase())}(?![A-Z0-9])`).exec(upper);
      if (!m) continue;
      const at = m.index + m[1]!.length;
      const rest = (text.slice(0, at) + text.slice(at + name.length).replace(/^[\s:\-–—]+/, " ")).replace(/\s+/g, " ").trim();
      return { unit: u.code, title: rest.charAt(0).toUpperCase() + rest.slice(1) };
    }
  }
  return null;
}
