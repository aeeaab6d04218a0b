import { courseServices, type CurrentClass } from "../data";
import { isSettingsSection, routes, type QueryValue } from "./paths";

// Old and unknown addresses. A stored tab, a bookmark or a link from an older version may name a
// path that no screen answers any more; the table below sends each to the screen that took its
// place, keeping the old query's parameters after the new target's own.

interface Split {
  path: string;
  query: URLSearchParams;
}

// The path without trailing slashes ("/" stays "/") and its query.
export function splitPath(address: string): Split {
  const hash = address.indexOf("#");
  const bare = hash < 0 ? address : address.slice(0, hash);
  const q = bare.indexOf("?");
  const rawPath = q < 0 ? bare : bare.slice(0, q);
  const path = rawPath.replace(/\/+$/, "") || "/";
  return { path, query: new URLSearchParams(q < 0 ? "" : bare.slice(q + 1)) };
}

// Appends the kept parameters of the old query, leaving out `drop` and any the target already has.
function keepQuery(target: string, old: URLSearchParams, drop: readonly string[] = []): string {
  const q = target.indexOf("?");
  const own = new URLSearchParams(q < 0 ? "" : target.slice(q + 1));
  const extra: string[] = [];
  for (const [key, value] of old) {
    if (drop.includes(key) || own.has(key)) continue;
    extra.push(`${encodeURIComponent(key)}=${encodeURIComponent(value)}`);
  }
  if (extra.length === 0) return target;
  return `${target}${q < 0 ? "?" : "&"}${extra.join("&")}`;
}

const validUnit = (value: string | null): string | null => {
  if (value === null) return null;
  const code = value.trim().toUpperCase();
  return code !== "" && courseServices().isUnitCode(code) ? code : null;
};

const STUDY_KEYS = ["tab", "unit", "workspace", "week", "stream"];
const LECTURE_KEYS = ["unit", "week", "stream"];
const STUDY_TABS = ["notes", "assignments", "exams", "home"];

const streamOf = (value: string | null): QueryValue => (value === "lecture" || value === "tutorial" ? value : null);

function studyTabTarget(query: URLSearchParams): string {
  const asked = query.get("tab") === "revise" ? "exams" : query.get("tab");
  const tab = asked !== null && STUDY_TABS.includes(asked) ? asked : "home";
  const unit = validUnit(query.get("unit"));
  if (tab === "exams") return routes.revise(unit);
  if (tab === "notes") return unit ? routes.unitWeeks(unit, query.get("week"), streamOf(query.get("stream"))) : routes.units();
  if (tab === "assignments") {
    const workspace = query.get("workspace");
    const owner = unit ?? validUnit(workspace?.split("/").find((s) => s !== "") ?? null);
    return owner ? routes.unitAssessments(owner, workspace) : routes.deadlines();
  }
  return unit ? routes.unit(unit) : routes.units();
}

function lectureTarget(query: URLSearchParams, now: CurrentClass | null): string {
  const unit = validUnit(query.get("unit"));
  if (unit) {
    const week = query.get("week");
    const stream = query.get("stream") || "lecture";
    return routes.unitWeeks(unit, week, stream);
  }
  if (now && validUnit(now.unit)) return routes.unitWeeks(now.unit, now.week, now.stream);
  return routes.units();
}

// The redirect of an address, or null when the table has none. `now` is the class on now, for
// old lecture links; stored tabs and outside requests pass none.
export function redirectFor(address: string, now: CurrentClass | null = null): string | null {
  const { path, query } = splitPath(address);
  switch (path) {
    case "/":
      return keepQuery(routes.today(), query);
    case "/assignments":
      return keepQuery(routes.deadlines(), query);
    case "/marks":
    case "/library":
      return keepQuery(routes.units(), query);
    case "/inbox":
      return keepQuery(routes.today(), query);
    case "/assistant":
    case "/ask":
      return keepQuery(routes.wemi(), query);
    case "/privacy":
      return keepQuery(routes.settings("privacy"), query);
    case "/settings":
      return keepQuery(routes.settings(), query);
    case "/study/revise":
      return keepQuery(routes.revise(query.get("unit")), query, ["unit"]);
    case "/study":
      return STUDY_KEYS.some((k) => query.has(k)) ? keepQuery(studyTabTarget(query), query, STUDY_KEYS) : null;
  }
  if (path.startsWith("/settings/")) {
    return isSettingsSection(path.slice("/settings/".length)) ? null : keepQuery(routes.settings(), query);
  }
  if (path === "/lecture" || path.startsWith("/lecture/")) return keepQuery(lectureTarget(query, now), query, LECTURE_KEYS);
  return null;
}

// Where an address that no screen answers goes: its redirect, else Today.
export function notFoundTarget(address: string, now: CurrentClass | null): string {
  return redirectFor(address, now) ?? routes.today();
}

// A path restored from the stored tabs or asked for by the companion: redirected when the table
// says so, else kept as it is.
export function redirectStoredPath(address: string): string {
  return redirectFor(address, null) ?? address;
}
