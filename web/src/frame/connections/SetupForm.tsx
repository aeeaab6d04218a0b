import { useEffect, useId, useRef, type FormEvent, type KeyboardEvent, type ReactNode } from "react";
import { Button } from "../ui";

export interface SetupFormProps {
  label: ReactNode;
  value: string;
  onChange: (value: string) => void;
  onSubmit: () => void;
  onCancel: () => void;
  submitLabel: ReactNode;
  busy?: boolean;
  // A password-style field for keys and tokens.
  secret?: boolean;
  placeholder?: string;
  // Controls between the submit button and "Cancel".
  extra?: ReactNode;
  name?: string;
}

// The one-field form that opens under a connection row: a label, the field, the submit button
// ("Checking" while busy), any extra controls and "Cancel". The field is focused and selected when
// the form opens; Escape cancels while the field is empty or still holds what it opened with.
export function SetupForm({ label, value, onChange, onSubmit, onCancel, submitLabel, busy = false, secret = false, placeholder, extra, name }: SetupFormProps) {
  const id = useId();
  const field = useRef<HTMLInputElement>(null);
  const opened = useRef(value);
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!busy) onSubmit();
  };
  const keyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Escape") return;
    if (value === "" || value === opened.current) {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    }
  };
  return (
    <form className="setup-form" onSubmit={submit} noValidate>
      <label className="type-label setup-form-label" htmlFor={id}>
        {label}
      </label>
      <div className="setup-form-row">
        <input
          ref={field}
          id={id}
          name={name}
          className="input setup-form-field"
          data-slot="input"
          type={secret ? "password" : "text"}
          autoComplete="off"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          placeholder={placeholder}
          value={value}
          onChange={(e) => onChange(e.target.value)}
          onKeyDown={keyDown}
        />
        <Button type="submit" variant="primary" size="sm" aria-busy={busy || undefined}>
          {busy ? "Checking" : submitLabel}
        </Button>
        {extra}
        <Button variant="ghost" size="sm" onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </form>
  );
}
