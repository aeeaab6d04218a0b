import fc from "fast-check";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { diskDesktop } from "../shell/testing";
import {
  CalendarError,
  NOT_A_CALENDAR,
  NOT_A_FEED,
  NO_EVENTS,
  OCCURRENCE_CAP,
  PER_EVENT_CAP,
  forEachLine,
  fromFile,
  parseCalendar,
  removeUnitCode,
  subscribe,
  type TimetableEvent,
} from "./calendar";

// Sydney moves its clocks on the first Sundays of April and October, so every local-time rule
// below is checked against a real daylight-saving change.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "Australia/Sydney";
});
afterAll(() => {
  process.env.TZ = zone;
});

const cal = (...events: string[][]) =>
  ["BEGIN:VCALENDAR", "VERSION:2.0", ...events.flatMap((e) => ["BEGIN:VEVENT", ...e, "END:VEVENT"]), "END:VCALENDAR", ""].join("\r\n");
const local = (iso: string) => new Date(iso).toISOString();
const clock = (e: TimetableEvent) => {
  const d = new Date(e.start);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};
const minutes = (e: TimetableEvent) => (Date.parse(e.end) - Date.parse(e.start)) / 60_000;
const weekdays = (list: TimetableEvent[]) => [...new Set(list.map((e) => new Date(e.start).getDay()))].sort();

interface Case {
  name: string;
  text: string;
  check(events: TimetableEvent[]): void;
}

const weekly = (rule: string, ...more: string[]) => ["UID:w1", "DTSTART:20250303T090000", "DTEND:20250303T100000", "SUMMARY:Lecture", `RRULE:${rule}`, ...more];

