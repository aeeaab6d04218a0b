import type { AppData, Assessment, ClassEvent, Unit } from "./types";

// A small, made-up semester for tests and for test builds of the program: five units, a handful
// of assessments around now and a week of classes. Dates are laid out relative to `now`, so the
// same record reads "overdue", "tomorrow" and "next week" whenever it is built.

export const SAMPLE_UNITS: Unit[] = [
  { code: "COMP1511", name: "Programming Fundamentals", courseId: 101, score: 78.5 },
  { code: "MATH1131", name: "Mathematics 1A", courseId: 102, score: 71 },
  { code: "PSYC1001", name: "Psychology 1A", courseId: 103, score: null },
  { code: "ECON1101", name: "Microeconomics 1", courseId: 104, score: 66.2 },
  { code: "ARTS1090", name: "ARTS1090", manual: true },
];

// A local time `days` from now's date, at the given hour and minute.
function on(now: Date, days: number, hour: number, minute = 0): string {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days, hour, minute);
  return d.toISOString();
}

export function sampleAssessments(now: Date): Assessment[] {
  return [
    { id: "101:1", unit: "COMP1511", name: "Lab exercises week 4", due: on(now, -2, 17), weight: 5, status: "todo", kind: "assignment" },
    { id: "101:2", unit: "COMP1511", name: "Assignment 1", due: on(now, 9, 17), weight: 25, status: "doing", kind: "assignment" },
    { id: "102:1", unit: "MATH1131", name: "Online quiz 2", due: on(now, 3, 23, 59), weight: 4, status: "todo", kind: "quiz" },
    { id: "102:2", unit: "MATH1131", name: "Final exam", due: on(now, 60, 9), weight: 60, status: "todo", kind: "exam", hurdle: true },
    { id: "103:1", unit: "PSYC1001", name: "Research report", due: on(now, 5, 12), weight: 30, status: "todo", kind: "assignment" },
    { id: "103:2", unit: "PSYC1001", name: "Tutorial participation", due: on(now, -20, 12), weight: 10, status: "marked", kind: "participation", mark: 90 },
    { id: "104:1", unit: "ECON1101", name: "Problem set 3", due: on(now, 21, 17), weight: 10, status: "todo", kind: "assignment" },
    { id: "manual:sample1", unit: "ARTS1090", name: "Reading journal", due: null, weight: null, status: "todo", manual: true, kind: "other" },
  ];
}

export function sampleClasses(now: Date): ClassEvent[] {
  return [
    { id: "c1", unit: "MATH1131", title: "MATH1131 Lecture", start: on(now, 1, 10), end: on(now, 1, 12), location: "Ritchie Theatre", week: 5, stream: "lecture" },
    { id: "c2", unit: "ECON1101", title: "ECON1101 Tutorial", start: on(now, 2, 14, 30), end: on(now, 2, 16), location: "Quad 1042", week: 5, stream: "tutorial" },
    { id: "c3", unit: "PSYC1001", title: "PSYC1001 Lecture", start: on(now, 3, 9), end: on(now, 3, 11), location: "Mathews A", week: 5, stream: "lecture" },
    { id: "c4", unit: "COMP1511", title: "COMP1511 Lab", start: on(now, 4, 13), end: on(now, 4, 15), location: "J17 Lab", week: 5, stream: "tutorial" },
  ];
}

export function sampleAppData(now: Date = new Date()): AppData {
  return {
    today: now,
    units: SAMPLE_UNITS.map((u) => ({ ...u })),
    assessments: sampleAssessments(now),
    timetable: { events: sampleClasses(now) },
    past: [{ id: "past:1", code: "ACCT1501", name: "Accounting and Financial Management 1A", mark: 74, credit: 6, term: "Semester 2, 2025" }],
    live: {
      state: "live",
      desktop: true,
      canvasConfigured: true,
      syncedAt: now.toISOString(),
      ai: false,
      vault: { name: "Tuvora", notes: 42 },
      me: { name: "Alex Chen" },
    },
  };
}
