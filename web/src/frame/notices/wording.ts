import { calendarDaysBetween, clock24, localDay, shortDate } from "../dates";
import { parseDay } from "../term";
import type { ChangeItem } from "./digest";

// How changes read: the rows of "What changed", their times and the section's heading; and the
// small shared rules kept with the notices: Canvas page addresses and the Canvas token's expiry.

const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

const valid = (iso: string | null | undefined): Date | null => {
  if (!iso) return null;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : d;
};

// Today "14:05", one day ago "Yesterday", within a week the short weekday, else the short date,
// with the year when it is not this year's.
export function rowTime(iso: string, now: Date): string {
  const d = valid(iso);
  if (!d) return "";
  const days = calendarDaysBetween(d, now);
  if (days <= 0) return clock24(d);
  if (days === 1) return "Yesterday";
  if (days < 7) return WEEKDAYS[d.getDay()]!;
  return d.getFullYear() === now.getFullYear() ? shortDate(d) : `${shortDate(d)} ${d.getFullYear()}`;
}

export function changedHeading(since: string | null, now: Date): string {
  const d = valid(since);
  if (!d) return "What changed";
  const days = calendarDaysBetween(d, now);
  if (days <= 0) return "What changed today";
  if (days === 1) return "What changed since yesterday";
  if (days < 7) return `What changed since ${WEEKDAYS[d.getDay()]}`;
  return `What changed since ${shortDate(d)}`;
}

export type ChangeRow =
  | { kind: "files"; key: string; unit: string; count: number; lead: string; detail: string; at: string; ids: string[] }
  | { kind: "file" | "mark" | "moved" | "announcement"; key: string; item: ChangeItem; lead: string; detail: string; at: string };

const dateWord = (iso: string | null) => {
  const d = valid(iso);
  return d ? shortDate(d) : "";
};

// One row per change, except that a unit's new files become one row when there are 3 or more.
export function changeRows(items: readonly ChangeItem[]): ChangeRow[] {
  const filesByUnit = new Map<string, ChangeItem[]>();
  for (const item of items) if (item.kind === "file") filesByUnit.set(item.unit, [...(filesByUnit.get(item.unit) ?? []), item]);
  const grouped = new Set<string>();
  const rows: ChangeRow[] = [];
  for (const item of items) {
    switch (item.kind) {
      case "file": {
        const group = filesByUnit.get(item.unit)!;
        if (group.length >= 3) {
          if (grouped.has(item.unit)) break;
          grouped.add(item.unit);
          rows.push({
            kind: "files",
            key: `files:${item.unit}`,
            unit: item.unit,
            count: group.length,
            lead: `${group.length} new files`,
            detail: ` ${item.unit}: ${group[0]!.title} and ${group.length - 1} more`,
            at: group[0]!.at,
            ids: group.map((g) => g.id),
          });
        } else rows.push({ kind: "file", key: item.id, item, lead: "New file", detail: ` ${item.unit} ${item.title}`, at: item.at });
        break;
      }
      case "mark":
        rows.push({ kind: "mark", key: item.id, item, lead: "Mark released", detail: ` for ${item.unit} ${item.title}`, at: item.at });
        break;
      case "moved":
        rows.push(
          item.from && valid(item.from)
            ? { kind: "moved", key: item.id, item, lead: "Due date moved", detail: ` ${item.unit} ${item.title}, ${dateWord(item.from)} → ${dateWord(item.to)}`, at: item.at }
            : { kind: "moved", key: item.id, item, lead: "Due date set", detail: ` ${item.unit} ${item.title}, ${dateWord(item.to)}`, at: item.at },
        );
        break;
      case "announcement":
        rows.push({ kind: "announcement", key: item.id, item, lead: "Announcement", detail: ` ${item.unit}: ${item.title}`, at: item.at });
        break;
    }
  }
  return rows;
}

function canvasOrigin(base: string | null | undefined): string | null {
  if (!base) return null;
  try {
    const url = new URL(base);
    if (url.protocol !== "https:" || url.username !== "" || url.password !== "" || url.hostname === "") return null;
    return url.origin;
  } catch {
    return null;
  }
}

const digits = (id: string | number | null | undefined) => (id !== null && id !== undefined && /^\d+$/.test(String(id)) ? String(id) : null);

export function courseAnnouncementsPage(base: string | null | undefined, courseId: string | number | null | undefined): string | null {
  const origin = canvasOrigin(base);
  const id = digits(courseId);
  return origin && id ? `${origin}/courses/${id}/announcements` : null;
}

export function conversationPage(base: string | null | undefined, conversationId: string | number | null | undefined): string | null {
  const origin = canvasOrigin(base);
  const id = digits(conversationId);
  return origin && id ? `${origin}/conversations/${id}` : null;
}

export type TokenExpiry =
  | { kind: "expired"; days: number }
  | { kind: "soon"; days: number; words: string }
  | { kind: "ok"; days: number }
  | { kind: "unknown" };

// A stored "YYYY-MM-DD" against today, in whole days.
export function tokenExpiry(stored: string | null | undefined, now: Date): TokenExpiry {
  const date = parseDay(stored);
  if (!date) return { kind: "unknown" };
  const days = calendarDaysBetween(now, date);
  if (days < 0) return { kind: "expired", days };
  if (days <= 7) return { kind: "soon", days, words: days === 0 ? "today" : days === 1 ? "tomorrow" : `in ${days} days` };
  return { kind: "ok", days };
}

// Today plus 90 days, as stored.
export function suggestedTokenExpiry(now: Date): string {
  return localDay(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 90));
}