const cases: Case[] = [
  {
    name: "a summary folded over three lines",
    text: ["BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART:20250303T090000", "SUMMARY:Intro", " duction to", "\tChemistry", "END:VEVENT", "END:VCALENDAR"].join("\n"),
    check: (e) => expect(e[0]!.title).toBe("Introduction toChemistry"),
  },
  {
    name: "lone CR line ends",
    text: cal(["DTSTART:20250303T090000", "SUMMARY:Lab"]).replace(/\r\n/g, "\r"),
    check: (e) => expect(e.map((x) => x.title)).toEqual(["Lab"]),
  },
  {
    name: "a TZID is read past: local wall clock",
    text: cal(['DTSTART;TZID="America/New_York":20250303T090000', "SUMMARY:A"], ["DTSTART;TZID=/mozilla.org/Europe/Berlin:20250304T090000", "SUMMARY:B"]),
    check: (e) => expect(e.map((x) => x.start)).toEqual([local("2025-03-03T09:00:00"), local("2025-03-04T09:00:00")]),
  },
  {
    name: "property names in any case, with parameters, and quoted values that hold : and ;",
    text: cal([
      "dtstart:20250303T090000",
      "Summary ;LANGUAGE=en:Lab",
      'X-NOTE;ALTREP="cid:a;b":LOCATION:nowhere',
      'LOCATION;ALTREP="https://example.test/a:b;c":Room 4',
      'X"ODD:value',
    ]),
    check: (e) => expect(e.map((x) => [x.start, x.title, x.where])).toEqual([[local("2025-03-03T09:00:00"), "Lab", "Room 4"]]),
  },
  {
    name: "a time with Z is UTC",
    text: cal(["DTSTART:20250303T090000Z", "SUMMARY:A"]),
    check: (e) => expect(e[0]!.start).toBe("2025-03-03T09:00:00.000Z"),
  },
  {
    name: "a VTIMEZONE outside the event changes nothing",
    text: cal(["DTSTART;TZID=Custom:20250303T090000", "SUMMARY:A"]).replace(
      "VERSION:2.0",
      "VERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Custom\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE",
    ),
    check: (e) => expect(e.map((x) => x.start)).toEqual([local("2025-03-03T09:00:00")]),
  },
  {
    name: "all-day without DTEND lasts one day; timed without end one hour",
    text: cal(["DTSTART;VALUE=DATE:20250405", "SUMMARY:Open day"], ["DTSTART:20250303T090000", "SUMMARY:Talk"]),
    check: (e) => {
      const day = e.find((x) => x.allDay)!;
      expect([day.start, day.end]).toEqual([local("2025-04-05T00:00:00"), local("2025-04-06T00:00:00")]);
      expect(minutes(e.find((x) => !x.allDay)!)).toBe(60);
    },
  },
  {
    name: "DURATION PT1H30M and an unsigned-only -PT15M",
    text: cal(["DTSTART:20250303T090000", "DURATION:PT1H30M", "SUMMARY:A"], ["DTSTART:20250304T090000", "DURATION:-PT15M", "SUMMARY:B"]),
    check: (e) => expect(e.map(minutes)).toEqual([90, 60]),
  },
  {
    name: "BYDAY=MO,WE for a year",
    text: cal(weekly("FREQ=WEEKLY;BYDAY=MO,WE")),
    check: (e) => {
      expect(weekdays(e)).toEqual([1, 3]);
      expect(e[0]!.start).toBe(local("2025-03-03T09:00:00"));
      expect(e.at(-1)!.start).toBe(local("2026-03-02T09:00:00"));
      expect(e).toHaveLength(105);
    },
  },
  {
    name: "BYDAY=MO,WE with COUNT=10",
    text: cal(weekly("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10")),
    check: (e) => expect(e).toHaveLength(10),
  },
  {
    name: "a Wednesday start with BYDAY=MO starts the Monday after",
    text: cal(["UID:w", "DTSTART:20250305T090000", "SUMMARY:A", "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=2"]),
    check: (e) => expect(e.map((x) => x.start)).toEqual([local("2025-03-10T09:00:00"), local("2025-03-17T09:00:00")]),
  },
  {
    name: "a two-value EXDATE",
    text: cal(weekly("FREQ=WEEKLY;COUNT=4", "EXDATE:20250310T090000,20250317T090000")),
    check: (e) => expect(e.map((x) => x.uid)).toEqual(["w1#0", "w1#3"]),
  },
  {
    name: "an override replaces the third week",
    text: cal(weekly("FREQ=WEEKLY;COUNT=4"), ["UID:w1", "RECURRENCE-ID:20250317T090000", "DTSTART:20250317T140000", "DTEND:20250317T150000", "SUMMARY:Moved"]),
    check: (e) => {
      expect(e.map((x) => x.uid)).toEqual(["w1#0", "w1#1", "w1#r0", "w1#3"]);
      expect(e[2]).toMatchObject({ title: "Moved", start: local("2025-03-17T14:00:00") });
    },
  },
  {
    name: "a cancelled override removes the week",
    text: cal(weekly("FREQ=WEEKLY;COUNT=4"), ["UID:w1", "RECURRENCE-ID:20250317T090000", "DTSTART:20250317T090000", "STATUS:CANCELLED", "SUMMARY:Lecture"]),
    check: (e) => expect(e.map((x) => x.uid)).toEqual(["w1#0", "w1#1", "w1#3"]),
  },
  {
    name: "MONTHLY yields the first occurrence",
    text: cal(weekly("FREQ=MONTHLY;COUNT=5")),
    check: (e) => expect(e.map((x) => x.uid)).toEqual(["w1#0"]),
  },
  {
    name: "DAILY with INTERVAL and UNTIL",
    text: cal(weekly("FREQ=DAILY;INTERVAL=2;UNTIL=20250309T235959")),
    check: (e) => expect(e.map((x) => x.start)).toEqual(["03", "05", "07", "09"].map((d) => local(`2025-03-${d}T09:00:00`))),
  },
  {
    name: "a weekly class across the April change keeps its clock time",
    text: cal(["UID:d", "DTSTART:20250331T090000", "DTEND:20250331T103000", "SUMMARY:A", "RRULE:FREQ=WEEKLY;COUNT=3"]),
    check: (e) => {
      expect(e.map(clock)).toEqual(["09:00", "09:00", "09:00"]);
      expect(e.map(minutes)).toEqual([90, 90, 90]);
      expect(Date.parse(e[1]!.start) - Date.parse(e[0]!.start)).toBe(7 * 86_400_000 + 3_600_000);
    },
  },
  {
    name: "a BYDAY naming no day uses the start's weekday",
    text: cal(weekly("FREQ=WEEKLY;BYDAY=XX,1;COUNT=3")),
    check: (e) => expect(weekdays(e)).toEqual([1]),
  },
  {
    name: "a non-numeric INTERVAL is 1 and a non-numeric COUNT is unlimited, within the year",
    text: cal(weekly("FREQ=WEEKLY;INTERVAL=two;COUNT=many")),
    check: (e) => expect(e).toHaveLength(53),
  },
  {
    name: "unit codes come out of titles; a location of a dash is dropped",
    text: cal(
      ["DTSTART:20250303T090000", "SUMMARY:ABCD1234 Lecture/01", "LOCATION:–"],
      ["DTSTART:20250304T090000", "SUMMARY:ABCD1234", "LOCATION:Room 1\\, Hall"],
      ["DTSTART:20250305T090000", "SUMMARY:Tutorial", "DESCRIPTION:For CHEM1001\\nBring notes"],
    ),
    check: (e) => {
      expect(e.map((x) => [x.title, x.unit, x.where])).toEqual([
        ["Lecture", "ABCD1234", undefined],
        ["ABCD1234", "ABCD1234", "Room 1, Hall"],
        ["Tutorial", "CHEM1001", undefined],
      ]);
      expect(e[0]).not.toHaveProperty("where");
    },
  },
  {
    name: "malformed lines, nested alarms and events without a start are skipped",
    text: cal(["DTSTART:20250303T090000", "no colon here", "BEGIN:VALARM", "SUMMARY:Alarm", "END:VALARM", "SUMMARY:Kept"], ["SUMMARY:No start"], ["DTSTART:2025-03-03", "SUMMARY:Bad"]),
    check: (e) => expect(e.map((x) => x.title)).toEqual(["Kept"]),
  },
  {
    name: "a quoted parameter holding a colon",
    text: cal(["DTSTART:20250303T090000", 'SUMMARY;ALTREP="cid:part1@example.org":Seminar']),
    check: (e) => expect(e[0]!.title).toBe("Seminar"),
  },
];

