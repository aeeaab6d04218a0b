import { CANVAS_BASE_EVENT, CanvasError, isDesktopShell } from "../frame";
import { invoke, secretExists } from "../shell";
import { broadCodesOn, firstCode, keyOfName } from "./units";
import { CANVAS_SITES } from "./universities";

// The interface's layer over the native Canvas proxy: paged reads that never leave the Canvas
// site, and the snapshot (the student's name, current units and their assessments) every course
// screen merges. The token stays native; the page only names paths and query pairs.

export const API_PREFIX = "/api/v1/";
export const PAGE_LIMIT = 20;
export const SNAPSHOT_FRESH_MS = 120_000;
export const COURSE_READS_IN_FLIGHT = 6;
const PER_PAGE = 100;

export const DESKTOP_ONLY_CANVAS = "Canvas is only available in the Tuvora desktop app";
export const NO_TOKEN = "Add your Canvas token in Settings";
export const TOKEN_REJECTED = "Canvas rejected the token (401). Check it in Settings or make a new one.";

// Every failure of a Canvas read is one of these, so callers map one kind of error to advice.
export function canvasError(e: unknown): CanvasError {
  if (e instanceof CanvasError) return e;
  if (typeof e === "string") return new CanvasError(e);
  if (e && typeof e === "object" && typeof (e as { message?: unknown }).message === "string") return new CanvasError((e as { message: string }).message);
  return new CanvasError(String(e));
}

export function requireCanvasDesktop(): void {
  if (!isDesktopShell()) throw new CanvasError(DESKTOP_ONLY_CANVAS);
}

// Sites.

export { CANVAS_BASE_EVENT, CANVAS_SITES };
export type CanvasSite = (typeof CANVAS_SITES)[number];

// The vendor's hosted sites and the default university's own domain: any subdomain of either is a
// Canvas host, as the native proxy's host rule has it.
const HOSTED_DOMAIN = "instructure.com";
const DEFAULT_UNIVERSITY_DOMAIN = "sydney.edu.au";

export const canvasSiteUrl = (site: Pick<CanvasSite, "host">) => `https://${site.host}`;
export const DEFAULT_CANVAS_BASE = canvasSiteUrl(CANVAS_SITES[0]!);

export function canvasSiteFor(url: string | null | undefined): CanvasSite | null {
  if (!url) return null;
  try {
    const host = new URL(url).hostname.toLowerCase();
    return CANVAS_SITES.find((s) => s.host === host) ?? null;
  } catch {
    return null;
  }
}

const underDomain = (host: string, domain: string) => host.length > domain.length && host.endsWith(`.${domain}`);

export function isCanvasHost(host: string): boolean {
  const h = host.toLowerCase();
  if (h === "") return false;
  return CANVAS_SITES.some((s) => s.host === h) || underDomain(h, HOSTED_DOMAIN) || underDomain(h, DEFAULT_UNIVERSITY_DOMAIN);
}

// Small shared helpers.

// Half-way values go to the even neighbour, so a row of halves does not drift upwards.
export function bankersRound(value: number, decimals = 0): number {
  const scale = 10 ** decimals;
  const x = value * scale;
  const floor = Math.floor(x);
  const fraction = x - floor;
  const rounded = fraction === 0.5 ? (floor % 2 === 0 ? floor : floor + 1) : Math.round(x);
  return rounded / scale;
}

const NAMED: Record<string, string> = {
  amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0", ndash: "–", mdash: "—", lsquo: "‘", rsquo: "’",
  ldquo: "“", rdquo: "”", hellip: "…", bull: "•", middot: "·", copy: "©", reg: "®", trade: "™", deg: "°", times: "×",
  divide: "÷", plusmn: "±", laquo: "«", raquo: "»", eacute: "é", egrave: "è", aacute: "á", agrave: "à", ouml: "ö",
  uuml: "ü", auml: "ä", szlig: "ß", euro: "€", pound: "£", cent: "¢", sect: "§", para: "¶", rarr: "→", larr: "←",
  shy: "\u00ad", ensp: "\u2002", emsp: "\u2003", thinsp: "\u2009", zwnj: "\u200c", zwj: "\u200d",
};

