import { beforeEach, describe, expect, it } from "vitest";
import type { ClassEvent } from "../frame";
import {
  allBlocks,
  BLOCKS_EVENT,
  BLOCKS_KEY,
  blockInProgress,
  checkIn,
  dayPlan,
  findSlot,
  freeGaps,
  isHeavy,
  lengthLabel,
  moveAllToTomorrow,
  moveBlock,
  overlapText,
  putBlock,
  readSkipped,
  removeBlock,
  replaceExamPlan,
  replanBlock,
  restoreStoredPlan,
  setBreakMinutes,
  setStudyHours,
  breakMinutes,
  studyHours,
  streak,
  swapItems,
  takeStoredPlan,
  timesProblem,
  totalLabel,
  unitBlocks,
  usualDay,
  waitingBlocks,
  putBreak,
  listBreaks,
  breakLengths,
  editBreak,
  type StudyBlock,
  type UnitBlock,
} from "./studyBlocks";

const DAY = "2026-05-04";
const at = (h: number, m = 0, date = DAY) => {
  const [y, mo, d] = date.split("-").map(Number);
  return new Date(y!, mo! - 1, d!, h, m);
};
const block = (over: Partial<StudyBlock> = {}): StudyBlock => ({ id: "own:a", date: DAY, start: "14:00", end: "15:00", title: "Read", why: "", week: null, kind: "notes", source: "own", ...over });
const lesson = (h1: number, h2: number, date = DAY): ClassEvent => ({ unit: "INFO1110", title: "Lecture", start: at(h1, 0, date).toISOString(), end: at(h2, 0, date).toISOString() });
const HOURS = { start: 480, end: 1320 };

beforeEach(() => localStorage.clear());

describe("check-in actions", () => {
  it.each([
    { name: "resume after 7 min 10 s extends by 8", b: block({ pausedAt: new Date(at(14, 20).getTime() - 0).toISOString() }), action: "resume", now: new Date(at(14, 27).getTime() + 10_000), out: { end: "15:08", pausedAt: undefined } },
    { name: "more at 24:00 changes nothing", b: block({ start: "23:00", end: "24:00" }), action: "more", now: at(23, 30), out: null },
    { name: "more adds five minutes", b: block(), action: "more", now: at(14, 30), out: { end: "15:05" } },
    { name: "resume without a pause changes nothing", b: block(), action: "resume", now: at(14, 30), out: null },
    { name: "resume near midnight stops at 24:00", b: block({ start: "23:00", end: "23:55", pausedAt: at(23, 10).toISOString() }), action: "resume", now: at(23, 40), out: { end: "24:00", pausedAt: undefined } },
    { name: "a pause older than half a day only ends", b: block({ pausedAt: at(1).toISOString() }), action: "resume", now: at(14), out: { pausedAt: undefined } },
    { name: "start twice keeps the first", b: block({ startedAt: at(14).toISOString() }), action: "start", now: at(14, 5), out: null },
    { name: "partly clears a pause", b: block({ pausedAt: at(14, 10).toISOString() }), action: "partly", now: at(14, 20), out: { outcome: "partly", pausedAt: undefined } },
  ] as const)("$name", ({ b, action, now, out }) => {
    expect(checkIn(b, action, now)).toEqual(out);
  });
});

