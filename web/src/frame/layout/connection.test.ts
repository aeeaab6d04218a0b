import { describe, expect, it } from "vitest";
import { emptyLiveState, type LiveState } from "../data";
import { connectionIndicator, joinNames, timeAgo, type ConnectionSource } from "./connection";

const NOW = new Date(2026, 2, 9, 10, 0, 0);
const ago = (ms: number) => new Date(NOW.getTime() - ms);
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe("time ago", () => {
  it.each([
    ["now", 0, "just now"],
    ["59 s", 59_999, "just now"],
    ["one minute", MIN, "1 min ago"],
    ["59 minutes", 59 * MIN + 59_000, "59 min ago"],
    ["one hour", HOUR, "1 h ago"],
    ["23 hours", 23 * HOUR + 59 * MIN, "23 h ago"],
    ["one day", DAY, "yesterday"],
    ["a day and a half", DAY + 12 * HOUR, "yesterday"],
    ["two days", 2 * DAY, "2 days ago"],
    ["the future", -5 * MIN, "just now"],
  ])("%s", (_name, ms, expected) => {
    expect(timeAgo(ago(ms), NOW)).toBe(expected);
  });
});

describe("names joined", () => {
  it.each([
    [[], ""],
    [["Canvas"], "Canvas"],
    [["Canvas", "AI"], "Canvas and AI"],
    [["Canvas", "Timetable", "AI"], "Canvas, Timetable and AI"],
  ])("%j", (names, expected) => {
    expect(joinNames(names)).toBe(expected);
  });
});

const live = (over: Partial<LiveState>): LiveState => ({ ...emptyLiveState(true), ...over });
const src = (name: ConnectionSource["name"], state: ConnectionSource["state"]): ConnectionSource => ({ name, state });

describe("connection indicator", () => {
  it.each<[string, ConnectionSource[], LiveState, { kind: string; text: string; tooltip: string }]>([
    [
      "one source needing attention",
      [src("Canvas", "attention"), src("AI", "connected")],
      live({ state: "live" }),
      { kind: "attention", text: "Needs attention", tooltip: "Canvas needs attention. Open Connections to fix it." },
    ],
    [
      "Canvas failing and the AI key rejected",
      [src("Canvas", "attention"), src("Timetable", "connected"), src("AI", "attention")],
      live({ state: "error" }),
      { kind: "attention", text: "Needs attention", tooltip: "Canvas and AI need attention. Open Connections to fix it." },
    ],
    [
      "three sources",
      [src("Canvas", "attention"), src("Calendar feed", "attention"), src("AI", "attention")],
      live({ state: "live" }),
      { kind: "attention", text: "Needs attention", tooltip: "Canvas, Calendar feed and AI need attention. Open Connections to fix it." },
    ],
    ["syncing", [src("Canvas", "connected")], live({ state: "syncing" }), { kind: "syncing", text: "Syncing", tooltip: "Syncing" }],
    [
      "live with a sync time",
      [],
      live({ state: "live", syncedAt: ago(5 * MIN).toISOString() }),
      { kind: "synced", text: "Synced 5 min ago", tooltip: "Synced 5 min ago" },
    ],
    ["live without a sync time", [], live({ state: "live" }), { kind: "synced", text: "Connected", tooltip: "Connected" }],
    ["live with an unreadable sync time", [], live({ state: "live", syncedAt: "soon" }), { kind: "synced", text: "Connected", tooltip: "Connected" }],
    ["empty", [src("Canvas", "off")], live({ state: "empty" }), { kind: "off", text: "Not connected", tooltip: "Not connected" }],
    ["error without a source in trouble", [], live({ state: "error" }), { kind: "off", text: "Not connected", tooltip: "Not connected" }],
  ])("%s", (_name, sources, state, expected) => {
    expect(connectionIndicator(sources, state, NOW)).toEqual(expected);
  });
});
