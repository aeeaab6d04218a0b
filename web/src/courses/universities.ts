import { subscribers } from "../frame";

// The universities Tuvora knows and how each one runs: what a course is called, how marks become
// grades, how a term runs, which terms are published and which rules apply. Everything here is
// built-in data; the university in force picks the profile every other course rule reads.

export interface TimetableSite {
  name: string;
  url: string;
  steps: string[];
  missing: string;
  walkthrough: boolean;
}

export interface UniversityEntry {
  id: string;
  name: string;
  short: string;
  campus: string | null;
  canvasHost: string | null;
  sample?: { units: string[]; term: string };
  timetable: TimetableSite | null;
}

export const UNIVERSITIES: readonly UniversityEntry[] = [
  {
    id: "usyd",
    name: "The University of Sydney",
    short: "Sydney",
    campus: "The University of Sydney, Camperdown",
    canvasHost: "canvas.sydney.edu.au",
    sample: { units: ["FINC3600", "INFO1110", "ECON2001"], term: "S1 2026" },
    timetable: {
      name: "the University timetable",
      url: "https://timetable.sydney.edu.au/",
      steps: [
        "Open the University timetable and sign in.",
        "Choose Subscribe to calendar at the top of your timetable.",
        "Copy the link it shows and paste it here.",
      ],
      missing: "If there is no Subscribe to calendar button, your timetable has not been published yet.",
      walkthrough: true,
    },
  },
  {
    id: "uts",
    name: "University of Technology Sydney",
    short: "UTS",
    campus: "UTS, Ultimo",
    canvasHost: "canvas.uts.edu.au",
    sample: { units: ["31251", "48024"], term: "Autumn 2026" },
    timetable: {
      name: "MyTimetable",
      url: "https://mytimetable.uts.edu.au/",
      steps: ["Open MyTimetable and sign in.", "Choose Subscribe, then copy the calendar link.", "Paste the link here."],
      missing: "The calendar link appears once your classes are allocated.",
      walkthrough: false,
    },
  },
  { id: "unsw", name: "UNSW Sydney", short: "UNSW", campus: "UNSW, Kensington", canvasHost: null, timetable: null },
  { id: "mq", name: "Macquarie University", short: "Macquarie", campus: "Macquarie University, Macquarie Park", canvasHost: null, timetable: null },
  { id: "wsu", name: "Western Sydney University", short: "Western Sydney", campus: "Western Sydney University, Parramatta", canvasHost: null, timetable: null },
  { id: "anu", name: "The Australian National University", short: "ANU", campus: "ANU, Acton", canvasHost: null, timetable: null },
  {
    id: "unimelb",
    name: "The University of Melbourne",
    short: "Melbourne",
    campus: "The University of Melbourne, Parkville",
    canvasHost: "canvas.lms.unimelb.edu.au",
    timetable: null,
  },
  { id: "monash", name: "Monash University", short: "Monash", campus: "Monash University, Clayton", canvasHost: null, timetable: null },
  { id: "adelaide", name: "The University of Adelaide", short: "Adelaide", campus: "The University of Adelaide, North Terrace", canvasHost: "myuni.adelaide.edu.au", timetable: null },
  { id: "qut", name: "Queensland University of Technology", short: "QUT", campus: "QUT, Gardens Point", canvasHost: "canvas.qut.edu.au", timetable: null },
  { id: "newcastle", name: "The University of Newcastle", short: "Newcastle", campus: "The University of Newcastle, Callaghan", canvasHost: "canvas.newcastle.edu.au", timetable: null },
  { id: "acu", name: "Australian Catholic University", short: "ACU", campus: "ACU, North Sydney", canvasHost: null, timetable: null },
  { id: "other", name: "Other", short: "your university", campus: null, canvasHost: null, timetable: null },
];

export const DEFAULT_UNIVERSITY = UNIVERSITIES[0]!;

// The Canvas sites Tuvora reaches, in the native Canvas host table's order (this is the
// interface's copy of it): the registry's universities with a Canvas site, and two sites whose
// universities the registry does not list.
export const CANVAS_SITES: ReadonlyArray<{ id: string; name: string; host: string }> = [
  { id: "usyd", name: "The University of Sydney", host: "canvas.sydney.edu.au" },
  { id: "unimelb", name: "The University of Melbourne", host: "canvas.lms.unimelb.edu.au" },
  { id: "uts", name: "University of Technology Sydney", host: "canvas.uts.edu.au" },
  { id: "rmit", name: "RMIT University", host: "rmit.instructure.com" },
  { id: "adelaide", name: "The University of Adelaide", host: "myuni.adelaide.edu.au" },
  { id: "qut", name: "Queensland University of Technology", host: "canvas.qut.edu.au" },
  { id: "auckland", name: "The University of Auckland", host: "canvas.auckland.ac.nz" },
  { id: "newcastle", name: "The University of Newcastle", host: "canvas.newcastle.edu.au" },
];