function decodeReferences(text: string): string {
  return text.replace(/&(?:#(\d{1,7})|#[xX]([0-9a-fA-F]{1,6})|([A-Za-z][A-Za-z0-9]{1,31}));/g, (whole, dec?: string, hex?: string, name?: string) => {
    if (name !== undefined) return NAMED[name] ?? NAMED[name.toLowerCase()] ?? whole;
    const cp = dec !== undefined ? Number(dec) : parseInt(hex!, 16);
    if (cp === 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return "\ufffd";
    return String.fromCodePoint(cp);
  });
}

// Canvas HTML read as plain text. The HTML never enters the page as markup: tags are dropped as
// text, so nothing in it can run or load.
export function htmlToText(html: string, max = Infinity): string {
  let text = html
    .replace(/<br\b[^>]*>/gi, "\n")
    .replace(/<\/(?:p|div|li|h[1-6])\b[^>]*>/gi, "\n")
    .replace(/<[^>]*>/g, "");
  if (text.includes("&")) text = decodeReferences(text);
  text = text.replace(/\r\n?/g, "\n").replace(/\n[ \t\u00a0]*(?:\n[ \t\u00a0]*)+/g, "\n\n").trim();
  return text.length > max ? `${text.slice(0, max)}…` : text;
}

// Paged reads.

export type Query = Record<string, unknown>;
type Pairs = Array<[string, string]>;

export function queryPairs(query?: Query | null): Pairs {
  if (!query) return [];
  const out: Pairs = [];
  for (const [key, value] of Object.entries(query)) {
    if (Array.isArray(value)) for (const v of value) out.push([key, String(v)]);
    else out.push([key, String(value)]);
  }
  return out;
}

interface CanvasResponse {
  status: number;
  body: unknown;
  link: string | null;
}

async function request(path: string, query: Pairs): Promise<CanvasResponse> {
  try {
    return await invoke<CanvasResponse>("canvas_request", { method: "GET", path, query });
  } catch (e) {
    throw canvasError(e);
  }
}

// The next page of a `Link` header, only while it stays on a Canvas site's API with no user info.
// Only its path and query are kept, so the read still goes to the configured site.
export function nextPage(link: string | null | undefined): { path: string; query: Pairs } | null {
  if (!link) return null;
  const m = /<([^>]*)>;\s*rel="next"/.exec(link);
  if (!m) return null;
  let url: URL;
  try {
    url = new URL(m[1]!);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" || !isCanvasHost(url.hostname) || url.username !== "" || url.password !== "" || !url.pathname.startsWith(API_PREFIX)) return null;
  return { path: url.pathname, query: [...url.searchParams.entries()] };
}

export async function pagedRead(path: string, query?: Query | null, limit = PAGE_LIMIT): Promise<unknown> {
  requireCanvasDesktop();
  let next: { path: string; query: Pairs } | null = { path: API_PREFIX + path.replace(/^\/+/, ""), query: queryPairs(query) };
  const items: unknown[] = [];
  for (let pages = 0; next && pages < limit; pages++) {
    const res = await request(next.path, next.query);
    if (res.status === 401) throw new CanvasError(TOKEN_REJECTED);
    if (res.status < 200 || res.status > 299) throw new CanvasError(`Canvas returned ${res.status} for ${path}`);
    if (!Array.isArray(res.body)) return res.body;
    items.push(...res.body);
    next = nextPage(res.link);
  }
  return items;
}

// The snapshot.

export interface CanvasUnit {
  id: string;
  code: string;
  label?: string;
  name: string;
  term: string;
  score: number | null;
}

export type CanvasStatus = "marked" | "submitted" | "todo";

export interface CanvasAssessment {
  id: string;
  unit: string;
  name: string;
  due: string | null;
  dueText: string;
  weight: number | null;
  group: string;
  groupWork?: true;
  status: CanvasStatus;
  mark: number | string | null;
  url: string;
}

export interface CanvasSnapshot {
  me: { name: string };
  units: CanvasUnit[];
  assessments: CanvasAssessment[];
  syncedAt: string;
}

interface Course extends CanvasUnit {
  weighted: boolean;
  inTerm: boolean;
  dated: boolean;
}

type Obj = Record<string, unknown>;
export const isObject = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" ? v : null);
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);

// A course's name without its code, its label and a bracketed year ("(S1 2026)").
export function cleanCourseName(name: string, code: string, label: string): string {
  let out = name;
  if (code !== "") out = out.split(code).join("");
  if (label !== "" && label !== code) out = out.split(label).join("");
  const strip = (s: string) => s.replace(/^[\s\-:|]+|[\s\-:|]+$/g, "");
  out = strip(out).replace(/\s*(?:\([^()]*20\d\d[^()]*\)|\[[^[\]]*20\d\d[^[\]]*\])/, "");
  out = strip(out);
  return out === "" ? label || code : out;
}

function dayOf(v: unknown): { given: boolean; time: number } {
  const t = text(v);
  if (t === null || t === "") return { given: false, time: NaN };
  return { given: true, time: new Date(t).getTime() };
}

function courseOf(entry: unknown, now: number): Course | null {
  if (!isObject(entry) || entry.access_restricted_by_date === true) return null;
  const name = text(entry.name) ?? "";
  const found = firstCode(text(entry.course_code) ?? "") ?? firstCode(name);
  const term = isObject(entry.term) ? entry.term : {};
  const start = dayOf(term.start_at);
  const end = dayOf(term.end_at);
  let unit = found;
  if (!unit && broadCodesOn() && (start.given || end.given)) {
    const cleaned = cleanCourseName(name, "", "");
    if (cleaned !== "") unit = { key: keyOfName(cleaned), label: "" };
  }
  if (!unit) return null;
  const label = unit.label !== unit.key ? unit.label : "";
  const invalid = (start.given && Number.isNaN(start.time)) || (end.given && Number.isNaN(end.time));
  const inTerm = invalid || ((!start.given || start.time <= now) && (!end.given || end.time >= now));
  const enrolments = Array.isArray(entry.enrollments) ? entry.enrollments.filter(isObject) : [];
  const student = enrolments.find((e) => e.type === "student");
  const course: Course = {
    id: String(entry.id),
    code: unit.key,
    name: cleanCourseName(name, unit.key, label) || label || unit.key,
    term: text(term.name) ?? "",
    score: student ? num(student.computed_current_score) : null,
    weighted: entry.apply_assignment_group_weights === true,
    inTerm,
    dated: start.given || end.given,
  };
  if (label !== "") course.label = label;
  return course;
}

export function selectCourses(entries: readonly unknown[], now: number): Course[] {
  const all = entries.map((e) => courseOf(e, now)).filter((c): c is Course => c !== null);
  const inTerm = all.filter((c) => c.inTerm);
  const kept = inTerm.length > 0 ? inTerm : all;
  const datedKeys = new Set(kept.filter((c) => c.dated).map((c) => c.code));
  return datedKeys.size > 0 ? kept.filter((c) => c.dated || datedKeys.has(c.code)) : kept;
}

export function assessmentsOfGroups(course: Pick<Course, "id" | "code" | "weighted">, groups: unknown): CanvasAssessment[] {
  const out: CanvasAssessment[] = [];
  if (!Array.isArray(groups)) return out;
  for (const group of groups) {
    if (!isObject(group)) continue;
    const assignments = (Array.isArray(group.assignments) ? group.assignments : []).filter(
      (a): a is Obj => isObject(a) && (a.published === true || a.published === undefined),
    );
    const n = assignments.length;
    const w = num(group.group_weight) ?? 0;
    for (const a of assignments) {
      const sub = isObject(a.submission) ? a.submission : {};
      let status: CanvasStatus = "todo";
      let mark: number | string | null = null;
      const score = num(sub.score);
      if (sub.workflow_state === "graded" && score !== null) {
        status = "marked";
        const possible = num(a.points_possible);
        mark = possible ? bankersRound((score / possible) * 100) : (text(sub.grade) ?? null);
      } else if (sub.workflow_state === "submitted" || sub.workflow_state === "pending_review" || (sub.submitted_at !== undefined && sub.submitted_at !== null)) {
        status = "submitted";
      }
      const record: CanvasAssessment = {
        id: `${course.id}:${String(a.id)}`,
        unit: course.code,
        name: text(a.name) || "Untitled",
        due: text(a.due_at),
        dueText: "No due date",
        weight: course.weighted && w !== 0 ? (n === 1 ? w : bankersRound(w / n, 1)) : null,
        group: text(group.name) ?? "",
        status,
        mark,
        url: text(a.html_url) ?? "",
      };
      if (a.group_category_id !== null && a.group_category_id !== undefined) record.groupWork = true;
      out.push(record);
    }
  }
  return out;
}

// Runs `work` over the items with at most `width` in flight; results keep the items' order.
async function inFlight<T, R>(items: readonly T[], width: number, work: (item: T) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      results[i] = await work(items[i]!);
    }
  };
  await Promise.all(Array.from({ length: Math.min(width, items.length) }, worker));
  return results;
}

