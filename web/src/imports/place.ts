// Where each imported file goes: the unit, week and stream read from its path (or its text), the
// student's choices laid over them, and the folder and name it is written under.
import { allCodes, mentionsUnit } from "../courses";
import { extensionOf, LECTURES_DIR, NOTES_DIR, TUTORIALS_DIR, weekFolder } from "../notes";
import { cleanFileName, cleanFolders, segmentsOf, stemOf, treatmentOf, type ImportEntry, type Treatment } from "./screen";

export type Stream = "lecture" | "tutorial";

export interface ImportUnit {
  code: string;
  label?: string;
}

export interface ImportContext {
  units: readonly ImportUnit[];
  // Codes the student accepted as units during this import.
  accepted: readonly string[];
  presetUnit?: string | null;
  presetWeek?: number | null;
  presetStream?: Stream | null;
  keepNames: boolean;
  // The number of weeks of the current term.
  weeks: number;
}

export interface PathAnalysis {
  unit: string | null;
  where: "folder" | "name" | null;
  // The segment where the unit's code was found.
  unitIndex: number;
  ask: AskReason | null;
  week: number | null;
  stream: Stream | null;
}

export interface AskReason {
  reason: "several" | "unknown" | "none";
  found: string[];
  suggest: string | null;
}

export interface Choice {
  // A unit code, or "none" for no unit.
  unit?: string;
  // A week, or null for "No week"; undefined leaves the week to the path.
  week?: number | null;
  stream?: Stream;
}

export interface Placement {
  state: "unit" | "ask" | "none";
  unit: string | null;
  ask: AskReason | null;
  why: string;
  week: number | null;
  stream: Stream;
  treatment: Treatment;
  inWeek: boolean;
  dir: string;
  name: string;
  refused: string | null;
}

export const REFUSED_NAME = "Tuvora will not write a file with that name";
export const IMPORTED_DIR = `${NOTES_DIR}/Imported`;
const KEPT_IN_WEEK = new Set(["notes", "transcript", "summary", "clean", "cards", "flashcards", "questions", "attempt", "review", "plan", "recording"]);

const STRICT_IN_SEGMENT = /(?<![A-Za-z0-9])(?:[A-Za-z]{4}\d{4}|\d{5})(?!\d)/g;

interface Found {
  resolved: Map<string, number>;
  unknown: string[];
}

// The units a text names, resolved against the student's units and the codes accepted so far.
function codesIn(segments: readonly string[], ctx: ImportContext): Found {
  const own = new Map(ctx.units.map((u) => [u.code.toUpperCase(), u.code]));
  for (const a of ctx.accepted) own.set(a.toUpperCase(), a.toUpperCase());
  const resolved = new Map<string, number>();
  const unknown: string[] = [];
  const note = (unit: string, index: number) => {
    if (!resolved.has(unit)) resolved.set(unit, index);
  };
  segments.forEach((segment, index) => {
    const strict = [...segment.matchAll(STRICT_IN_SEGMENT)].map((m) => m[0].toUpperCase());
    const labelled = [...ctx.units, ...ctx.accepted.map((code) => ({ code, label: code }))]
      .filter((u) => mentionsUnit(segment, u.label || u.code))
      .map((u) => u.code.toUpperCase());
    const broad = allCodes(segment).map((c) => c.key);
    for (const code of strict) {
      const unit = own.get(code) ?? (ctx.units.length === 0 && /[A-Z]/.test(code) ? code : null);
      if (unit) note(unit, index);
      else if (/[A-Z]/.test(code) && !unknown.includes(code)) unknown.push(code);
    }
    for (const code of [...labelled, ...broad]) {
      const unit = own.get(code);
      if (unit) note(unit, index);
    }
  });
  return { resolved, unknown };
}

function askFor(found: Found): AskReason {
  if (found.resolved.size > 1) return { reason: "several", found: [...found.resolved.keys()], suggest: null };
  if (found.unknown.length === 1) return { reason: "unknown", found: found.unknown, suggest: found.unknown[0]! };
  if (found.unknown.length > 1) return { reason: "several", found: found.unknown, suggest: null };
  return { reason: "none", found: [], suggest: null };
}

const NUMBER = String.raw`[\s._-]*0*(\d{1,2})(?!\d)`;
const WEEK_WORDS = new RegExp(String.raw`(?<![a-z])(?:weeks?|wk|w)${NUMBER}`, "g");
const SESSION_WORDS = new RegExp(String.raw`(?<![a-z])(?:lectures?|lecs?|tutorials?|tutes?|tuts?|labs?|workshops?|modules?|topics?)${NUMBER}`, "g");
const TUTORIAL_WORD = /(?<![a-z])(?:tutorials?|tutes?|tuts?|labs?|workshops?)(?![a-z])/;
const LECTURE_WORD = /(?<![a-z])(?:lectures?|lecs?)(?![a-z])/;

function weekIn(texts: readonly string[], pattern: RegExp, weeks: number): number | null {
  for (const text of texts)
    for (const m of text.matchAll(pattern)) {
      const n = Number(m[1]);
      if (n >= 1 && n <= weeks) return n;
    }
  return null;
}

