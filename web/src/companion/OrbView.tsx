// The floating orb: one round, transparent button that is nothing but Wemi's face. A click opens
// or closes the popover; a press that moves drags the orb window, and letting go drops it onto
// the nearest screen edge (native code snaps it).
import { useRef } from "react";
import { useAppearanceAccent } from "./accent";
import { orbDrag, orbDrop, popoverToggle } from "./bridge";
import { CompanionFace, useNudgedFace } from "./CompanionFace";
import "./companion.css";

export const DRAG_AFTER = 4;

// The pointer's life on the orb, kept apart from the DOM so it can be followed move by move. A
// press remembers the screen position; a move answers the distance to send, or null while the
// pointer has not yet strayed DRAG_AFTER pixels from the press (a wobble is still a click).
export class OrbPointer {
  private at: { x: number; y: number } | null = null;
  private moved = false;

  down(x: number, y: number): void {
    this.at = { x, y };
    this.moved = false;
  }

  move(x: number, y: number): { dx: number; dy: number } | null {
    if (!this.at) return null;
    const dx = x - this.at.x;
    const dy = y - this.at.y;
    if (!this.moved && Math.hypot(dx, dy) < DRAG_AFTER) return null;
    this.moved = true;
    this.at = { x, y };
    return { dx, dy };
  }

  // "drop" after a drag, "toggle" after a click, null when nothing was pressed.
  up(): "drop" | "toggle" | null {
    if (!this.at) return null;
    this.at = null;
    return this.moved ? "drop" : "toggle";
  }
}

export function OrbView() {
  const face = useNudgedFace();
  const accent = useAppearanceAccent();
  const pointer = useRef(new OrbPointer());
  const end = (e: React.PointerEvent<HTMLButtonElement>) => {
    if (e.currentTarget.hasPointerCapture?.(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    const outcome = pointer.current.up();
    if (outcome === "drop") orbDrop();
    else if (outcome === "toggle") popoverToggle();
  };
  return (
    <button
      type="button"
      className="wemi-orb"
      data-surface="orb"
      aria-label="Open Wemi"
      data-wemi-avatar=""
      data-accent={accent}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.currentTarget.setPointerCapture?.(e.pointerId);
        pointer.current.down(e.screenX, e.screenY);
      }}
      onPointerMove={(e) => {
        const step = pointer.current.move(e.screenX, e.screenY);
        if (step) orbDrag(step.dx, step.dy);
      }}
      onPointerUp={end}
      onPointerCancel={end}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          popoverToggle();
        }
      }}
    >
      <CompanionFace face={face} size={56} />
    </button>
  );
}
