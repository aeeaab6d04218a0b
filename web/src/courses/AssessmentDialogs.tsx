import { useEffect, useMemo, useState } from "react";
import { Button, Field, FormDialog, Input, platformWording, Segmented, shortDate, useApp, type Assessment, type EditableField } from "../frame";
import { fieldEditText, formatNumber, formatPercent, scoreEntry } from "./assessments";
import {
  canvasValues,
  checkCorrection,
  checkWeights,
  correctionFormOf,
  correctionNotes,
  hasTypedMark,
  orderForWeights,
  resetField,
  weightBoxesOf,
  type CorrectionErrors,
  type CorrectionForm,
} from "./editForms";
import { DueFields, Flag, FLAGS, KIND_OPTIONS, MarkField } from "./fieldPieces";
import { useHeld } from "./state";
import { displayNameOfKey } from "./units";

// "Edit assessment", "Enter a mark" and "Set weights". Each ends in one call on the course data
// provider and changes nothing itself.

const DATE_LOCKED = "Your exam timetable sets this date. Change it in Exam prep.";

function EditNote({ text, onReset }: { text: string | undefined; onReset: () => void }) {
  if (!text) return null;
  return (
    <p className="type-small edit-note">
      {text}{" "}
      <button type="button" className="link-button" onClick={onReset}>
        Reset to Canvas
      </button>
    </p>
  );
}

// "Edit assessment": corrections to what Canvas says about one assessment.
export function EditAssessmentDialog({ assessment, dueLocked = false, onClose }: { assessment: Assessment | null; dueLocked?: boolean; onClose: () => void }) {
  const app = useApp();
  const held = useHeld(app);
  const markHeld = assessment !== null && held.has(assessment.id) && assessment.edited?.mark === undefined;
  const [form, setForm] = useState<CorrectionForm | null>(null);
  const [errors, setErrors] = useState<CorrectionErrors | null>(null);
  useEffect(() => {
    setForm(assessment ? correctionFormOf(assessment, markHeld) : null);
    setErrors(null);
    // The form starts once per opening.
  }, [assessment?.id]);
  if (!assessment || !form) return <FormDialog open={false} onClose={onClose} title="Edit assessment" submitLabel="Save" onSubmit={() => {}} />;
  const a = assessment;
  const canvas = canvasValues(a);
  const notes = correctionNotes(a, form, dueLocked);
  const shown = errors ?? {};
  const who = displayNameOfKey(a.unit);
  const reset = (field: EditableField) => setForm(resetField(a, form, field));
  const note = (field: EditableField) => <EditNote text={notes[field]} onReset={() => reset(field)} />;
  const exam = form.kind === "exam";
  const submit = () => {
    const { errors: found, patch } = checkCorrection(a, form, dueLocked);
    setErrors(found);
    if (!patch) return;
    app.overrideAssessment(a.id, patch);
    app.toast(`${who} ${form.name.trim()}: saved`);
    onClose();
  };
  const resetAll = () => {
    app.resetOverrides(a.id);
    app.toast(`${who} ${canvas.name}: back to what Canvas says`);
    onClose();
  };
  const weightTyped = form.weight.trim() !== (canvas.weight === null ? "" : String(canvas.weight));
  return (
    <FormDialog
      open
      onClose={onClose}
      title="Edit assessment"
      description={platformWording(`${who} · Change what Canvas has wrong. It stays on this Mac, and a sync will not undo it.`)}
      submitLabel="Save"
      onSubmit={submit}
      footerStart={
        a.edited && Object.keys(a.edited).length > 0 ? (
          <Button variant="ghost" onClick={resetAll}>
            Reset all to Canvas
          </Button>
        ) : undefined
      }
    >
      <Field label="Name" error={shown.name}>
        <Input name="name" value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} autoComplete="off" />
      </Field>
      {note("name")}
      <Field label="Weight" error={shown.weight} hint={canvas.weight === null && !weightTyped ? "% of the unit. Canvas has none." : "% of the unit"}>
        <Input
          name="weight"
          type="number"
          min={0}
          max={100}
          step="any"
          placeholder={canvas.weight === null ? "20" : formatNumber(canvas.weight)}
          value={form.weight}
          onChange={(e) => setForm({ ...form, weight: e.target.value })}
        />
      </Field>
      {note("weight")}
      <MarkField
        value={form}
        error={shown.mark}
        disabled={markHeld}
        hint={markHeld ? "Canvas has released a mark. Open it first, then you can change it here." : undefined}
        onChange={(m) => setForm({ ...form, ...m })}
      />
      {note("mark")}
      <DueFields
        label={exam ? "Starts" : "Due"}
        date={form.date}
        time={form.time}
        error={shown.due}
        disabled={dueLocked}
        hint={dueLocked ? DATE_LOCKED : undefined}
        onChange={(due) => setForm({ ...form, ...due })}
      />
      {note("due")}
      <Field label="Type">
        <Segmented label="Type" options={KIND_OPTIONS} value={form.kind} onChange={(kind) => setForm({ ...form, kind })} />
      </Field>
      {note("kind")}
      {FLAGS.map((flag) => (
        <div key={flag.key}>
          <Flag
            label={flag.label}
            hint={flag.hint}
            on={form[flag.key]}
            onChange={(on) => setForm(flag.key === "final" && on ? { ...form, final: true, kind: "exam" } : { ...form, [flag.key]: on })}
          />
          {note(flag.key)}
        </div>
      ))}
    </FormDialog>
  );
}

