// Measures the calendar parser in the real web view of a test build:
//   TUVORA_BIN=build/<name>/src/tuvora xvfb-run -a -s "-screen 0 1920x1080x24" node web/bench/calendar.mjs
// Prints, for a 5,000-event calendar of weekly classes (goal under 50 ms) and a hostile 5 MiB
// calendar of daily events (goal under 2 s), the least time of ten parses once three have warmed
// the engine, the first parse's time, the occurrences made and the size of the JSON the timetable
// store would keep for them.
import { launch, openWindow, waitFor } from "../../e2e/lib/harness.mjs";

const pad = (n) => String(n).padStart(2, "0");
const event = (i, rule, start) =>
  ["BEGIN:VEVENT", `UID:bench-${i}@example.test`, `DTSTART:${start}`, "DURATION:PT1H", `SUMMARY:ABCD${pad(i % 100)}${pad(i % 97)} Class ${i}`, "LOCATION:Room 101", rule, "END:VEVENT"].join("\r\n");
const calendar = (events) => ["BEGIN:VCALENDAR", "VERSION:2.0", ...events, "END:VCALENDAR", ""].join("\r\n");

// 5,000 events, one in twenty weekly for a 13-week term, the rest single classes: 8,000 occurrences.
const weekly = calendar(
  Array.from({ length: 5000 }, (_, i) => event(i, i % 20 === 0 ? "RRULE:FREQ=WEEKLY;COUNT=13" : "X-NONE:1", `202603${pad(2 + (i % 20))}T${pad(8 + (i % 10))}0000`)),
);
// As many daily events with no end as fit in 5 MiB.
const one = event(0, "RRULE:FREQ=DAILY;UNTIL=20991231T000000Z", "20260302T090000");
const hostile = calendar(Array.from({ length: Math.floor((5 * 1024 * 1024) / (one.length + 2)) }, (_, i) => event(i, "RRULE:FREQ=DAILY;UNTIL=20991231T000000Z", "20260302T090000")));

const app = await launch();
try {
  await openWindow(app, "calendar-bench", "index.html?surface=gallery&page=calendar");
  await waitFor(() => app.session.execute("return !!window.__tuvoraCalendarBench"), { what: "the bench hooks" });
  for (const [name, text] of [
    ["5,000 events with weekly rules", weekly],
    [`hostile daily feed, ${(hostile.length / 1048576).toFixed(1)} MiB`, hostile],
  ]) {
    const r = await app.session.run("return window.__tuvoraCalendarBench.parse(args[0])", text);
    console.log(`${name}: ${r.ms} ms (least of 10 after 3; the first ${r.firstMs} ms), ${r.events} occurrences, stored JSON ${(r.storedBytes / 1048576).toFixed(2)} MiB`);
  }
} finally {
  await app.stop();
}
