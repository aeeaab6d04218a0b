import { Menu, X } from "lucide-react";
import { animate, motion, useMotionValue, useTransform } from "motion/react";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { useDragToDismiss, flatLook, useMotionAllowed, springTransition } from "../motion";
import { SidebarContent, SidebarFoot } from "../sidebar";
import { Tooltip } from "../ui";
import { nextInTrap, trapTargets } from "./focusTrap";
import { DrawerSidebarProvider } from "./sidebar";

// The narrow window's navigation: a menu button in the header opens the sidebar's content in a
// modal drawer from the left edge.

export const DRAWER_ID = "sidebar-drawer";

export function DrawerButton({ open, onOpen }: { open: boolean; onOpen: () => void }) {
  return (
    <Tooltip content="Open navigation">
      <button
        type="button"
        className="frame-round-button frame-drawer-button"
        aria-label="Open navigation"
        aria-expanded={open}
        aria-controls={DRAWER_ID}
        onClick={onOpen}
      >
        <Menu size={18} aria-hidden="true" />
      </button>
    </Tooltip>
  );
}

const DRAWER_MAX_PX = 300;

export function NavigationDrawer({ open, onClose }: { open: boolean; onClose: () => void }) {
  const allowed = useMotionAllowed();
  const panel = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const progress = useMotionValue(open ? 1 : 0);
  const x = useTransform(progress, (p) => `${(p - 1) * 100}%`);
  const scale = useTransform(progress, (p) => 0.96 + 0.04 * p);
  const blur = useTransform(progress, (p) => `${Math.max(0, Math.min(1, p)) * 40}px`);
  const scrim = useTransform(progress, (p) => Math.max(0, Math.min(1, p)));

  // The drawer is built when it opens, stays (inert) while it closes and goes once it is shut, so
  // that a closed drawer costs nothing and holds no second copy of the links.
  const [shown, setShown] = useState(open);
  useEffect(() => {
    const target = open ? 1 : 0;
    if (open) setShown(true);
    if (!allowed) {
      progress.jump(target);
      if (!open) setShown(false);
      return;
    }
    const controls = animate(progress, target, springTransition("panel"));
    if (!open) void controls.then(() => setShown(false));
    return () => controls.stop();
  }, [open, allowed, progress]);

  // While open: focus starts on the close button, the page behind stops scrolling, and closing
  // gives focus back to where it was.
  useEffect(() => {
    if (!open) return;
    const before = document.activeElement as HTMLElement | null;
    const overflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    closeButton.current?.focus();
    return () => {
      document.body.style.overflow = overflow;
      if (before && document.contains(before)) before.focus();
    };
  }, [open]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose();
      return;
    }
    if (e.key !== "Tab" || !panel.current) return;
    const next = nextInTrap(trapTargets(panel.current), document.activeElement as HTMLElement | null, e.shiftKey);
    e.preventDefault();
    next?.focus();
  };

  const dismiss = useCallback(() => onClose(), [onClose]);
  const width = typeof window === "undefined" ? DRAWER_MAX_PX : Math.min(DRAWER_MAX_PX, window.innerWidth * 0.85);
  const drag = useDragToDismiss({ progress, extent: width, axis: "x", sign: 1, onClose: dismiss, spring: "drawer" });

  const look = allowed
    ? flatLook()
      ? { x, scale }
      : { x, scale, "--mat-panel-blur": blur, "--mat-drawer-blur": blur }
    : { opacity: scrim };

  if (!open && !shown) return null;
  return createPortal(
    <>
      {open && <motion.div className="scrim frame-drawer-scrim" aria-hidden="true" style={{ opacity: scrim }} onClick={onClose} />}
      <motion.div
        ref={panel}
        id={DRAWER_ID}
        role="dialog"
        aria-modal="true"
        aria-label="Navigation"
        className="frame-drawer mat-drawer"
        data-open={open ? "" : undefined}
        data-still={allowed ? undefined : ""}
        inert={!open}
        style={{ ...drag.style, ...look } as never}
        onKeyDown={onKeyDown}
        onPointerDown={drag.onPointerDown}
        onPointerMove={drag.onPointerMove}
        onPointerUp={drag.onPointerUp}
        onPointerCancel={drag.onPointerCancel}
      >
        <DrawerSidebarProvider onClose={onClose}>
          <button ref={closeButton} type="button" className="frame-round-button frame-drawer-close" aria-label="Close navigation" onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
          <div className="frame-drawer-body">
            <SidebarContent />
          </div>
          <SidebarFoot />
        </DrawerSidebarProvider>
      </motion.div>
    </>,
    document.body,
  );
}
