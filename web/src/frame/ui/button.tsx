import { motion, type HTMLMotionProps } from "motion/react";
import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from "react";
import { usePress } from "../motion";
import { cx } from "./cx";
import { Tooltip } from "./tooltip";

export type ButtonVariant =
  | "default"
  | "primary"
  | "secondary"
  | "outline"
  | "ghost"
  | "text"
  | "feature"
  | "destructive"
  | "destructive-solid"
  | "link";

export type ButtonSize = "sm" | "default" | "lg" | "xs" | "icon-sm" | "icon-xs" | "icon" | "icon-lg";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

function chain<E>(a: ((e: E) => void) | undefined, b: (e: E) => void) {
  return (e: E) => {
    a?.(e);
    b(e);
  };
}

// The one button of the interface. Press feedback comes with it; a button that opens a pop-up
// keeps its size because the pop-up is its feedback.
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "default", size = "default", className, type = "button", disabled, style, ...rest },
  ref,
) {
  const opensPopup = rest["aria-haspopup"] !== undefined && rest["aria-haspopup"] !== false && rest["aria-haspopup"] !== "false";
  const press = usePress<HTMLButtonElement>({ disabled: !!disabled, scale: !opensPopup });
  const h = press.handlers;
  const props = {
    ...rest,
    onPointerDown: chain(rest.onPointerDown, h.onPointerDown),
    onPointerUp: chain(rest.onPointerUp, h.onPointerUp),
    onPointerCancel: chain(rest.onPointerCancel, h.onPointerCancel),
    onLostPointerCapture: chain(rest.onLostPointerCapture, h.onLostPointerCapture),
    onKeyDown: chain(rest.onKeyDown, h.onKeyDown),
    onKeyUp: chain(rest.onKeyUp, h.onKeyUp),
    onBlur: chain(rest.onBlur, h.onBlur),
  } as HTMLMotionProps<"button">;
  return (
    <motion.button
      ref={ref}
      type={type}
      disabled={disabled}
      data-slot="button"
      data-variant={variant === "default" ? "primary" : variant}
      data-size={size}
      data-pressed={press.pressed ? "" : undefined}
      className={cx("btn", className)}
      style={{ ...(style as object), scale: press.scale }}
      {...props}
    />
  );
});

export interface IconButtonProps extends Omit<ButtonProps, "aria-label" | "children"> {
  label: string;
  children: ReactNode;
}

// A button whose label is both its accessible name and its tooltip.
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, size = "icon-sm", variant = "ghost", children, ...rest },
  ref,
) {
  return (
    <Tooltip content={label}>
      <Button ref={ref} aria-label={label} size={size} variant={variant} {...rest}>
        {children}
      </Button>
    </Tooltip>
  );
});

export interface BusyButtonProps extends ButtonProps {
  busy: boolean;
  busyLabel?: string;
}

export const BusyButton = forwardRef<HTMLButtonElement, BusyButtonProps>(function BusyButton(
  { busy, busyLabel, disabled, children, ...rest },
  ref,
) {
  return (
    <Button ref={ref} disabled={disabled || busy} aria-busy={busy || undefined} {...rest}>
      {busy && busyLabel ? busyLabel : children}
    </Button>
  );
});

// A key hint inside a primary button ("⏎").
export function ButtonKbd({ children }: { children: ReactNode }) {
  return (
    <kbd data-slot="button-kbd" aria-hidden="true" className="button-kbd">
      {children}
    </kbd>
  );
}

// A small bordered key, for hints beside controls; assistive technology reads the control instead.
export function KeyHint({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <kbd aria-hidden="true" className={cx("key-hint type-kbd", className)}>
      {children}
    </kbd>
  );
}
