import type { Assessment, AssessmentFields, AssessmentKind, AssessmentPatch, Unit } from "../frame";
import { dateEntry, scoreEntry } from "./assessments";
import { resolveTyped, type NewUnit } from "./units";

// The form of "Add a deadline" / "Edit deadline" for the student's own assessments, and what its
// submit sends to the course data provider.

export interface DeadlineForm {
  unit: string;
  name: string;
  kind: AssessmentKind;
  date: string;
  time: string;
  weight: string;
  note: string;
  score: string;
  outOf: string;
  final: boolean;
  hurdle: boolean;
  excluded: boolean;
}

export type DeadlineErrors = Partial<Record<"unit" | "name" | "due" | "weight" | "mark", string>>;

export interface DeadlineSubmit {
  // A unit the text names that the student does not have yet: added before the assessment.
  create: NewUnit | null;
  fields: AssessmentFields;
  // Edit only: the mark and the flags laid over the entry.
  patch: AssessmentPatch;
}

const pad = (n: number) => String(n).padStart(2, "0");

export const EMPTY_DEADLINE: DeadlineForm = {
  unit: "",
  name: "",
  kind: "assignment",
  date: "",
  time: "",
  weight: "",
  note: "",
  score: "",
  outOf: "",
  final: false,
  hurdle: false,
  excluded: false,
};

// A due instant as the form's local date and time boxes.
export function formOfDue(iso: string | null): { date: string; time: string } {
  const due = iso ? new Date(iso) : null;
  if (!due || Number.isNaN(due.getTime())) return { date: "", time: "" };
  return { date: `${due.getFullYear()}-${pad(due.getMonth() + 1)}-${pad(due.getDate())}`, time: `${pad(due.getHours())}:${pad(due.getMinutes())}` };
}

export function deadlineFormOf(a: Assessment, unitText: string): DeadlineForm {
  return {
    ...EMPTY_DEADLINE,
    unit: unitText,
    name: a.name,
    kind: a.kind ?? "other",
    ...formOfDue(a.due),
    weight: a.weight === null ? "" : String(a.weight),
    note: a.note ?? "",
    score: typeof a.mark === "number" ? String(a.mark) : "",
    final: a.final === true,
    hurdle: a.hurdle === true,
    excluded: a.excluded === true,
  };
}

// Ticking "This is the final exam" also makes the assessment an exam.
export function withFinal(form: DeadlineForm, on: boolean): DeadlineForm {
  return { ...form, final: on, ...(on ? { kind: "exam" as const } : {}) };
}

export function checkDeadline(form: DeadlineForm, units: readonly Unit[], editing: boolean): { errors: DeadlineErrors; submit?: DeadlineSubmit } {
  const errors: DeadlineErrors = {};
  const resolved = resolveTyped(form.unit, units);
  if (!resolved) errors.unit = "Which unit is this for?";
  const name = form.name.trim();
  if (name === "") errors.name = "Give it a name you will recognise.";
  const due = dateEntry(form.date, form.time);
  if (!due.ok) errors.due = "That is not a date and time.";
  const weightText = form.weight.trim();
  const weight = weightText === "" ? null : Number(weightText);
  if (weight !== null && (!Number.isFinite(weight) || weight < 0 || weight > 100)) errors.weight = "0 to 100.";
  const mark = editing ? scoreEntry(form.score, form.outOf) : ({ ok: true, value: null } as const);
  if (!mark.ok) errors.mark = mark.error;
  if (Object.keys(errors).length > 0 || !resolved || !due.ok || !mark.ok) return { errors };
  const note = form.note.trim();
  return {
    errors,
    submit: {
      create: resolved.create,
      fields: { unit: resolved.key, name, kind: form.kind, due: due.value, weight, ...(note !== "" ? { note } : {}) },
      patch: editing ? { mark: mark.value, final: form.final || null, hurdle: form.hurdle || null, excluded: form.excluded || null } : {},
    },
  };
}
