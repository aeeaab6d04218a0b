import { Field, Input } from "../frame";
import { formatPercent, KIND_LABELS, KINDS, scoreEntry } from "./assessments";

// The field pieces the assessment dialogs share: the mark with what it was out of, the due date
// and time, and a flag with its hint.

export interface MarkValue {
  score: string;
  outOf: string;
}

export function MarkField({
  value,
  onChange,
  error,
  hint,
  disabled,
}: {
  value: MarkValue;
  onChange: (next: MarkValue) => void;
  error?: string;
  hint?: string;
  disabled?: boolean;
}) {
  const mark = scoreEntry(value.score, value.outOf);
  const said =
    hint ?? (mark.ok && mark.value !== null && value.outOf.trim() !== "" ? `That is ${formatPercent(mark.value)}.` : "Out of 100 unless you fill the second box.");
  return (
    <Field label="Mark" error={error} hint={error ? undefined : said}>
      <span className="mark-entry">
        <Input name="score" type="number" min={0} step="any" placeholder="78" value={value.score} disabled={disabled} onChange={(e) => onChange({ ...value, score: e.target.value })} aria-label="Mark" />
        <span>out of</span>
        <Input name="outOf" type="number" min={0} step="any" placeholder="100" value={value.outOf} disabled={disabled} onChange={(e) => onChange({ ...value, outOf: e.target.value })} aria-label="Out of" />
      </span>
    </Field>
  );
}

export function DueFields({
  label,
  date,
  time,
  onChange,
  error,
  hint,
  disabled,
}: {
  label: string;
  date: string;
  time: string;
  onChange: (next: { date: string; time: string }) => void;
  error?: string;
  hint?: string;
  disabled?: boolean;
}) {
  return (
    <>
      <Field label={`${label} date`} error={error} hint={error ? undefined : (hint ?? "No time means 23:59, as Canvas does.")}>
        <Input name="date" type="date" value={date} disabled={disabled} onChange={(e) => onChange({ date: e.target.value, time })} />
      </Field>
      <Field label={`${label} time`}>
        <Input name="time" type="time" value={time} disabled={disabled} onChange={(e) => onChange({ date, time: e.target.value })} />
      </Field>
    </>
  );
}

export function Flag({ label, hint, on, onChange }: { label: string; hint: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="field field-check">
      <span className="field-check-row">
        <input type="checkbox" checked={on} onChange={(e) => onChange(e.target.checked)} />
        <span className="type-label">{label}</span>
      </span>
      <span className="field-hint type-small">{hint}</span>
    </label>
  );
}

export const FLAGS = [
  { key: "final", label: "This is the final exam", hint: "The grade planner solves for it." },
  { key: "hurdle", label: "It has a hurdle", hint: "A minimum mark to pass, whatever the total. The planner holds you to 50." },
  { key: "excluded", label: "Doesn't count towards my mark", hint: "Stays in your lists, leaves every average." },
] as const;

export const KIND_OPTIONS = KINDS.map((k) => ({ value: k, label: KIND_LABELS[k][0] }));
