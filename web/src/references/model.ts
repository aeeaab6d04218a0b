import { FULL_MONTH_NAMES } from "../courses";
import { readLocalJson, writeLocalJson } from "../frame";

// The student's kept references: web pages to cite, each filed under a unit, formatted in APA 7 or
// AGLC 4, written as the unit's reference sheet, and completed by the assistant where a page did
// not say enough. Everything here is plain data and text; the main window's desk drives it.

export type CitationStyle = "apa" | "aglc";
export const STYLE_LABELS: Record<CitationStyle, string> = { apa: "APA 7", aglc: "AGLC 4" };
export const styleOf = (value: unknown): CitationStyle => (value === "aglc" ? "aglc" : "apa");

export type Filled = "author" | "title" | "published";
const FILLED: readonly Filled[] = ["author", "title", "published"];

// What the native page fetch answers.
export interface RefPage {
  url: string;
  title: string;
  site: string;
  author: string;
  published: string;
}

export interface KeptReference {
  id: string;
  url: string;
  title: string;
  site: string;
  author: string;
  published: string;
  at: number;
  unit: string | null;
  session: string | null;
  note: string;
  filled?: Filled[];
}

export type ContextSource = "chosen" | "page" | "now" | "next" | "asked" | "none";

export interface UnitContext {
  unit: string | null;
  session: string | null;
  source: ContextSource;
}

export const REFERENCES_KEY = "tuvora-wemi-references";
export const NOTE_LIMIT = 200;

// Storage.

export function readReferences(now: number = Date.now()): KeptReference[] {
  const raw = readLocalJson(REFERENCES_KEY);
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((v): KeptReference[] => {
    if (!v || typeof v !== "object" || Array.isArray(v)) return [];
    const r = v as Record<string, unknown>;
    if (typeof r.id !== "string" || typeof r.url !== "string" || r.url === "") return [];
    const text = (x: unknown) => (typeof x === "string" ? x : "");
    const orNull = (x: unknown) => (typeof x === "string" ? x : null);
    const filled = Array.isArray(r.filled) ? FILLED.filter((f) => (r.filled as unknown[]).includes(f)) : [];
    return [
      {
        id: r.id,
        url: r.url,
        title: text(r.title),
        site: text(r.site),
        author: text(r.author),
        published: text(r.published),
        at: typeof r.at === "number" && Number.isFinite(r.at) ? r.at : now,
        unit: orNull(r.unit),
        session: orNull(r.session),
        note: text(r.note),
        ...(filled.length > 0 ? { filled } : {}),
      },
    ];
  });
}

export const writeReferences = (list: readonly KeptReference[]) => void writeLocalJson(REFERENCES_KEY, list);

export function makeReference(page: RefPage, context: UnitContext, now: number = Date.now()): KeptReference {
  const random = Array.from({ length: 6 }, () => Math.floor(Math.random() * 36).toString(36)).join("");
  return {
    id: `r:${now.toString(36)}${random}`,
    url: page.url.trim(),
    title: page.title.trim(),
    site: page.site.trim(),
    author: page.author.trim(),
    published: page.published.trim(),
    at: now,
    unit: context.unit,
    session: context.session,
    note: "",
  };
}

// Dates.

export interface ParsedDate {
  year: number;
  month: number | null;
  day: number | null;
}

export function parseDate(text: string): ParsedDate | null {
  const m = /^(\d{4})(?:-(\d{2})(?:-(\d{2}))?)?(?:[T\s][\s\S]*)?$/.exec(text.trim());
  if (!m) return null;
  const year = Number(m[1]);
  const month = m[2] === undefined ? null : Number(m[2]);
  const day = m[3] === undefined ? null : Number(m[3]);
  if (year < 1000 || year > 3000 || (month !== null && (month < 1 || month > 12)) || (day !== null && (day < 1 || day > 31))) return null;
  return { year, month, day };
}

const MONTHS = FULL_MONTH_NAMES;
export const keptDate = (at: number) => {
  const d = new Date(at);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
};

// Citations.

const sentence = (text: string) => text.trim().replace(/[.\s]+$/, "") + ".";

function apa(r: KeptReference): string {
  const d = parseDate(r.published);
  const date = !d ? "n.d." : d.month === null ? `${d.year}` : d.day === null ? `${d.year}, ${MONTHS[d.month - 1]}` : `${d.year}, ${MONTHS[d.month - 1]} ${d.day}`;
  const retrieved = d ? "" : ` Retrieved ${keptDate(r.at)}, from`;
  const site = r.site !== "" && r.site.toLowerCase() !== r.author.toLowerCase() ? ` ${r.site}.` : "";
  const title = sentence(r.title || "[No title]");
  if (r.author.trim() !== "") return `${sentence(r.author)} (${date}). ${title}${site}${retrieved} ${r.url}`;
  return `${title} (${date}).${site}${retrieved} ${r.url}`;
}

