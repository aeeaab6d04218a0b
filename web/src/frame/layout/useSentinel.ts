import { useEffect, useRef, useState } from "react";

// Whether the page has scrolled past a sentinel element: it has left the viewport through its
// top edge. Intersection observers keep this off the scroll path.
export function useScrolledPast() {
  const ref = useRef<HTMLDivElement>(null);
  const [past, setPast] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const io = new IntersectionObserver(([entry]) => {
      if (!entry) return;
      const top = entry.rootBounds?.top ?? 0;
      setPast(!entry.isIntersecting && entry.boundingClientRect.top < top);
    });
    io.observe(el);
    return () => io.disconnect();
  }, []);
  return { ref, past };
}
