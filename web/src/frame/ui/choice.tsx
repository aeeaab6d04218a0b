import { motion, type HTMLMotionProps } from "motion/react";
import type { ReactNode } from "react";
import { usePress } from "../motion";
import { cx } from "./cx";

export interface ChoiceOption<V extends string> {
  value: V;
  label: ReactNode;
}

interface SegmentedBase<V extends string> {
  options: ReadonlyArray<ChoiceOption<V>>;
  label: string;
  size?: "default" | "sm";
  tone?: "default" | "quiet";
  className?: string;
}

function Track<V extends string>({
  options,
  label,
  size = "default",
  tone = "default",
  className,
  isOn,
  onPick,
}: SegmentedBase<V> & { isOn: (v: V) => boolean; onPick: (v: V) => void }) {
  return (
    <div role="group" aria-label={label} className={cx("segmented", className)} data-size={size} data-tone={tone}>
      {options.map((o) => (
        <Segment key={o.value} on={isOn(o.value)} onClick={() => onPick(o.value)}>
          {o.label}
        </Segment>
      ))}
    </div>
  );
}

function Segment({ on, onClick, children }: { on: boolean; onClick: () => void; children: ReactNode }) {
  const press = usePress<HTMLButtonElement>();
  return (
    <motion.button
      type="button"
      className="segment"
      aria-pressed={on}
      data-pressed={press.pressed ? "" : undefined}
      style={{ scale: press.scale }}
      onClick={onClick}
      {...(press.handlers as HTMLMotionProps<"button">)}
    >
      {children}
    </motion.button>
  );
}

export interface SegmentedProps<V extends string> extends SegmentedBase<V> {
  value: V;
  onChange: (value: V) => void;
}

// One choice of a few, as pressed-state buttons in a pill track.
export function Segmented<V extends string>({ value, onChange, ...rest }: SegmentedProps<V>) {
  return <Track {...rest} isOn={(v) => v === value} onPick={onChange} />;
}

export interface OnOffProps {
  on: boolean;
  onChange: (on: boolean) => void;
  label: string;
  size?: "default" | "sm";
  tone?: "default" | "quiet";
}

const ON_OFF: ReadonlyArray<ChoiceOption<"off" | "on">> = [
  { value: "off", label: "Off" },
  { value: "on", label: "On" },
];

export function OnOff({ on, onChange, ...rest }: OnOffProps) {
  return <Segmented {...rest} options={ON_OFF} value={on ? "on" : "off"} onChange={(v) => onChange(v === "on")} />;
}

export interface MultiChoiceProps<V extends string> extends SegmentedBase<V> {
  on: ReadonlyArray<V>;
  onToggle: (value: V) => void;
}

// Several of a few may be pressed at once.
export function MultiChoice<V extends string>({ on, onToggle, ...rest }: MultiChoiceProps<V>) {
  return <Track {...rest} isOn={(v) => on.includes(v)} onPick={onToggle} />;
}

export interface ToggleChipProps {
  on: boolean;
  onClick: () => void;
  children: ReactNode;
  disabled?: boolean;
}

export function ToggleChip({ on, onClick, children, disabled }: ToggleChipProps) {
  const press = usePress<HTMLButtonElement>({ disabled });
  return (
    <motion.button
      type="button"
      className="toggle-chip type-chip"
      aria-pressed={on}
      disabled={disabled}
      data-pressed={press.pressed ? "" : undefined}
      style={{ scale: press.scale }}
      onClick={onClick}
      {...(press.handlers as HTMLMotionProps<"button">)}
    >
      {children}
    </motion.button>
  );
}

export function ChipGroup({ label, children, className }: { label: string; children: ReactNode; className?: string }) {
  return (
    <div role="group" aria-label={label} className={cx("chip-group", className)}>
      {children}
    </div>
  );
}
