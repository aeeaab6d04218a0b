import { describe, expect, it, vi } from "vitest";
import { checkIntent, inAppRoute, ReminderPoster } from "./intents";
import { buildNotchContent, changedOnly, type ContentInput } from "./notchContent";
import { canvasReminders, timePhrase, timetableReminders, type CanvasItem } from "./reminders";

const at = (d: number, h: number, m = 0) => new Date(2026, 2, d, h, m);
const iso = (d: number, h: number, m = 0) => at(d, h, m).toISOString();
const label = (u: string) => (u === "COMP1010" ? "Intro to Computing" : u);

function content(over: Partial<ContentInput> = {}): ContentInput {
  return {
    now: at(10, 8),
    classes: [],
    blocks: [],
    breaks: [],
    assessments: [],
    displayName: label,
    tone: (u) => (u === "COMP1010" ? "teal" : null),
    unit: null,
    ask: true,
    recording: null,
    ...over,
  };
}

describe("NotchContent", () => {
  it("keeps two days from local midnight, in order, with labels only where they differ", () => {
    const c = buildNotchContent(
      content({
        classes: [
          { title: "Lab", unit: "MATH1001", start: iso(11, 14), end: iso(11, 15), location: "B12" },
          { title: "Lecture", unit: "COMP1010", start: iso(10, 9), end: iso(10, 8) },
          { title: "Old", unit: null, start: iso(9, 23, 59), end: iso(10, 1) },
          { title: "Later", unit: null, start: iso(12, 0), end: iso(12, 1) },
          { title: "Day", unit: null, start: iso(10, 0), end: iso(11, 0), allDay: true },
        ],
        blocks: [{ id: "b1", title: "Revise", unit: "COMP1010", date: "2026-03-11", start: "9:00", end: "10:30", goal: "  ch 3 ", answered: true }],
        breaks: [
          { title: "Break", start: at(10, 10).getTime(), end: at(10, 10, 15).getTime() },
          { title: "Empty", start: at(10, 11).getTime(), end: at(10, 11).getTime() },
        ],
        assessments: [
          { name: "Essay", unit: "COMP1010", due: iso(12, 9), status: "todo" },
          { name: "Quiz", unit: "MATH1001", due: iso(9, 9), status: "doing" },
          { name: "Gone", unit: "MATH1001", due: iso(8, 9), status: "todo" },
          { name: "Done", unit: "MATH1001", due: iso(11, 9), status: "submitted" },
        ],
        unit: "COMP1010",
      }),
    );
    expect(c.classes.map((s) => [s.title, s.label, s.hue, s.place, s.end - s.start])).toEqual([
      ["Lecture", "Intro to Computing", "#52E0BD", null, 0],
      ["Lab", null, null, "B12", 3_600_000],
    ]);
    expect(c.blocks).toEqual([
      { title: "Revise", unit: "COMP1010", label: "Intro to Computing", place: null, start: at(11, 9).getTime(), end: at(11, 10, 30).getTime(), hue: "#52E0BD", id: "b1", goal: "ch 3", started: null, paused: null, answered: true },
    ]);
    expect(c.breaks.map((b) => b.title)).toEqual(["Break"]);
    expect(c.due.map((d) => d.title)).toEqual(["Quiz", "Essay"]);
    expect([c.unit, c.unitLabel, c.ask]).toEqual(["COMP1010", "Intro to Computing", true]);
  });

  it("gives the offset east of UTC while the platform counts it west", () => {
    const now = at(10, 8);
    vi.spyOn(now, "getTimezoneOffset").mockReturnValue(-600);
    expect(buildNotchContent(content({ now })).tzOffsetMin).toBe(600);
  });

  it("is not republished over an hour of ticks when nothing in it changes", () => {
    const publish = vi.fn();
    const send = changedOnly(publish);
    const classes = [{ title: "Lecture", unit: "COMP1010", start: iso(10, 14), end: iso(10, 15) }];
    for (let m = 0; m <= 60; m++) send(buildNotchContent(content({ now: at(10, 8, m), classes })));
    expect(publish).toHaveBeenCalledTimes(1);
  });
});

