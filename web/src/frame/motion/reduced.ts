import { useEffect, useState } from "react";

const REDUCED = "(prefers-reduced-motion: reduce)";

function query(q: string): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(q).matches;
}

// Motion is allowed when the platform does not ask for reduced motion.
export function motionAllowed(): boolean {
  return !query(REDUCED);
}

export function useMotionAllowed(): boolean {
  const [allowed, setAllowed] = useState(motionAllowed);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const m = window.matchMedia(REDUCED);
    const on = () => setAllowed(!m.matches);
    m.addEventListener?.("change", on);
    return () => m.removeEventListener?.("change", on);
  }, []);
  return allowed;
}

const FLAT_QUERIES = ["(prefers-reduced-transparency: reduce)", "(prefers-contrast: more)"];

// The flat look: materials become opaque when the student asks for less transparency or more
// contrast, when the root says so, or when the engine cannot blur what lies behind.
export function flatLook(): boolean {
  if (typeof document === "undefined") return true;
  if (document.documentElement.dataset.transparency === "reduce") return true;
  if (FLAT_QUERIES.some(query)) return true;
  const supports = typeof CSS !== "undefined" && typeof CSS.supports === "function";
  return !(supports && (CSS.supports("backdrop-filter", "blur(1px)") || CSS.supports("-webkit-backdrop-filter", "blur(1px)")));
}
