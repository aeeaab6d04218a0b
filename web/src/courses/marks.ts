import { readLocalJson, removeLocal, subscribers, watchLocal, writeLocalJson, type Assessment, type PastUnit, type Unit } from "../frame";
import { classify, EXAM_WORDS } from "./assessments";
import { firstCode } from "./units";
import { gradeBand, gradePoints, type Scheme } from "./universities";

// Marks: weighted averages (WAM) and GPA over current and finished units, each unit's progress,
// the semester's "What if" and the grade planner of one unit, and reading past results out of a
// pasted transcript. Marks the student has not opened yet are left out of every figure.

export const CURRENT_CREDIT = 6;
const EPS = 1e-9;

export const numericMark = (mark: unknown): number | null => (typeof mark === "number" && Number.isFinite(mark) ? mark : null);

export interface Wam {
  value: number;
  count: number;
  credit: number;
}

export function wam(entries: ReadonlyArray<{ mark: unknown; credit: number }>): Wam | null {
  let sum = 0;
  let credit = 0;
  let count = 0;
  for (const e of entries) {
    const m = numericMark(e.mark);
    if (m === null || !Number.isFinite(e.credit) || e.credit <= 0) continue;
    sum += m * e.credit;
    credit += e.credit;
    count += 1;
  }
  return count === 0 ? null : { value: sum / credit, count, credit };
}

export function gpa(entries: ReadonlyArray<{ mark: unknown; credit: number }>, scheme: Scheme): { value: number; max: number; credit: number } | null {
  if (scheme.gpaMax === null) return null;
  let sum = 0;
  let credit = 0;
  for (const e of entries) {
    const m = numericMark(e.mark);
    if (m === null || !Number.isFinite(e.credit) || e.credit <= 0) continue;
    const points = gradePoints(m, scheme);
    if (points === null) continue;
    sum += points * e.credit;
    credit += e.credit;
  }
  return credit === 0 ? null : { value: sum / credit, max: scheme.gpaMax, credit };
}

// The assessments as the averages see them: a mark not yet opened counts as no mark.
export function withoutHeld(assessments: readonly Assessment[], held: ReadonlySet<string>): Assessment[] {
  return assessments.map((a) => (held.has(a.id) ? { ...a, mark: null, status: a.status === "marked" ? "submitted" : a.status } : a));
}

export interface Progress {
  banked: number;
  marked: number;
  remaining: number;
  average: number | null;
}

const counts = (a: Assessment) => !a.excluded && typeof a.weight === "number" && a.weight > 0;

export function unitProgress(assessments: readonly Assessment[]): Progress {
  let banked = 0;
  let marked = 0;
  for (const a of assessments) {
    if (!counts(a)) continue;
    const m = numericMark(a.mark);
    if (m === null) continue;
    banked += (m * a.weight!) / 100;
    marked += a.weight!;
  }
  return { banked, marked, remaining: Math.max(0, 100 - marked), average: marked > 0 ? (banked / marked) * 100 : null };
}

// Each unit's score as the averages use it: Canvas's (or the edits') total, or, when one of its
// marks is held back, its average from the marks the student has seen.
export function scoresOf(units: readonly Unit[], assessments: readonly Assessment[], held: ReadonlySet<string>): Array<{ code: string; score: number | null }> {
  const heldUnits = new Set(assessments.filter((a) => held.has(a.id)).map((a) => a.unit));
  const seen = withoutHeld(assessments, held);
  return units.map((u) => ({
    code: u.code,
    score: heldUnits.has(u.code) ? unitProgress(seen.filter((a) => a.unit === u.code)).average : numericMark(u.score),
  }));
}

export interface Averages {
  semester: Wam | null;
  degree: Wam | null;
  finished: Wam | null;
  gpa: { value: number; max: number; credit: number } | null;
}

export function averagesOf(units: readonly Unit[], assessments: readonly Assessment[], past: readonly PastUnit[], held: ReadonlySet<string>, scheme: Scheme): Averages {
  const current = scoresOf(units, assessments, held).map((s) => ({ mark: s.score, credit: CURRENT_CREDIT }));
  const finished = past.map((p) => ({ mark: p.mark, credit: p.credit }));
  return { semester: wam(current), degree: wam([...finished, ...current]), finished: wam(finished), gpa: gpa([...finished, ...current], scheme) };
}

export function termGroups(past: readonly PastUnit[]): Array<{ term: string; units: PastUnit[]; wam: Wam | null }> {
  const groups: Array<{ term: string; units: PastUnit[] }> = [];
  for (const p of past) {
    const g = groups.find((x) => x.term === p.term);
    if (g) g.units.push(p);
    else groups.push({ term: p.term, units: [p] });
  }
  return groups.map((g) => ({ ...g, wam: wam(g.units) }));
}

// What if.

