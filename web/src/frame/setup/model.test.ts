import { describe, expect, it } from "vitest";
import {
  back,
  cleanRecord,
  complete,
  goTo,
  hydrate,
  opensByItself,
  readQuery,
  resolve,
  restart,
  skip,
  skipNote,
  toRecord,
  type SetupLive,
  type SetupRecord,
} from "./model";

const NOW = new Date("2026-09-14T09:00:00.000Z");
const EARLIER = "2026-09-01T08:00:00.000Z";

describe("reading the stored record", () => {
  it.each([
    ["not an object", "hello", { version: 3, startedAt: null, completedAt: null, lastStep: null, skipped: [] }],
    ["a list", ["ai"], { version: 3, startedAt: null, completedAt: null, lastStep: null, skipped: [] }],
    [
      "version 1 with its old names",
      { version: 1, lastStep: "claude", skipped: ["notyet", "notes"] },
      { version: 1, startedAt: null, completedAt: null, lastStep: "welcome", skipped: ["welcome"] },
    ],
    ["version 1's timetable", { version: 1, lastStep: "timetable", skipped: ["canvas"] }, { lastStep: "welcome", skipped: ["welcome"] }],
    ["version 2's connect", { version: 2, lastStep: "connect", skipped: [] }, { lastStep: "ai", skipped: [] }],
    ["connect in version 3 is unknown", { version: 3, lastStep: "connect" }, { lastStep: null }],
    ["version 2 keeps its own notes", { version: 2, lastStep: "notes" }, { lastStep: "notes" }],
    ["skipped put in step order", { version: 3, skipped: ["ai", "canvas", "nonsense", 4] }, { skipped: ["canvas", "ai"] }],
    ["a version that is not a number", { version: "2", lastStep: "connect" }, { version: 3, lastStep: null }],
    ["blank and non-text times", { startedAt: "  ", completedAt: 5 }, { startedAt: null, completedAt: null }],
    ["good times", { startedAt: EARLIER, completedAt: EARLIER }, { startedAt: EARLIER, completedAt: EARLIER }],
  ])("%s", (_name, stored, expected) => {
    expect(cleanRecord(stored)).toMatchObject(expected);
  });
});

const record = (r: Partial<SetupRecord>): SetupRecord => ({ ...cleanRecord({}), ...r });

describe("where a visit resumes", () => {
  it.each([
    ["nothing stored", record({}), "welcome", []],
    ["version 1's record", cleanRecord({ version: 1, lastStep: "claude", skipped: ["notyet", "notes"] }), "canvas", []],
    ["version 2's connect", cleanRecord({ version: 2, lastStep: "connect" }), "finish", ["welcome", "canvas", "study", "notes", "ai"]],
    ["a skip beyond the last step", record({ lastStep: "canvas", skipped: ["notes"] }), "ai", ["welcome", "canvas", "study"]],
    ["a completed setup", record({ lastStep: "canvas", completedAt: EARLIER }), "finish", ["welcome", "canvas", "study", "notes", "ai"]],
  ] as const)("%s", (_name, stored, step, done) => {
    const session = hydrate(stored, NOW);
    expect(session.step).toBe(step);
    expect(session.done).toEqual(done);
  });

  it("keeps the stored start, or starts now", () => {
    expect(hydrate(record({ startedAt: EARLIER }), NOW).startedAt).toBe(EARLIER);
    expect(hydrate(record({}), NOW).startedAt).toBe(NOW.toISOString());
  });
});

