import { calendarDaysBetween, clock24, shortDate, type Assessment, type AssessmentKind, type AssessmentStatus } from "../frame";
import { classify, isOpen, KINDS, STATUS_LABELS } from "./assessments";

// The rows of Deadlines: every assessment, with exam details attached where the exam timetable or
// the student gave them, each with the status it shows (an exam counts as sat once its time has
// passed), and the filters, order, summary and status moves the list and the board share.

export interface ExamDetails {
  name: string;
  venue: string;
  seat: string;
  conditions: string;
  source: "manual" | "timetable" | "student";
}

// A unit's exam entry as the exam details store keeps it.
export interface ExamEntry extends ExamDetails {
  unit: string;
  // An ISO 8601 instant, or null when the sitting is not out yet.
  when: string | null;
  final?: boolean;
}

export interface DeadlineRow {
  id: string;
  assessment: Assessment;
  source: "manual" | "canvas" | "exam";
  kind: AssessmentKind;
  due: Date | null;
  open: boolean;
  exam?: ExamDetails;
  datedBySitting?: boolean;
}

const dateOf = (iso: string | null | undefined): Date | null => {
  if (!iso) return null;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : d;
};

const sameName = (a: string, b: string) => a.trim().toLowerCase().replace(/\s+/g, " ") === b.trim().toLowerCase().replace(/\s+/g, " ");

export function buildRows(assessments: readonly Assessment[], exams: readonly ExamEntry[] = []): DeadlineRow[] {
  const rows: DeadlineRow[] = assessments.map((a) => {
    const kind = classify(a);
    const row: DeadlineRow = { id: a.id, assessment: a, source: a.manual ? "manual" : "canvas", kind, due: dateOf(a.due), open: isOpen(a) };
    if (a.manual && kind === "exam") row.exam = { name: a.name, venue: (a.note ?? "").trim(), seat: "", conditions: "", source: "manual" };
    return row;
  });
  for (const entry of exams) {
    if (entry.source === "manual" || (!entry.when && !entry.venue && !entry.seat)) continue;
    const candidates = rows.filter((r) => r.assessment.unit === entry.unit && r.kind === "exam" && !r.exam);
    const target =
      candidates.find((r) => sameName(r.assessment.name, entry.name)) ??
      candidates.find((r) => r.assessment.final) ??
      (candidates.length === 1 ? candidates[0] : undefined) ??
      candidates.find((r) => r.due === null);
    const details: ExamDetails = { name: entry.name, venue: entry.venue, seat: entry.seat, conditions: entry.conditions, source: entry.source };
    const when = dateOf(entry.when);
    if (target) {
      target.exam = details;
      if (when) {
        target.due = when;
        target.datedBySitting = true;
      }
      continue;
    }
    if (!when) continue;
    const id = `exam:${entry.unit}`;
    const assessment: Assessment = { id, unit: entry.unit, name: entry.name || "Final exam", due: when.toISOString(), weight: null, ai: "no", status: "todo", mark: null, kind: "exam" };
    rows.push({ id, assessment, source: "exam", kind: "exam", due: when, open: true, exam: details, datedBySitting: true });
  }
  return rows;
}

export const isSat = (row: DeadlineRow, now: Date) => row.kind === "exam" && row.due !== null && row.due.getTime() < now.getTime();

export function derivedStatus(row: DeadlineRow, now: Date): AssessmentStatus {
  if (isSat(row, now) && row.open) return "submitted";
  return row.assessment.status;
}

export const openForLists = (row: DeadlineRow, now: Date) => row.open && !isSat(row, now);

export type StatusFilter = "all" | "open" | "done" | AssessmentStatus;

export interface Filters {
  unit: string | null;
  week: boolean;
  aiAllowed: boolean;
  kinds: readonly AssessmentKind[];
  status: StatusFilter;
  text: string;
}

export const DEFAULT_FILTERS: Filters = { unit: null, week: false, aiAllowed: false, kinds: KINDS, status: "open", text: "" };

