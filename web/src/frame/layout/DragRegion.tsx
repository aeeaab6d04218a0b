import type { PointerEvent } from "react";
import { isDesktop, shellWindow } from "../../shell";

// A stretch of chrome by which the window can be moved, as a title bar would. A press on a control
// inside it is the control's, not a drag.
export function DragRegion({ className }: { className?: string }) {
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || e.target !== e.currentTarget || !isDesktop()) return;
    shellWindow.startDragging().catch(() => {});
  };
  return <div className={className} data-drag-region="" aria-hidden="true" onPointerDown={onPointerDown} />;
}