function aglc(r: KeptReference): string {
  const d = parseDate(r.published);
  const date = !d ? "n d" : d.month === null ? `${d.year}` : d.day === null ? `${MONTHS[d.month - 1]} ${d.year}` : `${d.day} ${MONTHS[d.month - 1]} ${d.year}`;
  return `${r.author ? `${r.author}, ` : ""}'${r.title || "[No title]"}' (Web Page, ${date}) <${r.url}>.`;
}

export const citation = (r: KeptReference, style: CitationStyle) => (style === "aglc" ? aglc(r) : apa(r));

export function gaps(r: KeptReference): Filled[] {
  const out: Filled[] = [];
  if (r.author === "") out.push("author");
  if (r.title === "") out.push("title");
  if (!parseDate(r.published)) out.push("published");
  return out;
}

// The sheet.

export const sheetPath = (unit: string | null) => (unit ? `${unit}/References.md` : "References.md");

export function sheet(unit: string | null, refs: readonly KeptReference[], style: CitationStyle, now: Date = new Date()): string {
  const mine = refs.filter((r) => r.unit === unit);
  const label = STYLE_LABELS[style];
  const lines = [
    "---",
    `tags: [references, vrelmast${unit ? `, ${unit.toLowerCase()}` : ""}]`,
    `style: ${label}`,
    `updated: ${now.toISOString()}`,
    ...(unit ? [`unit: ${unit}`] : []),
    "---",
    "",
    unit ? `# References for ${unit}` : "# References",
    "",
    `${label}, formatted from what each page said about itself.`,
    "",
  ];
  if (mine.length === 0) return [...lines, "No references kept yet.", ""].join("\n");
  for (const r of mine) {
    lines.push(`- ${citation(r, style)}`);
    if (r.note !== "") lines.push(`  - ${r.note}`);
  }
  lines.push("");
  const missing = mine.filter((r) => gaps(r).length > 0);
  if (missing.length > 0) {
    lines.push("## Still missing", "", "These pages did not say everything a citation needs. Check them before you submit.", "");
    for (const r of missing) lines.push(`- ${gaps(r).join(", ")}: ${r.title || r.url}`);
    lines.push("");
  }
  const filled = mine.filter((r) => r.filled && r.filled.length > 0);
  if (filled.length > 0) {
    lines.push("## Filled by Wemi", "", "Wemi suggested these fields because the page did not give them. They are not checked facts.", "");
    for (const r of filled) lines.push(`- ${r.filled!.join(", ")}: ${r.title || r.url}`);
    lines.push("");
  }
  return lines.join("\n");
}

// The fill request and its answer. Page titles and sites are the pages' own text, so each
// reference goes in a fenced block that the request declares to be data.

export type Fence = (name: string, text: string) => string;

export function fillPrompt(refs: readonly KeptReference[], fence: Fence): string {
  const lines = ["These references are missing fields a citation needs. Fill only the fields listed as missing.", ""];
  refs
    .filter((r) => gaps(r).length > 0)
    .forEach((r, i) => {
      const body = [
        `${i + 1}. id: ${r.id}`,
        `   link: ${r.url}`,
        ...(r.title !== "" ? [`   title: ${r.title}`] : []),
        ...(r.site !== "" ? [`   site: ${r.site}`] : []),
        `   missing: ${gaps(r).join(", ")}`,
      ].join("\n");
      lines.push(fence("REFERENCE", body));
    });
  lines.push(
    "",
    'Answer with JSON only, as an array of {"id": "...", "author": "...", "title": "...", "published": "YYYY-MM-DD"}.',
    "Leave a field out entirely when you do not know it. Do not guess an author from the site name.",
    "Do not add any other text.",
  );
  return lines.join("\n");
}

// The references with the answer's suggestions merged in, and how many changed.
export function mergeAnswer(refs: readonly KeptReference[], answer: string): { refs: KeptReference[]; changed: number } {
  const suggestions = new Map<string, Partial<Record<Filled, string>>>();
  const from = answer.indexOf("[");
  const to = answer.lastIndexOf("]");
  if (from >= 0 && to > from) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(answer.slice(from, to + 1));
    } catch {
      parsed = null;
    }
    if (Array.isArray(parsed))
      for (const e of parsed) {
        if (!e || typeof e !== "object" || typeof e.id !== "string" || e.id === "") continue;
        const s: Partial<Record<Filled, string>> = {};
        for (const f of FILLED) if (typeof e[f] === "string") s[f] = e[f];
        suggestions.set(e.id, s);
      }
  }
  let changed = 0;
  const out = refs.map((r) => {
    const s = suggestions.get(r.id);
    if (!s) return r;
    const next = { ...r };
    const filled = [...(r.filled ?? [])];
    for (const f of FILLED) {
      const v = (s[f] ?? "").trim();
      if (v === "" || r[f] !== "" || (f === "published" && !parseDate(v))) continue;
      next[f] = v;
      if (!filled.includes(f)) filled.push(f);
    }
    if (filled.length === (r.filled ?? []).length) return r;
    changed++;
    return { ...next, filled };
  });
  return { refs: out, changed };
}

// List operations.

