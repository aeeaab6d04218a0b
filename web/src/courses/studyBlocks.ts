import { localDay, readLocal, readLocalJson, removeLocal, writeLocal, writeLocalJson, type ClassEvent } from "../frame";
import { dateOfDay, DAY_NAMES, dayOfText, snapToMonday, teachingWeekOf, termList, textOfDay } from "./term";

// Study blocks: stretches of the student's own time planned for a unit, kept in local storage and
// answered afterwards (done, partly, missed). Also the study-day settings, named breaks, the day
// plan that interleaves classes, blocks, breaks, rests and free time, the search for free slots,
// moving and swapping with an undo, and the check-in actions. Times of day are minutes from local
// midnight (0 to 1440) or "HH:MM" text, where "24:00" is allowed as an end.

export const BLOCKS_KEY = "tuvora-study-blocks";
export const SKIPPED_KEY = "tuvora-exam-plan-skipped";
export const HOURS_KEY = "tuvora-study-hours";
export const BREAK_KEY = "tuvora-study-break";
export const BREAKS_KEY = "tuvora-study-breaks";
export const BLOCKS_EVENT = "tuvora-study-blocks-changed";
export const SETTINGS_EVENT = "tuvora-study-settings-changed";
export const BREAKS_EVENT = "tuvora-study-breaks-changed";
export const CHECK_IN_REQUEST_EVENT = "tuvora-check-in-request";

export type Outcome = "done" | "partly" | "missed";

export interface StudyBlock {
  id: string;
  date: string;
  start: string;
  end: string;
  title: string;
  goal?: string;
  why: string;
  week: number | null;
  kind: "notes" | "review";
  source: "own" | "week" | "exam";
  assessmentId?: string;
  startedAt?: string;
  pausedAt?: string;
  outcome?: Outcome;
  movedFrom?: string;
}

export interface StudyBreak {
  id: string;
  date: string;
  start: string;
  end: string;
  label: string;
}

export interface UnitBlock {
  unit: string;
  block: StudyBlock;
}

export interface StudyHours {
  start: number;
  end: number;
}

export const DEFAULT_HOURS: StudyHours = { start: 480, end: 1320 };
export const DEFAULT_BREAK = 15;
export const DAY_START_CHOICES = [5, 6, 7, 8, 9, 10, 11, 12].map((h) => h * 60);
export const DAY_END_CHOICES = [18, 19, 20, 21, 22, 23, 24].map((h) => h * 60);
export const BREAK_CHOICES = [0, 5, 10, 15, 20, 30];
export const LENGTH_CHOICES = [30, 60, 90, 120];
export const TITLE_SUGGESTIONS = ["Catch up on last week's lecture", "Prep for tutorial", "Work on assignment", "Revise"];

// Clock texts and minutes.

const pad = (n: number) => String(n).padStart(2, "0");
const CLOCK = /^(\d{2}):(\d{2})$/;

// Minutes of an "HH:MM" text from "00:00" to "24:00", else null.
export function clockMinutes(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const m = CLOCK.exec(text);
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (min > 59 || h > 24 || (h === 24 && min > 0)) return null;
  return h * 60 + min;
}

export const clockText = (minutes: number) => `${pad(Math.floor(minutes / 60))}:${pad(minutes % 60)}`;
export const up15 = (m: number) => Math.ceil(m / 15) * 15;
export const up5 = (m: number) => Math.ceil(m / 5) * 5;
export const down5 = (m: number) => Math.floor(m / 5) * 5;

export const blockStart = (b: Pick<StudyBlock, "start">) => clockMinutes(b.start) ?? 0;
export const blockEnd = (b: Pick<StudyBlock, "end">) => clockMinutes(b.end) ?? 0;
export const blockLength = (b: Pick<StudyBlock, "start" | "end">) => Math.max(0, blockEnd(b) - blockStart(b));

// "45 min", "1 h", "1 h 05".
export function lengthLabel(minutes: number): string {
  if (minutes < 60) return `${minutes} min`;
  const rest = minutes % 60;
  return `${Math.floor(minutes / 60)} h${rest ? ` ${pad(rest)}` : ""}`;
}

// "45 min", "1.5 h".
export function totalLabel(minutes: number): string {
  if (minutes < 60) return `${minutes} min`;
  return `${(Math.round((minutes / 60) * 10) / 10).toFixed(1)} h`;
}

// Local instant of a day's minute.
export function instantOf(date: string, minutes: number): Date {
  const day = dayOfText(date);
  const midnight = day === null ? new Date(NaN) : dateOfDay(day);
  return new Date(midnight.getFullYear(), midnight.getMonth(), midnight.getDate(), 0, minutes);
}

export const minuteOfDay = (d: Date) => d.getHours() * 60 + d.getMinutes() + d.getSeconds() / 60;

export function addDays(date: string, n: number): string {
  const day = dayOfText(date);
  return day === null ? date : textOfDay(day + n);
}