const AI_ALLOWED = new Set(["limited", "allowed-acknowledge", "allowed"]);
const examsOnly = (kinds: readonly AssessmentKind[]) => kinds.length === 1 && kinds[0] === "exam";
const allKinds = (kinds: readonly AssessmentKind[]) => KINDS.every((k) => kinds.includes(k));

// The filters hidden behind "Filters": a kind choice other than all or exams only, and a list status
// other than open and done.
export function hiddenFilterCount(f: Filters): number {
  return (allKinds(f.kinds) || examsOnly(f.kinds) ? 0 : 1) + (f.status === "open" || f.status === "done" ? 0 : 1);
}

export function isDefault(f: Filters): boolean {
  return f.unit === null && !f.week && !f.aiAllowed && allKinds(f.kinds) && f.status === "open" && f.text.trim() === "";
}

export function passes(row: DeadlineRow, f: Filters, now: Date, withStatus = true): boolean {
  const a = row.assessment;
  if (f.unit !== null && a.unit !== f.unit) return false;
  if (f.week) {
    if (!row.open || !row.due) return false;
    const days = calendarDaysBetween(now, row.due);
    if (days < 0 || days > 7 || row.due.getTime() < now.getTime()) return false;
  }
  if (f.aiAllowed && !AI_ALLOWED.has(a.ai ?? "")) return false;
  if (!f.kinds.includes(row.kind)) return false;
  const text = f.text.trim().toLowerCase();
  if (text && ![a.name, a.unit, a.note ?? ""].some((s) => s.toLowerCase().includes(text))) return false;
  if (!withStatus) return true;
  switch (f.status) {
    case "all":
      return true;
    case "open":
      return openForLists(row, now);
    case "done":
      return !openForLists(row, now);
    default:
      return derivedStatus(row, now) === f.status;
  }
}

// By due time, undated last; ties by weight (heavier first), unit, then name. The finished views
// run newest first.
export function sortRows(rows: readonly DeadlineRow[], status: StatusFilter = "open"): DeadlineRow[] {
  const newestFirst = status === "done" || status === "submitted" || status === "marked";
  return [...rows].sort((x, y) => {
    if (!x.due || !y.due) return x.due ? -1 : y.due ? 1 : byTie(x, y);
    const d = x.due.getTime() - y.due.getTime();
    if (d !== 0) return newestFirst ? -d : d;
    return byTie(x, y);
  });
}

function byTie(x: DeadlineRow, y: DeadlineRow): number {
  const w = (y.assessment.weight ?? 0) - (x.assessment.weight ?? 0);
  if (w !== 0) return w;
  return x.assessment.unit.localeCompare(y.assessment.unit) || x.assessment.name.localeCompare(y.assessment.name);
}

// The first open, unsat row that is neither an exam nor an exam entry.
export function nextDue(rows: readonly DeadlineRow[], now: Date): DeadlineRow | null {
  return sortRows(rows).find((r) => openForLists(r, now) && r.kind !== "exam" && r.source !== "exam") ?? null;
}

const HOUR = 3_600_000;

export function summaryLine(rows: readonly DeadlineRow[], shown: number, f: Filters, now: Date): string {
  if (rows.length === 0) return "";
  const parts: string[] = [];
  const filtered = !isDefault(f);
  const open = rows.filter((r) => openForLists(r, now));
  if (filtered) parts.push(`${shown} of ${rows.length}`);
  else parts.push(open.length === 0 ? "Nothing left this semester" : `${open.length} left this semester`);
  const week = rows.filter((r) => passes(r, { ...DEFAULT_FILTERS, week: true }, now, false)).length;
  if (week > 0 || !filtered) parts.push(`${week} in the next 7 days`);
  const soon = open.filter((r) => r.due && r.due.getTime() - now.getTime() <= 48 * HOUR).length;
  if (soon > 0) parts.push(`${soon} due in 48 h`);
  const doing = rows.filter((r) => r.open && r.assessment.status === "doing").length;
  if (doing > 0) parts.push(`${doing} in progress`);
  return parts.join(" · ");
}