export const isUniversityId = (id: unknown): id is string => typeof id === "string" && UNIVERSITIES.some((u) => u.id === id);

export function universityById(id: string | null | undefined): UniversityEntry | null {
  return UNIVERSITIES.find((u) => u.id === id) ?? null;
}

// The host of a Canvas address, lower-cased; null when it is not an address.
export function hostOf(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const host = new URL(url.trim()).hostname.toLowerCase();
    return host === "" ? null : host;
  } catch {
    return null;
  }
}

export function universityForCanvasUrl(url: string | null | undefined): UniversityEntry | null {
  const host = hostOf(url);
  return host ? (UNIVERSITIES.find((u) => u.canvasHost === host) ?? null) : null;
}

// Grading schemes.

export interface Band {
  code: string;
  name: string;
  floor: number;
  letter?: string;
  points?: number;
}

export interface Scheme {
  id: string;
  bands: Band[];
  fail: { code: string; name: string; points?: number };
  gpaMax: number | null;
}

const HD = "High Distinction";

export const SCHEMES: Record<string, Scheme> = {
  standard: {
    id: "standard",
    bands: [
      { code: "P", name: "Pass", floor: 50 },
      { code: "CR", name: "Credit", floor: 65, letter: "C" },
      { code: "D", name: "Distinction", floor: 75 },
      { code: "HD", name: HD, floor: 85 },
    ],
    fail: { code: "F", name: "Fail" },
    gpaMax: null,
  },
  "standard-ps": {
    id: "standard-ps",
    bands: [
      { code: "PS", name: "Pass", floor: 50, letter: "P" },
      { code: "CR", name: "Credit", floor: 65, letter: "C" },
      { code: "DN", name: "Distinction", floor: 75, letter: "D" },
      { code: "HD", name: HD, floor: 85 },
    ],
    fail: { code: "FL", name: "Fail" },
    gpaMax: null,
  },
  "gpa7-65": {
    id: "gpa7-65",
    bands: [
      { code: "P", name: "Pass", floor: 50, points: 4 },
      { code: "C", name: "Credit", floor: 65, points: 5 },
      { code: "D", name: "Distinction", floor: 75, points: 6 },
      { code: "HD", name: HD, floor: 85, points: 7 },
    ],
    fail: { code: "X", name: "Fail", points: 0 },
    gpaMax: 7,
  },
  gpa4: {
    id: "gpa4",
    bands: [
      { code: "P", name: "Pass", floor: 50, points: 1 },
      { code: "C", name: "Credit", floor: 60, points: 2 },
      { code: "D", name: "Distinction", floor: 70, points: 3 },
      { code: "HD", name: HD, floor: 80, points: 4 },
    ],
    fail: { code: "N", name: "Fail", points: 0.3 },
    gpaMax: 4,
  },
  "gpa7-60": {
    id: "gpa7-60",
    bands: [
      { code: "P", name: "Pass", floor: 50, points: 4 },
      { code: "CR", name: "Credit", floor: 60, points: 5, letter: "C" },
      { code: "D", name: "Distinction", floor: 70, points: 6 },
      { code: "HD", name: HD, floor: 80, points: 7 },
    ],
    fail: { code: "N", name: "Fail", points: 0 },
    gpaMax: 7,
  },
};

// Teaching patterns.

export interface Pattern {
  weeks: number;
  breakWeeks: number;
  breakLabel: string;
  studyLabel: string | null;
  flexWeek: number | null;
}

export const PATTERNS: Record<string, Pattern> = {
  "semester-13": { weeks: 13, breakWeeks: 1, breakLabel: "Mid-semester break", studyLabel: "STUVAC", flexWeek: null },
  "session-12": { weeks: 12, breakWeeks: 1, breakLabel: "Mid-session StuVac", studyLabel: "StuVac", flexWeek: null },
  "semester-12-2break": { weeks: 12, breakWeeks: 2, breakLabel: "Teaching break", studyLabel: null, flexWeek: null },
  "trimester-10": { weeks: 10, breakWeeks: 0, breakLabel: "Flexibility week", studyLabel: "Study period", flexWeek: 6 },
};

export const DEFAULT_PATTERN = PATTERNS["semester-13"]!;

// Published terms: the study period start, the exam start and end and the results day, where given.

export interface PublishedTerm {
  label: string;
  start: string;
  breakStart: string | null;
  exams?: { stuvac: string; start: string; end: string; results: string | null };
}

