import type { LucideIcon } from "lucide-react";
import { useEffect, useRef, type RefObject } from "react";
import { playIconMotion } from "../motion";

// Plays the named gesture on the SVG inside `ref` when the pointer enters the link or button around
// it, or when that control receives keyboard focus.
export function useIconMotion(ref: RefObject<Element | null>, motion: string): void {
  useEffect(() => {
    const el = ref.current;
    const host = el?.closest("a, button");
    if (!el || !host) return;
    const play = () => {
      const svg = el instanceof SVGSVGElement ? el : el.querySelector("svg");
      if (svg) playIconMotion(svg, motion);
    };
    const onFocus = () => {
      if (host.matches(":focus-visible")) play();
    };
    host.addEventListener("pointerenter", play);
    host.addEventListener("focus", onFocus);
    return () => {
      host.removeEventListener("pointerenter", play);
      host.removeEventListener("focus", onFocus);
    };
  }, [ref, motion]);
}

// An outline icon that plays its named gesture as `useIconMotion` says.
export function MotionIcon({ icon: Icon, motion, size = 16, className }: { icon: LucideIcon; motion: string; size?: number; className?: string }) {
  const ref = useRef<SVGSVGElement>(null);
  useIconMotion(ref, motion);
  return <Icon ref={ref} size={size} className={className} aria-hidden="true" />;
}
