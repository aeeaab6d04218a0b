import { describe, expect, it } from "vitest";
import {
  blockBox,
  blockRoom,
  classesOfDay,
  dropOf,
  gridHours,
  mapsLink,
  monthWeeks,
  moveStart,
  pressMinute,
  readHidden,
  resizeEnd,
  streamOfTitle,
  swapPlaces,
  weekDays,
  weekRange,
  writeHidden,
  HIDDEN_KEY,
} from "./calendarGrid";

const at = (h: number, m = 0) => h * 60 + m;

describe("the week grid", () => {
  it.each([
    ["a plain week", [{ start: at(9), end: at(10) }], { first: 8, last: 22 }],
    ["a 07:00 class", [{ start: at(7), end: at(8) }], { first: 7, last: 22 }],
    ["a 22:30 end", [{ start: at(21), end: at(22, 30) }], { first: 8, last: 23 }],
    ["a class to midnight", [{ start: at(23), end: at(24) }], { first: 8, last: 24 }],
  ])("shows the hours of %s", (_, items, hours) => expect(gridHours(items)).toEqual(hours));

  it("places blocks: 45 minutes is 32.5 px, two hours 90 px with room for the times", () => {
    expect(blockBox({ start: at(9), end: at(9, 45) }, 8)).toEqual({ top: 47, height: 32.5 });
    expect(blockRoom(32.5)).toEqual({ times: false, where: false });
    expect(blockBox({ start: at(8), end: at(10) }, 8).height).toBe(90);
    expect(blockRoom(90)).toEqual({ times: true, where: true });
    expect(blockBox({ start: at(8), end: at(8, 10) }, 8).height).toBe(20);
  });

  it("turns a press into the half hour under it, inside the hours", () => {
    expect(pressMinute(46 * 1.6, 8, 22)).toBe(at(9, 30));
    expect(pressMinute(-5, 8, 22)).toBe(at(8));
    expect(pressMinute(46 * 20, 8, 22)).toBe(at(21));
  });

  it("snaps a move to 15 minutes inside the hours and a resize to at least 15 minutes", () => {
    expect(moveStart(46 * 1.3, 8, 22, 60)).toBe(at(9, 15));
    expect(moveStart(46 * 30, 8, 22, 90)).toBe(at(20, 30));
    expect(resizeEnd(46 * 1.02, at(9), 8, 22)).toBe(at(9, 15));
    expect(resizeEnd(46 * 40, at(9), 8, 22)).toBe(at(22));
  });

  it("swaps keep lengths, and a swap with a break ends by midnight", () => {
    const a = { id: "a", date: "2025-03-03", start: at(9), end: at(10) };
    const b = { id: "b", date: "2025-03-05", start: at(23), end: at(23, 30) };
    expect(swapPlaces(a, b)).toEqual([
      { id: "a", date: "2025-03-05", start: at(23), end: at(24) },
      { id: "b", date: "2025-03-03", start: at(9), end: at(9, 30) },
    ]);
    // A two-hour block swapped with a break at 23:00 keeps its two hours and ends at midnight.
    const long = { ...a, end: at(11) };
    expect(swapPlaces(long, b)[0]).toEqual({ id: "a", date: "2025-03-05", start: at(22), end: at(24) });
  });
});

