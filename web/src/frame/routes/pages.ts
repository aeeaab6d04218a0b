import { courseServices } from "../data";
import { splitPath } from "./redirects";

// How wide a screen's page is and which tint its atmosphere band takes, by path. The layout reads
// both for the current path.

export type PageWidth = "bleed" | "reading" | "full";
export type TintName = "sand" | "rose" | "ember" | "plum" | "slate";

// An application page (with its tint, when it has one), the page of one unit, or nothing.
export type PageTint = { kind: "app"; tint: TintName | null } | { kind: "unit"; code: string } | null;

const under = (path: string, root: string) => path === root || path.startsWith(root + "/");

export function pageWidth(address: string): PageWidth {
  const { path } = splitPath(address);
  if (path === "/wemi") return "bleed";
  if (path === "/today" || path === "/revise" || under(path, "/settings")) return "reading";
  return "full";
}

const PLAIN = ["/today", "/units", "/revise", "/wemi"];
const TINTED: Record<string, TintName> = { "/calendar": "rose", "/planner": "rose", "/deadlines": "ember", "/brain": "plum" };
const UNIT_TABS = ["weeks", "notes", "assessments", "files"];

function decoded(segment: string): string | null {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

export function pageTint(address: string): PageTint {
  const { path } = splitPath(address);
  if (PLAIN.includes(path)) return { kind: "app", tint: null };
  if (TINTED[path]) return { kind: "app", tint: TINTED[path] };
  if (under(path, "/settings")) return { kind: "app", tint: "slate" };
  const segments = path.split("/").slice(1);
  if (segments[0] === "study" && segments.length <= 2) return { kind: "app", tint: "sand" };
  if (segments[0] === "units" && (segments.length === 2 || (segments.length === 3 && UNIT_TABS.includes(segments[2]!)))) {
    const code = decoded(segments[1]!)?.toUpperCase();
    if (code && courseServices().isUnitCode(code)) return { kind: "unit", code };
  }
  return null;
}
