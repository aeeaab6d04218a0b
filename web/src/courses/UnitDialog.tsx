import { useEffect, useState } from "react";
import { Field, FormDialog, Input, platformWording, useApp, type Unit } from "../frame";
import { keyOfCode } from "./units";

interface Problem {
  field: "name" | "code";
  message: string;
}

// "Add a unit" / "Edit unit": a unit Canvas does not list, kept on this computer. The errors show
// once the student has tried to save.
export function UnitDialog({ open, unit, onClose }: { open: boolean; unit: Unit | null; onClose: () => void }) {
  const app = useApp();
  const [code, setCode] = useState("");
  const [name, setName] = useState("");
  const [problem, setProblem] = useState<Problem | null>(null);
  useEffect(() => {
    if (!open) return;
    setCode(unit ? unit.label || (unit.label === "" ? "" : unit.code) : "");
    setName(unit?.name ?? "");
    setProblem(null);
  }, [open, unit]);
  const oldKey = unit ? unit.label || unit.code : "";
  const keyChanged = unit !== null && (code.trim() === "" ? !!unit.label : keyOfCode(code) !== unit.code);
  const save = () => {
    const result = unit ? app.editUnit(unit.code, { code, name }) : app.addUnits([{ code, name }])[0]!;
    if (!result.ok) {
      setProblem({ field: result.field, message: result.message });
      return;
    }
    app.toast(`${result.unit.label || result.unit.name}: ${unit ? "saved" : "added"}`);
    onClose();
  };
  return (
    <FormDialog
      open={open}
      onClose={onClose}
      title={unit ? "Edit unit" : "Add a unit"}
      description={
        unit ? "This one is yours, so it is yours to change." : platformWording("For a university with no Canvas, or a unit Canvas does not list. It stays on this Mac.")
      }
      submitLabel="Save"
      onSubmit={save}
    >
      <Field label="Unit code" hint="Optional. As your university writes it." error={problem?.field === "code" ? problem.message : null}>
        <Input name="unit-code" maxLength={30} placeholder="BIOL1001" value={code} onChange={(e) => setCode(e.target.value.toUpperCase())} />
      </Field>
      <Field label="Name" error={problem?.field === "name" ? problem.message : null}>
        <Input name="unit-name" placeholder="Introduction to Biology" value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
      {keyChanged && <p className="type-small">{`Your deadlines move with it. Notes already filed under ${oldKey} stay in that folder.`}</p>}
    </FormDialog>
  );
}