// The teaching week of a day, or null in a break or outside the term.
export function weekOfDate(date: string): number | null {
  const day = dayOfText(date);
  if (day === null) return null;
  const w = teachingWeekOf(termList(), day);
  return typeof w === "number" ? w : null;
}

const randomTail = () => Array.from({ length: 4 }, () => Math.floor(Math.random() * 36).toString(36)).join("");
export const newOwnId = (now: Date = new Date()) => `own:${now.getTime().toString(36)}${randomTail()}`;
export const newBreakId = (now: Date = new Date()) => `break:${now.getTime().toString(36)}${randomTail()}`;

// Reading and writing.

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const OUTCOMES: readonly string[] = ["done", "partly", "missed"];

function blockOf(raw: unknown): StudyBlock | null {
  if (!isObject(raw) || typeof raw.id !== "string" || typeof raw.date !== "string" || dayOfText(raw.date) === null) return null;
  const start = clockMinutes(raw.start);
  const end = clockMinutes(raw.end);
  if (start === null || end === null || end <= start) return null;
  const text = (v: unknown) => (typeof v === "string" ? v : undefined);
  const block: StudyBlock = {
    id: raw.id,
    date: raw.date,
    start: raw.start as string,
    end: raw.end as string,
    title: text(raw.title) ?? "",
    why: text(raw.why) ?? "",
    week: typeof raw.week === "number" && Number.isInteger(raw.week) ? raw.week : null,
    kind: raw.kind === "review" ? "review" : "notes",
    source: raw.source === "week" || raw.source === "exam" ? raw.source : "own",
  };
  const goal = text(raw.goal);
  if (goal) block.goal = goal;
  for (const key of ["assessmentId", "startedAt", "pausedAt", "movedFrom"] as const) {
    const v = text(raw[key]);
    if (v) block[key] = v;
  }
  if (typeof raw.outcome === "string" && OUTCOMES.includes(raw.outcome)) block.outcome = raw.outcome as Outcome;
  return block;
}

const byTime = (a: StudyBlock, b: StudyBlock) => a.date.localeCompare(b.date) || a.start.localeCompare(b.start);

export function readBlockMap(): Record<string, StudyBlock[]> {
  const raw = readLocalJson(BLOCKS_KEY);
  const out: Record<string, StudyBlock[]> = {};
  if (!isObject(raw)) return out;
  for (const [unit, list] of Object.entries(raw)) {
    if (!Array.isArray(list)) continue;
    const blocks = list.map(blockOf).filter((b): b is StudyBlock => b !== null);
    if (blocks.length > 0) out[unit] = blocks;
  }
  return out;
}

function fire(event: string): void {
  try {
    window.dispatchEvent(new Event(event));
  } catch {
    // No window to tell.
  }
}

function writeBlockMap(map: Record<string, StudyBlock[]>): void {
  for (const unit of Object.keys(map)) if (map[unit]!.length === 0) delete map[unit];
  writeLocalJson(BLOCKS_KEY, map);
  fire(BLOCKS_EVENT);
}

export function unitBlocks(unit: string): StudyBlock[] {
  return [...(readBlockMap()[unit] ?? [])].sort(byTime);
}

export function allBlocks(map: Record<string, StudyBlock[]> = readBlockMap()): UnitBlock[] {
  const out: UnitBlock[] = [];
  for (const [unit, list] of Object.entries(map)) for (const block of list) out.push({ unit, block });
  return out.sort((a, b) => byTime(a.block, b.block) || a.unit.localeCompare(b.unit));
}

export function putBlock(unit: string, block: StudyBlock): void {
  const map = readBlockMap();
  const list = map[unit] ?? [];
  const at = list.findIndex((b) => b.id === block.id);
  if (at >= 0) list[at] = block;
  else list.push(block);
  map[unit] = list;
  writeBlockMap(map);
}

// Merges fields into a stored block; a field given as undefined is removed.
export function patchBlock(unit: string, id: string, fields: Partial<StudyBlock>): void {
  const map = readBlockMap();
  const list = map[unit];
  const at = list?.findIndex((b) => b.id === id) ?? -1;
  if (!list || at < 0) return;
  const next: Record<string, unknown> = { ...list[at]!, ...fields };
  for (const key of Object.keys(next)) if (next[key] === undefined) delete next[key];
  list[at] = next as unknown as StudyBlock;
  writeBlockMap(map);
}

export function removeBlock(unit: string, id: string): void {
  const map = readBlockMap();
  const list = map[unit];
  if (!list) return;
  const gone = list.find((b) => b.id === id);
  if (!gone) return;
  map[unit] = list.filter((b) => b.id !== id);
  if (gone.source === "exam") writeSkipped([...readSkipped(), id]);
  writeBlockMap(map);
}

export function readSkipped(): string[] {
  const raw = readLocalJson(SKIPPED_KEY);
  return Array.isArray(raw) ? raw.filter((v): v is string => typeof v === "string") : [];
}

