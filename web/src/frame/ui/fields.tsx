import { Search, X } from "lucide-react";
import { forwardRef, useId, type InputHTMLAttributes, type ReactNode } from "react";
import { IconButton } from "./button";
import { cx } from "./cx";

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(function Input(
  { className, ...rest },
  ref,
) {
  return <input ref={ref} data-slot="input" className={cx("input", className)} {...rest} />;
});

export interface FieldProps {
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  children: ReactNode;
  className?: string;
}

// A labelled control: the label, the control, then the error (or else the hint) below it.
export function Field({ label, hint, error, children, className }: FieldProps) {
  return (
    <label className={cx("field", className)}>
      <span className="type-label field-label">{label}</span>
      {children}
      {error ? (
        <span className="field-error type-small">{error}</span>
      ) : hint ? (
        <span className="field-hint type-small">{hint}</span>
      ) : null}
    </label>
  );
}

export interface SearchFieldProps {
  value: string;
  onChange: (value: string) => void;
  onClear?: () => void;
  placeholder?: string;
  label: string;
  className?: string;
  autoFocus?: boolean;
}

export function SearchField({ value, onChange, onClear, placeholder, label, className, autoFocus }: SearchFieldProps) {
  const id = useId();
  return (
    <div className={cx("search-field", className)}>
      <Search className="search-field-icon" size={16} aria-hidden="true" />
      <input
        id={id}
        type="search"
        data-slot="input"
        className="input"
        aria-label={label}
        placeholder={placeholder}
        value={value}
        autoFocus={autoFocus}
        onChange={(e) => onChange(e.target.value)}
      />
      {value !== "" && (
        <IconButton
          label={`Clear ${label.toLowerCase()}`}
          size="icon-xs"
          className="search-field-clear"
          onClick={() => (onClear ? onClear() : onChange(""))}
        >
          <X size={14} />
        </IconButton>
      )}
    </div>
  );
}
