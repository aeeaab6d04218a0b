// Links in Wemi's answers that open a page of the program. Only the shapes of the page map pass, with
// the query keys each page reads and values that are plain and short; anything else stays text.
import { courseServices, isSettingsSection, normalisePath, validWeek } from "../../frame";

const MAX_LINK = 480;
const MAX_VALUE = 300;
const LINK_CHARS = /^[A-Za-z0-9._~\-/%:+@,?&=]+$/;
// Control characters, zero-width and direction marks, and the backslash.
const BAD_VALUE = /[\u0000-\u001f\u007f-\u009f\u200b-\u200f\u202a-\u202e\u2060-\u206f\ufeff\\]/;
const TOKEN = /^[A-Za-z0-9._~:@+,-]+$/;
const UNIT_SEGMENT = /^[A-Za-z0-9][A-Za-z0-9-]{0,47}$/;

type Kind = "token" | "unit" | "week" | "stream" | "vault";

const unitValue = (v: string) => {
  const code = v.toUpperCase();
  return courseServices().isUnitCode(code) ? code : null;
};

// A notes path: relative, without empty segments or hidden ones.
const vaultValue = (v: string) => (v.startsWith("/") || v.startsWith("~") || v.split("/").some((s) => s === "" || s.startsWith(".")) ? null : v);

const CHECKS: Record<Kind, (v: string) => string | null> = {
  token: (v) => (TOKEN.test(v) ? v : null),
  unit: unitValue,
  week: (v) => {
    const n = /^\d+$/.test(v) ? validWeek(v) : null;
    return n === null ? null : String(n);
  },
  stream: (v) => (v === "lecture" || v === "tutorial" ? v : null),
  vault: vaultValue,
};

function decoded(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

// The route's own path for a link path, and the query keys it takes, or null.
function route(path: string): { path: string; keys: Partial<Record<string, Kind>> } | null {
  const fixed: Record<string, Partial<Record<string, Kind>>> = {
    "/today": {},
    "/calendar": {},
    "/planner": {},
    "/study": {},
    "/units": {},
    "/deadlines": { id: "token" },
    "/revise": { unit: "unit", tab: "token" },
    "/brain": { tab: "token", note: "vault" },
    "/wemi": { project: "token" },
  };
  if (Object.hasOwn(fixed, path)) return { path, keys: fixed[path]! };
  const s = path.split("/").slice(1);
  if (s[0] === "settings" && s.length === 2) return isSettingsSection(s[1]!) ? { path, keys: {} } : null;
  if ((s[0] !== "study" && s[0] !== "units") || s.length < 2) return null;
  if (!UNIT_SEGMENT.test(s[1]!)) return null;
  const code = unitValue(s[1]!);
  if (!code) return null;
  const base = `/${s[0]}/${encodeURIComponent(code)}`;
  if (s[0] === "study") return s.length === 2 ? { path: base, keys: { week: "week", mode: "token" } } : null;
  if (s.length === 2) return { path: base, keys: {} };
  const section = s[2]!;
  if (s.length === 3) {
    if (section === "weeks" || section === "assessments" || section === "files") return { path: `${base}/${section}`, keys: {} };
    if (section === "notes") return { path: `${base}/notes`, keys: { note: "vault", week: "week" } };
    return null;
  }
  if (s.length !== 4) return null;
  if (section === "weeks") {
    const week = /^\d{1,2}$/.test(s[3]!) ? validWeek(s[3]!) : null;
    return week === null ? null : { path: `${base}/weeks/${week}`, keys: { stream: "stream" } };
  }
  if (section === "assessments") {
    const id = decoded(s[3]!);
    if (id === null || id === "" || id.length > MAX_VALUE || id === "." || id === ".." || BAD_VALUE.test(id)) return null;
    return { path: `${base}/assessments/${encodeURIComponent(id)}`, keys: {} };
  }
  return null;
}

// The in-app path a link in an answer may open, or null when it is not one of the program's pages.
export function checkAppLink(href: unknown): string | null {
  if (typeof href !== "string" || !href.startsWith("/") || href.startsWith("//") || href.length > MAX_LINK || !LINK_CHARS.test(href)) return null;
  const normal = normalisePath(href);
  const cut = normal.indexOf("?");
  let path = cut < 0 ? normal : normal.slice(0, cut);
  const query = cut < 0 ? "" : normal.slice(cut + 1);
  if (path.length > 1 && path.endsWith("/")) path = path.slice(0, -1);
  const r = route(path);
  if (!r) return null;
  const params: string[] = [];
  const seen = new Set<string>();
  if (query !== "") {
    for (const pair of query.split("&")) {
      const eq = pair.indexOf("=");
      if (eq <= 0) return null;
      const key = decoded(pair.slice(0, eq));
      const value = decoded(pair.slice(eq + 1));
      if (key === null || value === null || seen.has(key)) return null;
      seen.add(key);
      const kind = Object.hasOwn(r.keys, key) ? r.keys[key] : undefined;
      if (!kind || value === "" || value.length > MAX_VALUE || BAD_VALUE.test(value)) return null;
      const checked = CHECKS[kind](value);
      if (checked === null) return null;
      params.push(`${encodeURIComponent(key)}=${encodeURIComponent(checked)}`);
    }
  }
  return params.length === 0 ? r.path : `${r.path}?${params.join("&")}`;
}
