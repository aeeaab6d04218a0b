import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { motion } from "motion/react";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type FocusEvent, type ReactNode } from "react";
import { useMotionAllowed, springTransition } from "../motion";
import { SidebarContent, SidebarFoot, SidebarStateContext } from "../sidebar";
import { readLocal, writeLocal } from "../storage";
import { ScrollEdge, Tooltip } from "../ui";
import { DragRegion } from "./DragRegion";
import { SIDEBAR_CLOSED_PX, SIDEBAR_OPEN_PX } from "./constants";

// The sidebar's state and the rail that shows it from the medium breakpoint on. Pinned, the rail
// stays open beside the content; unpinned, it is a 64 px strip that opens over the content while
// the pointer rests on it or keyboard focus is inside.

export const SIDEBAR_KEY = "tuvora-sidebar-collapsed";
export const HOVER_OPEN_MS = 220;
export const HOVER_CLOSE_MS = 150;

export interface SidebarValue {
  pinned: boolean;
  hoverOpen: boolean;
  open: boolean;
  animate: boolean;
  drawer: boolean;
  canPin: boolean;
  close: () => void;
  setOpen: (open: boolean) => void;
  togglePinned: () => void;
}

export const Sidebar = createContext<SidebarValue | null>(null);

export function useSidebar(): SidebarValue {
  const value = useContext(Sidebar);
  if (!value) throw new Error("useSidebar must be used inside a sidebar provider");
  return value;
}

// The stored choice: "1" collapsed, "0" kept open; anything else (or no storage) is pinned open.
export function storedPinned(): boolean {
  return readLocal(SIDEBAR_KEY) !== "1";
}

const noop = () => {};

// Gives both the full sidebar state and the part of it that the sidebar's content reads.
function Provide({ value, children }: { value: SidebarValue; children?: ReactNode }) {
  return (
    <Sidebar.Provider value={value}>
      <SidebarStateContext.Provider value={value}>{children}</SidebarStateContext.Provider>
    </Sidebar.Provider>
  );
}

// `stored` providers start from and keep the student's choice; a focus-mode provider starts
// unpinned, cannot be pinned and stores nothing.
export function SidebarProvider({ stored = true, children }: { stored?: boolean; children?: ReactNode }) {
  const animate = useMotionAllowed();
  const [pinned, setPinned] = useState(() => (stored ? storedPinned() : false));
  const [hoverOpen, setHoverOpen] = useState(false);
  const togglePinned = useCallback(() => {
    if (!stored) return;
    setPinned((was) => {
      writeLocal(SIDEBAR_KEY, was ? "1" : "0");
      return !was;
    });
    setHoverOpen(false);
  }, [stored]);
  const value = useMemo<SidebarValue>(
    () => ({
      pinned,
      hoverOpen,
      open: pinned || hoverOpen,
      animate,
      drawer: false,
      canPin: stored,
      close: noop,
      setOpen: setHoverOpen,
      togglePinned,
    }),
    [pinned, hoverOpen, animate, stored, togglePinned],
  );
  return <Provide value={value}>{children}</Provide>;
}

// The drawer's sidebar: always open, and `close` shuts the drawer.
export function DrawerSidebarProvider({ onClose, children }: { onClose: () => void; children?: ReactNode }) {
  const animate = useMotionAllowed();
  const value = useMemo<SidebarValue>(
    () => ({ pinned: true, hoverOpen: false, open: true, animate, drawer: true, canPin: false, close: onClose, setOpen: noop, togglePinned: noop }),
    [animate, onClose],
  );
  return <Provide value={value}>{children}</Provide>;
}

export function PinToggle() {
  const { pinned, open, togglePinned } = useSidebar();
  const label = pinned ? "Collapse the sidebar" : "Keep the sidebar open";
  const Icon = pinned ? PanelLeftClose : PanelLeftOpen;
  return (
    <Tooltip content={label} side="right">
      <button
        type="button"
        className="sidebar-pin"
        aria-label={label}
        aria-pressed={!pinned}
        tabIndex={open ? 0 : -1}
        data-shown={open ? "" : undefined}
        onClick={togglePinned}
      >
        <Icon size={16} aria-hidden="true" />
      </button>
    </Tooltip>
  );
}

// Whether the end of a scroller is in view, from a sentinel placed at its end.
function useEndInView() {
  const scroller = useRef<HTMLDivElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);
  const [inView, setInView] = useState(true);
  useEffect(() => {
    const root = scroller.current;
    const el = sentinel.current;
    if (!root || !el || typeof IntersectionObserver === "undefined") return;
    const io = new IntersectionObserver(([entry]) => setInView(entry?.isIntersecting ?? true), { root });
    io.observe(el);
    return () => io.disconnect();
  }, []);
  return { scroller, sentinel, inView };
}

export function SidebarRail() {
  const { pinned, open, animate, canPin, setOpen } = useSidebar();
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const { scroller, sentinel, inView } = useEndInView();

  const clear = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  // A newer hover timer replaces the pending one.
  const later = (ms: number, next: boolean) => {
    clear();
    timer.current = setTimeout(() => {
      timer.current = null;
      setOpen(next);
    }, ms);
  };
  useEffect(() => clear, []);
  useEffect(() => {
    if (pinned) clear();
  }, [pinned]);

  const onFocus = () => {
    if (pinned) return;
    clear();
    setOpen(true);
  };
  const onBlur = (e: FocusEvent<HTMLElement>) => {
    if (pinned || e.currentTarget.contains(e.relatedTarget as Node | null)) return;
    clear();
    setOpen(false);
  };

  return (
    <motion.aside
      className="frame-rail mat-rail"
      data-floating={open && !pinned ? "" : undefined}
      data-open={open ? "" : undefined}
      initial={false}
      animate={{ width: open ? SIDEBAR_OPEN_PX : SIDEBAR_CLOSED_PX }}
      transition={animate ? springTransition("move") : { duration: 0 }}
      onPointerEnter={(e) => !pinned && e.pointerType !== "touch" && later(HOVER_OPEN_MS, true)}
      onPointerLeave={(e) => !pinned && e.pointerType !== "touch" && later(HOVER_CLOSE_MS, false)}
      onFocus={onFocus}
      onBlur={onBlur}
    >
      <DragRegion className="frame-rail-drag" />
      <div ref={scroller} className="frame-rail-scroller" data-sidebar-scroller="" data-scroll-thumb="off">
        <SidebarContent headAccessory={canPin ? <PinToggle /> : undefined} />
        <div ref={sentinel} className="frame-rail-end" aria-hidden="true" />
      </div>
      <div className="frame-rail-foot">
        <ScrollEdge side="bottom" on={!inView} />
        <SidebarFoot />
      </div>
    </motion.aside>
  );
}