describe("the block store", () => {
  it("ignores malformed entries and answers blocks in order", () => {
    localStorage.setItem(BLOCKS_KEY, JSON.stringify({ INFO1110: [block({ id: "b", start: "16:00", end: "17:00" }), { id: 4 }, block({ id: "a" })], BAD: "x" }));
    expect(unitBlocks("INFO1110").map((b) => b.id)).toEqual(["a", "b"]);
    localStorage.setItem(BLOCKS_KEY, "{not json");
    expect(allBlocks()).toEqual([]);
  });

  it("announces writes and drops units left empty", () => {
    let told = 0;
    const listen = () => told++;
    window.addEventListener(BLOCKS_EVENT, listen);
    putBlock("INFO1110", block());
    removeBlock("INFO1110", "own:a");
    window.removeEventListener(BLOCKS_EVENT, listen);
    expect(told).toBe(2);
    expect(JSON.parse(localStorage.getItem(BLOCKS_KEY)!)).toEqual({});
  });

  it("removing an exam-plan block puts it on the skipped list", () => {
    putBlock("INFO1110", block({ id: "exam:9:2026-05-04", source: "exam", assessmentId: "9" }));
    removeBlock("INFO1110", "exam:9:2026-05-04");
    expect(readSkipped()).toEqual(["exam:9:2026-05-04"]);
  });

  it.each([
    { start: "", end: "10:00", problem: "Pick a start and an end." },
    { start: "10:00", end: "10:00", problem: "It has to end after it starts." },
    { start: "23:00", end: "24:30", problem: "A block has to end by midnight." },
    { start: "10:00", end: "10:10", problem: "Make it at least 15 minutes." },
    { start: "23:00", end: "24:00", problem: null },
  ])("times $start to $end", ({ start, end, problem }) => {
    expect(timesProblem(start, end)).toBe(problem);
  });

  it("reports overlaps with classes and other blocks, and an event ending at midnight", () => {
    const late: ClassEvent = { unit: null, title: "Party", start: at(23).toISOString(), end: at(0, 0, "2026-05-05").toISOString() };
    const others: UnitBlock[] = [{ unit: "MATH1021", block: block({ id: "x", title: "Problems" }) }];
    expect(overlapText(DAY, "14:30", "23:30", [lesson(10, 11), late], others)).toBe("Overlaps Party, MATH1021 Problems. Fine if you know it is free.");
    expect(overlapText(DAY, "11:00", "12:00", [lesson(10, 11)], others)).toBeNull();
  });

  it("settings fall back to defaults and clamp", () => {
    localStorage.setItem("tuvora-study-hours", JSON.stringify({ start: 600, end: 630 }));
    expect(studyHours()).toEqual({ start: 480, end: 1320 });
    setStudyHours({ start: 300, end: 1440 });
    expect(studyHours()).toEqual({ start: 300, end: 1440 });
    setBreakMinutes(72.4);
    expect(breakMinutes()).toBe(60);
    localStorage.setItem("tuvora-study-break", "7.5");
    expect(breakMinutes()).toBe(15);
  });

  it.each([
    [45, "45 min", "45 min"],
    [60, "1 h", "1.0 h"],
    [95, "1 h 35", "1.6 h"],
  ])("labels %i minutes", (m, length, total) => {
    expect(lengthLabel(m)).toBe(length);
    expect(totalLabel(m)).toBe(total);
  });
});

describe("free time", () => {
  it("merges touching busy time", () => {
    expect(freeGaps([[600, 660], [660, 700], [800, 900]], 480, 1320)).toEqual([[480, 600], [700, 800], [900, 1320]]);
  });

  it("a 15-minute break after a 10-11 class gives a rest 11:00-11:15 and free time from 11:15", () => {
    const plan = dayPlan({ date: DAY, isToday: false, now: at(7), events: [lesson(10, 11)], blocks: [], hours: HOURS, breakMin: 15, breaks: [] });
    expect(plan.map((x) => [x.kind, x.start, x.end])).toEqual([
      ["free", 480, 585],
      ["class", 600, 660],
      ["rest", 660, 675],
      ["free", 675, 1320],
    ]);
  });

  it("a 40-minute gap is not offered, but findSlot can use it", () => {
    const events = [lesson(9, 10), lesson(11, 12)];
    const plan = dayPlan({ date: DAY, isToday: false, now: at(7), events, blocks: [], hours: { start: 540, end: 720 }, breakMin: 10, breaks: [] });
    expect(plan.filter((x) => x.kind === "free")).toEqual([]);
    expect(findSlot({ date: DAY, from: 540, length: 30, events, blocks: [], hours: { start: 540, end: 720 }, breakMin: 10, breaks: [] })).toEqual({ date: DAY, start: "10:15", end: "10:45" });
  });

  it("today marks now and leaves out time already gone", () => {
    const plan = dayPlan({ date: DAY, isToday: true, now: at(12, 7), events: [lesson(15, 16)], blocks: [], hours: HOURS, breakMin: 0, breaks: [] });
    expect(plan.map((x) => x.kind)).toEqual(["now", "free", "class", "free"]);
    expect(plan[1]).toMatchObject({ start: 735, end: 900 });
  });

  it("a past day shows only what happened", () => {
    const plan = dayPlan({ date: DAY, isToday: false, past: true, now: at(12), events: [lesson(10, 11)], blocks: [{ unit: "X", block: block() }], hours: HOURS, breakMin: 15, breaks: [] });
    expect(plan.map((x) => x.kind)).toEqual(["class", "block"]);
  });

  it("findSlot keeps named breaks and breathing room", () => {
    putBreak({ id: "break:1", date: DAY, start: "11:15", end: "12:00", label: "Lunch" });
    const slot = findSlot({ date: DAY, from: 600, length: 60, events: [lesson(10, 11)], blocks: [], hours: HOURS, breakMin: 15, breaks: listBreaks() });
    expect(slot).toEqual({ date: DAY, start: "12:00", end: "13:00" });
  });
});

