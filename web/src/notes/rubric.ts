// The rubric model: one normalised record for a marking guide, whether it came from Canvas, from text
// pasted out of a unit outline or from a rubric file in the notes folder; the file's writer and
// reader; the pasted-text parser with the issues it met; band lookup; and the comparison of the marks
// given with the student's own prediction.
import { courseServices } from "../frame";
import { NotesError } from "./errors";

export interface RubricBand {
  label: string;
  points: number;
  description: string;
}

export interface RubricCriterion {
  id: string;
  name: string;
  description?: string;
  points: number;
  bands: RubricBand[];
}

export type RubricSource = "canvas" | "pasted" | "extracted" | "manual";

export interface Rubric {
  source: string;
  unit: string;
  assessmentId?: string;
  totalPoints: number;
  criteria: RubricCriterion[];
}

export class RubricError extends NotesError {
  constructor(message: string) {
    super(message);
    this.name = "RubricError";
  }
}

export const EMPTY_RUBRIC_FILE = "That rubric file is empty.";
export const NO_CRITERIA_IN_FILE = "No rubric criteria found in that file.";

// Text cleaning

const NAMED: Record<string, string> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: " ",
  ensp: " ",
  emsp: " ",
  thinsp: " ",
  ndash: "–",
  mdash: "—",
  hellip: "…",
  lsquo: "‘",
  rsquo: "’",
  ldquo: "“",
  rdquo: "”",
  bull: "•",
  middot: "·",
  deg: "°",
  times: "×",
  frac12: "½",
  eacute: "é",
};

// Tags out, entities decoded, control characters and every run of white space one blank, trimmed.
export function cleanRubricText(value: unknown): string {
  const text = typeof value === "string" ? value : typeof value === "number" && Number.isFinite(value) ? String(value) : "";
  return text
    .replace(/<[^>]*>/g, " ")
    .replace(/&(#[xX][0-9a-fA-F]+|#\d+|[A-Za-z][A-Za-z0-9]*);/g, (whole, name: string) => {
      if (name.startsWith("#")) {
        const code = name[1] === "x" || name[1] === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
        return code >= 32 && code <= 0x10ffff ? String.fromCodePoint(code) : " ";
      }
      return Object.hasOwn(NAMED, name) ? NAMED[name] : whole;
    })
    .replace(/[\u0000-\u001f\u007f-\u009f]/g, " ")
    .replace(/[\s\u00a0\u2028\u2029]+/g, " ")
    .trim();
}

// A number, or text of digits with an optional sign and decimals once commas are gone; else null.
export function rubricNumber(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value !== "string") return null;
  const text = value.replace(/,/g, "").trim();
  return /^[+-]?(?:\d+\.?\d*|\.\d+)$/.test(text) ? Number(text) : null;
}

const round4 = (n: number) => Math.round(n * 10_000) / 10_000;
const pointsOf = (value: unknown): number | null => {
  const n = rubricNumber(value);
  return n === null ? null : round4(n);
};

// Normalising

export interface RubricInput {
  source?: unknown;
  unit?: unknown;
  assessmentId?: unknown;
  totalPoints?: unknown;
  criteria?: unknown;
}

const SOURCES: readonly string[] = ["canvas", "pasted", "extracted", "manual"];

// The record with every rule of the model applied: ids without blanks and unique, names and labels
// filled in, points taken from the highest band when missing, bands from highest to lowest.
export function normaliseRubric(input: RubricInput, defaultSource: RubricSource = "manual"): Rubric {
  const source = typeof input.source === "string" && SOURCES.includes(input.source) ? input.source : defaultSource;
  const seen = new Map<string, number>();
  const list = Array.isArray(input.criteria) ? input.criteria : [];
  const criteria = list.map((raw, i): RubricCriterion => {
    const c = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
    const bands = (Array.isArray(c.bands) ? c.bands : []).map((rawBand, j): RubricBand => {
      const b = (rawBand && typeof rawBand === "object" ? rawBand : {}) as Record<string, unknown>;
      return { label: cleanRubricText(b.label) || `Band ${j + 1}`, points: pointsOf(b.points) ?? 0, description: cleanRubricText(b.description) };
    });
    bands.sort((a, b) => b.points - a.points);
    let id = cleanRubricText(c.id).replace(/\s+/g, "") || `c${i + 1}`;
    const times = (seen.get(id) ?? 0) + 1;
    seen.set(id, times);
    if (times > 1) {
      let n = times;
      while (seen.has(`${id}-${n}`)) n++;
      id = `${id}-${n}`;
      seen.set(id, 1);
    }
    const criterion: RubricCriterion = {
      id,
      name: cleanRubricText(c.name) || `Criterion ${i + 1}`,
      points: pointsOf(c.points) ?? bands[0]?.points ?? 0,
      bands,
    };
    const description = cleanRubricText(c.description);
    if (description) criterion.description = description;
    return criterion;
  });
  const sum = round4(criteria.reduce((s, c) => s + c.points, 0));
  const rubric: Rubric = { source, unit: cleanRubricText(input.unit), totalPoints: pointsOf(input.totalPoints) ?? sum, criteria };
  const assessmentId = cleanRubricText(input.assessmentId);
  if (assessmentId) rubric.assessmentId = assessmentId;
  return rubric;
}