export interface WhatIfUnit {
  code: string;
  progress: Progress;
  score: number | null;
}

export const expectedFor = (u: WhatIfUnit, slider: number | undefined) => slider ?? (u.score !== null ? Math.round(u.score) : 75);

export function projectedAverage(units: readonly WhatIfUnit[], sliders: Record<string, number>): number | null {
  if (units.length === 0) return null;
  const marks = units.map((u) => u.progress.banked + (expectedFor(u, sliders[u.code]) * u.progress.remaining) / 100);
  return marks.reduce((a, b) => a + b, 0) / units.length;
}

export function neededOnRest(units: readonly WhatIfUnit[], target: number): number | null {
  const r = units.reduce((s, u) => s + u.progress.remaining / 100, 0);
  if (units.length === 0 || r === 0) return null;
  const b = units.reduce((s, u) => s + u.progress.banked, 0);
  return (target * units.length - b) / r;
}

export function whatIfSentence(units: readonly WhatIfUnit[], target: number): string {
  const need = neededOnRest(units, target);
  if (need === null) return "Everything is marked, so there is nothing left to change the average.";
  if (need > 100) return `A ${target} average is out of reach on the work that is left. It would need more than 100.`;
  return `To reach a ${target} average you need ${Math.max(0, need).toFixed(1)} on the work that is not marked yet.`;
}

// Hurdles: minimum marks the student recorded, reloaded when another window changes them.

export const HURDLES_KEY = "tuvora-hurdles";

export function cleanHurdles(raw: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  for (const [id, v] of Object.entries(raw)) if (typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= 100) out[id] = v;
  return out;
}

const hurdleWatchers = subscribers();
let hurdles: Record<string, number> | null = null;

export function readHurdles(): Record<string, number> {
  if (hurdles === null) hurdles = cleanHurdles(readLocalJson(HURDLES_KEY));
  return hurdles;
}

export function saveHurdle(id: string, minimum: number | null): void {
  const next = { ...readHurdles() };
  if (minimum === null || !Number.isFinite(minimum)) delete next[id];
  else next[id] = Math.min(100, Math.max(0, Math.round(minimum)));
  hurdles = next;
  if (Object.keys(next).length === 0) removeLocal(HURDLES_KEY);
  else writeLocalJson(HURDLES_KEY, next);
  hurdleWatchers.notify();
}

export function subscribeHurdles(listener: () => void): () => void {
  const off = hurdleWatchers.subscribe(listener);
  const unwatch = watchLocal(HURDLES_KEY, () => {
    hurdles = null;
    hurdleWatchers.notify();
  });
  return () => {
    off();
    unwatch();
  };
}

export function hurdleOf(a: Assessment, stored: Record<string, number>): number | null {
  if (stored[a.id] !== undefined) return stored[a.id]!;
  return a.hurdle ? 50 : null;
}

// The grade planner of one unit.

export type BandState = { code: string; name: string; floor: number } & (
  | { state: "needed"; need: number }
  | { state: "secured" }
  | { state: "missed" }
  | { state: "out-of-reach" }
);

export interface HurdleState {
  id: string;
  name: string;
  minimum: number;
  state: "pending" | "met" | "missed";
}

export interface Plan {
  total: number;
  marked: number;
  remaining: number;
  banked: number;
  average: number | null;
  solveFor: Assessment | null;
  solveWeight: number;
  otherWeight: number;
  expected: number;
  projected: number | null;
  bands: BandState[];
  hurdles: HurdleState[];
  unweighted: Assessment[];
}

const round1 = (n: number) => Math.round(n * 10) / 10;
const examLike = (a: Assessment) => a.kind === "exam" || EXAM_WORDS.test(`${a.group ?? ""} ${a.name}`) || !!a.final || classify(a) === "exam";
const dueTime = (a: Assessment) => (a.due ? new Date(a.due).getTime() : Number.POSITIVE_INFINITY);