const term = (label: string, start: string, breakStart: string | null, exams?: [string, string, string, string | null]): PublishedTerm =>
  exams ? { label, start, breakStart, exams: { stuvac: exams[0], start: exams[1], end: exams[2], results: exams[3] } } : { label, start, breakStart };

export const CALENDARS: Record<string, PublishedTerm[]> = {
  A: [
    term("S1 2026", "2026-02-23", "2026-04-06", ["2026-06-01", "2026-06-09", "2026-06-20", null]),
    term("S2 2026", "2026-08-03", "2026-09-28", ["2026-11-09", "2026-11-16", "2026-11-28", "2026-12-16"]),
    term("S1 2027", "2027-02-22", "2027-03-29"),
    term("S2 2027", "2027-08-02", "2027-09-27"),
  ],
  B: [
    term("Autumn 2026", "2026-02-16", "2026-04-06", ["2026-05-18", "2026-05-25", "2026-06-12", "2026-06-29"]),
    term("Spring 2026", "2026-07-27", "2026-09-21", ["2026-10-26", "2026-11-02", "2026-11-20", "2026-12-07"]),
    term("Autumn 2027", "2027-02-15", "2027-04-12", ["2027-05-17", "2027-05-24", "2027-06-11", "2027-06-28"]),
    term("Spring 2027", "2027-07-26", "2027-09-20", ["2027-10-25", "2027-11-01", "2027-11-19", "2027-12-06"]),
  ],
  C: [
    term("S1 2026", "2026-02-23", "2026-04-06", ["2026-06-01", "2026-06-04", "2026-06-20", "2026-07-08"]),
    term("S2 2026", "2026-07-27", "2026-09-07", ["2026-11-02", "2026-11-05", "2026-11-21", "2026-12-09"]),
    term("S1 2027", "2027-02-22", "2027-04-05", ["2027-05-31", "2027-06-03", "2027-06-19", "2027-07-07"]),
    term("S2 2027", "2027-07-26", "2027-09-06", ["2027-11-01", "2027-11-04", "2027-11-20", "2027-12-08"]),
  ],
  D: [
    term("T1 2026", "2026-02-16", null, ["2026-04-25", "2026-05-01", "2026-05-14", null]),
    term("T2 2026", "2026-06-01", null, ["2026-08-08", "2026-08-14", "2026-08-27", null]),
    term("T3 2026", "2026-09-14", null, ["2026-11-21", "2026-11-27", "2026-12-10", null]),
    term("T1 2027", "2027-02-15", null, ["2027-04-24", "2027-04-30", "2027-05-13", null]),
    term("T2 2027", "2027-05-31", null, ["2027-08-07", "2027-08-13", "2027-08-26", null]),
    term("T3 2027", "2027-09-13", null, ["2027-11-20", "2027-11-26", "2027-12-09", null]),
  ],
};

// Rules and profiles.

export interface Rules {
  extensions: boolean;
  resultsPortal: string | null;
  examTimetable: string | null;
  aiAcknowledgement: boolean;
}

const NO_RULES: Rules = { extensions: false, resultsPortal: null, examTimetable: null, aiAcknowledgement: false };
const DEFAULT_RULES: Rules = { extensions: true, resultsPortal: "Sydney Student", examTimetable: "the exam timetable in Sydney Student", aiAcknowledgement: true };

export interface Profile {
  id: string;
  words: { unit: string; units: string; Unit: string; Units: string };
  scheme: Scheme;
  codeExample: string | null;
  pattern: Pattern | null;
  terms: PublishedTerm[];
  rules: Rules;
}

const words = (w: string) => {
  const cap = w.charAt(0).toUpperCase() + w.slice(1);
  return { unit: w, units: `${w}s`, Unit: cap, Units: `${cap}s` };
};

// Registry order: word, scheme, code example, teaching pattern, term calendar.
const PROFILE_ROWS: ReadonlyArray<[string, string, string | null, string | null, string | null]> = [
  ["unit", "standard", "FINC3600", "semester-13", "A"],
  ["subject", "gpa7-65", "31251", "session-12", "B"],
  ["course", "standard-ps", "COMP1511", "trimester-10", "D"],
  ["unit", "standard", null, null, null],
  ["unit", "standard", null, null, null],
  ["course", "gpa7-60", "COMP1100", "semester-12-2break", "C"],
  ["subject", "standard", "COMP10001", null, null],
  ["unit", "gpa4", "FIT1045", null, null],
  ["course", "standard", "COMP SCI 1102", null, null],
  ["unit", "standard", "CAB202", null, null],
  ["course", "standard", null, null, null],
  ["unit", "standard", null, null, null],
  ["unit", "standard", null, null, null],
];

