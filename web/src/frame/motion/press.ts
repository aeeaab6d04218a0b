import { animate, useMotionValue, type MotionValue } from "motion/react";
import { useCallback, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { useMotionAllowed } from "./reduced";
import { PRESS_SCALE, springTransition } from "./springs";

export interface PressOptions {
  disabled?: boolean;
  // Controls that open a pop-up keep their size: the pop-up itself is the feedback.
  scale?: boolean;
  onPressChange?: (pressed: boolean) => void;
}

export interface PressHandlers<E extends Element> {
  onPointerDown: (e: PointerEvent<E>) => void;
  onPointerUp: (e: PointerEvent<E>) => void;
  onPointerCancel: (e: PointerEvent<E>) => void;
  onLostPointerCapture: (e: PointerEvent<E>) => void;
  onKeyDown: (e: KeyboardEvent<E>) => void;
  onKeyUp: (e: KeyboardEvent<E>) => void;
  onBlur: () => void;
}

export interface Press<E extends Element> {
  pressed: boolean;
  scale: MotionValue<number>;
  handlers: PressHandlers<E>;
}

const isPressKey = (key: string) => key === " " || key === "Enter";

// Press feedback shared by buttons, chips and navigation items: a primary-button press or Space or
// Enter (not a key repeat) presses; release, cancel, lost capture, the key's release or blur lets
// go. While motion is allowed the press eases the control to 0.99 with the snappy spring.
export function usePress<E extends Element = HTMLButtonElement>(opts: PressOptions = {}): Press<E> {
  const { disabled = false, scale: shouldScale = true, onPressChange } = opts;
  const [pressed, setPressed] = useState(false);
  const down = useRef(false);
  const scale = useMotionValue(1);
  const allowed = useMotionAllowed();

  const change = useCallback(
    (next: boolean) => {
      if (next && disabled) return;
      if (down.current === next) return;
      down.current = next;
      setPressed(next);
      onPressChange?.(next);
      if (allowed && shouldScale) animate(scale, next ? PRESS_SCALE : 1, springTransition("snappy"));
      else scale.set(1);
    },
    [allowed, disabled, onPressChange, scale, shouldScale],
  );

  const handlers: PressHandlers<E> = {
    onPointerDown: (e) => {
      if (e.button !== 0 || disabled) return;
      try {
        (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
      } catch {
        // A synthetic pointer has no capture to take; the press still counts.
      }
      change(true);
    },
    onPointerUp: () => change(false),
    onPointerCancel: () => change(false),
    onLostPointerCapture: () => change(false),
    onKeyDown: (e) => {
      if (isPressKey(e.key) && !e.repeat) change(true);
    },
    onKeyUp: (e) => {
      if (isPressKey(e.key)) change(false);
    },
    onBlur: () => change(false),
  };
  return { pressed, scale, handlers };
}
