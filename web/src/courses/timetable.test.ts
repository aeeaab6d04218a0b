import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { diskDesktop } from "../shell/testing";
import type { Timetable } from "./calendar";
import {
  calendarText,
  currentTimetable,
  defaultFileName,
  foldLine,
  readStoredTimetable,
  refreshTimetable,
  resetTimetableState,
  saveCalendar,
  setTimetable,
  subscribeTimetable,
  timetableError,
  timetableKept,
  withUnits,
  TIMETABLE_KEY,

} from "./timetable";

const feed = (summary: string) => ["BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:a", "DTSTART:20250303T090000Z", `SUMMARY:${summary}`, "END:VEVENT", "END:VCALENDAR"].join("\r\n");
const event = { uid: "a#0", start: "2025-03-03T09:00:00.000Z", end: "2025-03-03T10:00:00.000Z", title: "Lecture" };
const fileTimetable: Timetable = { events: [event], source: { kind: "file", label: "uni.ics", importedAt: "2025-03-01T00:00:00.000Z" } };
const subscribed: Timetable = { events: [event], source: { kind: "subscription", label: "Uni", url: "webcal://uni.example/t.ics", importedAt: "2025-03-01T00:00:00.000Z" } };

let page: ReturnType<typeof diskDesktop> | null = null;
beforeEach(() => resetTimetableState());
afterEach(() => {
  page?.done();
  page = null;
});

describe("the stored timetable", () => {
  it("reads defensively", () => {
    localStorage.setItem(TIMETABLE_KEY, "{not json");
    expect(readStoredTimetable()).toBeNull();
    localStorage.setItem(TIMETABLE_KEY, JSON.stringify({ events: [event, { uid: 1 }, { ...event, start: "soon" }], source: fileTimetable.source }));
    expect(readStoredTimetable()).toEqual(fileTimetable);
  });

  it("sets, removes and says when storage refused it", () => {
    setTimetable(fileTimetable);
    expect(JSON.parse(localStorage.getItem(TIMETABLE_KEY)!)).toEqual(fileTimetable);
    const refuse = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    setTimetable(subscribed);
    refuse.mockRestore();
    expect([currentTimetable(), timetableKept()]).toEqual([subscribed, false]);
    setTimetable(null);
    expect([localStorage.getItem(TIMETABLE_KEY), currentTimetable(), timetableKept()]).toEqual([null, null, true]);
  });

  it("refreshes a subscription at start, keeping the old one on failure", async () => {
    page = diskDesktop();
    const urls: unknown[] = [];
    page.fake.on("ics_fetch", (a) => {
      urls.push(a);
      return { text: feed("Fresh") };
    });
    setTimetable(subscribed);
    const toast = vi.fn();
    await refreshTimetable(toast);
    expect(urls).toEqual([{ url: "https://uni.example/t.ics" }]);
    expect(currentTimetable()!.events[0]!.title).toBe("Fresh");
    page.fake.on("ics_fetch", () => {
      throw "The calendar server returned 404";
    });
    const before = currentTimetable();
    await refreshTimetable(toast);
    expect(currentTimetable()).toBe(before);
    expect(timetableError()).toBe("The calendar server returned 404");
    expect(toast).toHaveBeenCalledWith("Timetable not refreshed: The calendar server returned 404");
    setTimetable(fileTimetable);
    expect(timetableError()).toBeNull();
  });

  it("drops a start-up refresh that finishes after the timetable was replaced", async () => {
    page = diskDesktop();
    let answer: (v: { text: string }) => void = () => {};
    page.fake.on("ics_fetch", () => new Promise((resolve) => (answer = resolve)));
    setTimetable(subscribed);
    const toast = vi.fn();
    const refresh = refreshTimetable(toast);
    await vi.waitFor(() => expect(page!.calls.some((c) => c.cmd === "ics_fetch")).toBe(true));
    setTimetable(fileTimetable);
    answer({ text: feed("Stale") });
    await refresh;
    expect(currentTimetable()).toEqual(fileTimetable);
    expect(readStoredTimetable()).toEqual(fileTimetable);
  });

  it("does not fetch a file timetable at start", async () => {
    page = diskDesktop();
    setTimetable(fileTimetable);
    await refreshTimetable(() => {});
    expect(page.calls.filter((c) => c.cmd === "ics_fetch")).toEqual([]);
  });

  it("subscribes and stores the result", async () => {
    page = diskDesktop();
    page.fake.on("ics_fetch", () => ({ text: feed("ABCD1234 Lab") }));
    const t = await subscribeTimetable("https://uni.example/t.ics", "Uni");
    expect(readStoredTimetable()).toEqual(t);
    expect(t.events[0]).toMatchObject({ title: "Lab", unit: "ABCD1234" });
  });

  it("matches classes to units by the longest name, leaving the stored events alone", () => {
    const units = [
      { code: "CHEM", name: "Chemistry" },
      { code: "ORG", name: "Organic Chemistry" },
    ];
    const t: Timetable = { ...fileTimetable, events: [{ ...event, title: "Organic Chemistry Lecture" }] };
    expect(withUnits(t, units)!.events[0]!.unit).toBe("ORG");
    expect(t.events[0]!.unit).toBeUndefined();
    expect(withUnits(fileTimetable, units)).toBe(fileTimetable);
  });
});

