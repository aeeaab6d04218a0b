import { Tooltip } from "./tooltip";

export const TONES = ["olive", "green", "teal", "cyan", "blue", "violet", "magenta", "rose"] as const;
export type Tone = (typeof TONES)[number];

// Codes are shown upper-case and trimmed until the courses feature supplies its own display form.
const displayCode = (code: string) => code.trim().toUpperCase();

export function UnitCodeChip({ tone, code, display = displayCode }: { tone: Tone; code: string; display?: (c: string) => string }) {
  return (
    <span className="unit-chip type-mono" data-tone={tone}>
      {display(code)}
    </span>
  );
}

export function UnitInitialsBadge({ code, initials, tone }: { code: string; initials: string; tone: Tone }) {
  return (
    <Tooltip content={code}>
      <span role="img" aria-label={code} className="unit-badge type-label" data-tone={tone} tabIndex={-1}>
        <span aria-hidden="true">{initials}</span>
      </span>
    </Tooltip>
  );
}

export function UnitDot({ tone, label }: { tone: Tone; label?: string }) {
  return (
    <span className="unit-dot-wrap">
      <span className="unit-dot" data-tone={tone} aria-hidden={label ? "true" : undefined} />
      {label && <span className="type-mono">{label}</span>}
    </span>
  );
}
