// Small hooks the chart and diagram views share.

import { useEffect, useRef, useState, type RefObject } from "react";

// The width of the element behind the ref, following its resizes (0 until it is measured).
export function useContainerWidth<T extends HTMLElement>(): [RefObject<T | null>, number] {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, width];
}

// Contents already shown animated while the interface runs: they are drawn still from then on.
const shownAnimated = new Set<string>();
const SHOWN_AFTER_MS = 1700;

// Whether this content should play its entrance: motion allowed and not yet shown animated.
export function useAnimatedOnce(content: string, motion: boolean): boolean {
  const [animate] = useState(() => motion && !shownAnimated.has(content));
  useEffect(() => {
    if (!animate) return;
    const timer = window.setTimeout(() => shownAnimated.add(content), SHOWN_AFTER_MS);
    return () => window.clearTimeout(timer);
  }, [animate, content]);
  return animate;
}