describe("parseCalendar", () => {
  it.each(cases)("$name", ({ text, check }) => check(parseCalendar(text)));

  it("refuses text without a calendar", () => {
    expect(() => parseCalendar("hello")).toThrow(NOT_A_CALENDAR);
  });

  it("keeps each event within its bound and the whole calendar within the cap", () => {
    const many = Array.from({ length: 30 }, (_, i) => ["UID:d" + i, "DTSTART:20250303T090000", "SUMMARY:Daily", "RRULE:FREQ=DAILY;UNTIL=20991231T000000Z"]);
    const events = parseCalendar(cal(...many));
    expect(events).toHaveLength(OCCURRENCE_CAP);
    expect(events.filter((e) => e.uid.startsWith("d0#"))).toHaveLength(PER_EVENT_CAP);
  });
});

// Property: whatever the text, the parser answers sorted, valid occurrences within the cap, or
// throws its own error, in bounded time.
describe("parseCalendar on hostile text", () => {
  const fixture = cal(
    weekly("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10", "EXDATE:20250310T090000"),
    ["UID:w1", "RECURRENCE-ID:20250317T090000", "DTSTART:20250317T140000", "DURATION:PT1H", "SUMMARY:ABCD1234 Moved"],
    ["DTSTART;VALUE=DATE:20250405", "SUMMARY:Open day", "LOCATION:Hall"],
  );
  const lines = fixture.split("\r\n");
  const piece = fc.oneof(
    fc.string(),
    fc.constantFrom(...lines),
    fc.constantFrom("RRULE:FREQ=DAILY;INTERVAL=0", "RRULE:FREQ=WEEKLY;INTERVAL=99999999999;UNTIL=99991231T235959Z", "DTSTART:99991231T235959", "DTSTART:00000101", "DURATION:P9999999999W", "EXDATE:,,,", "DTEND:20250230T090000", " folded", "\r", "BEGIN:VALARM"),
  );

  const holds = (text: string) => {
    let events: TimetableEvent[];
    try {
      events = parseCalendar(text);
    } catch (e) {
      expect(e).toBeInstanceOf(CalendarError);
      return;
    }
    expect(events.length).toBeLessThanOrEqual(OCCURRENCE_CAP);
    for (let i = 0; i < events.length; i++) {
      const e = events[i]!;
      expect(new Date(e.start).toISOString()).toBe(e.start);
      expect(new Date(e.end).toISOString()).toBe(e.end);
      if (i > 0) expect(events[i - 1]!.start <= e.start).toBe(true);
    }
  };

  it("random text", () => {
    fc.assert(fc.property(fc.string({ maxLength: 400 }), (s) => holds("BEGIN:VCALENDAR\n" + s)), { numRuns: 300 });
  });

  it("mutated fixture feeds", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(fc.nat(lines.length), piece), { maxLength: 12 }), (edits) => {
        const mutated = [...lines];
        for (const [at, text] of edits) mutated.splice(Math.min(at, mutated.length), 0, text);
        holds(mutated.join("\r\n"));
      }),
      { numRuns: 300 },
    );
  });
});