describe("study plan export", () => {
  const block = { id: "b1", date: "2025-03-09", start: "22:00", end: "24:00", title: "Revise", goal: "Week 2, then\nweek 3", why: "" };
  const text = calendarText("Uni", [{ unit: "ABCD1234", block }], new Date("2025-03-01T08:05:09.000Z"));

  it("writes floating times, escapes and ends lines with CR LF", () => {
    expect(text.split("\r\n")).toEqual([
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//Tuvora//Study plan//EN",
      "CALSCALE:GREGORIAN",
      "METHOD:PUBLISH",
      "X-WR-CALNAME:Uni",
      "BEGIN:VEVENT",
      "UID:b1@study-plan.tuvora.app",
      "DTSTAMP:20250301T080509Z",
      "DTSTART:20250309T220000",
      "DTEND:20250310T000000",
      "SUMMARY:ABCD1234 revise",
      "DESCRIPTION:Week 2\\, then\\nweek 3. Planned by Tuvora.",
      "END:VEVENT",
      "END:VCALENDAR",
      "",
    ]);
  });

  it.each([
    ["an 80-character line", "x".repeat(80), ["x".repeat(73), " " + "x".repeat(7)]],
    ["an emoji across the fold", "x".repeat(72) + "😀" + "y", ["x".repeat(72), " 😀y"]],
    ["a line of exactly 73", "x".repeat(73), ["x".repeat(73)]],
    ["two continuations", "x".repeat(73 + 72 + 1), ["x".repeat(73), " " + "x".repeat(72), " x"]],
  ])("folds %s", (_, line, folded) => {
    expect(foldLine(line)).toEqual(folded);
  });

  it("names the file", () => expect(defaultFileName("Uni")).toBe("uni-study-plan.ics"));

  it("saves through the dialog, copies nothing when cancelled, and falls back to the clipboard", async () => {
    page = diskDesktop();
    const copied: string[] = [];
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async (t: string) => void copied.push(t) }, configurable: true });
    const target = nodePath.join(page.dir, "plan.ics");
    const saves: unknown[] = [];
    page.fake.on("plugin:dialog|save", (a) => {
      saves.push(a);
      return target;
    });
    expect(await saveCalendar("Uni", text)).toBe("saved");
    expect(nodeFs.readFileSync(target, "utf8")).toBe(text);
    expect(saves).toEqual([{ options: { defaultPath: "uni-study-plan.ics", filters: [{ name: "Calendar file", extensions: ["ics"] }] } }]);
    page.fake.on("plugin:dialog|save", () => null);
    expect(await saveCalendar("Uni", text)).toBe("cancelled");
    expect(copied).toEqual([]);
    page.fake.on("plugin:dialog|save", () => {
      throw "no portal";
    });
    expect(await saveCalendar("Uni", text)).toBe("copied");
    expect(copied).toEqual([text]);
  });
});

