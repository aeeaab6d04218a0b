import { useEffect, useState } from "react";
import { Button, ChipGroup, Field, FormDialog, Input, Segmented, ToggleChip, useApp, type Assessment } from "../frame";
import { checkDeadline, deadlineFormOf, EMPTY_DEADLINE, withFinal, type DeadlineErrors, type DeadlineForm } from "./deadlineForm";
import { DueFields, Flag, FLAGS, KIND_OPTIONS, MarkField } from "./fieldPieces";
import { displayNameOfKey, resolveTyped } from "./units";

export interface DeadlineDialogProps {
  // The student's own assessment to edit, "new" to add one, null when closed.
  editing: Assessment | "new" | null;
  // The unit a new deadline starts in.
  unit?: string;
  onClose: () => void;
}

// "Add a deadline" / "Edit deadline": work Canvas does not list, kept on this computer.
export function DeadlineDialog({ editing, unit, onClose }: DeadlineDialogProps) {
  const app = useApp();
  const { units } = app;
  const [form, setForm] = useState<DeadlineForm>(EMPTY_DEADLINE);
  const [errors, setErrors] = useState<DeadlineErrors | null>(null);
  const edit = editing !== null && editing !== "new" ? editing : null;
  useEffect(() => {
    if (editing === null) return;
    const start = (code: string) => {
      const u = units.find((x) => x.code === code);
      return u ? u.label || u.name : code;
    };
    setForm(editing === "new" ? { ...EMPTY_DEADLINE, unit: unit ? start(unit) : "" } : deadlineFormOf(editing, start(editing.unit)));
    setErrors(null);
    // The form starts once per opening; later unit changes leave what the student typed alone.
  }, [editing, unit]);

  const exam = form.kind === "exam";
  const resolved = resolveTyped(form.unit, units);
  const shown = errors ?? {};
  const set = (key: keyof DeadlineForm) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value }));

  const submit = () => {
    const { errors: found, submit: done } = checkDeadline(form, units, edit !== null);
    setErrors(found);
    if (!done) return;
    if (done.create) app.addUnits([{ code: done.create.label, name: done.create.name }]);
    const who = done.create ? done.create.label || done.create.name : displayNameOfKey(done.fields.unit);
    if (edit) {
      app.editAssessment(edit.id, done.fields);
      app.overrideAssessment(edit.id, done.patch);
      app.toast(`${who} ${done.fields.name}: saved`);
    } else {
      app.addAssessment(done.fields);
      app.toast(`${who} ${done.fields.name}: added`);
    }
    onClose();
  };
  const remove = () => {
    if (!edit) return;
    app.removeAssessment(edit.id);
    app.toast(`${displayNameOfKey(edit.unit)} ${edit.name}: deleted`);
    onClose();
  };

  return (
    <FormDialog
      open={editing !== null}
      onClose={onClose}
      title={edit ? "Edit deadline" : "Add a deadline"}
      description={
        edit
          ? "This one is yours, so it is yours to change. A Canvas sync will not touch it."
          : "For work Canvas does not list, or an exam from the exam timetable. It sits in the same lists as everything else and counts towards the same totals."
      }
      submitLabel={edit ? "Save" : "Add"}
      onSubmit={submit}
      footerStart={
        edit ? (
          <Button variant="destructive" onClick={remove}>
            Delete
          </Button>
        ) : undefined
      }
    >
      <Field
        label="Unit"
        error={shown.unit}
        hint={
          resolved?.create
            ? `New. It is added to your units as ${resolved.create.label || resolved.create.name}.`
            : "Pick one of your units, or type a code or a name. It does not have to be one Canvas knows about."
        }
      >
        <Input name="unit" placeholder="A code or a name" value={form.unit} onChange={set("unit")} autoComplete="off" />
      </Field>
      {units.length > 0 && (
        <ChipGroup label="Your units">
          {units.map((u) => (
            <ToggleChip key={u.code} on={resolved?.key === u.code} onClick={() => setForm((f) => ({ ...f, unit: u.label || u.name }))}>
              {u.label || u.name}
            </ToggleChip>
          ))}
        </ChipGroup>
      )}
      <Field label="Name" error={shown.name}>
        <Input name="name" placeholder="Group presentation" value={form.name} onChange={set("name")} autoComplete="off" />
      </Field>
      <Field
        label="Type"
        hint={exam ? "An exam sitting. Deadlines lists it under Exams, with no simple extension." : "What it is, so you can filter it out of a list later."}
      >
        <Segmented label="Type" options={KIND_OPTIONS} value={form.kind} onChange={(kind) => setForm((f) => ({ ...f, kind }))} />
      </Field>
      <DueFields
        label={exam ? "Starts" : "Due"}
        date={form.date}
        time={form.time}
        error={shown.due}
        hint="Leave it empty if there is no date yet."
        onChange={(due) => setForm((f) => ({ ...f, ...due }))}
      />
      <Field label="Weight" error={shown.weight} hint="% of the unit">
        <Input name="weight" type="number" min={0} max={100} step="any" placeholder="20" value={form.weight} onChange={set("weight")} />
      </Field>
      <Field
        label={exam ? "Venue and seat" : "Note"}
        hint={exam ? "Optional. As the exam timetable gives them." : "Optional. Where it is, what it covers, who is in the group."}
      >
        <Input name="note" placeholder={exam ? "Exam Hall 2, seat 114" : "Room 204, 10 minutes each"} value={form.note} onChange={set("note")} autoComplete="off" />
      </Field>
      {edit && (
        <>
          <MarkField value={form} error={shown.mark} onChange={(m) => setForm((f) => ({ ...f, ...m }))} />
          {FLAGS.map((flag) => (
            <Flag
              key={flag.key}
              label={flag.label}
              hint={flag.hint}
              on={form[flag.key]}
              onChange={(on) => setForm((f) => (flag.key === "final" ? withFinal(f, on) : { ...f, [flag.key]: on }))}
            />
          ))}
        </>
      )}
    </FormDialog>
  );
}

// Today's "Add a deadline" button.
export function AddDeadlineButton() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button variant="outline" size="sm" onClick={() => setOpen(true)}>
        Add a deadline
      </Button>
      <DeadlineDialog editing={open ? "new" : null} onClose={() => setOpen(false)} />
    </>
  );
}
