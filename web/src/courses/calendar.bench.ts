import { bench, describe } from "vitest";
import { parseCalendar } from "./calendar";

// The calendar parser on the feeds bench/calendar.mjs measures in the real web view: 5,000 events of
// which one in twenty repeat weekly for a 13-week term (8,000 occurrences), and a hostile 5 MiB feed
// of daily events without end, stopped at the whole calendar's cap.
// Run with `npx vitest bench --run src/courses/calendar.bench.ts`.

const pad = (n: number) => String(n).padStart(2, "0");
const event = (i: number, rule: string, start: string) =>
  ["BEGIN:VEVENT", `UID:bench-${i}@example.test`, `DTSTART:${start}`, "DURATION:PT1H", `SUMMARY:ABCD${pad(i % 100)}${pad(i % 97)} Class ${i}`, "LOCATION:Room 101", rule, "END:VEVENT"].join("\r\n");
const calendar = (events: string[]) => ["BEGIN:VCALENDAR", "VERSION:2.0", ...events, "END:VCALENDAR", ""].join("\r\n");

const weekly = calendar(
  Array.from({ length: 5000 }, (_, i) => event(i, i % 20 === 0 ? "RRULE:FREQ=WEEKLY;COUNT=13" : "X-NONE:1", `202603${pad(2 + (i % 20))}T${pad(8 + (i % 10))}0000`)),
);
const one = event(0, "RRULE:FREQ=DAILY;UNTIL=20991231T000000Z", "20260302T090000");
const hostile = calendar(Array.from({ length: Math.floor((5 * 1024 * 1024) / (one.length + 2)) }, (_, i) => event(i, "RRULE:FREQ=DAILY;UNTIL=20991231T000000Z", "20260302T090000")));

describe("calendar parser", () => {
  bench("5,000 events with weekly rules", () => {
    parseCalendar(weekly);
  });
  bench("hostile 5 MiB daily feed", () => {
    parseCalendar(hostile);
  });
});
