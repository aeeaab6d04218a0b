import { courseServices } from "../data";

// The path builders. Every link inside the interface is made with them, so a screen's address is
// written in one place. Query parameters with a null, missing or empty value are left out; a unit
// code in a path is upper-cased and URI-encoded; a week is kept only when it is a teaching week of
// the current term.

export type QueryValue = string | number | null | undefined;

export const SETTINGS_SECTIONS = ["connections", "general", "wemi", "ai", "memory", "privacy", "account", "help"] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

export const SETTINGS_SECTION_LABELS: Record<SettingsSection, string> = {
  connections: "Connections",
  general: "General",
  wemi: "Wemi",
  ai: "AI",
  memory: "Memory",
  privacy: "Privacy",
  account: "Account",
  help: "Help",
};

export function isSettingsSection(value: string): value is SettingsSection {
  return (SETTINGS_SECTIONS as readonly string[]).includes(value);
}

// Appends the parameters, in the order given, that have a value.
export function withQuery(path: string, params: ReadonlyArray<readonly [string, QueryValue]>): string {
  const parts: string[] = [];
  for (const [key, value] of params) {
    if (value === null || value === undefined) continue;
    const text = String(value);
    if (text === "") continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(text)}`);
  }
  return parts.length === 0 ? path : `${path}?${parts.join("&")}`;
}

const codeSegment = (code: string) => encodeURIComponent(code.toUpperCase());

// The week as a whole number from 1 to the term's teaching weeks, or null.
export function validWeek(week: QueryValue): number | null {
  if (week === null || week === undefined || week === "") return null;
  const n = typeof week === "number" ? week : /^\s*\d+\s*$/.test(week) ? Number(week) : Number.NaN;
  if (!Number.isInteger(n) || n < 1 || n > courseServices().teachingWeeks()) return null;
  return n;
}

const upper = (value: QueryValue) => (typeof value === "string" ? value.toUpperCase() : value);

export const routes = {
  today: (params?: Record<string, QueryValue>) => withQuery("/today", Object.entries(params ?? {})),
  calendar: () => "/calendar",
  planner: () => "/planner",
  deadlines: (id?: QueryValue) => withQuery("/deadlines", [["id", id]]),
  study: () => "/study",
  studyUnit: (code: string, week?: QueryValue, mode?: QueryValue) =>
    withQuery(`/study/${codeSegment(code)}`, [
      ["week", validWeek(week)],
      ["mode", mode],
    ]),
  units: () => "/units",
  unit: (code: string) => `/units/${codeSegment(code)}`,
  unitWeeks: (code: string, week?: QueryValue, stream?: QueryValue) => {
    const n = validWeek(week);
    const base = `/units/${codeSegment(code)}/weeks`;
    return n === null ? base : withQuery(`${base}/${n}`, [["stream", stream]]);
  },
  unitAssessments: (code: string, id?: QueryValue) => {
    const base = `/units/${codeSegment(code)}/assessments`;
    return id === null || id === undefined || String(id) === "" ? base : `${base}/${encodeURIComponent(String(id))}`;
  },
  unitFiles: (code: string) => `/units/${codeSegment(code)}/files`,
  unitNotes: (code: string, note?: QueryValue, week?: QueryValue) =>
    withQuery(`/units/${codeSegment(code)}/notes`, [
      ["note", note],
      ["week", validWeek(week)],
    ]),
  revise: (unit?: QueryValue, tab?: QueryValue) =>
    withQuery("/revise", [
      ["unit", upper(unit)],
      ["tab", tab],
    ]),
  brain: (note?: QueryValue, tab?: QueryValue) =>
    withQuery("/brain", [
      ["tab", tab],
      ["note", note],
    ]),
  wemi: (project?: QueryValue) => withQuery("/wemi", [["project", project]]),
  settings: (section: string = "connections") => `/settings/${section}`,
} as const;

// The same builders under the name other parts of the interface know them by.
export const routePaths = routes;