// From Canvas

const obj = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

// The first unit code written in a text, as a whole word.
function firstUnitCode(text: string): string | null {
  for (const word of text.split(/[^A-Za-z0-9]+/)) if (word && courseServices().isUnitCode(word.toUpperCase())) return word.toUpperCase();
  return null;
}

// A Canvas assignment with its `rubric` and `rubric_settings` as the model's record.
export function rubricFromCanvas(assignment: unknown): Rubric {
  const a = obj(assignment);
  const settings = obj(a.rubric_settings);
  const criteria = (Array.isArray(a.rubric) ? a.rubric : []).map((raw) => {
    const c = obj(raw);
    return {
      id: c.id,
      name: c.description,
      description: c.long_description,
      points: c.points,
      bands: (Array.isArray(c.ratings) ? c.ratings : []).map((r) => ({ label: obj(r).description, description: obj(r).long_description, points: obj(r).points })),
    };
  });
  const course = rubricNumber(a.course_id) ?? (typeof a.course_id === "string" ? a.course_id : null);
  const id = rubricNumber(a.id) ?? (typeof a.id === "string" ? a.id : null);
  const places = [a.course_code, a.context_name, a.name, settings.title, a.html_url].map((v) => (typeof v === "string" ? v : ""));
  let unit = "";
  for (const place of places) {
    const found = firstUnitCode(place);
    if (found) {
      unit = found;
      break;
    }
  }
  return normaliseRubric(
    {
      source: "canvas",
      unit,
      assessmentId: course !== null && course !== "" && id !== null && id !== "" ? `${course}:${id}` : "",
      totalPoints: rubricNumber(settings.points_possible) ?? rubricNumber(a.points_possible),
      criteria,
    },
    "canvas",
  );
}

// The rubric file

const numberText = (n: number) => String(round4(n));

