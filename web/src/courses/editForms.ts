import type { Assessment, AssessmentKind, AssessmentPatch, EditableField } from "../frame";
import { classify, dateEntry, fieldEditText, formatNumber, scoreEntry, weightsWarning } from "./assessments";
import { formOfDue } from "./deadlineForm";

// The forms of "Edit assessment", "Enter a mark" and "Set weights", and the patch each sends to
// the course data provider. A Canvas assessment's corrections are sent as changes against what
// Canvas says: a field typed back to Canvas's value sends null, which drops the correction.

type Flag = "final" | "hurdle" | "excluded";

export interface CanvasValues {
  name: string;
  weight: number | null;
  mark: number | string | null;
  due: string | null;
  kind: AssessmentKind;
  final: boolean;
  hurdle: boolean;
  excluded: boolean;
}

// What each field was before any correction.
export function canvasValues(a: Assessment): CanvasValues {
  const was = <T>(field: EditableField, now: T): T => (a.edited?.[field] !== undefined ? (a.edited[field]!.canvas as T) : now);
  return {
    name: was("name", a.name),
    weight: was("weight", a.weight),
    mark: was("mark", a.mark ?? null),
    due: was("due", a.due),
    kind: was("kind", classify(a)),
    final: was("final", a.final === true) === true,
    hurdle: was("hurdle", a.hurdle === true) === true,
    excluded: was("excluded", a.excluded === true) === true,
  };
}

export interface CorrectionForm {
  name: string;
  weight: string;
  score: string;
  outOf: string;
  date: string;
  time: string;
  kind: AssessmentKind;
  final: boolean;
  hurdle: boolean;
  excluded: boolean;
}

export function correctionFormOf(a: Assessment, markHeld: boolean): CorrectionForm {
  const { date, time } = formOfDue(a.due);
  const typedMark = a.edited?.mark !== undefined;
  return {
    name: a.name,
    weight: a.weight === null ? "" : String(a.weight),
    score: typeof a.mark === "number" && !(markHeld && !typedMark) ? String(a.mark) : "",
    outOf: "",
    date,
    time,
    kind: classify(a),
    final: a.final === true,
    hurdle: a.hurdle === true,
    excluded: a.excluded === true,
  };
}

// The date boxes hold whole minutes, so a Canvas time with seconds counts as the same when it falls in
// the same minute; otherwise saving an untouched form would record a correction of the due date.
const minute = (iso: string) => Math.floor(new Date(iso).getTime() / 60_000);
const sameInstant = (a: string | null, b: string | null) => (a === null || b === null ? a === b : minute(a) === minute(b));

export function weightEntry(text: string): { ok: true; value: number | null } | { ok: false } {
  const t = text.trim();
  if (t === "") return { ok: true, value: null };
  const n = Number(t);
  return Number.isFinite(n) && n >= 0 && n <= 100 ? { ok: true, value: n } : { ok: false };
}

// The fields whose typed value differs from Canvas's, each with its edit text.
export function correctionNotes(a: Assessment, form: CorrectionForm, dueLocked: boolean): Partial<Record<EditableField, string>> {
  const canvas = canvasValues(a);
  const weight = weightEntry(form.weight);
  const mark = scoreEntry(form.score, form.outOf);
  const due = dateEntry(form.date, form.time);
  const differs: Record<EditableField, boolean> = {
    name: form.name.trim() !== canvas.name,
    weight: weight.ok && weight.value !== null && weight.value !== canvas.weight,
    mark: mark.ok && mark.value !== null && mark.value !== canvas.mark,
    due: !dueLocked && due.ok && due.value !== null && !sameInstant(due.value, canvas.due),
    kind: form.kind !== canvas.kind,
    final: form.final !== canvas.final,
    hurdle: form.hurdle !== canvas.hurdle,
    excluded: form.excluded !== canvas.excluded,
  };
  const out: Partial<Record<EditableField, string>> = {};
  for (const [field, yes] of Object.entries(differs) as [EditableField, boolean][]) {
    if (!yes) continue;
    const text = fieldEditText({ ...a, manual: false, edited: { [field]: { canvas: canvas[field] } } }, field);
    if (text) out[field] = text;
  }
  return out;
}