export const PROFILES: readonly Profile[] = UNIVERSITIES.map((u, i) => {
  const [word, scheme, codeExample, pattern, calendar] = PROFILE_ROWS[i]!;
  return {
    id: u.id,
    words: words(word),
    scheme: SCHEMES[scheme]!,
    codeExample,
    pattern: pattern ? PATTERNS[pattern]! : null,
    terms: calendar ? CALENDARS[calendar]! : [],
    rules: i === 0 ? DEFAULT_RULES : NO_RULES,
  };
});

export function profileOf(id: string | null | undefined): Profile {
  return PROFILES.find((p) => p.id === id) ?? PROFILES[0]!;
}

// The university in force: the account's when it names a known university, else the one whose
// Canvas site is configured, else none. Kept as a small external store so screens re-render when
// either input changes.

let accountId: string | null = null;
let otherName: string | null = null;
let canvasBase: string | null = null;
const watchers = subscribers();

export const subscribeUniversity = watchers.subscribe;

export function universityInForce(): string | null {
  if (accountId) return accountId;
  return universityForCanvasUrl(canvasBase)?.id ?? null;
}

function changed(before: string | null, beforeName: string | null) {
  if (universityInForce() !== before || otherName !== beforeName) watchers.notify();
}

// The account's university (an unknown id clears it) and, for "other", the name the student typed.
export function setAccountUniversity(id: string | null, typedName: string | null = null): void {
  const before = universityInForce();
  const beforeName = otherName;
  accountId = isUniversityId(id) ? id : null;
  otherName = accountId === "other" ? typedName : null;
  changed(before, beforeName);
}

export function setCanvasBaseUrl(url: string | null): void {
  const before = universityInForce();
  canvasBase = url;
  changed(before, otherName);
}

export const currentUniversity = (): UniversityEntry => universityById(universityInForce()) ?? DEFAULT_UNIVERSITY;
export const currentProfile = (): Profile => profileOf(universityInForce());

// The short name for sentences: the typed name for "other", the entry's short name, else a
// plain "your university".
export function universityShort(id: string | null = universityInForce(), typed: string | null = otherName): string {
  if (id === "other" && typed && typed.trim() !== "") return typed.trim();
  const entry = id ? universityById(id) : DEFAULT_UNIVERSITY;
  return entry?.short ?? "your university";
}

// Grades.

export function gradeBand(mark: number, scheme: Scheme = currentProfile().scheme): Band | null {
  let found: Band | null = null;
  for (const band of scheme.bands) if (band.floor <= mark) found = band;
  return found;
}

export const gradeCode = (mark: number, scheme: Scheme = currentProfile().scheme): string => gradeBand(mark, scheme)?.code ?? scheme.fail.code;

export function gradeName(code: string, scheme: Scheme = currentProfile().scheme): string {
  if (code === scheme.fail.code) return scheme.fail.name;
  return scheme.bands.find((b) => b.code === code)?.name ?? code;
}

export const gradeNameOfMark = (mark: number, scheme: Scheme = currentProfile().scheme) => gradeName(gradeCode(mark, scheme), scheme);

// "High distinction": for the middle of a sentence.
export const sentenceName = (name: string) => name.charAt(0) + name.slice(1).toLowerCase();

export function bandRange(low: number, high: number, scheme: Scheme = currentProfile().scheme): string {
  const a = sentenceName(gradeNameOfMark(low, scheme));
  const b = sentenceName(gradeNameOfMark(high, scheme));
  return a === b ? a : `${a} to ${b}`;
}

export function gradePoints(mark: number, scheme: Scheme = currentProfile().scheme): number | null {
  if (scheme.gpaMax === null) return null;
  const band = gradeBand(mark, scheme);
  const points = band ? band.points : scheme.fail.points;
  return points ?? null;
}

export const floors = (scheme: Scheme = currentProfile().scheme) => scheme.bands.map((b) => ({ code: b.code, floor: b.floor }));

// From the top band down, each with its letter (or code) and its floor as a fraction; then the fail.
export function letterTable(scheme: Scheme = currentProfile().scheme): Array<{ letter: string; floor: number }> {
  return [...scheme.bands]
    .reverse()
    .map((b) => ({ letter: b.letter ?? b.code, floor: b.floor / 100 }))
    .concat([{ letter: scheme.fail.code, floor: 0 }]);
}

export const resultsPortalName = () => currentProfile().rules.resultsPortal ?? "your university's results page";
export const examTimetableName = () => currentProfile().rules.examTimetable ?? "your exam timetable";
