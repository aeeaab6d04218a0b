import { routes } from "../routes";

// What the Find palette lists for a query: pages, units, "study this unit" entries, assessments,
// notes and two help actions. Everything is matched by plain containment of the trimmed,
// lower-cased query, so the lists are built once per data change and only filtered per keystroke.

export type FindKind = "page" | "unit" | "study" | "assessment" | "note" | "help";
export type HelpAction = "tutorial" | "tour";

export interface FindEntry {
  key: string;
  kind: FindKind;
  label: string;
  sub?: string;
  // The unit whose coloured chip the entry shows.
  unit?: string;
  to?: string;
  action?: HelpAction;
}

export interface FindSource {
  pages: ReadonlyArray<{ id: string; label: string; path: string }>;
  units: ReadonlyArray<{ code: string; name: string }>;
  assessments: ReadonlyArray<{ id: string; unit: string; name: string; kind: string }>;
}

export interface FindNote {
  path: string;
  title: string;
  snippet: string;
}

export interface FindHelp {
  // The tutorial's sub-text; no tutorial entry without it.
  tutorial?: string;
  tour?: boolean;
}

interface Indexed {
  entry: FindEntry;
  fields: string[];
}

export interface FindIndex {
  pages: Indexed[];
  units: Array<Indexed & { code: string; name: string }>;
  assessments: Indexed[];
}

export const FIND_LIMIT = 40;

const TUTORIAL_WORDS = ["tutorial", "video", "watch", "setup video", "help", "guide", "how to"];
const TOUR_WORDS = ["tour", "tutorial", "help", "guide", "how to"];

export function buildFindIndex(source: FindSource): FindIndex {
  return {
    pages: source.pages.map((p) => ({
      entry: { key: `page:${p.id}`, kind: "page", label: p.label, to: p.path },
      fields: [p.label.toLowerCase()],
    })),
    units: source.units.map((u) => ({
      code: u.code,
      name: u.name,
      entry: { key: `unit:${u.code}`, kind: "unit", label: u.name === u.code ? "Unit page" : u.name, unit: u.code, to: routes.unit(u.code) },
      fields: [u.code.toLowerCase(), u.name.toLowerCase()],
    })),
    assessments: source.assessments.map((a) => ({
      entry: { key: `assessment:${a.id}`, kind: "assessment", label: a.name, sub: a.kind, unit: a.unit, to: routes.deadlines(a.id) },
      fields: [a.name.toLowerCase(), a.unit.toLowerCase()],
    })),
  };
}

const contains = (fields: readonly string[], q: string) => q === "" || fields.some((f) => f.includes(q));

// The words after a leading "study" (or a prefix of it of at least 3 letters), or null.
function studyWords(q: string): string[] | null {
  const words = q.split(/\s+/).filter(Boolean);
  const first = words[0];
  if (!first || first.length < 3 || !"study".startsWith(first)) return null;
  return words.slice(1);
}

const helpMatches = (words: readonly string[], q: string) => words.some((w) => w.startsWith(q) || q.startsWith(w));

export function findResults(index: FindIndex, query: string, notes: readonly FindNote[] = [], help: FindHelp = {}): FindEntry[] {
  const q = query.trim().toLowerCase();
  const out: FindEntry[] = [];
  const full = () => out.length >= FIND_LIMIT;
  const take = (list: readonly Indexed[]) => {
    for (const item of list) {
      if (full()) return;
      if (contains(item.fields, q)) out.push(item.entry);
    }
  };
  take(index.pages);
  take(index.units);
  const study = studyWords(q);
  if (study) {
    for (const u of index.units) {
      if (full()) break;
      if (!study.every((w) => u.fields.some((f) => f.includes(w)))) continue;
      out.push({
        key: `study:${u.code}`,
        kind: "study",
        label: "Study this unit",
        sub: u.name !== u.code ? u.name : undefined,
        unit: u.code,
        to: routes.studyUnit(u.code),
      });
    }
  }
  take(index.assessments);
  if (q !== "") {
    for (const n of notes) {
      if (full()) break;
      out.push({ key: `note:${n.path}`, kind: "note", label: n.title, sub: n.snippet, to: routes.brain(n.path) });
    }
  }
  if (q.length >= 2) {
    if (help.tutorial !== undefined && helpMatches(TUTORIAL_WORDS, q))
      out.push({ key: "help:tutorial", kind: "help", label: "Watch the tutorial", sub: help.tutorial, action: "tutorial" });
    if (help.tour && helpMatches(TOUR_WORDS, q))
      out.push({ key: "help:tour", kind: "help", label: "Take the tour", sub: "A one-minute look at the app", action: "tour" });
  }
  return out;
}

const HEADINGS: Record<FindKind, string> = {
  page: "Pages",
  unit: "Units",
  study: "Units",
  assessment: "Assessments",
  note: "Notes",
  help: "Help",
};

export function findHeading(kind: FindKind): string {
  return HEADINGS[kind];
}
