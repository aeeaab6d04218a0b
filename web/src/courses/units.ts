import { readLocalJson, removeLocal, unitInitials, unitTones, writeLocalJson, type Unit } from "../frame";
import { universityInForce, UNIVERSITIES } from "./universities";

// Unit keys and labels, unit codes in text, the typed units, the remembered labels and names and
// the streams ("not for you"). A unit's key files everything that belongs to it, so it is derived
// the same way wherever a code or a name turns up, and it is always safe as a folder name.

const stripMarks = (text: string) => text.normalize("NFKD").replace(/[\u0300-\u036f]/g, "");

export const keyOfCode = (code: string) => stripMarks(code).toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 24);

export const labelOfCode = (code: string) => code.replace(/_/g, " ").replace(/\s+/g, " ").trim().toUpperCase().slice(0, 24);

// A short hash of a name: djb2 over its code points, in base 36, the last 4 characters.
export function nameHash(name: string): string {
  let h = 5381;
  for (const ch of name) h = (Math.imul(h, 33) + ch.codePointAt(0)!) >>> 0;
  return h.toString(36).toUpperCase().padStart(4, "0").slice(-4);
}

export function keyOfName(name: string): string {
  let key = stripMarks(name)
    .toUpperCase()
    .replace(/[^A-Z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  if (key.length > 40) {
    const cut = key.slice(0, 40);
    const dash = cut.lastIndexOf("-");
    key = dash > 0 ? cut.slice(0, dash) : cut;
  }
  return key === "" ? `UNIT-${nameHash(name)}` : key;
}

const RESERVED = new Set([
  "NOTES", "INBOX", "RECORDINGS", "MEETINGS", "WEMI", "CHATS", "MEMORY", "IMPORTED", "LECTURES", "TUTORIALS", "ASSIGNMENTS", "EXAM",
  "REVISE", "LIBRARY", "ARCHIVE", "TUVORA", "VRELMAST", "TRASH", "TEMPLATES", "ATTACHMENTS", "TODAY", "CALENDAR", "DEADLINES", "STUDY",
  "UNITS", "BRAIN", "SETTINGS", "WEEKS", "FILES", "FILE", "WIZARD", "ASK", "CON", "PRN", "AUX", "NUL",
  ...Array.from({ length: 9 }, (_, i) => `COM${i + 1}`),
  ...Array.from({ length: 9 }, (_, i) => `LPT${i + 1}`),
]);

export const isReservedKey = (key: string) => RESERVED.has(key);
export const reservedSafe = (key: string) => (RESERVED.has(key) ? `${key}-UNIT` : key);

export function uniqueKey(key: string, taken: (key: string) => boolean, now: number = Date.now()): string {
  if (!taken(key)) return key;
  for (let n = 2; n <= 999; n++) if (!taken(`${key}-${n}`)) return `${key}-${n}`;
  return `${key}-${now.toString(36).toUpperCase()}`;
}

export interface NewUnit {
  code: string;
  label: string;
  name: string;
}

const collapse = (text: string) => text.replace(/\s+/g, " ").trim();

export function newUnit(input: { code?: string | null; name?: string | null }, existing: readonly Pick<Unit, "code">[]): NewUnit | null {
  const name = collapse(input.name ?? "");
  const taken = (k: string) => existing.some((u) => u.code === k);
  const codeKey = input.code ? keyOfCode(input.code) : "";
  if (codeKey !== "") {
    const label = labelOfCode(input.code!);
    return { code: uniqueKey(reservedSafe(codeKey), taken), label, name: name || label };
  }
  if (name !== "") return { code: uniqueKey(reservedSafe(keyOfName(name)), taken), label: "", name };
  return null;
}

// Code patterns.

const STRICT = /^(?:[A-Z]{4}\d{4}|\d{5})$/;
const BROAD = /^(?:[A-Z]{2,8}\d{3,5}(?:[A-Z]{1,3})?\d?|\d{4}[A-Z]{3}|\d{5,6}|\d[A-Z]{3,5}\d?[A-Z0-9]{2,5})$/;
const STRICT_IN_TEXT = () => /\b[A-Z]{4}\d{4}\b|(?<![A-Za-z0-9/=.#&?:-])\d{5}(?![\d.])/g;
const BROAD_IN_TEXT = () =>
  /(?<![A-Za-z0-9/=.#&?:])(?:[A-Za-z]{2,8}(?:[ _-]?[A-Za-z]{2,8})?[ _-]?\d{3,5}(?:[A-Za-z]{1,3}\d)?(?![A-Za-z0-9])|\d{4}[A-Za-z]{3}(?![A-Za-z0-9])|\d[A-Za-z]{3,5}\d?[A-Za-z0-9]{2,5}(?![A-Za-z0-9])|\d{6}(?![\d.]))/g;

export const isStrictCode = (text: string) => STRICT.test(text);
export const isBroadCode = (text: string) => BROAD.test(text);

// Broad codes count only for a known university other than the first two of the registry.
export function broadCodesOn(id: string | null = universityInForce()): boolean {
  return id !== null && id !== UNIVERSITIES[0]!.id && id !== UNIVERSITIES[1]!.id;
}

// Label and name memory.

const SEEN_KEY = "tuvora-units-seen";
const NAMES_KEY = "tuvora-units-names";

const textRecord = (value: unknown): Record<string, string> => {
  const out: Record<string, string> = {};
  if (value && typeof value === "object" && !Array.isArray(value)) for (const [k, v] of Object.entries(value)) if (typeof v === "string") out[k] = v;
  return out;
};

let memory: { seen: Record<string, string>; names: Record<string, string>; at: number } | null = null;
let currentUnits: readonly Unit[] = [];

function remembered(key: string): { seen: Record<string, string>; names: Record<string, string> } {
  const now = Date.now();
  if (!memory || (!(key in memory.seen) && !(key in memory.names) && now - memory.at > 1000))
    memory = { seen: textRecord(readLocalJson(SEEN_KEY)), names: textRecord(readLocalJson(NAMES_KEY)), at: now };
  return memory;
}

export function registerUnits(units: readonly Unit[]): void {
  currentUnits = units;
  const seen = textRecord(readLocalJson(SEEN_KEY));
  const names = textRecord(readLocalJson(NAMES_KEY));
  let seenChanged = false;
  let namesChanged = false;
  for (const u of units) {
    const label = u.label || u.code;
    if (seen[u.code] !== label) {
      seen[u.code] = label;
      seenChanged = true;
    }
    if (u.name && names[u.code] !== u.name) {
      names[u.code] = u.name;
      namesChanged = true;
    }
  }
  if (seenChanged) writeLocalJson(SEEN_KEY, seen);
  if (namesChanged) writeLocalJson(NAMES_KEY, names);
  memory = { seen, names, at: Date.now() };
}

export function forgetUnit(key: string): void {
  const seen = textRecord(readLocalJson(SEEN_KEY));
  const names = textRecord(readLocalJson(NAMES_KEY));
  delete seen[key];
  delete names[key];
  writeLocalJson(SEEN_KEY, seen);
  writeLocalJson(NAMES_KEY, names);
  memory = { seen, names, at: Date.now() };
}

export function labelOfKey(key: string): string {
  const unit = currentUnits.find((u) => u.code === key);
  if (unit?.label) return unit.label;
  return remembered(key).seen[key] || key;
}

export function displayNameOfKey(key: string): string {
  const unit = currentUnits.find((u) => u.code === key);
  if (unit?.label) return unit.label;
  if (unit?.name) return unit.name;
  const m = remembered(key);
  return m.seen[key] || m.names[key] || key;
}

const knownKey = (key: string) => currentUnits.some((u) => u.code === key) || key in remembered(key).seen;

// Recognition in text.

export function isUnitCode(text: string, broad: boolean = broadCodesOn()): boolean {
  const t = text.trim().toUpperCase();
  if (t === "") return false;
  return STRICT.test(t) || knownKey(t) || (broad && BROAD.test(t));
}

export interface FoundCode {
  key: string;
  label: string;
}

export function firstCode(text: string, broad: boolean = broadCodesOn()): FoundCode | null {
  const strict = STRICT_IN_TEXT().exec(text);
  if (strict) return { key: strict[0], label: strict[0] };
  if (!broad) return null;
  for (const m of text.matchAll(BROAD_IN_TEXT())) {
    const key = keyOfCode(m[0]);
    if (key.length <= 24 && key !== "") return { key, label: labelOfCode(m[0]) };
  }
  return null;
}

export function allCodes(text: string, broad: boolean = broadCodesOn()): FoundCode[] {
  const out: FoundCode[] = [];
  const add = (raw: string) => {
    const key = keyOfCode(raw);
    if (key !== "" && key.length <= 24 && !out.some((c) => c.key === key)) out.push({ key, label: labelOfCode(raw) });
  };
  for (const m of text.matchAll(STRICT_IN_TEXT())) add(m[0]);
  if (broad) for (const m of text.matchAll(BROAD_IN_TEXT())) add(m[0]);
  return out;
}

// The unit a notes path is filed under, or null.
export function unitOfPath(path: string): string | null {
  const first = path.split("/")[0] ?? "";
  const upper = first.toUpperCase();
  return STRICT.test(upper) || knownKey(upper) ? upper : null;
}

export function mentionsUnit(text: string, label: string): boolean {
  const chars = keyOfCode(label);
  if (chars === "") return false;
  const body = [...chars].map((c) => c.replace(/[^A-Z0-9]/g, "")).join("[ _-]?");
  return new RegExp(`(?<![A-Za-z0-9])${body}(?![A-Za-z0-9])`, "i").test(text);
}

// Typed units.

const TYPED_KEY = "tuvora-units";

export interface TypedUnit {
  code: string;
  label: string;
  name: string;
}

export function readTypedUnits(): TypedUnit[] {
  const raw = readLocalJson(TYPED_KEY);
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((e): TypedUnit[] => {
    if (!e || typeof e !== "object") return [];
    const { code, label, name } = e as Record<string, unknown>;
    if (typeof code !== "string" || code === "") return [];
    if ((name !== undefined && typeof name !== "string") || (label !== undefined && typeof label !== "string")) return [];
    return [{ code, label: (label as string | undefined) ?? "", name: (name as string | undefined) ?? code }];
  });
}

export function writeTypedUnits(units: readonly TypedUnit[]): void {
  if (units.length === 0) removeLocal(TYPED_KEY);
  else writeLocalJson(TYPED_KEY, units);
}

// What the student typed in a unit field: an existing unit, a strict code, or a unit to create.
export type Resolved = { key: string; create: NewUnit | null } | null;

export function resolveTyped(text: string, units: readonly Unit[]): Resolved {
  const t = collapse(text);
  if (t === "") return null;
  const key = keyOfCode(t);
  const byKey = units.find((u) => u.code === key || (u.label && keyOfCode(u.label) === key));
  if (byKey && key !== "") return { key: byKey.code, create: null };
  const byName = units.find((u) => u.name.toLowerCase() === t.toLowerCase());
  if (byName) return { key: byName.code, create: null };
  if (STRICT.test(t.toUpperCase())) return { key: t.toUpperCase(), create: null };
  const made = key !== "" && key.length <= 24 && BROAD.test(key) ? newUnit({ code: t, name: labelOfCode(t) }, units) : newUnit({ name: t }, units);
  return made ? { key: made.code, create: made } : null;
}

export type UnitProblem = { field: "name" | "code"; message: string };

export function validateUnit(
  input: { code: string; name: string },
  others: readonly Unit[],
  editing?: Unit,
): { ok: true; unit: NewUnit } | { ok: false; problem: UnitProblem } {
  const name = collapse(input.name);
  const fail = (field: "name" | "code", message: string) => ({ ok: false as const, problem: { field, message } });
  if (name === "") return fail("name", "Give the unit a name.");
  const code = input.code.trim();
  const codeKey = code === "" ? "" : keyOfCode(code);
  if (code !== "" && codeKey === "") return fail("code", "Use letters and numbers in the code, or leave it empty.");
  if (code !== "" && stripMarks(code).toUpperCase().replace(/[^A-Z0-9]/g, "").length > 24) return fail("code", "Keep the code to 24 characters.");
  const made = newUnit({ code: code || null, name }, others);
  if (!made) return fail("name", "Give the unit a name.");
  if (code !== "") {
    const same = others.find((u) => u.code === codeKey);
    if (same) return fail("code", `You already have ${same.label || same.code}.`);
  } else {
    const same = others.find((u) => u.name.toLowerCase() === name.toLowerCase());
    if (same) return fail("name", `You already have a unit called ${name}.`);
    if (editing && !editing.label && editing.code) return { ok: true, unit: { ...made, code: editing.code } };
  }
  return { ok: true, unit: made };
}

// Suggestions of units found in the timetable, most classes first.
export function timetableSuggestions(events: readonly { unit: string | null }[], units: readonly Unit[]): Array<{ key: string; classes: number }> {
  const counts = new Map<string, number>();
  for (const e of events) if (e.unit && !units.some((u) => u.code === e.unit)) counts.set(e.unit, (counts.get(e.unit) ?? 0) + 1);
  return [...counts].map(([key, classes]) => ({ key, classes })).sort((a, b) => b.classes - a.classes || a.key.localeCompare(b.key));
}

// The unit whose name a class title carries, for classes without a unit.
export function unitForTitle(title: string, units: readonly Unit[]): string | null {
  const named = units.filter((u) => !u.label && u.name.length >= 3).sort((a, b) => b.name.length - a.name.length);
  return named.find((u) => title.toLowerCase().includes(u.name.toLowerCase()))?.code ?? null;
}

// Colours and abbreviations are the frame's, kept in one place.
export { unitInitials as abbreviation, unitTones as tonesOf };

// Streams.

const NOT_MINE_KEY = "tuvora-not-mine";

export interface NotMine {
  ids: string[];
  streams: Record<string, string[]>;
  answered: string[];
}

export function readNotMine(): NotMine {
  const raw = readLocalJson(NOT_MINE_KEY);
  const out: NotMine = { ids: [], streams: {}, answered: [] };
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  const r = raw as Record<string, unknown>;
  const texts = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
  out.ids = texts(r.ids);
  out.answered = texts(r.answered);
  if (r.streams && typeof r.streams === "object" && !Array.isArray(r.streams))
    for (const [k, v] of Object.entries(r.streams as Record<string, unknown>)) out.streams[k] = texts(v);
  return out;
}

export const writeNotMine = (record: NotMine) => writeLocalJson(NOT_MINE_KEY, record);

// Every code in a text, with "ABCD1001/1002" naming ABCD1002 too.
export function streamCodesIn(text: string): string[] {
  const out: string[] = [];
  const re = /([A-Za-z]{4}) ?(\d{4})((?:\s*\/\s*(?:[A-Za-z]{4})?\d{4})*)/g;
  for (const m of text.matchAll(re)) {
    const letters = m[1]!.toUpperCase();
    out.push(letters + m[2]);
    for (const more of m[3]!.matchAll(/([A-Za-z]{4})?(\d{4})/g)) out.push((more[1]?.toUpperCase() ?? letters) + more[2]);
  }
  return [...new Set(out)];
}

export function streamCodesOf(name: string, unit: string): string[] {
  const code = unit.toUpperCase();
  if (!/^[A-Z]{4}/.test(code)) return [];
  const prefix = code.slice(0, 4);
  return streamCodesIn(name).filter((c) => c.startsWith(prefix) && c.charAt(4) === code.charAt(4));
}

export interface StreamQuestion {
  unit: string;
  codes: string[];
  count: number;
}

export function streamQuestions(assessments: readonly { unit: string; name: string }[], notMine: NotMine): StreamQuestion[] {
  const byUnit = new Map<string, { codes: Set<string>; count: number }>();
  for (const a of assessments) {
    if (notMine.answered.includes(a.unit)) continue;
    const codes = streamCodesOf(a.name, a.unit);
    if (codes.includes(a.unit.toUpperCase())) continue;
    const others = codes.filter((c) => c !== a.unit.toUpperCase());
    if (others.length === 0) continue;
    const q = byUnit.get(a.unit) ?? { codes: new Set<string>(), count: 0 };
    others.forEach((c) => q.codes.add(c));
    q.count += 1;
    byUnit.set(a.unit, q);
  }
  return [...byUnit]
    .map(([unit, q]) => ({ unit, codes: [...q.codes].sort(), count: q.count }))
    .sort((a, b) => a.unit.localeCompare(b.unit));
}

// The codes hidden by an answer: everything listed except the chosen one; "Both" hides nothing.
export function hiddenFor(question: StreamQuestion, choice: string | "both"): string[] {
  if (choice === "both") return [];
  return [question.unit.toUpperCase(), ...question.codes].filter((c) => c !== choice);
}

export function answerStream(record: NotMine, unit: string, hidden: string[] | null): NotMine {
  const streams = { ...record.streams };
  const answered = record.answered.filter((u) => u !== unit);
  if (hidden === null) return { ...record, streams, answered };
  if (hidden.length === 0) delete streams[unit];
  else streams[unit] = hidden;
  return { ...record, streams, answered: [...answered, unit] };
}

export function isNotForMe(a: { id: string; unit: string; name: string }, record: NotMine): boolean {
  if (record.ids.includes(a.id)) return true;
  const hidden = record.streams[a.unit];
  if (!hidden || hidden.length === 0) return false;
  const codes = streamCodesOf(a.name, a.unit);
  return codes.length > 0 && codes.every((c) => hidden.includes(c));
}

export function announcementNotForMe(post: { unit: string; title: string; body: string }, record: NotMine): boolean {
  const hidden = record.streams[post.unit];
  if (!hidden || hidden.length === 0) return false;
  let codes = streamCodesOf(post.title, post.unit);
  if (codes.length === 0) codes = streamCodesOf(post.body.split("\n")[0] ?? "", post.unit);
  return codes.length > 0 && codes.every((c) => hidden.includes(c));
}

export const canMarkNotForMe = (a: { id: string; manual?: boolean }) => !a.manual && !a.id.startsWith("exam:");