// The unit, week and stream a file's path names.
export function placeFromPath(path: string, ctx: ImportContext): PathAnalysis {
  const segments = segmentsOf(path);
  const last = segments.length - 1;
  const texts = segments.map((s, i) => (i === last ? stemOf(s) : s));
  const found = codesIn(texts, ctx);
  let unit: string | null = null;
  let where: PathAnalysis["where"] = null;
  let unitIndex = -1;
  let ask: AskReason | null = null;
  if (found.resolved.size === 1) {
    const [[code, index]] = [...found.resolved.entries()] as [[string, number]];
    unit = code;
    unitIndex = index;
    where = index < last ? "folder" : "name";
  } else ask = askFor(found);
  const backwards = texts.map((t) => t.toLowerCase()).reverse();
  const week = weekIn(backwards, WEEK_WORDS, ctx.weeks) ?? weekIn(backwards, SESSION_WORDS, ctx.weeks);
  let stream: Stream | null = null;
  for (const t of backwards) {
    const tutorial = TUTORIAL_WORD.test(t);
    const lecture = LECTURE_WORD.test(t);
    if (tutorial !== lecture) {
      stream = tutorial ? "tutorial" : "lecture";
      break;
    }
  }
  return { unit, where, unitIndex, ask, week, stream };
}

const validWeek = (week: number | null | undefined, weeks: number) => (typeof week === "number" && Number.isInteger(week) && week >= 1 && week <= weeks ? week : null);

// Where one file goes, given its path analysis, the student's choices and (when read) its text.
export function placeImport(entry: ImportEntry, analysis: PathAnalysis, choice: Choice, ctx: ImportContext, text?: string | null): Placement {
  const treatment = treatmentOf(entry.ext) ?? "copy";
  const base = { treatment, inWeek: false, dir: "", name: "", refused: null, ask: null };
  let unit: string | null = null;
  let why: string;
  let state: Placement["state"] = "unit";
  let ask: AskReason | null = null;
  let fromPath = false;
  if (choice.unit === "none") {
    state = "none";
    why = "no unit, as you chose";
  } else if (choice.unit) {
    unit = choice.unit.toUpperCase();
    why = "the unit you chose";
  } else if (analysis.unit) {
    unit = analysis.unit;
    fromPath = true;
    why = analysis.where === "folder" ? "from the folder name" : "from the file name";
  } else if (ctx.presetUnit) {
    unit = ctx.presetUnit;
    why = `added from ${ctx.presetUnit}'s page`;
  } else {
    const found = text ? codesIn([text.slice(0, 2000)], ctx) : null;
    if (found && found.resolved.size === 1) {
      unit = [...found.resolved.keys()][0]!;
      why = "from the text";
    } else {
      state = "ask";
      ask = analysis.ask ?? { reason: "none", found: [], suggest: null };
      why = ask.reason === "several" ? "names more than one unit" : ask.reason === "unknown" ? `${ask.suggest} is not one of your units` : "no unit code in it";
    }
  }
  const week = choice.week !== undefined ? validWeek(choice.week, ctx.weeks) : (analysis.week ?? validWeek(ctx.presetWeek, ctx.weeks));
  const stream: Stream = choice.stream ?? analysis.stream ?? ctx.presetStream ?? "lecture";
  const placement: Placement = { ...base, state, unit, ask, why, week, stream };
  if (state === "ask") return placement;
  const segments = segmentsOf(entry.path);
  const name = cleanFileName(segments[segments.length - 1] ?? "");
  const rawFolders = segments.slice(fromPath && analysis.where === "folder" ? analysis.unitIndex + 1 : 0, -1);
  const folders = cleanFolders(rawFolders);
  if (name === null) return { ...placement, refused: REFUSED_NAME };
  if (unit && week !== null) {
    const kept = ctx.keepNames && !(KEPT_IN_WEEK.has(stemOf(name).toLowerCase()) && ["md", "txt"].includes(extensionOf(name)));
    return {
      ...placement,
      inWeek: true,
      dir: `${unit}/${stream === "tutorial" ? TUTORIALS_DIR : LECTURES_DIR}/${weekFolder(week).dir}`,
      name: kept ? name : `Imported - ${name}`,
    };
  }
  return { ...placement, dir: [unit, IMPORTED_DIR, ...folders].filter(Boolean).join("/"), name };
}

// The path a file is written at and, for the read treatment, the note beside it.
export function destination(placement: Pick<Placement, "dir" | "name" | "treatment">, n = 1): { main: string; note: string | null } {
  const ext = extensionOf(placement.name);
  const stem = stemOf(placement.name);
  const name = n > 1 ? `${stem}-${n}${ext ? `.${ext}` : ""}` : placement.name;
  const stemN = n > 1 ? `${stem}-${n}` : stem;
  const at = (file: string) => (placement.dir ? `${placement.dir}/${file}` : file);
  if (placement.treatment === "text") return { main: at(`${stemN}.md`), note: null };
  if (placement.treatment === "read") return { main: at(name), note: at(`${name}.md`) };
  return { main: at(name), note: null };
}