// The line reader goes through the text once; it must give the lines that turning every CRLF and
// lone CR into LF, removing each LF followed by a blank or a tab, and splitting at LF would give.
describe("reading lines", () => {
  const lines = (text: string) => {
    const out: string[] = [];
    forEachLine(text, (l) => out.push(l));
    return out;
  };
  const plain = (text: string) => text.replace(/\r\n?/g, "\n").replace(/\n[ \t]/g, "").split("\n");

  it.each([["a\r\n b\r\n\tc\r\nd"], ["a\rb\r\rc\n"], [" lead\n\n x\r\r\n\ty"], [""], ["\r\n"], ["a\n  b"]])("%j", (text) => {
    expect(lines(text)).toEqual(plain(text));
  });

  it("any text of breaks, blanks and letters", () => {
    const text = fc.array(fc.constantFrom("\r", "\n", "\r\n", " ", "\t", "a", "B:", "é"), { maxLength: 60 }).map((parts) => parts.join(""));
    fc.assert(
      fc.property(text, (t) => {
        expect(lines(t)).toEqual(plain(t));
      }),
      { numRuns: 500 },
    );
  });
});

describe("sources", () => {
  let done = () => {};
  afterEach(() => done());

  it("reads a file, refusing one without events", () => {
    const t = fromFile(cal(["DTSTART:20250303T090000", "SUMMARY:A"]), "uni.ics", "2025-03-01T00:00:00.000Z");
    expect(t.source).toEqual({ kind: "file", label: "uni.ics", importedAt: "2025-03-01T00:00:00.000Z" });
    expect(() => fromFile(cal(["DTSTART:20250303T090000", "STATUS:CANCELLED"]), "x")).toThrow(NO_EVENTS);
  });

  it("subscribes through the native fetch with the webcal link rewritten", async () => {
    const page = diskDesktop();
    done = page.done;
    const asked: unknown[] = [];
    page.fake.on("ics_fetch", (args: unknown) => {
      asked.push(args);
      return { text: cal(["DTSTART:20250303T090000", "SUMMARY:A"]) };
    });
    const t = await subscribe("  webcal://uni.example/feed.ics ", "Uni");
    expect(asked).toEqual([{ url: "https://uni.example/feed.ics" }]);
    expect(t.source).toMatchObject({ kind: "subscription", label: "Uni", url: "webcal://uni.example/feed.ics" });
    page.fake.on("ics_fetch", () => ({ text: "<html>" }));
    await expect(subscribe("https://uni.example/feed.ics")).rejects.toThrow(NOT_A_FEED);
    await expect(subscribe("http://uni.example/feed.ics")).rejects.toThrow("Use an https:// or webcal:// calendar link");
  });
});

it("removes a unit code that is not in the standard form with separators", () => {
  expect(removeUnitCode("COMP 30024 - Lecture", "COMP30024")).toBe("Lecture");
  expect(removeUnitCode("Lecture", undefined)).toBe("Lecture");
  expect(removeUnitCode("XABCD1234 ABCD1234_L1 Lab", "ABCD1234")).toBe("XABCD1234  Lab");
});