function writeSkipped(ids: readonly string[]): void {
  const sorted = [...new Set(ids)].sort();
  if (sorted.length === 0) removeLocal(SKIPPED_KEY);
  else writeLocalJson(SKIPPED_KEY, sorted);
}

const examOfId = (id: string) => (id.startsWith("exam:") ? id.slice(5, id.lastIndexOf(":")) : null);

// The exam plan hands over its whole proposal for the given exams: their future plan blocks are
// replaced by the given ones, and their skipped ids by the given skipped ids.
export function replaceExamPlan(examIds: readonly string[], blocks: readonly (StudyBlock & { unit: string })[], today: string, skippedIds: readonly string[]): void {
  const exams = new Set(examIds);
  const ours = (id: string) => {
    const exam = examOfId(id);
    return exam !== null && exams.has(exam);
  };
  writeSkipped([...readSkipped().filter((id) => !ours(id)), ...skippedIds.filter(ours)]);
  const map = readBlockMap();
  for (const unit of Object.keys(map)) {
    map[unit] = map[unit]!.filter((b) => !(b.source === "exam" && b.assessmentId !== undefined && exams.has(b.assessmentId) && b.date > today));
  }
  for (const { unit, ...block } of blocks) {
    if (!block.assessmentId || !exams.has(block.assessmentId)) continue;
    const clean = blockOf(block);
    if (!clean) continue;
    const list = (map[unit] ??= []);
    const at = list.findIndex((b) => b.id === clean.id);
    if (at >= 0) list[at] = clean;
    else list.push(clean);
  }
  writeBlockMap(map);
}

// Settings.

export function studyHours(): StudyHours {
  const raw = readLocalJson(HOURS_KEY);
  return isObject(raw) && validHours(raw.start, raw.end) ? { start: raw.start as number, end: raw.end as number } : DEFAULT_HOURS;
}

const validHours = (start: unknown, end: unknown) =>
  Number.isInteger(start) && Number.isInteger(end) && (start as number) >= 0 && (end as number) <= 1440 && (end as number) - (start as number) >= 60;

export function setStudyHours(hours: StudyHours): void {
  if (!validHours(hours.start, hours.end)) return;
  writeLocalJson(HOURS_KEY, { start: hours.start, end: hours.end });
  fire(SETTINGS_EVENT);
}

export function breakMinutes(): number {
  const raw = readLocalJson(BREAK_KEY);
  return Number.isInteger(raw) && (raw as number) >= 0 && (raw as number) <= 60 ? (raw as number) : DEFAULT_BREAK;
}

export function setBreakMinutes(minutes: number): void {
  if (!Number.isFinite(minutes)) return;
  writeLocalJson(BREAK_KEY, Math.min(60, Math.max(0, Math.round(minutes))));
  fire(SETTINGS_EVENT);
}

// Breaks.

function breakOf(raw: unknown): StudyBreak | null {
  if (!isObject(raw) || typeof raw.id !== "string" || typeof raw.date !== "string" || dayOfText(raw.date) === null) return null;
  const start = clockMinutes(raw.start);
  const end = clockMinutes(raw.end);
  if (start === null || end === null || end <= start) return null;
  const label = typeof raw.label === "string" && raw.label.trim() ? raw.label.trim() : "Break";
  return { id: raw.id, date: raw.date, start: raw.start as string, end: raw.end as string, label };
}

export function listBreaks(): StudyBreak[] {
  const raw = readLocalJson(BREAKS_KEY);
  return Array.isArray(raw) ? raw.map(breakOf).filter((b): b is StudyBreak => b !== null) : [];
}

export function replaceBreaks(list: readonly StudyBreak[]): void {
  writeLocalJson(BREAKS_KEY, list);
  fire(BREAKS_EVENT);
}

export function putBreak(brk: StudyBreak): void {
  const clean = breakOf(brk);
  if (!clean) return;
  const list = listBreaks();
  const at = list.findIndex((b) => b.id === clean.id);
  if (at >= 0) list[at] = clean;
  else list.push(clean);
  replaceBreaks(list);
}

export function removeBreak(id: string): void {
  replaceBreaks(listBreaks().filter((b) => b.id !== id));
}

// Editing a stored break: another name, another start, and a length from the offered ones (or the
// length it has), ending by midnight. The editor shows what is wrong and saves nothing until it is right.
export const BREAK_EDIT_LENGTHS = [5, 10, 15, 30, 45, 60, 90];

export function breakLengths(brk: Pick<StudyBreak, "start" | "end">): number[] {
  const current = blockLength(brk);
  return current > 0 && !BREAK_EDIT_LENGTHS.includes(current) ? [...BREAK_EDIT_LENGTHS, current].sort((a, b) => a - b) : BREAK_EDIT_LENGTHS;
}

export interface BreakChange {
  label: string;
  start: string;
  length: number;
}

