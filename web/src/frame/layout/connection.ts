import type { LiveState } from "../data";

// The header's connection indicator as words: which sources need attention, else how the live
// connection stands.

export type SourceName = "Canvas" | "Timetable" | "Calendar feed" | "AI";
export type SourceState = "attention" | "connected" | "off";

export interface ConnectionSource {
  name: SourceName;
  state: SourceState;
}

export type IndicatorKind = "attention" | "syncing" | "synced" | "off";

export interface Indicator {
  kind: IndicatorKind;
  text: string;
  tooltip: string;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

// How long ago `then` was: "just now", "<n> min ago", "<n> h ago", "yesterday", "<n> days ago".
// A time in the future reads as just now.
export function timeAgo(then: Date, now: Date): string {
  const ms = Math.max(0, now.getTime() - then.getTime());
  if (ms < MINUTE) return "just now";
  if (ms < HOUR) return `${Math.floor(ms / MINUTE)} min ago`;
  if (ms < DAY) return `${Math.floor(ms / HOUR)} h ago`;
  const days = Math.floor(ms / DAY);
  return days === 1 ? "yesterday" : `${days} days ago`;
}

// "A", "A and B", "A, B and C".
export function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? "";
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

function syncedAt(live: LiveState): Date | null {
  if (!live.syncedAt) return null;
  const at = new Date(live.syncedAt);
  return Number.isNaN(at.getTime()) ? null : at;
}

export function connectionIndicator(sources: readonly ConnectionSource[], live: LiveState, now: Date): Indicator {
  const attention = sources.filter((s) => s.state === "attention").map((s) => s.name);
  if (attention.length > 0) {
    const tooltip =
      attention.length === 1
        ? `${attention[0]} needs attention. Open Connections to fix it.`
        : `${joinNames(attention)} need attention. Open Connections to fix it.`;
    return { kind: "attention", text: "Needs attention", tooltip };
  }
  let kind: IndicatorKind;
  let text: string;
  if (live.state === "syncing") {
    kind = "syncing";
    text = "Syncing";
  } else if (live.state === "live") {
    const at = syncedAt(live);
    kind = "synced";
    text = at ? `Synced ${timeAgo(at, now)}` : "Connected";
  } else {
    kind = "off";
    text = "Not connected";
  }
  return { kind, text, tooltip: text };
}
