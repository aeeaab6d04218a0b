import { useApp } from "../frame";

// A labelled choice of the student's units; `empty` names the choice of none when there is one.
export function UnitField({ label, value, empty, onChange }: { label: string; value: string | null; empty?: string; onChange: (unit: string | null) => void }) {
  const { units } = useApp();
  return (
    <label className="revise-field">
      <span className="type-small">{label}</span>
      <select className="input" value={value ?? ""} onChange={(e) => onChange(e.target.value || null)}>
        {empty && <option value="">{empty}</option>}
        {units.map((u) => (
          <option key={u.code} value={u.code}>
            {u.code}
          </option>
        ))}
      </select>
    </label>
  );
}