export type BreakEdit = { brk: StudyBreak } | { problem: string; end: string | null };

export function editBreak(brk: StudyBreak, change: BreakChange): BreakEdit {
  const start = clockMinutes(change.start.trim());
  if (start === null || start >= 1440) return { problem: "Pick a start between 00:00 and 23:59.", end: null };
  if (!Number.isInteger(change.length) || change.length <= 0) return { problem: "Pick a length.", end: null };
  const end = start + change.length;
  if (end > 1440) return { problem: "It has to end by midnight.", end: "after midnight" };
  return { brk: { ...brk, start: clockText(start), end: clockText(end), label: change.label.trim() || "Break" } };
}

// The raw stored values that an undo puts back: blocks, skipped list and breaks together.
export interface StoredPlan {
  blocks: string | null;
  skipped: string | null;
  breaks: string | null;
}

export function takeStoredPlan(): StoredPlan {
  return { blocks: readLocal(BLOCKS_KEY), skipped: readLocal(SKIPPED_KEY), breaks: readLocal(BREAKS_KEY) };
}

export function restoreStoredPlan(plan: StoredPlan): void {
  const put = (key: string, value: string | null) => (value === null ? removeLocal(key) : void writeLocal(key, value));
  put(BLOCKS_KEY, plan.blocks);
  put(SKIPPED_KEY, plan.skipped);
  put(BREAKS_KEY, plan.breaks);
  fire(BLOCKS_EVENT);
  fire(BREAKS_EVENT);
}

// New blocks and their checks.

export function timesProblem(start: string, end: string): string | null {
  const s = clockMinutes(start);
  const e = clockMinutes(end);
  if (!CLOCK.test(start) || !CLOCK.test(end)) return "Pick a start and an end.";
  if (s === null || e === null) return "A block has to end by midnight.";
  if (e <= s) return "It has to end after it starts.";
  if (e - s < 15) return "Make it at least 15 minutes.";
  return null;
}

// Timed calendar events as minutes of a day, clipped to the day; events that miss the day are left out.
export function eventMinutes(date: string, events: readonly ClassEvent[]): { event: ClassEvent; start: number; end: number }[] {
  const midnight = instantOf(date, 0).getTime();
  const out: { event: ClassEvent; start: number; end: number }[] = [];
  for (const event of events) {
    if (event.allDay) continue;
    const a = (new Date(event.start).getTime() - midnight) / 60_000;
    const b = (new Date(event.end).getTime() - midnight) / 60_000;
    if (!Number.isFinite(a) || !Number.isFinite(b) || b <= 0 || a >= 1440 || b <= a) continue;
    out.push({ event, start: Math.max(0, a), end: Math.min(1440, b) });
  }
  return out;
}

export function overlapText(date: string, start: string, end: string, events: readonly ClassEvent[], blocks: readonly UnitBlock[], ownId?: string): string | null {
  const s = clockMinutes(start);
  const e = clockMinutes(end);
  if (s === null || e === null) return null;
  const names: string[] = [];
  for (const x of eventMinutes(date, events)) if (x.start < e && x.end > s) names.push([x.event.unit, x.event.title].filter(Boolean).join(" "));
  for (const { unit, block } of blocks) {
    if (block.date !== date || block.id === ownId) continue;
    if (blockStart(block) < e && blockEnd(block) > s) names.push(`${unit} ${block.title}`.trim());
  }
  return names.length ? `Overlaps ${names.join(", ")}. Fine if you know it is free.` : null;
}

export function ownBlock(f: { id: string; date: string; start: string; end: string; title: string; goal?: string }): StudyBlock {
  const block: StudyBlock = { id: f.id, date: f.date, start: f.start, end: f.end, title: f.title.trim(), why: "", week: weekOfDate(f.date), kind: "notes", source: "own" };
  const goal = f.goal?.trim();
  if (goal) block.goal = goal;
  return block;
}

// Where a new draft starts and ends.
export function draftTimes(date: string, now: Date, hours: StudyHours = studyHours()): { start: number; end: number } {
  let start: number;
  if (date === localDay(now)) start = Math.min(23 * 60, Math.max(hours.start, (now.getHours() + 1) * 60));
  else start = Math.max(0, Math.min(hours.start + 60, hours.end - 60));
  return { start, end: Math.min(1440, start + 60) };
}

// Busy time and free gaps.

export type Span = readonly [number, number];

export function busyOf(date: string, events: readonly ClassEvent[], blocks: readonly UnitBlock[]): [number, number][] {
  const out: [number, number][] = eventMinutes(date, events).map((x) => [x.start, x.end]);
  for (const { block } of blocks) if (block.date === date) out.push([blockStart(block), blockEnd(block)]);
  return out;
}