// "Enter a mark" for one assessment, Canvas's or the student's own.
export function MarkDialog({ assessment, onClose }: { assessment: Assessment | null; onClose: () => void }) {
  const app = useApp();
  const [value, setValue] = useState({ score: "", outOf: "" });
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setValue({ score: assessment && hasTypedMark(assessment) && typeof assessment.mark === "number" ? String(assessment.mark) : "", outOf: "" });
    setError(null);
  }, [assessment?.id]);
  if (!assessment) return <FormDialog open={false} onClose={onClose} title="Enter a mark" submitLabel="Save mark" onSubmit={() => {}} />;
  const a = assessment;
  const typed = hasTypedMark(a);
  const save = () => {
    const mark = scoreEntry(value.score, value.outOf);
    if (!mark.ok) return setError(mark.error);
    app.setMark(a.id, mark.value);
    app.toast(mark.value === null ? `${a.name}: mark cleared` : `${a.name}: ${formatPercent(mark.value)}`);
    onClose();
  };
  const clear = () => {
    app.setMark(a.id, null);
    app.toast(`${a.name}: mark cleared`);
    onClose();
  };
  const editText = fieldEditText(a, "mark");
  return (
    <FormDialog
      open
      onClose={onClose}
      title="Enter a mark"
      description={`${displayNameOfKey(a.unit)} ${a.name}`}
      submitLabel="Save mark"
      onSubmit={save}
      footerStart={
        typed ? (
          <Button variant="destructive" onClick={clear}>
            {a.manual ? "Clear mark" : "Reset to Canvas"}
          </Button>
        ) : undefined
      }
    >
      <MarkField
        value={value}
        error={error ?? undefined}
        hint="Whatever the paper was marked out of. Clearing it hands the assessment back to Canvas."
        onChange={setValue}
      />
      {editText && <p className="type-small edit-note">{editText}</p>}
    </FormDialog>
  );
}

// "Set weights" for one unit.
export function WeightsDialog({ unit, open, onClose }: { unit: string; open: boolean; onClose: () => void }) {
  const app = useApp();
  const list = useMemo(() => orderForWeights(app.assessments.filter((a) => a.unit === unit)), [app.assessments, unit]);
  const [boxes, setBoxes] = useState<Record<string, string>>({});
  const [tried, setTried] = useState(false);
  useEffect(() => {
    if (open) setBoxes(weightBoxesOf(list));
    setTried(false);
    // The boxes start once per opening.
  }, [open, unit]);
  const who = displayNameOfKey(unit);
  const check = checkWeights(list, boxes);
  const yours = list.filter((a) => !a.manual && a.edited?.weight !== undefined && (boxes[a.id] ?? "") !== "");
  const save = () => {
    setTried(true);
    if (check.invalid.size > 0) return;
    const changed = Object.keys(check.patch).length > 0;
    if (changed) app.overrideAssessments(check.patch);
    app.toast(changed ? `${who}: weights saved` : `${who}: weights unchanged`);
    onClose();
  };
  return (
    <FormDialog
      open={open}
      onClose={onClose}
      title="Set weights"
      description={platformWording(`${who} · What each assessment is worth, as a percentage of the unit. They stay on this Mac, and a sync will not undo them.`)}
      submitLabel="Save"
      onSubmit={save}
      footerStart={list.length > 0 ? <span className="type-small num">Total {formatNumber(check.total)}</span> : undefined}
    >
      {list.length === 0 ? (
        <p className="type-body">This unit has no assessments yet. Add one from Deadlines, or wait for Canvas to list them.</p>
      ) : (
        <>
          <ul className="weights-list">
            {list.map((a) => {
              const canvas = canvasValues(a).weight;
              const edit = !a.manual ? fieldEditText(a, "weight") : null;
              const bad = check.invalid.has(a.id) && (tried || (boxes[a.id] ?? "") !== "");
              return (
                <li key={a.id}>
                  <span className="weights-name">
                    <span className="type-body-strong">{a.name}</span>
                    <span className="type-small">
                      {a.due ? shortDate(new Date(a.due)) : "No due date"}
                      {a.excluded ? " · Does not count" : ""}
                      {edit ? ` · ${edit.replace(/\.$/, "")}` : ""}
                    </span>
                  </span>
                  <Field label={`Weight of ${a.name}`} className="weights-box" error={bad ? "A weight is 0 to 100." : undefined}>
                    <Input
                      name={`weight-${a.id}`}
                      type="number"
                      min={0}
                      max={100}
                      step="any"
                      disabled={a.excluded === true}
                      placeholder={a.manual || canvas === null ? "0" : formatNumber(canvas)}
                      value={boxes[a.id] ?? ""}
                      onChange={(e) => setBoxes((b) => ({ ...b, [a.id]: e.target.value }))}
                    />
                  </Field>
                </li>
              );
            })}
          </ul>
          <p className="type-small">{check.summary}</p>
          {yours.length > 0 && (
            <p className="type-small">
              {yours.length === 1 ? "1 weight is yours." : `${yours.length} weights are yours.`}{" "}
              <button type="button" className="link-button" onClick={() => setBoxes((b) => ({ ...b, ...Object.fromEntries(yours.map((a) => [a.id, ""])) }))}>
                Reset to Canvas
              </button>
            </p>
          )}
        </>
      )}
    </FormDialog>
  );
}