describe("reminders", () => {
  const lecture = { key: "lec-1", title: "Lecture", unit: "COMP1010", start: iso(10, 9), location: "Hall A" };
  it.each([
    { now: at(10, 8, 46), expected: [{ id: "class:lec-1:2026-03-10", title: "Intro to Computing in 14 minutes", body: "Intro to Computing in 14 minutes, Hall A" }] },
    { now: at(10, 8, 44), expected: [] },
    { now: at(10, 9), expected: [] },
  ])("a class at 9:00 at $now", ({ now, expected }) => {
    expect(timetableReminders({ now, classes: [lecture], assessments: [], blocks: [], label }).map(({ id, title, body }) => ({ id, title, body }))).toEqual(expected);
  });

  it("words due dates by the local day, and tells of released marks and study blocks", () => {
    const r = timetableReminders({
      now: at(10, 20),
      classes: [],
      assessments: [
        { id: "a1", unit: "COMP1010", name: "Essay", due: iso(10, 23), status: "todo" },
        { id: "a2", unit: "MATH1001", name: "Quiz", due: iso(11, 9), status: "doing" },
        { id: "a3", unit: "MATH1001", name: "Exam", due: iso(11, 21), status: "todo" },
        { id: "a4", unit: "MATH1001", name: "Test", due: null, status: "marked", mark: 81 },
        { id: "a5", unit: "MATH1001", name: "Unmarked", due: null, status: "marked", mark: null },
      ],
      blocks: [
        { id: "b1", title: "Read", unit: "COMP1010", date: "2026-03-10", start: "20:08", end: "21:00", goal: "ch 3" },
        { id: "b2", title: "Sum", unit: null, date: "2026-03-10", start: "19:00", end: "19:50" },
        { id: "b3", title: "Done", unit: null, date: "2026-03-10", start: "19:00", end: "19:50", answered: true },
      ],
      label,
    });
    expect(r.map(({ id, title, body }) => [id, title, body])).toEqual([
      ["block-end:b2:2026-03-10", "Study block over", 'Did you finish "Study block over"? Tick it off in Tuvora.'],
      ["mark:a4", "MATH1001 mark released", "A mark is out for MATH1001. Open Tuvora to see it."],
      ["block:b1:2026-03-10", "Intro to Computing study block in 8 minutes", "Intro to Computing study block in 8 minutes. Done by the end: ch 3"],
      ["due:a1", "Intro to Computing due today", "Essay"],
      ["due:a2", "MATH1001 due tomorrow", "Quiz"],
    ]);
  });

  it.each([
    [0.4, "in a minute"],
    [1, "in a minute"],
    [14, "in 14 minutes"],
    [59, "in 59 minutes"],
    [60, "in an hour"],
    [150, "in 3 hours"],
    [1430, "tomorrow"],
  ])("%d minutes away is %s", (m, phrase) => expect(timePhrase(m)).toBe(phrase));

  it("posts at most three Canvas items a day, newest first", () => {
    const now = at(10, 12);
    const items: CanvasItem[] = [
      { kind: "announcement", id: "ann-1", unit: "COMP1010", title: "Room change", at: at(10, 11).getTime() },
      { kind: "message", id: "m-1", unit: "MATH1001", title: "Hi", at: at(10, 10).getTime(), sender: "Dr Lee" },
      { kind: "message", id: "m-2", unit: null, title: "Hey", at: at(10, 9).getTime() },
      { kind: "announcement", id: "ann-old", unit: null, title: "Old", at: at(9, 11).getTime() },
    ];
    expect(canvasReminders({ now, items, spentToday: 0, label }).map((r) => [r.id, r.title, r.body])).toEqual([
      ["ann-1", "COMP1010 announcement", "Room change"],
      [`m-1:${at(10, 10).getTime()}`, "MATH1001 message", "From Dr Lee. Open Tuvora to read it."],
      [`m-2:${at(10, 9).getTime()}`, "Canvas message", "Open Tuvora to read it."],
    ]);
    expect(canvasReminders({ now, items, spentToday: 2, label })).toHaveLength(1);
    expect(canvasReminders({ now, items, spentToday: 3, label })).toHaveLength(0);
  });

  it("seeds once and posts nothing that round; a failed seeding posts nothing and is tried again", async () => {
    const seeds: string[] = ["failed", "seeded"];
    const deps = { seed: vi.fn(async () => seeds.shift() as never), notify: vi.fn(async () => true), spendCanvas: vi.fn() };
    const poster = new ReminderPoster(deps);
    const one = [{ id: "mark:a4", title: "t", body: "b", at: 0 }];
    const canvas = [{ id: "ann-1", title: "c", body: "d", at: 0 }];
    await poster.round(526, [], []);
    expect(deps.seed).not.toHaveBeenCalled();
    await poster.round(526, one, canvas);
    await poster.round(527, one, canvas);
    expect(deps.seed.mock.calls).toEqual([[["mark:a4", "ann-1"]], [["mark:a4", "ann-1"]]]);
    expect(deps.notify).not.toHaveBeenCalled();
    await poster.round(528, one, canvas);
    expect(deps.seed).toHaveBeenCalledTimes(2);
    expect(deps.notify.mock.calls).toEqual([
      ["mark:a4", "t", "b", 528],
      ["ann-1", "c", "d", 528],
    ]);
    expect(deps.spendCanvas).toHaveBeenCalledTimes(1);
  });

  it("posts at once when the record was seeded before", async () => {
    const deps = { seed: vi.fn(async () => "seen" as const), notify: vi.fn(async () => false), spendCanvas: vi.fn() };
    await new ReminderPoster(deps).round(1, [{ id: "x", title: "t", body: "b", at: 0 }], [{ id: "y", title: "t", body: "b", at: 0 }]);
    expect(deps.notify).toHaveBeenCalledTimes(2);
    expect(deps.spendCanvas).not.toHaveBeenCalled();
  });
});