export function freeGaps(busy: readonly Span[], from: number, to: number): [number, number][] {
  const sorted = [...busy].sort((a, b) => a[0] - b[0]);
  const merged: [number, number][] = [];
  for (const [a, b] of sorted) {
    const last = merged[merged.length - 1];
    if (last && a <= last[1]) last[1] = Math.max(last[1], b);
    else merged.push([a, b]);
  }
  const gaps: [number, number][] = [];
  let at = from;
  for (const [a, b] of merged) {
    if (b <= at) continue;
    if (a >= to) break;
    if (a > at) gaps.push([at, Math.min(a, to)]);
    at = Math.max(at, b);
  }
  if (at < to) gaps.push([at, to]);
  return gaps;
}

export interface SlotQuery {
  date: string;
  from: number;
  length: number;
  events: readonly ClassEvent[];
  blocks: readonly UnitBlock[];
  hours?: StudyHours;
  breakMin?: number;
  breaks?: readonly StudyBreak[];
}

export interface Slot {
  date: string;
  start: string;
  end: string;
}

function blockedTime(date: string, events: readonly ClassEvent[], blocks: readonly UnitBlock[], breakMin: number, breaks: readonly StudyBreak[]): [number, number][] {
  const busy = busyOf(date, events, blocks).map(([a, b]): [number, number] => [a - breakMin, b + breakMin]);
  for (const b of breaks) if (b.date === date) busy.push([clockMinutes(b.start) ?? 0, clockMinutes(b.end) ?? 0]);
  return busy;
}

export function findSlot(q: SlotQuery): Slot | null {
  const hours = q.hours ?? studyHours();
  const from = Math.max(hours.start, up15(q.from));
  if (from >= hours.end) return null;
  const busy = blockedTime(q.date, q.events, q.blocks, q.breakMin ?? breakMinutes(), q.breaks ?? listBreaks());
  for (const [a, b] of freeGaps(busy, from, hours.end)) {
    const start = up15(a);
    if (b - start >= q.length) return { date: q.date, start: clockText(start), end: clockText(start + q.length) };
  }
  return null;
}

// A copy of a block in a new slot, for the part that is still to do. The block keeps its answer.
export function replanBlock(block: StudyBlock, slot: Slot, id: string = newOwnId()): StudyBlock {
  const copy: StudyBlock = { ...block, id, date: slot.date, start: slot.start, end: slot.end, source: "own", week: weekOfDate(slot.date), movedFrom: block.movedFrom ?? block.date };
  delete copy.outcome;
  delete copy.startedAt;
  delete copy.pausedAt;
  return copy;
}

export interface SlotOffer {
  label: string;
  slot: Slot;
}

type SlotSettings = Partial<Pick<SlotQuery, "hours" | "breakMin" | "breaks">>;

// The study-day settings that a run of slot searches shares, read from the stores once where not given.
const slotSettings = (given: SlotSettings): Required<SlotSettings> => ({
  hours: given.hours ?? studyHours(),
  breakMin: given.breakMin ?? breakMinutes(),
  breaks: given.breaks ?? listBreaks(),
});

// "Later today" and "Tomorrow" for a block's remaining minutes.
export function laterOffers(length: number, now: Date, events: readonly ClassEvent[], blocks: readonly UnitBlock[], given: SlotSettings = {}): SlotOffer[] {
  const today = localDay(now);
  const settings = slotSettings(given);
  const out: SlotOffer[] = [];
  const later = findSlot({ date: today, from: minuteOfDay(now) + Math.max(settings.breakMin, 5), length, events, blocks, ...settings });
  if (later) out.push({ label: "Later today", slot: later });
  const tomorrow = findSlot({ date: addDays(today, 1), from: 9 * 60, length, events, blocks, ...settings });
  if (tomorrow) out.push({ label: "Tomorrow", slot: tomorrow });
  return out;
}

// One offer a day for the next five days, each from 09:00.
export function nextDaysOffers(length: number, today: string, events: readonly ClassEvent[], blocks: readonly UnitBlock[], given: SlotSettings = {}): SlotOffer[] {
  const settings = slotSettings(given);
  const out: SlotOffer[] = [];
  for (let n = 1; n <= 5; n++) {
    const date = addDays(today, n);
    const slot = findSlot({ date, from: 9 * 60, length, events, blocks, ...settings });
    if (!slot) continue;
    const day = instantOf(date, 0).getDay();
    out.push({ label: `${n === 1 ? "Tomorrow" : DAY_NAMES[day]} ${slot.start}`, slot });
  }
  return out;
}