describe("editing a break", () => {
  const lunch = { id: "break:l", date: DAY, start: "12:00", end: "12:30", label: "Lunch" };
  it.each([
    { name: "renamed, trimmed", change: { label: "  Walk ", start: "12:00", length: 30 }, out: { brk: { ...lunch, label: "Walk" } } },
    { name: "an empty name is Break", change: { label: "  ", start: "12:00", length: 30 }, out: { brk: { ...lunch, label: "Break" } } },
    { name: "retimed with another length", change: { label: "Lunch", start: " 13:15", length: 45 }, out: { brk: { ...lunch, start: "13:15", end: "14:00" } } },
    { name: "ending right at midnight", change: { label: "Lunch", start: "23:00", length: 60 }, out: { brk: { ...lunch, start: "23:00", end: "24:00" } } },
    { name: "ending after midnight", change: { label: "Lunch", start: "23:30", length: 45 }, out: { problem: "It has to end by midnight.", end: "after midnight" } },
    { name: "no start", change: { label: "Lunch", start: "", length: 30 }, out: { problem: "Pick a start between 00:00 and 23:59.", end: null } },
    { name: "a start past the day", change: { label: "Lunch", start: "24:00", length: 15 }, out: { problem: "Pick a start between 00:00 and 23:59.", end: null } },
    { name: "a start that is no time", change: { label: "Lunch", start: "12:75", length: 15 }, out: { problem: "Pick a start between 00:00 and 23:59.", end: null } },
    { name: "a start without its leading zero", change: { label: "Lunch", start: "9:00", length: 15 }, out: { problem: "Pick a start between 00:00 and 23:59.", end: null } },
  ])("$name", ({ change, out }) => {
    expect(editBreak(lunch, change)).toEqual(out);
  });

  it("offers the usual lengths, with the break's own when it is another", () => {
    expect(breakLengths(lunch)).toEqual([5, 10, 15, 30, 45, 60, 90]);
    expect(breakLengths({ start: "12:00", end: "12:20" })).toEqual([5, 10, 15, 20, 30, 45, 60, 90]);
  });
});

