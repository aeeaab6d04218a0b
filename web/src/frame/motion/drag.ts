import { animate, type MotionValue } from "motion/react";
import { useCallback, useRef, type CSSProperties, type PointerEvent } from "react";
import { useMotionAllowed } from "./reduced";
import { TWEENS, springTransition, type SpringName } from "./springs";

export const RUBBER_BAND = 0.55;
const DECELERATION = 0.998;
const VELOCITY_WINDOW_MS = 100;

// Beyond 0..1 the panel follows the pointer at a little over half the distance.
export function rubberBand(value: number): number {
  if (value < 0) return value * RUBBER_BAND;
  if (value > 1) return 1 + (value - 1) * RUBBER_BAND;
  return value;
}

// Where a flick would come to rest (velocity in progress per second), snapped to 0 or 1.
export function restingPoint(value: number, velocity: number): 0 | 1 {
  const projected = value + ((velocity / 1000) * DECELERATION) / (1 - DECELERATION);
  return projected < 0.5 ? 0 : 1;
}

// Velocity in progress per second over the samples of the last 100 ms.
export function sampledVelocity(samples: ReadonlyArray<{ t: number; v: number }>): number {
  if (samples.length < 2) return 0;
  const last = samples[samples.length - 1];
  const first = samples.find((s) => last.t - s.t <= VELOCITY_WINDOW_MS) ?? last;
  const dt = last.t - first.t;
  return dt > 0 ? ((last.v - first.v) / dt) * 1000 : 0;
}

const NOT_A_HANDLE = "a, button, input, textarea, select, [role='button']";

export interface DragToDismiss {
  progress: MotionValue<number>;
  extent: number;
  axis: "x" | "y";
  // +1 when travel toward the positive axis opens the panel further, −1 when it closes it.
  sign: 1 | -1;
  onClose: () => void;
  spring?: SpringName;
}

// Lets a drawer or sheet be dragged shut. Progress 1 is open and 0 is closed.
export function useDragToDismiss({ progress, extent, axis, sign, onClose, spring = "drawer" }: DragToDismiss) {
  const allowed = useMotionAllowed();
  const drag = useRef<{ id: number; from: number; start: number; samples: { t: number; v: number }[] } | null>(null);

  const onPointerDown = useCallback(
    (e: PointerEvent<HTMLElement>) => {
      if (e.button !== 0 || extent <= 0) return;
      if ((e.target as Element).closest?.(NOT_A_HANDLE)) return;
      e.currentTarget.setPointerCapture?.(e.pointerId);
      const from = axis === "x" ? e.clientX : e.clientY;
      drag.current = { id: e.pointerId, from, start: progress.get(), samples: [{ t: e.timeStamp, v: progress.get() }] };
    },
    [axis, extent, progress],
  );

  const onPointerMove = useCallback(
    (e: PointerEvent<HTMLElement>) => {
      const d = drag.current;
      if (!d || d.id !== e.pointerId) return;
      const travel = (axis === "x" ? e.clientX : e.clientY) - d.from;
      const value = rubberBand(d.start + (travel * sign) / extent);
      progress.set(value);
      d.samples.push({ t: e.timeStamp, v: value });
      while (d.samples.length > 2 && e.timeStamp - d.samples[0].t > VELOCITY_WINDOW_MS) d.samples.shift();
    },
    [axis, extent, progress, sign],
  );

  const onPointerEnd = useCallback(
    (e: PointerEvent<HTMLElement>) => {
      const d = drag.current;
      if (!d || d.id !== e.pointerId) return;
      drag.current = null;
      const velocity = sampledVelocity(d.samples);
      const target = restingPoint(progress.get(), velocity);
      const transition = allowed ? springTransition(spring, velocity) : TWEENS.reduced;
      void animate(progress, target, transition).then(() => {
        if (target === 0) onClose();
      });
    },
    [allowed, onClose, progress, spring],
  );

  const style: CSSProperties = { userSelect: "none", touchAction: axis === "x" ? "pan-y" : "pan-x" };
  return { onPointerDown, onPointerMove, onPointerUp: onPointerEnd, onPointerCancel: onPointerEnd, style };
}