// "Move all to tomorrow": places each waiting block on tomorrow and answers it missed. Answers how
// many moved and how many found no room.
export function moveAllToTomorrow(waiting: readonly UnitBlock[], now: Date, events: readonly ClassEvent[], given: SlotSettings = {}): { moved: number; stayed: number } {
  const tomorrow = addDays(localDay(now), 1);
  const settings = slotSettings(given);
  // The blocks kept before the move, and the copies placed so far; answering a block does not
  // change the time it takes.
  const busy = allBlocks();
  let moved = 0;
  const order = [...waiting].sort((a, b) => byTime(a.block, b.block));
  for (const { unit, block } of order) {
    const slot = findSlot({ date: tomorrow, from: 9 * 60, length: blockLength(block), events, blocks: busy, ...settings });
    if (!slot) continue;
    const copy = replanBlock(block, slot);
    patchBlock(unit, block.id, { outcome: "missed", pausedAt: undefined });
    putBlock(unit, copy);
    busy.push({ unit, block: copy });
    moved++;
  }
  return { moved, stayed: order.length - moved };
}

// Moving and swapping.

export function snapStart(start: number, length: number): number {
  return Math.max(0, Math.min(Math.round(start / 15) * 15, 1440 - Math.max(15, length)));
}

export function snapEnd(start: number, end: number): number {
  return Math.min(1440, Math.max(start + 15, Math.round(end / 15) * 15));
}

const isOpen = (b: StudyBlock) => !b.outcome;

// Moves an open block to a day and start (snapped), keeping its length. An exam-plan block becomes
// the student's own, so that the plan does not bring it back. Answers whether anything moved.
export function moveBlock(unit: string, id: string, date: string, start: number, length?: number): boolean {
  const block = readBlockMap()[unit]?.find((b) => b.id === id);
  if (!block || !isOpen(block)) return false;
  const len = Math.max(15, length ?? blockLength(block));
  const s = snapStart(start, len);
  const e = Math.min(1440, s + len);
  if (block.date === date && blockStart(block) === s && blockEnd(block) === e) return false;
  const moved: StudyBlock = { ...block, date, start: clockText(s), end: clockText(e), week: weekOfDate(date) };
  if (block.source === "exam") {
    moved.id = newOwnId();
    moved.source = "own";
    const map = readBlockMap();
    map[unit] = map[unit]!.filter((b) => b.id !== id);
    map[unit].push(moved);
    writeSkipped([...readSkipped(), id]);
    writeBlockMap(map);
  } else putBlock(unit, moved);
  return true;
}

export type Placeable = { kind: "block"; unit: string; id: string } | { kind: "break"; id: string };

interface Placed {
  date: string;
  start: number;
  end: number;
}

function placeOf(p: Placeable): Placed | null {
  if (p.kind === "block") {
    const b = readBlockMap()[p.unit]?.find((x) => x.id === p.id);
    return b && isOpen(b) ? { date: b.date, start: blockStart(b), end: blockEnd(b) } : null;
  }
  const b = listBreaks().find((x) => x.id === p.id);
  return b ? { date: b.date, start: clockMinutes(b.start) ?? 0, end: clockMinutes(b.end) ?? 0 } : null;
}

function placeAt(p: Placeable, date: string, start: number, length: number): void {
  const s = Math.max(0, Math.min(start, 1440 - length));
  if (p.kind === "block") {
    moveBlock(p.unit, p.id, date, s, length);
    return;
  }
  const b = listBreaks().find((x) => x.id === p.id);
  if (b) putBreak({ ...b, date, start: clockText(s), end: clockText(s + length) });
}

// Swaps two open blocks, a block and a break, or two breaks: each takes the other's day and start
// and keeps its own length. Answers whether anything changed.
export function swapItems(a: Placeable, b: Placeable): boolean {
  const pa = placeOf(a);
  const pb = placeOf(b);
  if (!pa || !pb) return false;
  if (pa.date === pb.date && pa.start === pb.start) return false;
  placeAt(a, pb.date, pb.start, pa.end - pa.start);
  placeAt(b, pa.date, pa.start, pb.end - pb.start);
  return true;
}

// Check-in actions.

export type CheckInAction = "start" | "more" | "pause" | "resume" | "done" | "partly" | "missed";
export const CHECK_IN_ACTIONS: readonly CheckInAction[] = ["start", "more", "pause", "resume", "done", "partly", "missed"];
const PAUSE_LIMIT = 720;

// The fields an action changes, or null when it changes nothing. A field given as undefined is to
// be removed.
export function checkIn(block: StudyBlock, action: CheckInAction, now: Date): Partial<StudyBlock> | null {
  switch (action) {
    case "start":
      return block.startedAt ? null : { startedAt: now.toISOString() };
    case "more": {
      const end = Math.min(1440, blockEnd(block) + 5);
      return end === blockEnd(block) ? null : { end: clockText(end) };
    }
    case "pause":
      return block.pausedAt ? null : { pausedAt: now.toISOString() };
    case "resume": {
      if (!block.pausedAt) return null;
      const paused = (now.getTime() - new Date(block.pausedAt).getTime()) / 60_000;
      // A pause left for more than half a day no longer counts, so it only ends.
      if (!Number.isFinite(paused) || paused >= PAUSE_LIMIT) return { pausedAt: undefined };
      const end = Math.min(1440, blockEnd(block) + Math.max(0, Math.ceil(paused)));
      return { end: clockText(end), pausedAt: undefined };
    }
    case "done":
    case "partly":
    case "missed":
      return { outcome: action, pausedAt: undefined };
  }
}

