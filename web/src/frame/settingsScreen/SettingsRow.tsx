import { useId, type ReactNode } from "react";
import { cx } from "../ui";

export interface SettingsRowProps {
  label: ReactNode;
  description?: ReactNode;
  // Renders the control, given the label's id (for aria-labelledby) and a control id (for a field).
  control?: (ids: { labelId: string; controlId: string }) => ReactNode;
  className?: string;
}

// One setting: the label in bold (tied to its control), a line describing it, and the control on
// the right. Rows wrap to two lines on narrow widths and are separated by hairlines.
export function SettingsRow({ label, description, control, className }: SettingsRowProps) {
  const labelId = useId();
  const controlId = useId();
  return (
    <div className={cx("settings-row", className)}>
      <div className="settings-row-text">
        {control ? (
          <label id={labelId} htmlFor={controlId} className="type-body-strong settings-row-label">
            {label}
          </label>
        ) : (
          <span id={labelId} className="type-body-strong settings-row-label">
            {label}
          </span>
        )}
        {description !== undefined && <div className="type-small settings-row-description">{description}</div>}
      </div>
      {control && <div className="settings-row-control">{control({ labelId, controlId })}</div>}
    </div>
  );
}

// Two placeholder bars while a card's values load.
export function RowPlaceholders() {
  return (
    <div className="settings-placeholders" role="status" aria-label="Loading">
      <span className="skeleton settings-placeholder" />
      <span className="skeleton settings-placeholder" />
    </div>
  );
}
