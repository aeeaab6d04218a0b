// Estimating a mark: several independent marking samples, each reply read leniently, every quoted
// piece of evidence checked against the work, and the samples brought together into a range with
// agreement and confidence.
import type { RubricCriterion } from "../../notes";

export interface MarkingSample {
  criterionId: string;
  level: string;
  points: number;
  quotes: string[];
  reason: string;
  nextLevel: string;
}

export type SampleSet = Record<string, MarkingSample>;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const collapse = (s: string) => s.replace(/\s+/g, " ").trim();
const round1 = (n: number) => Math.round(n * 10) / 10;
const str = (v: unknown) => (typeof v === "string" ? v : "");

function candidates(reply: string): string[] {
  const fenced = /```(?:json)?[^\n]*\n([\s\S]*?)```/i.exec(reply);
  return fenced ? [fenced[1], reply] : [reply];
}

const entriesOf = (data: unknown): unknown[] | null => (Array.isArray(data) ? data : isObject(data) && Array.isArray(data.criteria) ? data.criteria : null);

// The first JSON that holds entries: a lone object inside a one-entry array parses too, so a parse
// without entries gives way to the next try.
function firstEntries(reply: string): unknown[] | null {
  for (const text of candidates(reply)) {
    for (const [open, close] of [
      ["{", "}"],
      ["[", "]"],
    ]) {
      const a = text.indexOf(open);
      const b = text.lastIndexOf(close);
      if (a < 0 || b <= a) continue;
      try {
        const entries = entriesOf(JSON.parse(text.slice(a, b + 1)));
        if (entries) return entries;
      } catch {
        // The next candidate.
      }
    }
  }
  return null;
}

export const criterionMax = (c: RubricCriterion) => (c.points > 0 ? c.points : Math.max(0, ...c.bands.map((b) => b.points)));

export function parseMarking(reply: string, criteria: readonly RubricCriterion[], keys: Record<string, string>): SampleSet | null {
  const entries = firstEntries(String(reply ?? ""));
  if (!entries) return null;
  const keyOf = Object.fromEntries(Object.entries(keys).map(([k, id]) => [k.toLowerCase(), id]));
  const out: SampleSet = {};
  for (const entry of entries) {
    if (!isObject(entry)) continue;
    const name = collapse(String(entry.criterionId ?? entry.id ?? entry.criterion ?? entry.name ?? ""));
    if (name === "") continue;
    const id = keyOf[name.toLowerCase()];
    const criterion =
      (id !== undefined ? criteria.find((c) => c.id === id) : undefined) ??
      criteria.find((c) => c.id === name) ??
      criteria.find((c) => c.name.trim().toLowerCase() === name.toLowerCase());
    if (!criterion || out[criterion.id]) continue;
    const levelText = collapse(str(entry.level) || str(entry.band));
    const band = criterion.bands.find((b) => b.label.toLowerCase() === levelText.toLowerCase());
    const max = criterionMax(criterion);
    const raw = typeof entry.points === "number" ? entry.points : typeof entry.points === "string" && entry.points.trim() !== "" ? Number(entry.points) : NaN;
    let points: number;
    if (Number.isFinite(raw)) points = round1(Math.min(max, Math.max(0, raw)));
    else if (band) points = band.points;
    else continue;
    let level = band?.label;
    if (!level && criterion.bands.length > 0) {
      const sorted = [...criterion.bands].sort((a, b) => a.points - b.points);
      level = [...sorted].reverse().find((b) => b.points <= points)?.label ?? sorted[0].label;
    }
    const quoteList = Array.isArray(entry.quotes) ? entry.quotes : Array.isArray(entry.evidence) ? entry.evidence : [];
    out[criterion.id] = {
      criterionId: criterion.id,
      level: level ?? levelText,
      points,
      quotes: quoteList
        .filter((q): q is string => typeof q === "string" && q.trim() !== "")
        .map(collapse)
        .slice(0, 5),
      reason: str(entry.reason) || str(entry.missing),
      nextLevel: str(entry.nextLevel) || str(entry.next_level) || str(entry.fix),
    };
  }
  return out;
}