// Applies an action to a stored block; answers the block after it, or null when nothing changed.
export function applyCheckIn(unit: string, id: string, action: CheckInAction, now: Date = new Date()): StudyBlock | null {
  const block = readBlockMap()[unit]?.find((b) => b.id === id);
  if (!block) return null;
  const fields = checkIn(block, action, now);
  if (!fields) return null;
  patchBlock(unit, id, fields);
  return readBlockMap()[unit]?.find((b) => b.id === id) ?? null;
}

// One check-in request is held for the Planner's card until it is read.
export interface CheckInRequest {
  unit: string;
  id: string;
  action: "partly" | "missed";
}

let pendingRequest: CheckInRequest | null = null;

export function requestCheckIn(request: CheckInRequest): void {
  pendingRequest = request;
  fire(CHECK_IN_REQUEST_EVENT);
}

export function takeCheckInRequest(): CheckInRequest | null {
  const r = pendingRequest;
  pendingRequest = null;
  return r;
}

// Timing.

const pausedCounts = (b: StudyBlock, now: Date) => {
  if (!b.pausedAt) return false;
  const t = new Date(b.pausedAt).getTime();
  return Number.isFinite(t) && (now.getTime() - t) / 60_000 < PAUSE_LIMIT;
};

export const startOf = (b: StudyBlock) => instantOf(b.date, blockStart(b));
export const endOf = (b: StudyBlock) => instantOf(b.date, blockEnd(b));

export interface InProgress {
  entry: UnitBlock;
  soon: boolean;
}

export function blockInProgress(entries: readonly UnitBlock[], now: Date): InProgress | null {
  const open = entries.filter((e) => isOpen(e.block));
  const t = now.getTime();
  const live = open.find((e) => pausedCounts(e.block, now) || (startOf(e.block).getTime() <= t && t < endOf(e.block).getTime()));
  if (live) return { entry: live, soon: false };
  const soon = open
    .filter((e) => {
      const s = startOf(e.block).getTime();
      return s > t && s - t <= 10 * 60_000;
    })
    .sort((a, b) => startOf(a.block).getTime() - startOf(b.block).getTime())[0];
  return soon ? { entry: soon, soon: true } : null;
}

const stoppedAt = (b: StudyBlock, now: Date) => (pausedCounts(b, now) ? Math.min(now.getTime(), new Date(b.pausedAt!).getTime()) : now.getTime());

export const minutesLeft = (b: StudyBlock, now: Date) => Math.max(0, Math.ceil((endOf(b).getTime() - stoppedAt(b, now)) / 60_000));
export const minutesToStart = (b: StudyBlock, now: Date) => Math.max(0, Math.ceil((startOf(b).getTime() - now.getTime()) / 60_000));

export function progressOf(b: StudyBlock, now: Date): number {
  const s = startOf(b).getTime();
  const e = endOf(b).getTime();
  if (e <= s) return 0;
  return Math.min(1, Math.max(0, (stoppedAt(b, now) - s) / (e - s)));
}

export function waitingBlocks(entries: readonly UnitBlock[], now: Date): UnitBlock[] {
  const t = now.getTime();
  return entries
    .filter((e) => isOpen(e.block) && !pausedCounts(e.block, now) && endOf(e.block).getTime() <= t && t - endOf(e.block).getTime() <= 7 * 86_400_000)
    .sort((a, b) => endOf(b.block).getTime() - endOf(a.block).getTime());
}

export type BlockState = Outcome | "ask" | "now" | "later";

export function blockState(b: StudyBlock, now: Date): BlockState {
  if (b.outcome) return b.outcome;
  const t = now.getTime();
  if (endOf(b).getTime() <= t && !pausedCounts(b, now)) return "ask";
  if (t >= startOf(b).getTime()) return "now";
  return "later";
}

export function dayCounts(entries: readonly UnitBlock[], date: string): { total: number; done: number } {
  const day = entries.filter((e) => e.block.date === date);
  return { total: day.length, done: day.filter((e) => e.block.outcome === "done").length };
}

// The day plan.

export type PlanItem =
  | { kind: "class"; start: number; end: number; event: ClassEvent }
  | { kind: "block"; start: number; end: number; entry: UnitBlock }
  | { kind: "break"; start: number; end: number; brk: StudyBreak }
  | { kind: "rest"; start: number; end: number }
  | { kind: "free"; start: number; end: number }
  | { kind: "now"; start: number; end: number };

const KIND_ORDER: Record<PlanItem["kind"], number> = { class: 0, block: 1, break: 2, rest: 3, free: 4, now: 5 };
export const FREE_SHOWN_FROM = 45;