describe("moving through the steps", () => {
  const fresh = hydrate(record({}), NOW);

  it("resolves and skips, each undoing the other, and saves the furthest step", () => {
    let s = skip(fresh, "welcome");
    s = resolve(goTo(s, "welcome"), "welcome");
    expect([s.step, s.done, s.skipped]).toEqual(["canvas", ["welcome"], []]);
    s = skip(s, "canvas");
    s = skip(resolve(s, "study"), "ai");
    expect(s.step).toBe("finish");
    expect(toRecord(s)).toEqual({ version: 3, startedAt: NOW.toISOString(), completedAt: null, lastStep: "ai", skipped: ["canvas", "ai"] });
  });

  it("writes skipped steps back in step order", () => {
    const s = skip(goTo(skip(goTo(fresh, "ai"), "ai"), "canvas"), "canvas");
    expect(toRecord(s).skipped).toEqual(["canvas", "ai"]);
  });

  it("skipping the last step changes nothing", () => {
    const atEnd = goTo(fresh, "finish");
    expect(skip(atEnd, "finish")).toBe(atEnd);
  });

  it("goes back one step, never before the first", () => {
    expect(back(goTo(fresh, "notes")).step).toBe("study");
    expect(back(fresh).step).toBe("welcome");
  });

  it("completes at the end and restarts from the beginning keeping the start", () => {
    const started = hydrate(record({ startedAt: EARLIER, lastStep: "ai" }), NOW);
    const done = complete(started, NOW);
    expect([done.step, done.completedAt]).toEqual(["finish", NOW.toISOString()]);
    const again = restart(done, new Date("2027-01-01T00:00:00Z"));
    expect(again).toEqual({ step: "welcome", done: [], skipped: [], completedAt: null, startedAt: EARLIER });
    expect(toRecord(again)).toMatchObject({ lastStep: null, completedAt: null, startedAt: EARLIER });
  });
});

describe("the address's query", () => {
  it.each([
    ["?step=key", { restart: false, step: "ai", any: true }],
    ["?step=claude", { step: "ai" }],
    ["?step=timetable", { step: "study" }],
    ["?step=connect", { step: "canvas" }],
    ["?step=canvas-feed", { step: "canvas" }],
    ["?step=notes", { step: "notes" }],
    ["?step=finish", { step: "finish" }],
    ["?step=elsewhere", { step: null, any: true }],
    ["?restart=1", { restart: true, step: null, any: true }],
    ["?restart=yes", { restart: false, any: true }],
    ["", { restart: false, step: null, any: false }],
  ])("%s", (search, expected) => {
    expect(readQuery(search)).toMatchObject(expected);
  });
});

describe("opening by itself", () => {
  const bare: SetupLive = { desktop: true, canvas: false, anthropicKey: false, aiRoute: false, notesFolder: null, timetable: false };
  it.each([
    ["a bare address on a fresh install", "", record({}), bare, true],
    ["the bare root", "#/", record({}), bare, true],
    ["an address with a route", "#/today", record({}), bare, false],
    ["an address with a query only", "#/?data=sample", record({}), bare, false],
    ["a completed setup", "", record({ completedAt: EARLIER }), bare, false],
    ["only a notes folder", "", record({}), { ...bare, notesFolder: "/home/alex/Documents/Tuvora" }, false],
    ["a Canvas token", "", record({}), { ...bare, canvas: true }, false],
    ["a Claude key", "", record({}), { ...bare, anthropicKey: true }, false],
    ["hosted access", "", record({}), { ...bare, aiRoute: true }, false],
    ["a timetable", "", record({}), { ...bare, timetable: true }, false],
    ["outside the desktop program", "", record({}), { ...bare, desktop: false }, false],
  ])("%s", (_name, hash, stored, live, expected) => {
    expect(opensByItself(hash, stored, live)).toBe(expected);
  });
});

describe("skip notes", () => {
  it.each([
    [["canvas"], "Units, deadlines and marks stay empty until Canvas is connected. You can set it up later in Settings, under Connections."],
    [["ai"], "Everything except Wemi, rubric checks and flashcards still works. You can set it up later in Settings."],
    [
      ["study", "notes"],
      "The calendar shows only due dates until a timetable is added. Notes stay read-only until a folder is set. You can set them up later in Settings, under Connections.",
    ],
  ] as const)("%j", (steps, note) => {
    expect(skipNote(steps)).toBe(note);
  });
});