describe("intents", () => {
  it.each([
    [{ kind: "open", to: "/settings/wemi" }, { kind: "open", to: "/settings/wemi" }],
    [{ kind: "open", to: "/units/../today//x" }, { kind: "open", to: "/today/x" }],
    [{ kind: "open", to: "//evil.example/x" }, null],
    [{ kind: "open", to: "today" }, null],
    [{ kind: "open", to: "https://example.com" }, null],
    [{ kind: "open", to: 5 }, null],
    [{ kind: "home", home: "orb" }, { kind: "home", home: "orb" }],
    [{ kind: "home", home: "pill" }, null],
    [{ kind: "capture", text: "a line" }, { kind: "capture", text: "a line" }],
    [{ kind: "capture", text: ["a"] }, null],
    [{ kind: "record-start", extra: 1 }, { kind: "record-start", consented: false }],
    [{ kind: "record-start", consented: true }, { kind: "record-start", consented: true }],
    [{ kind: "record-start", consented: "yes" }, { kind: "record-start", consented: false }],
    [{ kind: "block", id: "b1", action: "done" }, { kind: "block", id: "b1", action: "done" }],
    [{ kind: "block", id: 3, action: "done" }, null],
    [{ kind: "ref-add" }, null],
    [{ kind: "launch" }, null],
    ["open", null],
    [null, null],
  ])("%j is %j", (raw, checked) => expect(checkIntent(raw)).toEqual(checked));

  it("takes only in-app routes", () => {
    expect([inAppRoute("/"), inAppRoute("/\\evil"), inAppRoute("")]).toEqual(["/", null, null]);
  });
});
