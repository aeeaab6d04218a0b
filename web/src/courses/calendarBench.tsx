import { parseCalendar } from "./calendar";

// Figures of the calendar parser in the real web view, for the benchmark run: the least time of a
// few parses of a calendar text, the occurrences it made, and the size of the JSON the timetable
// store would keep for them.

declare global {
  interface Window {
    __tuvoraCalendarBench?: { parse: typeof parse };
  }
}

function parse(text: string, runs = 5): { ms: number; events: number; storedBytes: number } {
  let best = Infinity;
  let events = parseCalendar(text);
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    events = parseCalendar(text);
    best = Math.min(best, performance.now() - t0);
  }
  const json = JSON.stringify({ events, source: { kind: "file", label: "bench.ics", importedAt: new Date().toISOString() } });
  return { ms: Math.round(best * 10) / 10, events: events.length, storedBytes: new Blob([json]).size };
}

export function CalendarBench() {
  window.__tuvoraCalendarBench = { parse };
  return <p>Calendar bench</p>;
}