export function plan(assessments: readonly Assessment[], held: ReadonlySet<string>, stored: Record<string, number>, scheme: Scheme, slider?: number): Plan {
  const list = withoutHeld(assessments, held).filter((a) => !a.excluded);
  const weighted = list.filter((a) => typeof a.weight === "number" && a.weight > 0);
  const W = weighted.reduce((s, a) => s + a.weight!, 0);
  let O = 0;
  let S = 0;
  for (const a of weighted) {
    const m = numericMark(a.mark);
    if (m === null) continue;
    O += m * a.weight!;
    S += a.weight!;
  }
  const C = S > 0 ? O / S : null;
  const L = W - S;
  const candidates = weighted
    .filter((a) => numericMark(a.mark) === null && (examLike(a) || a.final))
    .sort((a, b) => Number(!!b.final) - Number(!!a.final) || b.weight! - a.weight! || dueTime(a) - dueTime(b));
  const solveFor = candidates[0] ?? null;
  const D = solveFor ? solveFor.weight! : L;
  const F = L - D;
  const raw = slider ?? (C !== null ? Math.round(C) : 70);
  const E = Number.isFinite(raw) ? Math.min(100, Math.max(0, raw)) : 70;
  const projected = W > 0 ? (O + E * L) / W : null;
  const hurdles: HurdleState[] = [];
  for (const a of list) {
    const minimum = hurdleOf(a, stored);
    if (minimum === null) continue;
    const m = numericMark(a.mark);
    hurdles.push({ id: a.id, name: a.name, minimum, state: m === null ? "pending" : m >= minimum ? "met" : "missed" });
  }
  const H = solveFor ? hurdleOf(solveFor, stored) : null;
  const bands = scheme.bands.map((b): BandState => {
    const base = { code: b.code, name: b.name, floor: b.floor };
    if (W === 0) return { ...base, state: "out-of-reach" };
    if (D === 0) return { ...base, state: (C ?? 0) >= b.floor - EPS ? "secured" : "missed" };
    let need = (b.floor * W - O - E * F) / D;
    if (H !== null && H > need) need = H;
    if (need > 100 + EPS) return { ...base, state: "out-of-reach" };
    if (need <= EPS) return { ...base, state: "secured" };
    return { ...base, state: "needed", need: Math.min(100, Math.ceil(need - EPS)) };
  });
  return {
    total: round1(W),
    marked: round1(S),
    remaining: round1(L),
    banked: round1(O / 100),
    average: C,
    solveFor,
    solveWeight: round1(D),
    otherWeight: round1(F),
    expected: E,
    projected,
    bands,
    hurdles,
    unweighted: list.filter((a) => !(typeof a.weight === "number" && a.weight > 0)),
  };
}

export function headline(p: Plan, scheme: Scheme): string | null {
  const needed = p.bands.filter((b): b is Extract<BandState, { state: "needed" }> => b.state === "needed");
  if (needed.length === 0) return p.bands.length > 0 && p.bands.every((b) => b.state === "secured") ? "Every band is secured." : null;
  const floor = p.projected !== null ? (gradeBand(p.projected, scheme)?.floor ?? scheme.bands[0]!.floor) : scheme.bands[0]!.floor;
  const band = needed.find((b) => b.floor >= floor) ?? needed[0]!;
  let where = "across what is left";
  if (p.solveFor) {
    const name = /^final exam(ination)?$/i.test(p.solveFor.name.trim()) ? "the final exam" : p.solveFor.name;
    where = `on ${name}`;
  }
  return `You need ${band.need} ${where} for a ${band.name.charAt(0) + band.name.slice(1).toLowerCase()}.`;
}

// Reading past results out of text.

export interface ImportedRow {
  code: string;
  name: string;
  mark: number;
  credit: number;
  term: string;
}

export interface ImportResult {
  rows: ImportedRow[];
  skipped: Array<{ line: string; reason: string }>;
}

function csvCells(line: string): string[] {
  const cells: string[] = [];
  let cell = "";
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i]!;
    if (quoted) {
      if (ch === '"' && line[i + 1] === '"') {
        cell += '"';
        i++;
      } else if (ch === '"') quoted = false;
      else cell += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ",") {
      cells.push(cell);
      cell = "";
    } else cell += ch;
  }
  cells.push(cell);
  return cells.map((c) => c.trim());
}

type Column = "code" | "mark" | "credit" | "term" | "name";
const HEADER_WORDS: ReadonlyArray<[Column, (cell: string) => boolean]> = [
  ["code", (c) => /\b(?:unit code|subject code|code)\b/i.test(c) || /^(?:unit|subject)$/i.test(c)],
  ["mark", (c) => /\b(?:mark|result|score|final)\b/i.test(c)],
  ["credit", (c) => /\b(?:credit|cp|point|points)\b/i.test(c)],
  ["term", (c) => /\b(?:term|semester|session|period|year)\b/i.test(c)],
  ["name", (c) => /\b(?:name|title|description)\b/i.test(c)],
];

function headerColumns(cells: readonly string[]): Partial<Record<Column, number>> | null {
  const found: Partial<Record<Column, number>> = {};
  const taken = new Set<number>();
  for (const [column, test] of HEADER_WORDS) {
    const i = cells.findIndex((c, j) => !taken.has(j) && test(c));
    if (i >= 0) {
      found[column] = i;
      taken.add(i);
    }
  }
  const n = Object.keys(found).length;
  return found.mark !== undefined || (found.code !== undefined && n >= 2) ? found : null;
}

const firstNumber = (text: string): number | null => {
  const m = /\d+(?:\.\d+)?/.exec(text);
  return m ? Number(m[0]) : null;
};

