import { useEffect, useState } from "react";
import { Button, Field, FormDialog, Input, useApp, type PastUnit } from "../frame";
import { formatNumber } from "./assessments";
import { newPastId, removePast, savePast } from "./marks";

export interface ResultDialogProps {
  // The finished unit to edit (null for a new one) and the semester to start from.
  editing: { unit: PastUnit | null; term: string } | null;
  onClose: () => void;
}

interface Form {
  code: string;
  mark: string;
  credit: string;
  name: string;
  term: string;
}

type Errors = Partial<Record<keyof Form, string>>;

function check(form: Form): { errors: Errors; unit?: Omit<PastUnit, "id"> } {
  const errors: Errors = {};
  const code = form.code.trim().toUpperCase();
  if (code === "" || code.length > 24) errors.code = "Say which unit it was, in 24 characters or fewer.";
  const mark = Number(form.mark.trim());
  if (form.mark.trim() === "" || !Number.isFinite(mark) || mark < 0 || mark > 100) errors.mark = "0 to 100.";
  const credit = form.credit.trim() === "" ? 6 : Number(form.credit.trim());
  if (!Number.isFinite(credit) || credit <= 0 || credit > 48) errors.credit = "More than 0.";
  const term = form.term.trim();
  if (term === "") errors.term = "Say which semester it was.";
  if (Object.keys(errors).length > 0) return { errors };
  return { errors, unit: { code, mark, credit, name: form.name.trim() || code, term } };
}

// Adds or edits one finished unit.
export function ResultDialog({ editing, onClose }: ResultDialogProps) {
  const { toast } = useApp();
  const [form, setForm] = useState<Form>({ code: "", mark: "", credit: "6", name: "", term: "" });
  const [errors, setErrors] = useState<Errors>({});
  useEffect(() => {
    if (!editing) return;
    const u = editing.unit;
    setForm(
      u
        ? { code: u.code, mark: String(u.mark), credit: String(u.credit), name: u.name === u.code ? "" : u.name, term: u.term }
        : { code: "", mark: "", credit: "6", name: "", term: editing.term },
    );
    setErrors({});
  }, [editing]);
  const set = (key: keyof Form) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: key === "code" ? e.target.value.toUpperCase() : e.target.value }));
  const submit = () => {
    const { errors: found, unit } = check(form);
    setErrors(found);
    if (!unit) return;
    savePast({ ...unit, id: editing?.unit?.id ?? newPastId() });
    toast(`${unit.code}: ${formatNumber(unit.mark)}`);
    onClose();
  };
  const remove = () => {
    if (!editing?.unit) return;
    removePast(editing.unit.id);
    toast(`${editing.unit.code}: removed`);
    onClose();
  };
  return (
    <FormDialog
      open={editing !== null}
      onClose={onClose}
      title={editing?.unit ? "Edit result" : "Add a result"}
      description="A unit you have finished. It counts towards your degree WAM and nothing else."
      submitLabel="Save"
      onSubmit={submit}
      footerStart={
        editing?.unit ? (
          <Button variant="destructive" onClick={remove}>
            Delete
          </Button>
        ) : undefined
      }
    >
      <Field label="Unit code" error={errors.code}>
        <Input name="code" placeholder="FINC2011" value={form.code} onChange={set("code")} autoComplete="off" />
      </Field>
      <Field label="Mark" error={errors.mark}>
        <Input name="mark" type="number" min={0} max={100} step="any" value={form.mark} onChange={set("mark")} />
      </Field>
      <Field label="Credit points" hint="Usually 6" error={errors.credit}>
        <Input name="credit" type="number" min={1} max={48} value={form.credit} onChange={set("credit")} />
      </Field>
      <Field label="Unit name" hint="Optional">
        <Input name="name" value={form.name} onChange={set("name")} autoComplete="off" />
      </Field>
      <Field label="Semester" hint="However your transcript writes it." error={errors.term}>
        <Input name="term" placeholder="Semester 1, 2025" value={form.term} onChange={set("term")} autoComplete="off" />
      </Field>
    </FormDialog>
  );
}