describe("re-planning and moving", () => {
  it("a re-planned copy is open, own and remembers the first day", () => {
    const b = block({ outcome: "partly", startedAt: "x", movedFrom: "2026-05-01", source: "week" });
    const copy = replanBlock(b, { date: "2026-05-06", start: "09:00", end: "10:00" }, "own:new");
    expect(copy).toMatchObject({ id: "own:new", date: "2026-05-06", start: "09:00", source: "own", movedFrom: "2026-05-01" });
    expect(copy.outcome).toBeUndefined();
    expect(copy.startedAt).toBeUndefined();
  });

  it("a moved exam-plan block survives a plan rebuild", () => {
    const planned = (date: string) => ({ ...block({ id: `exam:9:${date}`, date, source: "exam", assessmentId: "9", kind: "review" }), unit: "INFO1110" });
    replaceExamPlan(["9"], [planned("2026-05-05"), planned("2026-05-06")], DAY, []);
    expect(moveBlock("INFO1110", "exam:9:2026-05-05", "2026-05-07", 10 * 60 + 7)).toBe(true);
    replaceExamPlan(["9"], [planned("2026-05-05"), planned("2026-05-06")].filter((b) => !readSkipped().includes(b.id)), DAY, readSkipped());
    const kept = unitBlocks("INFO1110");
    expect(kept.map((b) => [b.date, b.start, b.source])).toEqual([
      ["2026-05-06", "14:00", "exam"],
      ["2026-05-07", "10:00", "own"],
    ]);
    expect(readSkipped()).toEqual(["exam:9:2026-05-05"]);
  });

  it("replacing a plan keeps past blocks and other exams' blocks", () => {
    putBlock("INFO1110", block({ id: "exam:9:2026-05-03", date: "2026-05-03", source: "exam", assessmentId: "9" }));
    putBlock("INFO1110", block({ id: "exam:8:2026-05-08", date: "2026-05-08", source: "exam", assessmentId: "8" }));
    putBlock("INFO1110", block({ id: "exam:9:2026-05-09", date: "2026-05-09", source: "exam", assessmentId: "9" }));
    replaceExamPlan(["9"], [], DAY, []);
    expect(unitBlocks("INFO1110").map((b) => b.id)).toEqual(["exam:9:2026-05-03", "exam:8:2026-05-08"]);
  });

  it("swaps keep each length, moves only open blocks, and undo restores the raw values", () => {
    putBlock("A", block({ id: "a", start: "09:00", end: "10:30" }));
    putBlock("B", block({ id: "b", date: "2026-05-05", start: "14:00", end: "14:30" }));
    putBlock("B", block({ id: "c", start: "16:00", end: "17:00", outcome: "done" }));
    const before = takeStoredPlan();
    expect(swapItems({ kind: "block", unit: "A", id: "a" }, { kind: "block", unit: "B", id: "b" })).toBe(true);
    expect(allBlocks().map(({ block: b }) => [b.id, b.date, b.start, b.end])).toEqual([
      ["b", DAY, "09:00", "09:30"],
      ["c", DAY, "16:00", "17:00"],
      ["a", "2026-05-05", "14:00", "15:30"],
    ]);
    expect(moveBlock("B", "c", DAY, 600)).toBe(false);
    expect(moveBlock("B", "b", DAY, 9 * 60 + 5)).toBe(false);
    restoreStoredPlan(before);
    expect(localStorage.getItem(BLOCKS_KEY)).toBe(before.blocks);
  });
});

describe("timing and effort", () => {
  it("finds the block in progress, one paused, or one starting soon", () => {
    const entries: UnitBlock[] = [{ unit: "A", block: block({ id: "a", start: "14:00", end: "15:00" }) }];
    expect(blockInProgress(entries, at(14, 30))?.soon).toBe(false);
    expect(blockInProgress(entries, at(13, 52))?.soon).toBe(true);
    expect(blockInProgress(entries, at(13, 40))).toBeNull();
    const paused: UnitBlock[] = [{ unit: "A", block: block({ pausedAt: at(14, 50).toISOString() }) }];
    expect(blockInProgress(paused, at(15, 30))?.entry.block.id).toBe("own:a");
    expect(waitingBlocks(paused, at(15, 30))).toEqual([]);
    expect(waitingBlocks(entries, at(15, 30)).map((e) => e.block.id)).toEqual(["a"]);
  });

  it("moves the waiting blocks to tomorrow, missed, leaving those with no room", () => {
    putBlock("A", block({ id: "a", start: "09:00", end: "10:00" }));
    putBlock("A", block({ id: "b", start: "10:00", end: "24:00" }));
    const hours = { start: 540, end: 1260 };
    const { moved, stayed } = moveAllToTomorrow(waitingBlocks(allBlocks(), at(23, 59, "2026-05-05")).slice(), at(23, 59, "2026-05-04"), [], { hours, breakMin: 15, breaks: [] });
    expect([moved, stayed]).toEqual([1, 1]);
    expect(allBlocks().map(({ block: b }) => [b.id.startsWith("own:") ? "copy" : b.id, b.date, b.start, b.outcome ?? ""])).toEqual([
      ["a", DAY, "09:00", "missed"],
      ["b", DAY, "10:00", ""],
      ["copy", "2026-05-05", "09:00", ""],
    ]);
  });

  it("counts a streak, a usual day and a heavy day", () => {
    const done = (date: string, start = "10:00", end = "11:00"): UnitBlock => ({ unit: "A", block: block({ id: date + start, date, start, end, outcome: "done" }) });
    const entries = [done("2026-05-01"), done("2026-05-02"), done("2026-05-03", "10:00", "12:00")];
    expect(streak(entries, DAY)).toBe(3);
    expect(streak([...entries, done(DAY)], DAY)).toBe(4);
    expect(usualDay(entries, DAY)).toBe(60);
    expect(usualDay(entries.slice(1), DAY)).toBeNull();
    expect(isHeavy(120, 60)).toBe(true);
    expect(isHeavy(100, 60)).toBe(false);
  });
});
