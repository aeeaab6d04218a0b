import { useEffect, useRef, useState, type CSSProperties } from "react";

// A soft strip hanging off a material's edge that appears once content has scrolled under it.
// Place the sentinel at the start (top edge) or end (bottom edge) of the scrolled content.
export function useScrollEdge(offset = 24) {
  const sentinel = useRef<HTMLDivElement>(null);
  const [past, setPast] = useState(false);
  useEffect(() => {
    const el = sentinel.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const io = new IntersectionObserver(([entry]) => setPast(!entry.isIntersecting), { rootMargin: `${offset}px 0px` });
    io.observe(el);
    return () => io.disconnect();
  }, [offset]);
  return { sentinel, past };
}

export function ScrollEdge({ side, on, tint }: { side: "top" | "bottom"; on: boolean; tint?: string }) {
  const style = { "--edge": on ? 1 : 0, ...(tint ? { "--edge-tint": tint } : {}) } as CSSProperties;
  return <div className="scroll-edge" data-side={side} aria-hidden="true" style={style} />;
}
