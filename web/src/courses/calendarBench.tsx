import { parseCalendar } from "./calendar";

// Figures of the calendar parser in the real web view, for the benchmark run: the time of the first
// parse of a calendar text (the engine has not yet compiled the parser's loops), the least time of
// the parses that follow a few more, the occurrences it made, and the size of the JSON the timetable
// store would keep for them.

declare global {
  interface Window {
    __tuvoraCalendarBench?: { parse: typeof parse };
  }
}

function parse(text: string, warm = 3, runs = 10): { firstMs: number; ms: number; events: number; storedBytes: number } {
  let best = Infinity;
  const t = performance.now();
  let events = parseCalendar(text);
  const firstMs = performance.now() - t;
  for (let i = 1; i < warm; i++) events = parseCalendar(text);
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    events = parseCalendar(text);
    best = Math.min(best, performance.now() - t0);
  }
  const json = JSON.stringify({ events, source: { kind: "file", label: "bench.ics", importedAt: new Date().toISOString() } });
  return { firstMs: Math.round(firstMs * 10) / 10, ms: Math.round(best * 10) / 10, events: events.length, storedBytes: new Blob([json]).size };
}

export function CalendarBench() {
  window.__tuvoraCalendarBench = { parse };
  return <p>Calendar bench</p>;
}