export interface DayPlanInput {
  date: string;
  isToday: boolean;
  now: Date;
  events: readonly ClassEvent[];
  blocks: readonly UnitBlock[];
  hours: StudyHours;
  breakMin: number;
  breaks: readonly StudyBreak[];
  past?: boolean;
}

export function dayPlan(p: DayPlanInput): PlanItem[] {
  const nowMin = minuteOfDay(p.now);
  const classes = eventMinutes(p.date, p.events).map((x): PlanItem => ({ kind: "class", start: x.start, end: x.end, event: x.event }));
  const blocks = p.blocks.filter((e) => e.block.date === p.date).map((entry): PlanItem => ({ kind: "block", start: blockStart(entry.block), end: blockEnd(entry.block), entry }));
  const breaks = p.breaks.filter((b) => b.date === p.date).map((brk): PlanItem => ({ kind: "break", start: clockMinutes(brk.start) ?? 0, end: clockMinutes(brk.end) ?? 0, brk }));
  const items: PlanItem[] = [...classes, ...blocks, ...breaks];
  const past = p.past ?? false;
  if (!past) {
    const from = p.isToday ? Math.max(p.hours.start, up15(nowMin)) : p.hours.start;
    const busy = blockedTime(p.date, p.events, p.blocks, p.breakMin, p.breaks);
    for (const [a, b] of from < p.hours.end ? freeGaps(busy, from, p.hours.end) : []) {
      const s = up5(a);
      const e = down5(b);
      if (e - s >= FREE_SHOWN_FROM) items.push({ kind: "free", start: s, end: e });
    }
    if (p.breakMin > 0) {
      const busySpans = [...classes, ...blocks];
      const rests: PlanItem[] = [];
      for (const stretch of busySpans) {
        const t = stretch.end;
        if (busySpans.some((x) => x.start <= t && x.end > t) || breaks.some((x) => x.start <= t && x.end > t)) continue;
        const next = items.filter((x) => x.start > t).reduce((m, x) => Math.min(m, x.start), Infinity);
        if (next === Infinity) continue;
        if (breaks.some((x) => x.start >= t && x.start < t + p.breakMin)) continue;
        if (rests.some((x) => x.start === t)) continue;
        rests.push({ kind: "rest", start: t, end: Math.min(t + p.breakMin, next) });
      }
      items.push(...rests);
    }
  }
  items.sort((a, b) => a.start - b.start || KIND_ORDER[a.kind] - KIND_ORDER[b.kind]);
  if (p.isToday) {
    const live = items.some((x) => (x.kind === "class" || x.kind === "block") && x.start <= nowMin && nowMin < x.end);
    if (!live) {
      const at = items.findIndex((x) => x.start >= nowMin);
      const marker: PlanItem = { kind: "now", start: nowMin, end: nowMin };
      if (at < 0) items.push(marker);
      else items.splice(at, 0, marker);
    }
  }
  return items;
}

// Effort figures.

export function streak(entries: readonly UnitBlock[], today: string): number {
  const doneDays = new Set(entries.filter((e) => e.block.outcome === "done").map((e) => e.block.date));
  let day = doneDays.has(today) ? today : addDays(today, -1);
  let n = 0;
  while (doneDays.has(day)) {
    n++;
    day = addDays(day, -1);
  }
  return n;
}

export function usualDay(entries: readonly UnitBlock[], today: string): number | null {
  const first = addDays(today, -28);
  const perDay = new Map<string, number>();
  for (const { block } of entries) {
    if (block.date < first || block.date >= today) continue;
    perDay.set(block.date, (perDay.get(block.date) ?? 0) + (block.outcome === "done" ? blockLength(block) : 0));
  }
  if (perDay.size < 3) return null;
  const values = [...perDay.values()].sort((a, b) => a - b);
  const mid = values.length / 2;
  const median = values.length % 2 ? values[Math.floor(mid)]! : (values[mid - 1]! + values[mid]!) / 2;
  return Math.round(median / 15) * 15;
}

export const plannedMinutes = (entries: readonly UnitBlock[], date: string) => entries.filter((e) => e.block.date === date).reduce((s, e) => s + blockLength(e.block), 0);
export const doneMinutes = (entries: readonly UnitBlock[], date: string) =>
  entries.filter((e) => e.block.date === date && e.block.outcome === "done").reduce((s, e) => s + blockLength(e.block), 0);

export function isHeavy(planned: number, usual: number | null): boolean {
  return usual !== null && usual >= 30 && planned - usual >= 60 && planned >= usual * 1.3;
}

export function weekMinutes(entries: readonly UnitBlock[], monday: string): { studied: number; planned: number } {
  let studied = 0;
  let planned = 0;
  for (let i = 0; i < 7; i++) {
    const date = addDays(monday, i);
    studied += doneMinutes(entries, date);
    planned += plannedMinutes(entries, date);
  }
  return { studied, planned };
}

export function mondayOf(date: string): string {
  const day = dayOfText(date);
  return day === null ? date : textOfDay(snapToMonday(day));
}