let cache: { at: number; snapshot: CanvasSnapshot } | null = null;

export function clearCanvasCache(): void {
  cache = null;
}

export async function canvasSnapshot(force = false): Promise<CanvasSnapshot> {
  requireCanvasDesktop();
  if (!force && cache && Date.now() - cache.at < SNAPSHOT_FRESH_MS) return cache.snapshot;
  const hasToken = await secretExists("canvas_token").catch(() => false);
  if (!hasToken) throw new CanvasError(NO_TOKEN);
  const self = await pagedRead("users/self");
  const entries = await pagedRead("courses", { enrollment_state: "active", "include[]": ["term", "total_scores"], per_page: PER_PAGE });
  const now = Date.now();
  const courses = selectCourses(Array.isArray(entries) ? entries : [], now);
  const perCourse = await inFlight(courses, COURSE_READS_IN_FLIGHT, async (c) =>
    assessmentsOfGroups(
      c,
      await pagedRead(`courses/${c.id}/assignment_groups`, {
        "include[]": ["assignments", "submission"],
        "exclude_response_fields[]": ["description", "rubric"],
        per_page: PER_PAGE,
      }),
    ),
  );
  const ordered = [...courses].sort((a, b) => Number(b.dated) - Number(a.dated));
  const units: CanvasUnit[] = [];
  for (const c of ordered) {
    if (units.some((u) => u.code === c.code)) continue;
    const unit: CanvasUnit = { id: c.id, code: c.code, name: c.name, term: c.term, score: c.score };
    if (c.label !== undefined) unit.label = c.label;
    units.push(unit);
  }
  const me = isObject(self) ? (text(self.short_name) || text(self.name) || "Student") : "Student";
  const snapshot: CanvasSnapshot = { me: { name: me }, units, assessments: perCourse.flat(), syncedAt: new Date(now).toISOString() };
  cache = { at: Date.now(), snapshot };
  return snapshot;
}

export async function courseIdOf(code: string): Promise<string> {
  const wanted = code.trim().toUpperCase();
  const snapshot = await canvasSnapshot();
  const unit = snapshot.units.find((u) => u.code === wanted);
  if (!unit) throw new CanvasError(`No current unit with code ${wanted}`);
  return unit.id;
}
