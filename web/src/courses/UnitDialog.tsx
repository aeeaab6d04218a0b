import { useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { Button, Field, FormDialog, Input, platformWording, routes, useApp, useLoader, type Unit } from "../frame";
import { loadNoteIndex } from "../notes";
import { folderSuggestions } from "./unitScreens";
import { isUnitCode, keyOfCode, timetableSuggestions } from "./units";

interface Problem {
  field: "name" | "code";
  message: string;
}

// "Add a unit" / "Edit unit": a unit Canvas does not list, kept on this computer. The errors show
// once the student has tried to save.
export function UnitDialog({ open, unit, onClose }: { open: boolean; unit: Unit | null; onClose: () => void }) {
  const app = useApp();
  const navigate = useNavigate();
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
  const fromTimetable = useMemo(() => (unit ? [] : timetableSuggestions(app.timetable?.events ?? [], app.units)), [unit, app.timetable, app.units]);
  const folders = useLoader(open && !unit ? "folders" : "none", async () => {
    if (!open || unit) return [];
    const index = await loadNoteIndex();
    const names = new Map<string, string>();
    for (const n of index.notes.values()) if (/^[^/]+\/_unit\.md$/.test(n.path)) names.set(n.path.split("/")[0]!, n.title);
    return folderSuggestions(index.notes.keys(), (t) => isUnitCode(t), new Set(app.units.map((u) => u.code)), names);
  }).data ?? [];
  const addAll = () => {
    const results = app.addUnits(fromTimetable.map((s) => ({ code: s.key, name: s.key })));
    const added = results.filter((r) => r.ok).length;
    app.toast(`${added} ${added === 1 ? "unit" : "units"} added from your timetable`);
    onClose();
  };
  const save = () => {
    const result = unit ? app.editUnit(unit.code, { code, name }) : app.addUnits([{ code, name }])[0]!;
    if (!result.ok) {
      setProblem({ field: result.field, message: result.message });
      return;
    }
    app.toast(`${result.unit.label || result.unit.name}: ${unit ? "saved" : "added"}`);
    onClose();
    // A changed key moves the unit's page with it.
    if (unit && result.unit.code !== unit.code) navigate(routes.unit(result.unit.code));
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
      {fromTimetable.length > 0 && (
        <section className="unit-suggestions" aria-label="In your timetable">
          <h3 className="type-label">In your timetable</h3>
          <ul>
            {fromTimetable.map((t) => (
              <li key={t.key}>
                <span className="type-body-strong">{t.key}</span> <span className="type-small">{`${t.classes} ${t.classes === 1 ? "class" : "classes"}`}</span>{" "}
                <Button type="button" size="sm" variant="ghost" onClick={() => setCode(t.key)}>
                  Use
                </Button>
              </li>
            ))}
          </ul>
          <Button type="button" size="sm" variant="outline" onClick={addAll}>
            {`Add all ${fromTimetable.length}, named by their codes`}
          </Button>
        </section>
      )}
      {folders.length > 0 && (
        <section className="unit-suggestions" aria-label="In your notes folder">
          <h3 className="type-label">In your notes folder</h3>
          <ul>
            {folders.map((f) => (
              <li key={f.folder}>
                <span className="type-body-strong">{f.name && f.name !== f.folder ? `${f.folder} · ${f.name}` : f.folder}</span>{" "}
                <span className="type-small">{`${f.notes} ${f.notes === 1 ? "note" : "notes"}`}</span>{" "}
                <Button
                  type="button"
                  size="sm"
                  variant="ghost"
                  onClick={() => {
                    setCode(f.code);
                    if (f.name && f.name !== f.folder) setName(f.name);
                  }}
                >
                  Use
                </Button>
              </li>
            ))}
          </ul>
        </section>
      )}
      {keyChanged && <p className="type-small">{`Your deadlines move with it. Notes already filed under ${oldKey} stay in that folder.`}</p>}
    </FormDialog>
  );
}
