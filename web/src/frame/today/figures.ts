import type { Assessment, PastUnit, Unit } from "../data";

// The figures of "This semester": the average of this semester's units and, with past results,
// the degree average (every unit counts 6 credit points, so it is their plain mean). A unit with a
// mark held back is scored again from its other marks, so nothing held shows through.

export interface SemesterFigures {
  semester: number | null;
  degree: number | null;
  edited: boolean;
}

const numeric = (mark: unknown): number | null => {
  if (typeof mark === "number") return Number.isFinite(mark) ? mark : null;
  if (typeof mark === "string" && mark.trim() !== "") {
    const n = Number(mark.trim());
    return Number.isFinite(n) ? n : null;
  }
  return null;
};

const mean = (values: readonly number[]) => (values.length === 0 ? null : values.reduce((a, b) => a + b, 0) / values.length);

function scoreWithout(unit: Unit, assessments: readonly Assessment[], held: ReadonlySet<string>): number | null {
  let sum = 0;
  let weights = 0;
  for (const a of assessments) {
    if (a.unit !== unit.code || held.has(a.id)) continue;
    const mark = numeric(a.editedMark ?? a.mark);
    if (mark === null) continue;
    const weight = a.weight && a.weight > 0 ? a.weight : 1;
    sum += mark * weight;
    weights += weight;
  }
  return weights === 0 ? null : sum / weights;
}

export function semesterFigures(units: readonly Unit[], assessments: readonly Assessment[], past: readonly PastUnit[], held: ReadonlySet<string>): SemesterFigures {
  const heldUnits = new Set(assessments.filter((a) => held.has(a.id)).map((a) => a.unit));
  const scores = units
    .map((u) => (heldUnits.has(u.code) ? scoreWithout(u, assessments, held) : (u.score ?? null)))
    .filter((s): s is number => s !== null && Number.isFinite(s));
  const pastMarks = past.map((p) => p.mark).filter((m): m is number => m !== null && Number.isFinite(m));
  return {
    semester: mean(scores),
    degree: pastMarks.length > 0 ? mean([...pastMarks, ...scores]) : null,
    edited: assessments.some((a) => a.editedMark !== undefined && a.editedMark !== null && !held.has(a.id)),
  };
}
