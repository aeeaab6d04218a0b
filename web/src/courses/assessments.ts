import { readLocalJson, removeLocal, writeLocalJson, type Assessment, type AssessmentFields, type AssessmentKind, type AssessmentStatus, type ClassEvent, type EditableField, type Unit } from "../frame";
import { isNotForMe, type NotMine } from "./units";
import { shortDay, dayOfDate, hhmm } from "./term";

// The one list of assessments: Canvas's and the student's own, with the student's corrections
// kept apart from Canvas's data and laid over it every time the list is built, so a sync never
// loses them and each corrected field still knows what Canvas said.

export const STATUSES: readonly AssessmentStatus[] = ["todo", "doing", "submitted", "marked"];
export const STATUS_LABELS: Record<AssessmentStatus, string> = { todo: "Not started", doing: "In progress", submitted: "Submitted", marked: "Marked" };
export const isOpen = (a: Pick<Assessment, "status">) => a.status === "todo" || a.status === "doing";

export const KINDS: readonly AssessmentKind[] = ["exam", "quiz", "assignment", "participation", "other"];
export const KIND_LABELS: Record<AssessmentKind, [string, string]> = {
  exam: ["Exam", "Exams"],
  quiz: ["Quiz", "Quizzes"],
  assignment: ["Assignment", "Assignments"],
  participation: ["Participation", "Participation"],
  other: ["Other", "Other"],
};

// The student's own assessment as it is kept.
export interface ManualEntry extends AssessmentFields {
  id: string;
}

export interface Override {
  name?: string;
  weight?: number;
  mark?: number;
  due?: string;
  kind?: AssessmentKind;
  final?: boolean;
  hurdle?: boolean;
  excluded?: boolean;
}

export type Overrides = Record<string, Override>;
export type Patch = Partial<{ [K in keyof Override]: Override[K] | null }>;

export const MANUAL_KEY = "tuvora-manual";
export const OVERRIDES_KEY = "tuvora-overrides";
export const LEGACY_MARKS_KEY = "tuvora-marks";
export const STATUS_KEY = "tuvora-status";

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const percent = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v >= 0 && v <= 100;
const isKind = (v: unknown): v is AssessmentKind => typeof v === "string" && (KINDS as readonly string[]).includes(v);

// One field's value made valid, or undefined when it is not.
function validField(field: keyof Override, value: unknown): Override[keyof Override] | undefined {
  switch (field) {
    case "name":
      return typeof value === "string" && value.trim() !== "" ? value.trim() : undefined;
    case "weight":
    case "mark":
      return percent(value) ? value : undefined;
    case "due":
      return typeof value === "string" && !Number.isNaN(new Date(value).getTime()) ? value : undefined;
    case "kind":
      return isKind(value) ? value : undefined;
    case "final":
    case "hurdle":
    case "excluded":
      return typeof value === "boolean" ? value : undefined;
  }
}

const FIELDS: readonly (keyof Override)[] = ["name", "weight", "mark", "due", "kind", "final", "hurdle", "excluded"];

export function cleanOverrides(raw: unknown): Overrides {
  const out: Overrides = {};
  if (!isObject(raw)) return out;
  for (const [id, entry] of Object.entries(raw)) {
    if (!isObject(entry)) continue;
    const clean: Record<string, unknown> = {};
    for (const f of FIELDS) {
      const v = validField(f, entry[f]);
      if (v !== undefined) clean[f] = v;
    }
    if (Object.keys(clean).length > 0) out[id] = clean as Override;
  }
  return out;
}

export interface Storage {
  read(key: string): unknown;
  // Answers whether the value was stored.
  write(key: string, value: unknown): boolean;
  remove(key: string): void;
}

export const localStore: Storage = { read: readLocalJson, write: writeLocalJson, remove: removeLocal };