describe("where a drag lands", () => {
  const item = { key: "a", date: "2026-03-09", start: at(9), end: at(10) };
  const brk = { key: "b", date: "2026-03-10", start: at(12), end: at(12, 30) };
  const base = { item, grab: 0, first: 8, last: 22, others: [item, brk] };
  // Pixels from the grid's top of a minute when the grid starts at 08:00.
  const px = (m: number) => ((m - 8 * 60) / 60) * 46;

  it.each([
    ["a move to another day, snapped to 15 minutes", { mode: "move", date: "2026-03-11", y: px(at(14, 7)) }, { kind: "move", date: "2026-03-11", start: at(14), end: at(15) }],
    ["a move grabbed 23 px below the top keeps that point under the pointer", { mode: "move", date: "2026-03-09", y: px(at(11)) + 23, grab: 23 }, { kind: "move", date: "2026-03-09", start: at(11), end: at(12) }],
    ["a move past the last hour stops with the length inside it", { mode: "move", date: "2026-03-09", y: px(at(23)) }, { kind: "move", date: "2026-03-09", start: at(21), end: at(22) }],
    ["a move back onto its own place", { mode: "move", date: "2026-03-09", y: px(at(9, 5)) }, null],
    ["a move over a break", { mode: "move", date: "2026-03-10", y: px(at(12, 10)) }, { kind: "swap", other: brk }],
    ["a resize, snapped to 15 minutes", { mode: "resize", date: "2026-03-12", y: px(at(10, 38)) }, { kind: "move", date: "2026-03-09", start: at(9), end: at(10, 45) }],
    ["a resize above the start keeps 15 minutes", { mode: "resize", date: "2026-03-09", y: px(at(8)) }, { kind: "move", date: "2026-03-09", start: at(9), end: at(9, 15) }],
    ["a resize to the same end", { mode: "resize", date: "2026-03-09", y: px(at(10, 5)) }, null],
  ] as const)("%s", (_, at, drop) => expect(dropOf({ ...base, ...at })).toEqual(drop));
});

describe("days", () => {
  it("lists a day's classes by local start, none when the layer is hidden", () => {
    const events = [
      { uid: "b", start: new Date(2025, 2, 3, 14).toISOString(), end: new Date(2025, 2, 3, 15).toISOString(), title: "Tute", unit: "ABCD1234" },
      { uid: "a", start: new Date(2025, 2, 3, 9).toISOString(), end: new Date(2025, 2, 3, 10, 30).toISOString(), title: "Lecture", where: "Hall" },
      { uid: "c", start: new Date(2025, 2, 3).toISOString(), end: new Date(2025, 2, 4).toISOString(), title: "Open day", allDay: true as const },
    ];
    expect(classesOfDay(events, "2025-03-03")).toEqual([
      { key: "a", start: "09:00", end: "10:30", title: "Lecture", where: "Hall" },
      { key: "b", start: "14:00", end: "15:00", title: "Tute", unit: "ABCD1234" },
    ]);
    expect(classesOfDay(events, "2025-03-03", { timetable: true })).toEqual([]);
  });

  it("names week ranges and builds months from Monday to Sunday", () => {
    const today = new Date(2025, 2, 5);
    expect(weekRange(weekDays(today, 0), today)).toBe("3 to 9 March");
    expect(weekRange(weekDays(new Date(2025, 2, 1), 0), today)).toBe("24 February to 2 March");
    expect(weekRange(weekDays(new Date(2026, 0, 7), 0), today)).toBe("5 to 11 January 2026");
    const { weeks } = monthWeeks(today, 0);
    expect([weeks.length, weeks[0]![0]!.getDate(), weeks.at(-1)![6]!.getDate()]).toEqual([6, 24, 6]);
  });

  it("keeps hidden layers, reading bad storage as nothing hidden", () => {
    localStorage.setItem(HIDDEN_KEY, "[oops");
    expect(readHidden()).toEqual({});
    writeHidden({ timetable: true });
    localStorage.setItem(HIDDEN_KEY, JSON.stringify({ timetable: true, canvas: false, other: true }));
    expect(readHidden()).toEqual({ timetable: true });
  });
});

describe("the class card", () => {
  it.each([
    ["Room 101", "Camperdown", "Room 101, Camperdown"],
    ["Online via Zoom", "Camperdown", null],
    ["TBA", "Camperdown", null],
    ["University of Sydney, Quad", "Camperdown", "University of Sydney, Quad"],
    ["12 George Street", "Camperdown", "12 George Street"],
    ["Room 101", null, "Room 101"],
  ])("maps %s", (where, campus, query) => {
    const link = mapsLink(where, campus);
    expect(link === null ? null : new URL(link).searchParams.get("query")).toBe(query);
  });

  it.each([
    ["Lecture 3", "lecture"],
    ["Tutorial", "tutorial"],
    ["Lab session", "tutorial"],
    ["Lecture and tutorial", null],
    ["Seminar", "seminar"],
    ["Labour law", null],
  ])("streams %s", (title, stream) => expect(streamOfTitle(title)).toBe(stream));
});
