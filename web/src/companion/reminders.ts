// The reminders the main window posts as notifications each minute: a class about to start, work
// due soon, a released mark, study blocks starting and just over, and a few fresh Canvas items.
// Each reminder has an id native code remembers, so it is posted once however often it is built.
import { dayStart, localMoment, type ContentBlock } from "./notchContent";

export interface Reminder {
  id: string;
  title: string;
  body: string;
  at: number;
}

export interface ReminderClass {
  key: string;
  title: string;
  unit: string | null;
  start: string;
  location?: string;
}

export interface ReminderAssessment {
  id: string;
  unit: string;
  name: string;
  due: string | null;
  status: string;
  mark?: number | string | null;
}

export interface CanvasItem {
  kind: "announcement" | "message";
  id: string;
  unit: string | null;
  title: string;
  // Epoch ms of its last activity.
  at: number;
  sender?: string | null;
}

const MINUTE = 60_000;

const isoDate = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

export function timePhrase(minutes: number): string {
  const m = Math.round(minutes);
  if (m <= 1) return "in a minute";
  if (m < 60) return `in ${m} minutes`;
  const h = Math.round(m / 60);
  if (h === 1) return "in an hour";
  if (h < 24) return `in ${h} hours`;
  return "tomorrow";
}

// "Within": later than now and at most that many minutes away.
const within = (at: number, now: number, minutes: number) => at > now && at - now <= minutes * MINUTE;

export function timetableReminders(input: {
  now: Date;
  classes: readonly ReminderClass[];
  assessments: readonly ReminderAssessment[];
  blocks: readonly ContentBlock[];
  label: (unit: string) => string;
}): Reminder[] {
  const now = input.now.getTime();
  const today = dayStart(input.now);
  const out: Reminder[] = [];
  for (const c of input.classes) {
    const at = Date.parse(c.start);
    if (!Number.isFinite(at) || !within(at, now, 15)) continue;
    const title = `${c.unit ? input.label(c.unit) : c.title} ${timePhrase((at - now) / MINUTE)}`;
    out.push({ id: `class:${c.key}:${isoDate(at)}`, title, body: c.location ? `${title}, ${c.location}` : title, at });
  }
  for (const a of input.assessments) {
    if (a.status === "submitted" || a.status === "marked" || !a.due) continue;
    const at = Date.parse(a.due);
    if (!Number.isFinite(at) || !within(at, now, 1440)) continue;
    // Worded by the local date: later today is "due today", only tomorrow's date is "due tomorrow".
    const when = dayStart(new Date(at)) === today ? "due today" : "due tomorrow";
    out.push({ id: `due:${a.id}`, title: `${input.label(a.unit)} ${when}`, body: a.name, at });
  }
  for (const a of input.assessments) {
    if (a.status !== "marked" || a.mark === null || a.mark === undefined || a.mark === "") continue;
    const unit = input.label(a.unit);
    out.push({ id: `mark:${a.id}`, title: `${unit} mark released`, body: `A mark is out for ${unit}. Open Tuvora to see it.`, at: now });
  }
  for (const b of input.blocks) {
    const start = localMoment(b.date, b.start);
    const end = localMoment(b.date, b.end);
    if (!Number.isFinite(start) || !Number.isFinite(end)) continue;
    const unit = b.unit ? input.label(b.unit) : null;
    if (within(start, now, 10)) {
      const phrase = timePhrase((start - now) / MINUTE);
      const title = unit ? `${unit} study block ${phrase}` : `Study block ${phrase}`;
      const goal = b.goal?.trim();
      out.push({ id: `block:${b.id}:${isoDate(start)}`, title, body: goal ? `${title}. Done by the end: ${goal}` : title, at: start });
    }
    if (!b.answered && end <= now && now - end <= 15 * MINUTE) {
      const title = unit ? `${unit} study block over` : "Study block over";
      out.push({ id: `block-end:${b.id}:${isoDate(end)}`, title, body: `Did you finish "${title}"? Tick it off in Tuvora.`, at: end });
    }
  }
  return out.sort((a, b) => a.at - b.at);
}

export const CANVAS_PER_DAY = 3;

// Unread Canvas items of the last day, newest first, as many as today's allowance has left.
export function canvasReminders(input: { now: Date; items: readonly CanvasItem[]; spentToday: number; label: (unit: string) => string }): Reminder[] {
  const now = input.now.getTime();
  const left = Math.max(0, CANVAS_PER_DAY - input.spentToday);
  return input.items
    .filter((i) => i.at <= now && now - i.at <= 1440 * MINUTE)
    .sort((a, b) => b.at - a.at || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
    .slice(0, left)
    .map((i) =>
      i.kind === "announcement"
        ? { id: i.id, title: `${i.unit ?? "Canvas"} announcement`, body: i.title, at: i.at }
        : {
            id: `${i.id}:${i.at}`,
            title: i.unit ? `${input.label(i.unit)} message` : "Canvas message",
            body: i.sender ? `From ${i.sender}. Open Tuvora to read it.` : "Open Tuvora to read it.",
            at: i.at,
          },
    );
}

export const minutesSinceMidnight = (now: Date) => now.getHours() * 60 + now.getMinutes();
