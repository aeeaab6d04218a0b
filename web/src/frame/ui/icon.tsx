import type { LucideIcon } from "lucide-react";
import { useEffect, useRef } from "react";
import { playIconMotion } from "../motion";

// An outline icon that plays its named gesture when the pointer enters its link or button, or when
// that control receives keyboard focus.
export function MotionIcon({ icon: Icon, motion, size = 16, className }: { icon: LucideIcon; motion: string; size?: number; className?: string }) {
  const ref = useRef<SVGSVGElement>(null);
  useEffect(() => {
    const svg = ref.current;
    const host = svg?.closest("a, button");
    if (!svg || !host) return;
    const play = () => void playIconMotion(svg, motion);
    const onFocus = () => {
      if (host.matches(":focus-visible")) play();
    };
    host.addEventListener("pointerenter", play);
    host.addEventListener("focus", onFocus);
    return () => {
      host.removeEventListener("pointerenter", play);
      host.removeEventListener("focus", onFocus);
    };
  }, [motion]);
  return <Icon ref={ref} size={size} className={className} aria-hidden="true" />;
}