// The overrides, with the older typed-marks store folded in. The older store goes only once the
// merged overrides are safely written, so a failed write loses no mark.
export function readOverrides(store: Storage = localStore): Overrides {
  const overrides = cleanOverrides(store.read(OVERRIDES_KEY));
  const legacy = store.read(LEGACY_MARKS_KEY);
  if (legacy === undefined) return overrides;
  if (isObject(legacy))
    for (const [id, mark] of Object.entries(legacy)) {
      if (!percent(mark)) continue;
      if (overrides[id]?.mark === undefined) overrides[id] = { ...overrides[id], mark };
    }
  if (writeOverrides(overrides, store)) store.remove(LEGACY_MARKS_KEY);
  return overrides;
}

export function writeOverrides(overrides: Overrides, store: Storage = localStore): boolean {
  if (Object.keys(overrides).length === 0) {
    store.remove(OVERRIDES_KEY);
    return true;
  }
  return store.write(OVERRIDES_KEY, overrides);
}

export function applyPatch(overrides: Overrides, patch: Record<string, Patch>): Overrides {
  const out: Overrides = { ...overrides };
  for (const [id, fields] of Object.entries(patch)) {
    const entry: Record<string, unknown> = { ...out[id] };
    for (const f of FIELDS) {
      if (!(f in fields) || fields[f] === undefined) continue;
      if (fields[f] === null) delete entry[f];
      else {
        const v = validField(f, fields[f]);
        if (v !== undefined) entry[f] = v;
      }
    }
    if (Object.keys(entry).length === 0) delete out[id];
    else out[id] = entry as Override;
  }
  return out;
}

export function readManual(store: Storage = localStore): ManualEntry[] {
  const raw = store.read(MANUAL_KEY);
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((e): ManualEntry[] => {
    if (!isObject(e) || typeof e.id !== "string") return [];
    return [
      {
        id: e.id,
        unit: typeof e.unit === "string" ? e.unit : "",
        name: typeof e.name === "string" ? e.name : "",
        kind: isKind(e.kind) ? e.kind : "other",
        due: typeof e.due === "string" ? e.due : null,
        weight: typeof e.weight === "number" && Number.isFinite(e.weight) ? e.weight : null,
        ...(typeof e.note === "string" ? { note: e.note } : {}),
      },
    ];
  });
}

export function readStatuses(store: Storage = localStore): Record<string, AssessmentStatus> {
  const raw = store.read(STATUS_KEY);
  const out: Record<string, AssessmentStatus> = {};
  if (isObject(raw)) for (const [id, s] of Object.entries(raw)) if ((STATUSES as readonly unknown[]).includes(s)) out[id] = s as AssessmentStatus;
  return out;
}

