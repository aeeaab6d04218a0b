import { X, Plus } from "lucide-react";
import { animate, motion, useMotionValue } from "motion/react";
import { useLayoutEffect, useMemo, useRef, type MouseEvent, type PointerEvent, type RefObject } from "react";
import { useLocation } from "react-router";
import { haptic } from "../../shell";
import { sampledVelocity, useMotionAllowed, springTransition } from "../motion";
import { useFeatures } from "../routes";
import { Button, Tooltip } from "../ui";
import { dragIndex, tabTitle, type Tab } from "./model";
import { useTabs } from "./TabsProvider";
import "./tabs.css";

// The tab strip of the header: the open pages (shown from two tabs on) and the new-tab button.
export function TabStrip() {
  const { tabs, activeId, open } = useTabs();
  const { pathname, search } = useLocation();
  const features = useFeatures();
  const listRef = useRef<HTMLDivElement>(null);
  const shown = tabs.length >= 2;
  const titles = useMemo(() => new Map(tabs.map((t) => [t.id, tabTitle(t.path, features)])), [tabs, features]);
  return (
    <div className="tab-strip">
      {shown && (
        <div ref={listRef} role="tablist" aria-label="Open pages" className="tab-list">
          {tabs.map((tab, index) => (
            <TabItem key={tab.id} tab={tab} index={index} title={titles.get(tab.id)!} active={tab.id === activeId} listRef={listRef} />
          ))}
        </div>
      )}
      <Tooltip content={shown ? "New tab" : "Open a second tab"}>
        <Button variant="ghost" size="icon-sm" aria-label="New tab" className="tab-new" onClick={() => open(pathname + search)}>
          <Plus size={16} aria-hidden="true" />
        </Button>
      </Tooltip>
    </div>
  );
}

const DRAG_START_PX = 8;
const LIFT_SCALE = 1.04;

interface Drag {
  pointerId: number;
  startX: number;
  // The tab's resting left edge in the list when the press began, and where it is drawn now.
  startLeft: number;
  left: number;
  started: boolean;
  samples: { t: number; v: number }[];
}

function TabItem({ tab, index, title, active, listRef }: { tab: Tab; index: number; title: string; active: boolean; listRef: RefObject<HTMLDivElement | null> }) {
  const { select, close, move, tabs } = useTabs();
  const allowed = useMotionAllowed();
  const ref = useRef<HTMLDivElement>(null);
  const x = useMotionValue(0);
  const scale = useMotionValue(1);
  const drag = useRef<Drag | null>(null);
  const wasDragged = useRef(false);

  // After the tab changes place, its slot moved under it: keep it drawn under the pointer.
  useLayoutEffect(() => {
    const d = drag.current;
    if (d?.started && ref.current) x.set(d.left - ref.current.offsetLeft);
  }, [index, x]);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || !ref.current) return;
    if ((e.target as Element).closest?.(".tab-close")) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    wasDragged.current = false;
    const left = ref.current.offsetLeft;
    drag.current = { pointerId: e.pointerId, startX: e.clientX, startLeft: left, left, started: false, samples: [] };
  };

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    const el = ref.current;
    if (!d || d.pointerId !== e.pointerId || !el) return;
    const dx = e.clientX - d.startX;
    if (!d.started) {
      if (Math.abs(dx) < DRAG_START_PX) return;
      d.started = true;
      wasDragged.current = true;
      if (allowed) void animate(scale, LIFT_SCALE, springTransition("snappy"));
    }
    d.left = d.startLeft + dx;
    d.samples.push({ t: e.timeStamp, v: d.left });
    while (d.samples.length > 2 && e.timeStamp - d.samples[0]!.t > 100) d.samples.shift();
    x.set(d.left - el.offsetLeft);
    const items = [...(listRef.current?.querySelectorAll<HTMLElement>(":scope > .tab") ?? [])];
    const centres = items.map((item) => item.offsetLeft + item.offsetWidth / 2);
    const at = items.indexOf(el);
    if (at < 0) return;
    const to = dragIndex(at, d.left + el.offsetWidth / 2, centres);
    if (to !== at) {
      move(tab.id, to);
      haptic("alignment");
    }
  };

  const onPointerEnd = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    drag.current = null;
    if (!d.started) return;
    if (allowed) {
      void animate(x, 0, springTransition("drop", sampledVelocity(d.samples)));
      void animate(scale, 1, springTransition("drop"));
    } else {
      x.set(0);
      scale.set(1);
    }
  };

  const onClick = () => {
    if (wasDragged.current) {
      wasDragged.current = false;
      return;
    }
    select(tab.id);
  };

  const onAuxClick = (e: MouseEvent) => {
    if (e.button !== 1) return;
    e.preventDefault();
    close(tab.id);
  };

  return (
    <motion.div
      ref={ref}
      className="tab"
      role="presentation"
      data-active={active ? "" : undefined}
      style={{ x, scale, zIndex: drag.current?.started ? 1 : undefined }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onMouseDown={(e) => e.button === 1 && e.preventDefault()}
      onAuxClick={onAuxClick}
    >
      <button type="button" role="tab" aria-selected={active} className="tab-button" title={title} onClick={onClick}>
        <span className="tab-title">{title}</span>
      </button>
      {tabs.length > 1 && (
        <button type="button" className="tab-close" aria-label={`Close ${title}`} onClick={() => close(tab.id)}>
          <X size={12} aria-hidden="true" />
        </button>
      )}
    </motion.div>
  );
}