// The form put back to Canvas's value for one field.
export function resetField(a: Assessment, form: CorrectionForm, field: EditableField): CorrectionForm {
  const canvas = canvasValues(a);
  switch (field) {
    case "name":
      return { ...form, name: canvas.name };
    case "weight":
      return { ...form, weight: canvas.weight === null ? "" : String(canvas.weight) };
    case "mark":
      return { ...form, score: typeof canvas.mark === "number" ? String(canvas.mark) : "", outOf: "" };
    case "due":
      return { ...form, ...formOfDue(canvas.due) };
    case "kind":
      return { ...form, kind: canvas.kind };
    default:
      return { ...form, [field]: canvas[field as Flag] };
  }
}

export type CorrectionErrors = Partial<Record<"name" | "weight" | "mark" | "due", string>>;

export function checkCorrection(a: Assessment, form: CorrectionForm, dueLocked: boolean): { errors: CorrectionErrors; patch?: AssessmentPatch } {
  const canvas = canvasValues(a);
  const errors: CorrectionErrors = {};
  const name = form.name.trim();
  if (name === "") errors.name = "Give it a name you will recognise.";
  const weight = weightEntry(form.weight);
  if (!weight.ok) errors.weight = "0 to 100.";
  const mark = scoreEntry(form.score, form.outOf);
  if (!mark.ok) errors.mark = mark.error;
  const due = dateEntry(form.date, form.time);
  if (!due.ok && !dueLocked) errors.due = "That is not a date and time.";
  if (Object.keys(errors).length > 0 || !weight.ok || !mark.ok) return { errors };
  const flag = (f: Flag) => (form[f] === canvas[f] ? null : form[f]);
  const patch: AssessmentPatch = {
    name: name === canvas.name ? null : name,
    weight: weight.value === null || weight.value === canvas.weight ? null : weight.value,
    mark: mark.value === null || mark.value === canvas.mark ? null : mark.value,
    kind: form.kind === canvas.kind ? null : form.kind,
    final: flag("final"),
    hurdle: flag("hurdle"),
    excluded: flag("excluded"),
  };
  if (!dueLocked && due.ok) patch.due = due.value === null || sameInstant(due.value, canvas.due) ? null : due.value;
  return { errors, patch };
}

// A mark the student typed: a correction, or a manual assessment's mark.
export const hasTypedMark = (a: Assessment) => a.edited?.mark !== undefined || (a.manual === true && typeof a.mark === "number");

// "Set weights": each box holds the student's weight; a Canvas assessment's empty box means Canvas's.

export function weightBoxesOf(list: readonly Assessment[]): Record<string, string> {
  return Object.fromEntries(
    list.map((a) => {
      const own = a.manual || a.edited?.weight !== undefined;
      return [a.id, own && a.weight !== null ? String(a.weight) : ""];
    }),
  );
}

export function orderForWeights(list: readonly Assessment[]): Assessment[] {
  const t = (a: Assessment) => (a.due ? new Date(a.due).getTime() : Number.POSITIVE_INFINITY);
  return [...list].sort((x, y) => t(x) - t(y) || x.name.localeCompare(y.name));
}

export interface WeightsCheck {
  invalid: ReadonlySet<string>;
  summary: string;
  total: number;
  patch: Record<string, AssessmentPatch>;
}

export function checkWeights(list: readonly Assessment[], boxes: Readonly<Record<string, string>>): WeightsCheck {
  const invalid = new Set<string>();
  const patch: Record<string, AssessmentPatch> = {};
  const typed = list.map((a) => {
    const entry = weightEntry(boxes[a.id] ?? "");
    if (!entry.ok) {
      invalid.add(a.id);
      return a;
    }
    const canvas = canvasValues(a).weight;
    const value = entry.value === null && !a.manual ? canvas : entry.value;
    if (value !== a.weight) patch[a.id] = { weight: a.manual ? value : value === null || value === canvas ? null : value };
    return { ...a, weight: value, edited: a.manual ? a.edited : value === canvas ? { ...a.edited, weight: undefined } : { ...a.edited, weight: { canvas } } };
  });
  const total = Math.round(typed.filter((a) => !a.excluded).reduce((s, a) => s + (a.weight && a.weight > 0 ? a.weight : 0), 0) * 10) / 10;
  const summary = weightsWarning(typed) ?? `Weights add to ${formatNumber(total)}%.`;
  return { invalid, summary, total, patch };
}