export function moveReference(list: readonly KeptReference[], id: string, by: number, unit: string | null): KeptReference[] {
  const mine = list.filter((r) => r.unit === unit);
  const from = mine.findIndex((r) => r.id === id);
  const to = from + by;
  if (from < 0 || to < 0 || to >= mine.length || by === 0) return [...list];
  const [item] = mine.splice(from, 1);
  mine.splice(to, 0, item!);
  return [...list.filter((r) => r.unit !== unit), ...mine];
}

export const noteReference = (list: readonly KeptReference[], id: string, note: string) =>
  list.map((r) => (r.id === id ? { ...r, note: note.slice(0, NOTE_LIMIT) } : r));

// The unit a new reference is filed under.

export const CHOICE_MS = 10_800_000;

export interface Chosen {
  unit: string | null;
  at: number;
  routeUnit: string | null;
}

export interface TimedItem {
  unit: string | null;
  title: string;
  start: number;
  end: number;
  block?: boolean;
}

export function unitOfRoute(path: string, isUnitCode: (text: string) => boolean): string | null {
  for (const piece of path.split(/[/?#]/)) {
    let text = piece;
    try {
      text = decodeURIComponent(piece);
    } catch {
      // A piece that is not valid percent-encoding is read as it stands.
    }
    if (text !== "" && isUnitCode(text)) return text.toUpperCase();
  }
  return null;
}

export function unitContext(input: {
  chosen: Chosen | null;
  path: string;
  items: readonly TimedItem[];
  now: number;
  isUnitCode: (text: string) => boolean;
}): UnitContext {
  const { chosen, path, items, now, isUnitCode } = input;
  const routeUnit = unitOfRoute(path, isUnitCode);
  if (chosen && now - chosen.at <= CHOICE_MS && (routeUnit === null || routeUnit === chosen.unit || routeUnit === chosen.routeUnit))
    return { unit: chosen.unit, session: null, source: "chosen" };
  if (routeUnit) return { unit: routeUnit, session: null, source: "page" };
  const on = items.find((i) => i.start <= now && i.end > now && i.unit);
  if (on) return { unit: on.unit, session: on.block ? `Study block: ${on.title}` : on.title, source: "now" };
  const next = items.filter((i) => i.start > now && i.unit).sort((a, b) => a.start - b.start)[0];
  if (next) return { unit: next.unit, session: next.title, source: "next" };
  return { unit: null, session: null, source: "none" };
}

export const CAPTIONS: Record<ContextSource, string | null> = {
  page: "From the page you have open",
  now: "On now in your timetable",
  next: "From your timetable",
  asked: "From your last question",
  chosen: null,
  none: "Nothing filed against a unit until you pick one",
};

export function contextLabel(context: UnitContext, displayName: (unit: string) => string): string {
  if (!context.unit) return "No unit";
  const name = displayName(context.unit);
  return context.session ? `${name}, ${context.session}` : name;
}

export const referenceCaption = (r: KeptReference) => (r.site ? `${r.site}, kept ${keptDate(r.at)}` : `Kept ${keptDate(r.at)}`);

// The unit a question names, for references filed from the assistant's last question. `named` is
// false when the text names no unit and the current one is kept.

const COMMON_WORDS = new Set(["advanced", "introduction", "principles", "fundamentals", "studies", "research", "practice", "semester", "foundations", "topics", "theory", "applied", "contemporary", "issues"]);

export interface NamedUnit {
  code: string;
  label?: string;
  name: string;
}

export function unitNamedIn(
  text: string,
  units: readonly NamedUnit[],
  current: string | null,
  helpers: { isStrictCode: (code: string) => boolean; mentionsUnit: (text: string, label: string) => boolean },
): { unit: string | null; named: boolean } {
  const found = new Set<string>();
  for (const m of text.matchAll(/(?<![A-Za-z0-9])([A-Za-z]{4})[ -]?(\d{4})(?![A-Za-z0-9])|(?<![A-Za-z0-9])(\d{5})(?![A-Za-z0-9])/g)) {
    const code = (m[3] ?? `${m[1]}${m[2]}`).toUpperCase();
    if (units.some((u) => u.code === code)) found.add(code);
  }
  for (const u of units) if (!helpers.isStrictCode(u.code) && u.label && helpers.mentionsUnit(text, u.label)) found.add(u.code);
  if (found.size === 1) return { unit: [...found][0]!, named: true };
  if (found.size > 1) return { unit: null, named: true };
  const lower = text.toLowerCase();
  const matches = units.filter((u) =>
    u.name
      .toLowerCase()
      .split(/[^a-z]+/)
      .filter((w) => w.length >= 5 && !COMMON_WORDS.has(w))
      .some((w) => {
        const stem = w.length >= 8 ? w.slice(0, -2) : w.replace(/e$/, "");
        return new RegExp(`\\b${stem}[a-z]{0,5}\\b`).test(lower);
      }),
  );
  if (matches.length === 1) return { unit: matches[0]!.code, named: true };
  if (matches.length > 1) return { unit: matches.some((u) => u.code === current) ? current : null, named: true };
  return { unit: current, named: false };
}