// Codes in a transcript are recognised broadly, whatever the university: a transcript line has
// no other kind of code in it.
export function parseResults(text: string, semester: string): ImportResult {
  const lines = text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== "");
  const tabbed = lines.some((l) => l.includes("\t"));
  const split = (l: string) => (tabbed ? l.split("\t").map((c) => c.trim()) : csvCells(l));
  let columns: Partial<Record<Column, number>> | null = null;
  const rows: ImportedRow[] = [];
  const skipped: ImportResult["skipped"] = [];
  for (const line of lines) {
    const cells = split(line);
    if (!columns) {
      columns = headerColumns(cells);
      if (columns) continue;
    }
    const col = (c: Column) => (columns?.[c] !== undefined ? (cells[columns[c]!] ?? "") : null);
    const codeSource = col("code") ?? line;
    const found = firstCode(codeSource, true);
    if (!found) {
      if (/\d/.test(line)) skipped.push({ line, reason: "No unit code in it" });
      continue;
    }
    const code = found.key.toUpperCase();
    let mark: number | null = null;
    const markCell = col("mark");
    if (markCell !== null) {
      const n = firstNumber(markCell);
      mark = n !== null && n >= 0 && n <= 100 ? n : null;
    } else {
      for (let i = cells.length - 1; i >= 0; i--) {
        const c = cells[i]!;
        if (c === "" || keyOfCell(c) === code || c.toUpperCase().includes(found.label) || c.toUpperCase().replace(/[^A-Z0-9]/g, "").includes(code)) continue;
        const n = firstNumber(c);
        if (n !== null && n >= 0 && n <= 100) {
          mark = n;
          break;
        }
      }
    }
    if (mark === null) {
      skipped.push({ line, reason: `No mark between 0 and 100 for ${code}` });
      continue;
    }
    const creditCell = col("credit");
    const credit = creditCell !== null ? firstNumber(creditCell) : null;
    const termCell = col("term");
    let name = col("name") ?? "";
    if (columns?.name === undefined) {
      const candidates = cells.filter((c) => c !== "" && keyOfCell(c) !== code && !/^\d+(?:\.\d+)?$/.test(c));
      const longest = candidates.sort((a, b) => b.length - a.length)[0];
      name = longest ? longest.replace(found.label, "").replace(code, "").trim() : "";
    }
    rows.push({
      code,
      name: name || code,
      mark,
      credit: credit !== null && credit > 0 && credit <= 48 ? credit : 6,
      term: termCell && termCell !== "" ? termCell : semester.trim() || "Imported",
    });
  }
  return { rows, skipped };
}

const keyOfCell = (c: string) => c.toUpperCase().replace(/[^A-Z0-9]/g, "");

// Finished units (local storage "tuvora-past").

export const PAST_KEY = "tuvora-past";

export function cleanPast(raw: unknown): PastUnit[] {
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((e): PastUnit[] => {
    if (!e || typeof e !== "object") return [];
    const r = e as Record<string, unknown>;
    const code = typeof r.code === "string" ? r.code.trim().toUpperCase() : "";
    if (typeof r.id !== "string" || code === "" || code.length > 24) return [];
    if (typeof r.mark !== "number" || !(r.mark >= 0 && r.mark <= 100)) return [];
    const credit = typeof r.credit === "number" && r.credit > 0 && r.credit <= 48 ? r.credit : 6;
    const name = typeof r.name === "string" && r.name.trim() !== "" ? r.name.trim() : code;
    return [{ id: r.id, code, name, mark: r.mark, credit, term: typeof r.term === "string" ? r.term : "" }];
  });
}

const pastWatchers = subscribers();
let past: PastUnit[] | null = null;

export function readPast(): PastUnit[] {
  if (past === null) past = cleanPast(readLocalJson(PAST_KEY));
  return past;
}

function writePast(next: PastUnit[]): void {
  past = next;
  if (next.length === 0) removeLocal(PAST_KEY);
  else writeLocalJson(PAST_KEY, next);
  pastWatchers.notify();
}

export const newPastId = () => `past:${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;

export function savePast(unit: PastUnit): void {
  const list = readPast();
  const i = list.findIndex((p) => p.id === unit.id);
  writePast(i < 0 ? [...list, unit] : list.map((p) => (p.id === unit.id ? unit : p)));
}

export function addPast(rows: readonly Omit<PastUnit, "id">[]): void {
  writePast([...readPast(), ...rows.map((r) => ({ ...r, id: newPastId() }))]);
}

export function removePast(id: string): void {
  writePast(readPast().filter((p) => p.id !== id));
}

export function subscribePast(listener: () => void): () => void {
  const off = pastWatchers.subscribe(listener);
  const unwatch = watchLocal(PAST_KEY, () => {
    past = null;
    pastWatchers.notify();
  });
  return () => {
    off();
    unwatch();
  };
}