// Text as the quote check compares it: the same rules for the work and for every quote.
export function normaliseForQuotes(text: string): string {
  return String(text ?? "")
    .normalize("NFKC")
    .replace(/\u00ad/g, "")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\\([!-/:-@[-`{-~])/g, "$1")
    .replace(/[*_`#>|~]/g, "")
    .replace(/[\u2018\u2019\u201a\u201b\u2032]/g, "'")
    .replace(/[\u201c\u201d\u201e\u201f\u00ab\u00bb\u2033]/g, '"')
    .replace(/\u2026/g, "...")
    .replace(/"/g, "")
    .toLowerCase()
    .replace(/\s+[-\u2010-\u2015\u2212]\s+/g, " ")
    .replace(/[-\u2010-\u2015\u2212]\s*/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

// Whether a quote is in the already normalised work, its "..." gaps allowed.
export function quoteFound(quote: string, normalisedWork: string): boolean {
  const bare = String(quote ?? "").replace(/^["'\u2018\u2019\u201c\u201d\s]+|["'\u2018\u2019\u201c\u201d\s]+$/g, "");
  const pieces = normaliseForQuotes(bare)
    .split("...")
    .map((p) => p.trim())
    .filter((p) => p !== "");
  const joined = pieces.join(" ");
  if (joined.replace(/\s/g, "").length < 10 || joined.split(" ").filter((w) => w !== "").length < 2) return false;
  let from = 0;
  for (const piece of pieces) {
    const at = normalisedWork.indexOf(piece, from);
    if (at < 0) return false;
    from = at + piece.length;
  }
  return true;
}

// A criterion about content or reasoning, which a model cannot check for correctness.
const CONTENT_WORDS = /(?<![a-z])(?:content|knowledge|understanding|reasoning|argument|accura|correct|critical|insight|analys[ie]s|analytic|evaluat|interpret)/i;
export const aboutContent = (c: { name: string; description?: string }) => CONTENT_WORDS.test(`${c.name} ${c.description ?? ""}`);

export const REASON_DISAGREED = "The samples disagreed on the level.";
export const REASON_NO_QUOTE = "No quote the marker gave was found in your work.";
export const REASON_CONTENT = "It is about content or reasoning, which a model cannot check for correctness.";

export interface AggregatedCriterion {
  id: string;
  name: string;
  outOf: number;
  low: number;
  median: number;
  high: number;
  level: string;
  agreement: number;
  evidence: { quote: string; verified: boolean }[];
  missing: string;
  nextLevel: string;
  lowConfidence: boolean;
  reasons: string[];
}

export interface MarkTotal {
  low: number;
  median: number;
  high: number;
  outOf: number;
}

function median(values: readonly number[]): number {
  const s = [...values].sort((a, b) => a - b);
  if (s.length === 0) return 0;
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

export function aggregate(criteria: readonly RubricCriterion[], samples: readonly SampleSet[], workText: string, denominator: number): { criteria: AggregatedCriterion[]; total: MarkTotal; priorities: string[] } {
  const work = normaliseForQuotes(workText);
  const out: AggregatedCriterion[] = criteria.map((c) => {
    const scored = samples.map((s) => s[c.id]).filter((s): s is MarkingSample => s !== undefined);
    const content = aboutContent(c);
    if (scored.length === 0) {
      return {
        id: c.id, name: c.name, outOf: c.points, low: 0, median: 0, high: c.points, level: "Not marked", agreement: 0, evidence: [],
        missing: "No sample scored this criterion.", nextLevel: "", lowConfidence: true,
        reasons: [REASON_DISAGREED, REASON_NO_QUOTE, ...(content ? [REASON_CONTENT] : [])],
      };
    }
    const points = scored.map((s) => s.points);
    const byLevel = new Map<string, MarkingSample[]>();
    for (const s of scored) byLevel.set(s.level, [...(byLevel.get(s.level) ?? []), s]);
    const average = (list: MarkingSample[]) => list.reduce((a, s) => a + s.points, 0) / list.length;
    const [level, withLevel] = [...byLevel.entries()].sort((a, b) => b[1].length - a[1].length || average(a[1]) - average(b[1]))[0];
    const agreement = withLevel.length / samples.length;
    const evidence: { quote: string; verified: boolean }[] = [];
    const seen = new Set<string>();
    for (const s of [...withLevel, ...scored.filter((x) => x.level !== level)]) {
      for (const q of s.quotes) {
        const key = normaliseForQuotes(q);
        if (seen.has(key) || evidence.length >= 4) continue;
        seen.add(key);
        if (quoteFound(q, work)) evidence.push({ quote: q, verified: true });
      }
    }
    const reasons: string[] = [];
    if (agreement < 2 / 3) reasons.push(REASON_DISAGREED);
    if (evidence.length === 0) reasons.push(REASON_NO_QUOTE);
    if (content) reasons.push(REASON_CONTENT);
    return {
      id: c.id,
      name: c.name,
      outOf: c.points,
      low: round1(Math.min(...points)),
      median: round1(median(points)),
      high: round1(Math.max(...points)),
      level,
      agreement,
      evidence,
      missing: withLevel.find((s) => s.reason !== "")?.reason ?? scored[0].reason,
      nextLevel: scored.find((s) => s.nextLevel !== "")?.nextLevel ?? "",
      lowConfidence: reasons.length > 0,
      reasons,
    };
  });
  let total: MarkTotal;
  if (samples.length === 0) total = { low: 0, median: 0, high: denominator, outOf: denominator };
  else {
    const unscored = out.filter((c) => c.level === "Not marked").reduce((a, c) => a + c.outOf, 0);
    const sums = samples.map((s) => out.reduce((a, c) => a + (s[c.id]?.points ?? (c.level === "Not marked" ? 0 : c.median)), 0));
    total = { low: round1(Math.min(...sums)), median: round1(median(sums)), high: round1(Math.max(...sums) + unscored), outOf: denominator };
  }
  const priorities = out
    .map((c, i) => ({ c, i, gap: c.outOf > 0 ? (c.outOf - c.median) / c.outOf : 0 }))
    .sort((a, b) => Number(b.c.lowConfidence) - Number(a.c.lowConfidence) || b.gap - a.gap || a.i - b.i)
    .slice(0, 3)
    .map(({ c }) => c.nextLevel || c.missing);
  return { criteria: out, total, priorities };
}