export type Move = { ok: true; toast: string } | { ok: false; reason: string | null };

// Whether a row may move to a status, and the toast or the reason. `lock` is the provider's status
// lock for the row.
export function checkMove(row: DeadlineRow, to: AssessmentStatus, now: Date, lock: string | null, unitName: string): Move {
  if (derivedStatus(row, now) === to) return { ok: false, reason: null };
  if (lock) return { ok: false, reason: lock };
  if (row.source === "exam") return { ok: false, reason: "It comes from the exam timetable, so there is no status to change." };
  if (row.kind === "exam") {
    if (to !== "todo" && to !== "marked") return { ok: false, reason: "An exam is sat, not started or submitted." };
    if (to === "todo" && isSat(row, now)) return { ok: false, reason: "It has been sat, so it can only be marked." };
  }
  return { ok: true, toast: `${unitName} ${row.assessment.name}: ${STATUS_LABELS[to]}` };
}

// The status word a row shows: "Done" for a sat exam still open, "Overdue" for an open row past due.
export function statusWord(row: DeadlineRow, now: Date): string {
  if (row.open && isSat(row, now)) return "Done";
  if (row.source === "exam") return isSat(row, now) ? "Done" : STATUS_LABELS.todo;
  if (row.open && row.due && row.due.getTime() < now.getTime()) return "Overdue";
  return STATUS_LABELS[row.assessment.status];
}

// Simple extensions and special consideration.

const HOLIDAYS: Readonly<Record<string, string>> = {
  "2026-01-01": "New Year's Day",
  "2026-01-26": "Australia Day",
  "2026-04-03": "Good Friday",
  "2026-04-04": "Easter Saturday",
  "2026-04-05": "Easter Sunday",
  "2026-04-06": "Easter Monday",
  "2026-04-25": "Anzac Day",
  "2026-04-27": "Additional Day (Anzac Day)",
  "2026-06-08": "King's Birthday",
  "2026-10-05": "Labour Day",
  "2026-12-25": "Christmas Day",
  "2026-12-26": "Boxing Day",
  "2026-12-28": "Additional Day (Boxing Day)",
  "2027-01-01": "New Year's Day",
  "2027-01-26": "Australia Day",
  "2027-03-26": "Good Friday",
  "2027-03-27": "Easter Saturday",
  "2027-03-28": "Easter Sunday",
  "2027-03-29": "Easter Monday",
  "2027-04-25": "Anzac Day",
  "2027-04-26": "Additional Day (Anzac Day)",
  "2027-06-14": "King's Birthday",
  "2027-10-04": "Labour Day",
  "2027-12-25": "Christmas Day",
  "2027-12-26": "Boxing Day",
  "2027-12-27": "Additional Day (Christmas Day)",
  "2027-12-28": "Additional Day (Boxing Day)",
};

const pad = (n: number) => String(n).padStart(2, "0");
const dayKey = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n, d.getHours(), d.getMinutes());
const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const yearListed = (year: number) => Object.keys(HOLIDAYS).some((k) => k.startsWith(`${year}-`));

export function isBusinessDay(d: Date): boolean {
  const w = d.getDay();
  return w !== 0 && w !== 6 && !(dayKey(d) in HOLIDAYS);
}

export type Eligibility = { eligible: true; text: string; days: number } | { eligible: false; text: string };

export function extensionEligibility(row: DeadlineRow): Eligibility {
  if (row.kind === "exam") return { eligible: false, text: "Exams cannot get a simple extension. Special consideration covers them." };
  if (row.assessment.groupWork) return { eligible: false, text: "Group work cannot get a simple extension. Special consideration covers it." };
  if (!row.due) return { eligible: false, text: "There is no due date yet, so there is no extension window." };
  return { eligible: true, days: 5, text: "You can request a simple extension of up to 5 calendar days, in the 5 days up to the due date." };
}