export const newManualId = () => `manual:${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;

// Where a patch goes: a manual assessment keeps its own name, weight, due date and kind; every
// other field, and every field of a Canvas assessment, is an override.
export function routePatch(manual: readonly ManualEntry[], overrides: Overrides, id: string, patch: Patch): { manual: ManualEntry[]; overrides: Overrides } {
  const index = manual.findIndex((m) => m.id === id);
  if (index < 0) return { manual: [...manual], overrides: applyPatch(overrides, { [id]: patch }) };
  const entry = { ...manual[index]! };
  if (typeof patch.name === "string") entry.name = patch.name;
  if (patch.weight !== undefined) entry.weight = patch.weight;
  if (patch.due !== undefined) entry.due = patch.due;
  if (patch.kind) entry.kind = patch.kind;
  const rest: Patch = {};
  for (const f of ["mark", "final", "hurdle", "excluded"] as const) if (f in patch) (rest as Record<string, unknown>)[f] = patch[f];
  const next = [...manual];
  next[index] = entry;
  return { manual: next, overrides: Object.keys(rest).length > 0 ? applyPatch(overrides, { [id]: rest }) : { ...overrides } };
}

export function resetToCanvas(overrides: Overrides, id: string): Overrides {
  const out = { ...overrides };
  delete out[id];
  return out;
}

// Kinds.

const word = (words: string) => new RegExp(`(?<![A-Za-z0-9])(?:${words})(?![A-Za-z0-9])`, "i");
const KIND_WORDS: ReadonlyArray<[AssessmentKind, RegExp]> = [
  ["exam", word("exam|final|midterm|midsem|mid-sem|in-semester test|insemester test")],
  ["quiz", word("quiz|quizzes|mcq|multiple choice|weekly test")],
  ["participation", word("participation|attendance|tutorial|workshop|seminar|lab|prac|engagement|contribution")],
  ["assignment", word("assign|essay|report|project|presentation|portfolio|case study|problem set|submission|paper|poster|draft")],
];

export const EXAM_WORDS = KIND_WORDS[0]![1];

export function classify(a: Pick<Assessment, "kind" | "final" | "group" | "name">): AssessmentKind {
  if (a.kind) return a.kind;
  if (a.final) return "exam";
  const text = `${a.group ?? ""} ${a.name}`;
  return KIND_WORDS.find(([, re]) => re.test(text))?.[0] ?? "other";
}

// Building the list.

const instant = (v: unknown) => (typeof v === "string" && v !== "" ? new Date(v).getTime() : null);
const sameInstant = (a: unknown, b: unknown) => instant(a) === instant(b);

export function layOver(a: Assessment, o: Override | undefined): Assessment {
  if (!o) return a;
  const out: Assessment = { ...a };
  const edited: NonNullable<Assessment["edited"]> = {};
  const record = (f: EditableField, canvas: unknown) => (edited[f] = { canvas });
  if (o.name !== undefined) {
    out.name = o.name;
    if (o.name !== a.name) record("name", a.name);
  }
  if (o.weight !== undefined) {
    out.weight = o.weight;
    if (o.weight !== a.weight) record("weight", a.weight);
  }
  if (o.mark !== undefined) {
    out.mark = o.mark;
    out.status = "marked";
    if (o.mark !== a.mark) record("mark", a.mark ?? null);
  }
  if (o.due !== undefined) {
    out.due = o.due;
    delete out.dueText;
    if (!sameInstant(o.due, a.due)) record("due", a.due);
  }
  if (o.kind !== undefined) {
    out.kind = o.kind;
    const was = classify(a);
    if (o.kind !== was) record("kind", was);
  }
  for (const f of ["final", "hurdle", "excluded"] as const) {
    if (o[f] === undefined) continue;
    out[f] = o[f];
    if (o[f] !== !!a[f]) record(f, !!a[f]);
  }
  if (Object.keys(edited).length > 0) out.edited = edited;
  return out;
}

export const manualAssessment = (m: ManualEntry): Assessment => ({
  id: m.id,
  unit: m.unit,
  name: m.name,
  weight: m.weight,
  due: m.due,
  ...(m.due === null ? { dueText: "No due date" } : {}),
  kind: m.kind,
  ...(m.note !== undefined ? { note: m.note } : {}),
  ai: "na",
  status: "todo",
  mark: null,
  manual: true,
});

export interface BuiltList {
  mine: Assessment[];
  notMine: Assessment[];
}

export function buildAssessments(
  canvas: readonly Assessment[],
  manual: readonly ManualEntry[],
  overrides: Overrides,
  statuses: Record<string, AssessmentStatus>,
  notMine: NotMine,
): BuiltList {
  const all = [...canvas.map((a) => ({ ...a, ai: "na" })), ...manual.map(manualAssessment)].map((a) => {
    const out = layOver(a, overrides[a.id]);
    if (out.status === "todo" && statuses[a.id]) out.status = statuses[a.id]!;
    return out;
  });
  return { mine: all.filter((a) => !isNotForMe(a, notMine)), notMine: all.filter((a) => isNotForMe(a, notMine)) };
}

// Numbers.

export function formatNumber(n: number, signed = false): string {
  if (!Number.isFinite(n)) return "n/a";
  const text = Number.isInteger(n) ? String(Math.abs(n)) : Math.abs(n).toFixed(1);
  const zero = Number(text) === 0;
  if (n < 0 && !zero) return `−${text}`;
  return signed && n > 0 && !zero ? `+${text}` : text;
}

export const formatPercent = (n: number, signed = false) => `${formatNumber(n, signed)}%`;

// Edit texts.

const FIELD_WORDS: ReadonlyArray<[EditableField, string]> = [
  ["name", "name"],
  ["weight", "weight"],
  ["mark", "mark"],
  ["due", "due date"],
  ["kind", "type"],
  ["final", "final exam"],
  ["hurdle", "hurdle"],
  ["excluded", "what counts"],
];

export function joinWords(words: readonly string[]): string {
  if (words.length <= 1) return words[0] ?? "";
  return `${words.slice(0, -1).join(", ")} and ${words[words.length - 1]}`;
}

export function editSummary(a: Assessment): string | null {
  if (a.manual || !a.edited) return null;
  const words = FIELD_WORDS.filter(([f]) => a.edited![f] !== undefined).map(([, w]) => w);
  return words.length === 0 ? null : `Edited by you: ${joinWords(words)}.`;
}

export function fieldEditText(a: Assessment, field: EditableField, markHeld = false): string | null {
  const e = a.edited?.[field];
  if (a.manual || !e) return null;
  const canvas = e.canvas;
  switch (field) {
    case "name":
      return `Edited. Canvas calls it ${String(canvas)}.`;
    case "weight":
      return typeof canvas === "number" ? `Edited. Canvas says ${formatPercent(canvas)}.` : "Edited. Canvas has no weight.";
    case "mark":
      if (markHeld) return "Edited. Canvas has released a mark. Open it to see.";
      if (typeof canvas === "number") return `Edited. Canvas says ${formatPercent(canvas)}.`;
      if (typeof canvas === "string" && canvas !== "") return `Edited. Canvas says ${canvas}.`;
      return "Edited. Canvas has no mark.";
    case "due": {
      if (typeof canvas !== "string" || canvas === "") return "Edited. Canvas has no due date.";
      const d = new Date(canvas);
      return `Edited. Canvas says ${shortDay(dayOfDate(d), dayOfDate(new Date()))}, ${hhmm(d)}.`;
    }
    case "kind":
      return `Edited. Tuvora read it as ${KIND_LABELS[canvas as AssessmentKind]?.[0].toLowerCase() ?? "other"}.`;
    case "final":
      return canvas ? "Edited. Canvas has it as the final exam." : "Edited. Canvas does not have it as the final exam.";
    case "hurdle":
      return canvas ? "Edited. Canvas has it as a hurdle." : "Edited. Canvas does not have it as a hurdle.";
    case "excluded":
      return canvas ? "Edited. Canvas does not count it." : "Edited. Canvas counts it.";
  }
}

// Score and date entry.

export type Entry<T> = { ok: true; value: T } | { ok: false; error: string };

export function scoreEntry(score: string, outOf: string): Entry<number | null> {
  if (score.trim() === "") return { ok: true, value: null };
  const s = Number(score.trim());
  if (!Number.isFinite(s) || s < 0) return { ok: false, error: "A mark of 0 or more." };
  const o = outOf.trim() === "" ? 100 : Number(outOf.trim());
  if (!Number.isFinite(o) || o <= 0) return { ok: false, error: "Out of more than 0." };
  if (s > o) return { ok: false, error: "More than it was out of." };
  return { ok: true, value: Math.round((s / o) * 100 * 100) / 100 };
}

// A local date and time as an ISO instant; an empty date is no date, an empty time is 23:59.
export function dateEntry(date: string, time: string): Entry<string | null> {
  if (date.trim() === "") return { ok: true, value: null };
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  const t = time.trim() === "" ? ["", "23", "59"] : /^(\d{2}):(\d{2})$/.exec(time.trim());
  if (!d || !t || Number(t[1]) > 23 || Number(t[2]) > 59) return { ok: false, error: "invalid" };
  const local = new Date(Number(d[1]), Number(d[2]) - 1, Number(d[3]), Number(t[1]), Number(t[2]));
  if (local.getMonth() !== Number(d[2]) - 1 || local.getDate() !== Number(d[3])) return { ok: false, error: "invalid" };
  return { ok: true, value: local.toISOString() };
}

// Weights.

const count = (n: number) => (n === 1 ? "1 assessment" : `${n} assessments`);

export function weightsWarning(assessments: readonly Assessment[]): string | null {
  const counted = assessments.filter((a) => !a.excluded);
  const total = Math.round(counted.reduce((s, a) => s + (a.weight && a.weight > 0 ? a.weight : 0), 0) * 10) / 10;
  const unweighted = counted.filter((a) => !(a.weight && a.weight > 0));
  const u = unweighted.length;
  const note = u === 0 ? null : unweighted.some((a) => a.edited?.weight !== undefined) ? `${count(u)} ${u === 1 ? "has" : "have"} no weight.` : `Canvas left ${count(u)} without a weight.`;
  if (total > 100) return `Weights add to ${formatNumber(total)}%. They should add to 100%.${note ? ` ${note}` : ""}`;
  if (total < 100) return `Weights add to ${formatNumber(total)}%.${note ? ` ${note}` : ""}`;
  if (note) return `${note.slice(0, -1)}, so ${u === 1 ? "it does" : "they do"} not count towards the mark.`;
  return null;
}

// A typed mark, or Canvas's own marking or submission, holds the status where it is.
export function statusLock(a: Assessment): string | null {
  if (a.edited?.mark !== undefined || (a.manual && a.mark != null && a.mark !== "")) return "It has a mark you typed. Clear the mark to move it.";
  if (a.status === "marked") return "Canvas has marked it, so it stays in Marked.";
  if (a.status === "submitted") return "Canvas has it as submitted, so it stays there.";
  return null;
}

// Scores from edits: a unit whose weights, marks or exclusions were edited is scored from its
// marked assessments instead of Canvas's total.
export function unitsWithEditScores(units: readonly Unit[], assessments: readonly Assessment[], average: (unit: string) => number | null): Unit[] {
  return units.map((u) => {
    const edited = assessments.some((a) => a.unit === u.code && (a.edited?.weight !== undefined || a.edited?.mark !== undefined || a.edited?.excluded !== undefined));
    return edited ? { ...u, canvasScore: u.score ?? null, score: average(u.code), scoreFromEdits: true } : u;
  });
}

export function editScoresSentence(units: readonly Unit[]): string | null {
  const codes = units.filter((u) => u.scoreFromEdits).map((u) => u.label || u.code);
  return codes.length === 0 ? null : `From your edited marks in ${joinWords(codes)}.`;
}

// Read-outs for the assistant.

const sameCode = (a: string, b: string) => a.toUpperCase().replace(/[\s_-]/g, "") === b.toUpperCase().replace(/[\s_-]/g, "");

export interface ReadOut {
  json: string;
  summary: string;
}

export function unitsReadOut(canvasUnits: readonly Unit[], otherUnits: readonly Unit[], manual: readonly ManualEntry[], term: string | null): ReadOut {
  const out: Array<{ id: string; code: string; name: string; term: string | null; score: number | null; source: "canvas" | "typed" }> = [];
  const add = (code: string, name: string, score: number | null, source: "canvas" | "typed", id: string) => {
    if (!out.some((u) => sameCode(u.code, code))) out.push({ id, code, name, term, score, source });
  };
  for (const u of canvasUnits) add(u.code, u.name, u.score ?? null, "canvas", String(u.courseId ?? u.code));
  for (const u of otherUnits) add(u.code, u.name, u.score ?? null, u.courseId !== undefined ? "canvas" : "typed", String(u.courseId ?? u.code));
  for (const m of manual) add(m.unit, m.unit, null, "typed", m.unit);
  return { json: JSON.stringify(out), summary: `${out.length} units` };
}

export function assessmentsReadOut(list: readonly Assessment[], filter: { unit_code?: string; status?: string } = {}): ReadOut {
  const status = filter.status ?? "all";
  const picked = list.filter((a) => {
    if (filter.unit_code && !sameCode(a.unit, filter.unit_code)) return false;
    if (status === "all") return true;
    if (status === "open") return isOpen(a);
    return a.status === status;
  });
  const rows = picked.map((a) => ({
    id: a.id,
    unit: a.unit,
    name: a.name,
    due: a.due,
    ...(a.due === null ? { dueText: a.dueText ?? "No due date" } : {}),
    weight: a.weight,
    ...(a.group !== undefined ? { group: a.group } : {}),
    ...(a.groupWork ? { groupWork: true } : {}),
    status: a.status,
    mark: a.mark ?? null,
    ...(a.url !== undefined ? { url: a.url } : {}),
    kind: classify(a),
    ...(a.final ? { final: true } : {}),
    ...(a.hurdle ? { hurdle: true } : {}),
    ...(a.excluded ? { excluded: true } : {}),
    ...(a.manual ? { typed: true } : {}),
    ...(a.manual && a.note !== undefined ? { note: a.note.length > 300 ? `${a.note.slice(0, 300)}…` : a.note } : {}),
  }));
  return { json: JSON.stringify(rows), summary: `${rows.length} assessments` };
}

export function manualDetailsReadOut(a: Assessment): ReadOut {
  const note = a.note ?? "";
  return {
    json: JSON.stringify({
      name: a.name,
      due: a.due,
      points_possible: null,
      submission_types: null,
      description: note.slice(0, 6000),
      rubric: [],
      submission: { workflow_state: a.status, score: null, grade: null, submitted_at: null },
      weight: a.weight,
      status: a.status,
      mark: a.mark ?? null,
      kind: classify(a),
      typed: true,
    }),
    summary: a.name || "details",
  };
}

// Canvas's details with the student's edits and the merged fields laid in.
export function canvasDetailsReadOut(details: Record<string, unknown>, a: Assessment): ReadOut {
  const json = { ...details, name: a.name, due: a.due, weight: a.weight, status: a.status, mark: a.mark ?? null, kind: classify(a) };
  return { json: JSON.stringify(json), summary: a.name || "details" };
}

export function classesReadOut(
  events: readonly ClassEvent[],
  now: Date,
  args: { days?: number | string; unit_code?: string },
  weekOf: (d: Date) => number | "break" | null,
): ReadOut {
  const asked = Number(args.days ?? 14);
  const days = Number.isFinite(asked) ? Math.min(28, Math.max(1, Math.round(asked))) : 14;
  const today = dayOfDate(now);
  const rows = events
    .filter((e) => !e.allDay)
    .filter((e) => {
      const start = new Date(e.start);
      const day = dayOfDate(start);
      if (Number.isNaN(start.getTime()) || day < today || day >= today + days) return false;
      if (day === today && new Date(e.end).getTime() <= now.getTime()) return false;
      return !args.unit_code || (e.unit !== null && sameCode(e.unit, args.unit_code));
    })
    .sort((a, b) => new Date(a.start).getTime() - new Date(b.start).getTime())
    .slice(0, 80)
    .map((e) => {
      const s = new Date(e.start);
      const week = weekOf(s);
      return {
        date: `${s.getFullYear()}-${String(s.getMonth() + 1).padStart(2, "0")}-${String(s.getDate()).padStart(2, "0")}`,
        day: ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"][s.getDay()],
        start: hhmm(s),
        end: hhmm(new Date(e.end)),
        title: e.title,
        ...(e.unit ? { unit: e.unit } : {}),
        ...(e.location ? { where: e.location } : {}),
        ...(typeof week === "number" ? { week } : {}),
      };
    });
  return { json: JSON.stringify(rows), summary: `${rows.length} classes` };
}