function fmValue(value: string): string {
  const needsQuotes = value === "" || /^[ >|*&!%@`[\]{}#-]/.test(value) || /[:#]/.test(value) || / $/.test(value);
  return needsQuotes ? `"${value.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"` : value;
}

export function writeRubricFile(rubric: Rubric, options: { title?: string; note?: string } = {}): string {
  const lines = ["---", "tags: [tuvora, rubric]", `source: ${fmValue(rubric.source)}`, `unit: ${fmValue(rubric.unit)}`];
  if (rubric.assessmentId) lines.push(`assessmentId: ${fmValue(rubric.assessmentId)}`);
  lines.push(`totalPoints: ${numberText(rubric.totalPoints)}`, `criteria: ${rubric.criteria.length}`, "---", "");
  const title = cleanRubricText(options.title);
  lines.push(title ? `# Rubric: ${title}` : "# Rubric", "");
  const note = (options.note ?? "").trim();
  if (note) lines.push(note, "");
  for (const c of rubric.criteria) {
    lines.push(`## ${c.name}`, `- id: \`${c.id}\``, `- points: ${numberText(c.points)}`);
    if (c.description) lines.push(`- description: ${c.description}`);
    lines.push("");
    for (const b of c.bands) lines.push(`- **${b.label}** (${numberText(b.points)} pts)${b.description ? `: ${b.description}` : ":"}`);
    lines.push("");
  }
  return lines.join("\n").replace(/\n+$/, "") + "\n";
}

function unquote(value: string): string {
  const v = value.trim();
  if (v.length >= 2 && v.startsWith('"') && v.endsWith('"')) return v.slice(1, -1).replace(/\\(["\\])/g, "$1");
  return v;
}

export function readRubricFile(text: string): Rubric {
  const normal = text.replace(/\r\n?/g, "\n");
  if (normal.trim() === "") throw new RubricError(EMPTY_RUBRIC_FILE);
  const lines = normal.split("\n");
  const front: Record<string, string> = {};
  let start = 0;
  if (lines[0] === "---") {
    const end = lines.indexOf("---", 1);
    if (end > 0) {
      for (const line of lines.slice(1, end)) {
        const m = /^([A-Za-z_][A-Za-z0-9_]*)\s*:(.*)$/.exec(line);
        if (m && !(m[1] in front)) front[m[1]] = unquote(m[2]);
      }
      start = end + 1;
    }
  }
  const criteria: { id?: string; name: string; points?: string; description?: string; bands: { label: string; points: string; description: string }[] }[] = [];
  for (const line of lines.slice(start)) {
    const heading = /^## (.*)$/.exec(line);
    if (heading) {
      criteria.push({ name: heading[1], bands: [] });
      continue;
    }
    const current = criteria[criteria.length - 1];
    if (!current) continue;
    const band = /^-\s+\*\*(.*?)\*\*\s*\(\s*(-?[\d.,]+)\s*pts?\s*\)\s*:?\s*(.*)$/.exec(line);
    if (band) {
      current.bands.push({ label: band[1], points: band[2], description: band[3] });
      continue;
    }
    const field = /^-\s+(id|points|description):\s?(.*)$/.exec(line);
    if (!field) continue;
    if (field[1] === "id") current.id = field[2].trim().replace(/^`+|`+$/g, "");
    else current[field[1] as "points" | "description"] = field[2];
  }
  if (criteria.length === 0) throw new RubricError(NO_CRITERIA_IN_FILE);
  return normaliseRubric({ source: front.source, unit: front.unit, assessmentId: front.assessmentId, totalPoints: front.totalPoints, criteria }, "manual");
}

// Pasted text

export type RubricIssueKind = "no-header" | "unparsed" | "no-bands" | "band-points" | "criterion-points" | "no-criteria" | "total";

export interface RubricIssue {
  kind: RubricIssueKind;
  message: string;
  criterion: string | null;
  line: number | null;
}

export interface ParsedRubric {
  rubric: Rubric;
  issues: RubricIssue[];
  unparsed: string[];
}

const BAND_WORDS = new Set(
  (
    "high distinction,hd,distinction,credit,cr,pass,fail,exemplary,outstanding,excellent,very good,good,strong,proficient,competent,accomplished," +
    "developing,emerging,satisfactory,unsatisfactory,adequate,inadequate,limited,minimal,needs improvement,poor,weak,absent,missing,not attempted," +
    "incomplete,complete,partially complete,no attempt,none"
  ).split(","),
);

export function isBandLabel(text: string): boolean {
  const t = text.toLowerCase().replace(/[^a-z0-9+\- ]/g, "").replace(/\s+/g, " ").trim();
  return BAND_WORDS.has(t) || /^(?:band|level|grade|tier) ?\d+$/.test(t) || /^[a-f][+-]?$/.test(t);
}

const NUM = String.raw`(\d+(?:\.\d+)?)`;
const UNIT_WORD = String.raw`(?:marks?|mks|pts?|points?)`;
const IN_BRACKETS = new RegExp(String.raw`\(\s*(?:up to\s+)?${NUM}(?:\s*(?:-|–|—|to)\s*${NUM})?\s*(?:${UNIT_WORD}|%)?\s*\)`, "i");
const SLASH_END = new RegExp(String.raw`\/\s*${NUM}\s*$`);
const UNIT_END = new RegExp(String.raw`${NUM}\s*${UNIT_WORD}\s*$`, "i");
const LEADING = new RegExp(String.raw`^\s*${NUM}\s*${UNIT_WORD}?\s*[-–—:]\s*`, "i");

const tidyLabel = (s: string) => s.replace(/\s+/g, " ").replace(/^[\s:–—-]+|[\s:–—-]+$/g, "").trim();

// The points a text states and the text without them.
export function pointsInText(text: string): { points: number | null; label: string } {
  for (const pattern of [IN_BRACKETS, SLASH_END, UNIT_END, LEADING]) {
    const m = pattern.exec(text);
    if (!m) continue;
    const points = Number(m[2] ?? m[1]);
    return { points: round4(points), label: tidyLabel(text.slice(0, m.index) + " " + text.slice(m.index + m[0].length)) };
  }
  return { points: null, label: tidyLabel(text) };
}

const CRITERIA_WORD = /^(?:criteria|criterion|components?|elements?|categor(?:y|ies)|sections?|items?|questions?|outcomes?|descriptors?|standards?|aspects?|dimensions?|marking)\b/i;
const SKIPPED_HEADING = /^(?:#+\s*)?.{0,60}\b(?:marking guide|marking criteria|marking scheme|marking rubric|rubric|assessment criteria|criteria):?\s*$/i;
const BULLET = /^\s*(?:[-*•+]|\d+[.)])\s+/;
const TOTAL_LINE = /^\s*(?:total|overall|maximum|max)\b\D{0,24}?(\d+(?:\.\d+)?)/i;

interface Draft {
  name: string;
  points: number | null;
  description: string;
  bands: { label: string; points: number | null; description: string }[];
  line: number;
}

export function parseRubricText(text: string, unit = ""): ParsedRubric {
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  const issues: RubricIssue[] = [];
  const unparsed: string[] = [];
  const drafts: Draft[] = [];
  const issue = (kind: RubricIssueKind, message: string, criterion: string | null = null, line: number | null = null) =>
    issues.push({ kind, message, criterion, line });
  const notRead = (raw: string, message: string, line: number) => {
    unparsed.push(raw);
    issue("unparsed", message, null, line);
  };

  let stated: number | null = null;
  for (const line of lines) {
    const m = TOTAL_LINE.exec(line);
    if (m) {
      stated = round4(Number(m[1]));
      break;
    }
  }

  const tabbed = lines.filter((l) => l.trim() !== "" && l.includes("\t")).length >= 2;
  if (tabbed) {
    const rows = lines.map((l, i) => ({ cells: l.split("\t").map(cleanRubricText), line: i + 1, raw: l })).filter((r) => r.cells.some((c) => c !== ""));
    const first = rows[0]?.cells ?? [];
    const header =
      first.length >= 2 &&
      (first[0] === "" || CRITERIA_WORD.test(first[0]) || first.slice(1).filter((c) => isBandLabel(pointsInText(c).label)).length >= 2);
    const heads = header ? first.slice(1).map((c) => pointsInText(c)) : [];
    if (!header) issue("no-header", "That table has no header row, so the bands were numbered instead of named.");
    for (const row of header ? rows.slice(1) : rows) {
      const name = row.cells[0] ?? "";
      if (/^total/i.test(name)) continue;
      if (name === "") {
        notRead(row.raw, "A table row had no criterion name.", row.line);
        continue;
      }
      const named = pointsInText(name);
      const draft: Draft = { name: named.label || name, points: named.points, description: "", bands: [], line: row.line };
      row.cells.slice(1).forEach((cell, i) => {
        if (cell === "") return;
        const lead = new RegExp(String.raw`^${NUM}\s*${UNIT_WORD}\s*[-–—:.,;]?\s+`, "i").exec(cell);
        let points: number | null = null;
        let description = cell;
        if (lead && Number(lead[1]) <= 1000) {
          points = round4(Number(lead[1]));
          description = cell.slice(lead[0].length);
        } else {
          const found = pointsInText(cell);
          if (found.points !== null) {
            points = found.points;
            description = found.label;
          } else points = heads[i]?.points ?? null;
        }
        draft.bands.push({ label: heads[i]?.label || `Band ${i + 1}`, points, description: cleanRubricText(description) });
      });
      drafts.push(draft);
    }
  } else {
    lines.forEach((raw, i) => {
      const lineNo = i + 1;
      const line = cleanRubricText(raw);
      if (line === "" || /^[-=_*~\s]{3,}$/.test(line) || /^total/i.test(line)) return;
      if (line.length <= 80 && SKIPPED_HEADING.test(line)) return;
      const current = drafts[drafts.length - 1];
      const heading = /^#{1,6}\s+(.*)$/.exec(line);
      if (heading) {
        const found = pointsInText(heading[1]);
        drafts.push({ name: found.label, points: found.points, description: "", bands: [], line: lineNo });
        return;
      }
      const bullet = BULLET.test(line);
      const body = line.replace(BULLET, "");
      const colon = body.indexOf(":");
      if (colon > 0 && colon < 70 && body.slice(colon + 1).trim() !== "") {
        const head = pointsInText(body.slice(0, colon));
        const rest = body.slice(colon + 1).trim();
        if (bullet || isBandLabel(head.label) || (current && current.bands.length > 0)) {
          if (!current) {
            notRead(raw, "A band line appeared before any criterion.", lineNo);
            return;
          }
          const inRest = head.points === null ? pointsInText(rest) : null;
          current.bands.push({
            label: head.label,
            points: head.points ?? inRest?.points ?? null,
            description: inRest && inRest.points !== null ? inRest.label : rest,
          });
          return;
        }
        drafts.push({ name: head.label, points: head.points, description: rest, bands: [], line: lineNo });
        return;
      }
      const found = pointsInText(body);
      if (found.points !== null && found.label !== "") {
        drafts.push({ name: found.label, points: found.points, description: "", bands: [], line: lineNo });
        return;
      }
      if (current && current.bands.length === 0) {
        current.description = current.description ? `${current.description} ${line}` : line;
        return;
      }
      if (line.length <= 90 && !bullet) {
        drafts.push({ name: line, points: null, description: "", bands: [], line: lineNo });
        return;
      }
      notRead(raw, "Could not tell whether this line is a criterion or a band.", lineNo);
    });
  }

  for (const d of drafts) {
    if (d.bands.length === 0) issue("no-bands", `No bands found for "${d.name}".`, d.name, d.line);
    for (const b of d.bands) if (b.points === null) issue("band-points", `Band "${b.label}" of "${d.name}" has no points; it was stored as 0.`, d.name, d.line);
    if (d.points === null) {
      const highest = Math.max(...d.bands.map((b) => b.points ?? 0));
      const taken = d.bands.length > 0 && d.bands.some((b) => b.points !== null);
      issue("criterion-points", `No points given for "${d.name}"; ${taken ? `taken from its highest band (${numberText(highest)}).` : "stored as 0."}`, d.name, d.line);
    }
  }
  const rubric = normaliseRubric(
    { source: "pasted", unit, totalPoints: stated, criteria: drafts.map((d) => ({ name: d.name, points: d.points, description: d.description, bands: d.bands })) },
    "pasted",
  );
  if (rubric.criteria.length === 0) issue("no-criteria", "No rubric criteria could be read out of that text.");
  const sum = round4(rubric.criteria.reduce((s, c) => s + c.points, 0));
  if (stated !== null && rubric.criteria.length > 0 && Math.abs(stated - sum) > 0.01)
    issue("total", `The text says the total is ${numberText(stated)} but the criteria add up to ${numberText(sum)}.`);
  return { rubric, issues, unparsed };
}

// Band lookup: each answers the band's position among the criterion's bands, or -1.

export function bandAtPosition(criterion: RubricCriterion, band: RubricBand): number {
  const same = criterion.bands.indexOf(band);
  if (same >= 0) return same;
  return criterion.bands.findIndex((b) => b.label === band.label && b.points === band.points);
}

export function bandByPoints(criterion: RubricCriterion, points: number): number {
  let best = -1;
  criterion.bands.forEach((b, i) => {
    if (best < 0 || Math.abs(b.points - points) <= Math.abs(criterion.bands[best].points - points)) best = i;
  });
  return best;
}

export function bandByLabel(criterion: RubricCriterion, text: string): number {
  const t = text.trim().toLowerCase();
  if (t === "") return -1;
  const exact = criterion.bands.findIndex((b) => b.label.toLowerCase() === t);
  if (exact >= 0) return exact;
  return criterion.bands.findIndex((b) => {
    const l = b.label.toLowerCase();
    return l !== "" && (l.startsWith(t) || t.startsWith(l));
  });
}

// Comparing the marks given with a prediction

export type Agreement = "exact" | "over" | "under" | "unknown";

export interface CriterionComparison {
  id: string;
  name: string;
  max: number;
  actual: number | null;
  actualBand: string | null;
  actualPosition: number;
  matchedBy: "rating" | "points" | "none";
  comments: string;
  predicted: number | null;
  predictedBand: string | null;
  predictedPosition: number;
  difference: number | null;
  agreement: Agreement;
}

export interface RubricComparison {
  criteria: CriterionComparison[];
  actual: number | null;
  predicted: number | null;
  difference: number | null;
  submission: { state: string | null; gradedAt: string | null; score: number | null; grade: string | null };
  // Canvas entries by criterion id that match no criterion of the rubric.
  unmatched: string[];
  // Criteria Canvas gave no mark for, by id.
  unmarked: string[];
}

export interface Prediction {
  id?: string;
  name?: string;
  points?: number | string | null;
  band?: string | null;
}

interface CanvasMark {
  points: number | null;
  ratingId: string | null;
  label: string | null;
  comments: string;
}

function canvasMarks(assessment: unknown): Map<string, CanvasMark> {
  const marks = new Map<string, CanvasMark>();
  const source = obj(assessment).rubric_assessment ?? assessment;
  const add = (id: unknown, raw: unknown) => {
    const e = obj(raw);
    const key = cleanRubricText(id);
    if (!key) return;
    const rating = cleanRubricText(e.rating_id);
    const label = cleanRubricText(e.description ?? e.rating_description ?? e.label);
    marks.set(key, { points: pointsOf(e.points), ratingId: rating || null, label: label || null, comments: cleanRubricText(e.comments) });
  };
  if (Array.isArray(source)) for (const raw of source) add(obj(raw).criterion_id ?? obj(raw).id, raw);
  else for (const [id, raw] of Object.entries(obj(source))) add(id, raw);
  return marks;
}

function predictionFor(c: RubricCriterion, predictions: unknown): Prediction | null {
  if (Array.isArray(predictions)) {
    const list = predictions.map(obj) as Prediction[];
    return list.find((p) => p.id === c.id) ?? list.find((p) => typeof p.name === "string" && p.name.trim().toLowerCase() === c.name.toLowerCase()) ?? null;
  }
  const byKey = obj(predictions);
  const raw = Object.hasOwn(byKey, c.id) ? byKey[c.id] : Object.entries(byKey).find(([k]) => k.trim().toLowerCase() === c.name.toLowerCase())?.[1];
  if (raw === undefined) return null;
  if (typeof raw === "number" || (typeof raw === "string" && rubricNumber(raw) !== null)) return { points: raw };
  if (typeof raw === "string") return { band: raw };
  return obj(raw) as Prediction;
}

const sumOf = (values: (number | null)[]) => {
  const present = values.filter((v): v is number => v !== null);
  return present.length === 0 ? null : round4(present.reduce((s, v) => s + v, 0));
};

export function compareRubric(rubric: Rubric, assessment: unknown, predictions: unknown): RubricComparison {
  const marks = canvasMarks(assessment);
  const criteria = rubric.criteria.map((c): CriterionComparison => {
    const mark = marks.get(c.id) ?? null;
    let actualPosition = -1;
    let matchedBy: CriterionComparison["matchedBy"] = "none";
    if (mark?.label) {
      actualPosition = bandByLabel(c, mark.label);
      if (actualPosition >= 0) matchedBy = "rating";
    }
    if (actualPosition < 0 && mark?.points !== null && mark?.points !== undefined) {
      actualPosition = bandByPoints(c, mark.points);
      if (actualPosition >= 0) matchedBy = "points";
    }
    const p = predictionFor(c, predictions);
    let predicted = pointsOf(p?.points);
    let predictedPosition = -1;
    if (p?.band) predictedPosition = bandByLabel(c, p.band);
    if (predicted === null && predictedPosition >= 0) predicted = c.bands[predictedPosition].points;
    if (predictedPosition < 0 && predicted !== null) predictedPosition = bandByPoints(c, predicted);
    const actual = mark?.points ?? null;
    const difference = actual !== null && predicted !== null ? round4(actual - predicted) : null;
    const agreement: Agreement = difference === null ? "unknown" : Math.abs(difference) < 0.0001 ? "exact" : difference < 0 ? "over" : "under";
    return {
      id: c.id,
      name: c.name,
      max: c.points,
      actual,
      actualBand: actualPosition >= 0 ? c.bands[actualPosition].label : null,
      actualPosition,
      matchedBy,
      comments: mark?.comments ?? "",
      predicted,
      predictedBand: predictedPosition >= 0 ? c.bands[predictedPosition].label : null,
      predictedPosition,
      difference,
      agreement,
    };
  });
  const actual = sumOf(criteria.map((c) => c.actual));
  const predicted = sumOf(criteria.map((c) => c.predicted));
  const ids = new Set(rubric.criteria.map((c) => c.id));
  const submission = obj(assessment);
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
  return {
    criteria,
    actual,
    predicted,
    difference: actual !== null && predicted !== null ? round4(actual - predicted) : null,
    submission: { state: text(submission.workflow_state), gradedAt: text(submission.graded_at), score: rubricNumber(submission.score), grade: text(submission.grade) },
    unmatched: [...marks.keys()].filter((id) => !ids.has(id)),
    unmarked: criteria.filter((c) => c.actual === null).map((c) => c.id),
  };
}