export interface ExtensionDates {
  // Null when the row is not eligible.
  window: { opens: Date; closes: Date; phase: "not-open" | "open" | "closed" } | null;
  special: Date;
  specialYearListed: boolean;
}

export function extensionDates(row: DeadlineRow, now: Date): ExtensionDates | null {
  if (!row.due) return null;
  const due = row.due;
  let window: ExtensionDates["window"] = null;
  if (extensionEligibility(row).eligible) {
    const opens = new Date(due.getFullYear(), due.getMonth(), due.getDate() - 4, 0, 1);
    const t = now.getTime();
    const phase = t < opens.getTime() ? "not-open" : t <= due.getTime() ? "open" : "closed";
    window = { opens, closes: due, phase };
  }
  let day = startOfDay(due);
  for (let n = 0; n < 3; ) {
    day = addDays(day, 1);
    if (isBusinessDay(day)) n++;
  }
  const special = new Date(day.getFullYear(), day.getMonth(), day.getDate(), 23, 59);
  return { window, special, specialYearListed: yearListed(special.getFullYear()) };
}

export function extensionTexts(row: DeadlineRow, now: Date): { extension: string; special: string } | null {
  const dates = extensionDates(row, now);
  if (!dates) return null;
  const at = (d: Date) => `${shortDate(d)}, ${clock24(d)}`;
  const eligibility = extensionEligibility(row);
  let extension = eligibility.text;
  if (dates.window) {
    const { opens, closes, phase } = dates.window;
    extension =
      phase === "not-open"
        ? `Simple extension: you can ask from ${shortDate(opens)} until ${at(closes)}, for up to 5 days.`
        : phase === "open"
          ? `Simple extension: you can ask now, until ${at(closes)}, for up to 5 days.`
          : `The simple extension window closed ${at(closes)}.`;
  }
  const special =
    now.getTime() > dates.special.getTime()
      ? `Special consideration closed ${shortDate(dates.special)}, 11:59 pm.`
      : `Special consideration: apply by ${shortDate(dates.special)}, 11:59 pm.${dates.specialYearListed ? "" : " (weekends skipped; that year's public holidays are not listed yet)"}`;
  return { extension, special };
}

export type StripMark = "window" | "due" | "special" | "plain";

export interface StripDay {
  date: Date;
  mark: StripMark;
  today: boolean;
}

// The day strip: from two days before the window opens (six before the due day without a window)
// to the day after special consideration closes, stretched to today when it is at most 7 days out.
export function dayStrip(row: DeadlineRow, now: Date): StripDay[] {
  const dates = extensionDates(row, now);
  if (!dates || !row.due) return [];
  const dueDay = startOfDay(row.due);
  const specialDay = startOfDay(dates.special);
  let first = dates.window ? addDays(startOfDay(dates.window.opens), -2) : addDays(dueDay, -6);
  let last = addDays(specialDay, 1);
  const today = startOfDay(now);
  if (today < first && calendarDaysBetween(today, first) <= 7) first = today;
  if (today > last && calendarDaysBetween(last, today) <= 7) last = today;
  const out: StripDay[] = [];
  for (let d = first; d <= last; d = addDays(d, 1)) {
    let mark: StripMark = "plain";
    if (dates.window && d >= startOfDay(dates.window.opens) && d < dueDay) mark = "window";
    else if (dayKey(d) === dayKey(dueDay)) mark = "due";
    else if (d > dueDay && d <= specialDay) mark = "special";
    out.push({ date: d, mark, today: dayKey(d) === dayKey(today) });
  }
  return out;
}

// The due cell of the list.
export function dueCell(row: DeadlineRow, now: Date, relative: { text: string; urgency: string }): string {
  if (!row.due) return row.kind === "exam" ? "Date not out yet" : "No due date";
  if (!row.open) return shortDate(row.due);
  if (row.due.getTime() < now.getTime()) return relative.text;
  if (relative.urgency === "urgent") return `${shortDate(row.due).split(" ")[0]}, ${relative.text}`;
  return shortDate(row.due);
}
