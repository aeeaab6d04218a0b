// Custom scroll thumbs for every window. Native scroll bars are hidden by the stylesheet; instead a
// thin gradient thumb appears while the student scrolls by hand or reaches for an edge, and fades
// away a second later. Programmatic and momentum scrolling shows nothing.

export const MIN_TRACK = 28;
export const MIN_STRETCHED = 12;
export const THUMB_BOX = 14;
export const INSET = 3;
export const EDGE = 1;
export const CORNER = 11;
export const MIN_CROSS = 56;
export const INPUT_WINDOW_MS = 600;
export const HIDE_MS = 1000;
export const REMOVE_MS = 360;

export interface ThumbGeometry {
  length: number;
  offset: number;
}

// Thumb length and offset for a track of length T, a viewport C, content S and scroll position P.
// Past either end (rubber-band scrolling) the thumb shrinks by the overshoot, down to 12 px.
export function thumbGeometry(track: number, viewport: number, content: number, position: number): ThumbGeometry | null {
  const max = content - viewport;
  if (max < 1 || track < MIN_TRACK) return null;
  let length = Math.min(track, Math.max(MIN_TRACK, (track * viewport) / content));
  if (position < 0) length = Math.max(MIN_STRETCHED, length + position);
  else if (position > max) length = Math.max(MIN_STRETCHED, length - (position - max));
  const offset = position <= 0 ? 0 : position >= max ? track - length : ((track - length) * position) / max;
  return { length, offset };
}

// The scroll position while a thumb is dragged `delta` px from where the drag began.
export function dragPosition(start: number, delta: number, track: number, length: number, max: number): number {
  if (track - length <= 0 || max <= 0) return start;
  return Math.min(max, Math.max(0, start + (delta * max) / (track - length)));
}

type Axis = "y" | "x";

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

interface Entry {
  el: Element;
  page: boolean;
  canY: boolean;
  canX: boolean;
  clips: Element[];
  clip: HTMLDivElement;
  y: HTMLDivElement;
  x: HTMLDivElement;
  geo: Record<Axis, { track: number; length: number } | null>;
  last: { top: number; left: number };
  hover: Axis | null;
  drag: { axis: Axis; from: number; start: number } | null;
  hide: ReturnType<typeof setTimeout> | undefined;
  gone: ReturnType<typeof setTimeout> | undefined;
}

const intersect = (a: Box, b: Box): Box => ({
  left: Math.max(a.left, b.left),
  top: Math.max(a.top, b.top),
  right: Math.min(a.right, b.right),
  bottom: Math.min(a.bottom, b.bottom),
});

export function installScrollThumbs(doc: Document): () => void {
  const win = doc.defaultView;
  const root = doc.documentElement;
  if (!win || root.hasAttribute("data-scroll-thumbs")) return () => {};

  const overlay = doc.createElement("div");
  overlay.className = "scroll-thumbs";
  overlay.setAttribute("aria-hidden", "true");
  doc.body.appendChild(overlay);
  root.setAttribute("data-scroll-thumbs", "");

  const pageEl = (): Element => doc.scrollingElement ?? root;
  const entries = new Map<Element, Entry>();
  let lastInput = -Infinity;
  let titlebar: number | null = null;
  let frame = 0;
  let pointer: { x: number; y: number } | null = null;
  let dragging: Entry | null = null;

  const resizeObserver =
    typeof win.ResizeObserver === "function"
      ? new win.ResizeObserver((records) => {
          for (const r of records) {
            const e = entries.get(r.target);
            if (e) layout(e);
          }
        })
      : null;

  const style = (el: Element) => win.getComputedStyle(el);
  const titlebarHeight = () => {
    if (titlebar === null) titlebar = parseFloat(style(root).getPropertyValue("--titlebar-h")) || 0;
    return titlebar;
  };

  const isPage = (el: Element) => el === pageEl();

  function canScroll(el: Element, axis: Axis): boolean {
    if (isPage(el)) {
      const s = style(doc.body);
      return (axis === "y" ? s.overflowY : s.overflowX) !== "hidden";
    }
    const s = style(el);
    const v = axis === "y" ? s.overflowY : s.overflowX;
    return v === "auto" || v === "scroll";
  }

  function boxOf(el: Element): Box {
    if (isPage(el)) return { left: 0, top: 0, right: win!.innerWidth, bottom: win!.innerHeight };
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  }

  function metrics(el: Element, axis: Axis) {
    const page = isPage(el);
    if (axis === "y") return { viewport: page ? win!.innerHeight : el.clientHeight, content: el.scrollHeight, position: el.scrollTop };
    return { viewport: page ? win!.innerWidth : el.clientWidth, content: el.scrollWidth, position: el.scrollLeft };
  }

  function create(el: Element): Entry | null {
    if (el.closest('[data-scroll-thumb="off"]')) return null;
    const canY = canScroll(el, "y");
    const canX = canScroll(el, "x");
    if (!canY && !canX) return null;
    const clips: Element[] = [];
    if (!isPage(el)) {
      for (let a = el.parentElement; a && a !== doc.body && a !== root; a = a.parentElement) {
        const s = style(a);
        if (s.overflowX !== "visible" || s.overflowY !== "visible") clips.push(a);
      }
    }
    const clip = doc.createElement("div");
    clip.className = "scroll-thumbs-clip";
    const thumb = (axis: Axis) => {
      const t = doc.createElement("div");
      t.className = "scroll-thumb";
      t.dataset.axis = axis;
      clip.appendChild(t);
      return t;
    };
    const entry: Entry = {
      el,
      page: isPage(el),
      canY,
      canX,
      clips,
      clip,
      y: thumb("y"),
      x: thumb("x"),
      geo: { y: null, x: null },
      last: { top: el.scrollTop, left: el.scrollLeft },
      hover: null,
      drag: null,
      hide: undefined,
      gone: undefined,
    };
    for (const axis of ["y", "x"] as const) wireThumb(entry, axis);
    overlay.appendChild(clip);
    entries.set(el, entry);
    if (!entry.page) resizeObserver?.observe(el);
    return entry;
  }

  function remove(entry: Entry) {
    clearTimeout(entry.hide);
    clearTimeout(entry.gone);
    if (!entry.page) resizeObserver?.unobserve(entry.el);
    entry.clip.remove();
    entries.delete(entry.el);
    if (dragging === entry) endDrag(entry);
  }

  function layout(entry: Entry) {
    if (!entry.page && !entry.el.isConnected) {
      remove(entry);
      return;
    }
    const box = boxOf(entry.el);
    let visible = intersect(box, { left: 0, top: 0, right: win!.innerWidth, bottom: win!.innerHeight });
    for (const c of entry.clips) visible = intersect(visible, c.getBoundingClientRect());
    if (visible.right <= visible.left || visible.bottom <= visible.top) {
      entry.clip.style.display = "none";
      return;
    }
    const cs = entry.clip.style;
    cs.display = "";
    cs.left = `${visible.left}px`;
    cs.top = `${visible.top}px`;
    cs.width = `${visible.right - visible.left}px`;
    cs.height = `${visible.bottom - visible.top}px`;

    const my = metrics(entry.el, "y");
    const mx = metrics(entry.el, "x");
    const width = box.right - box.left;
    const height = box.bottom - box.top;
    const showY = entry.canY && my.content - my.viewport >= 1 && width >= MIN_CROSS;
    const showX = entry.canX && mx.content - mx.viewport >= 1 && height >= MIN_CROSS;
    const corner = showY && showX ? CORNER : 0;

    const place = (axis: Axis, show: boolean, left: number, top: number, track: number) => {
      const t = axis === "y" ? entry.y : entry.x;
      const m = axis === "y" ? my : mx;
      const geo = show ? thumbGeometry(track, m.viewport, m.content, m.position) : null;
      entry.geo[axis] = geo ? { track, length: geo.length } : null;
      if (!geo) {
        t.style.display = "none";
        t.removeAttribute("data-on");
        return;
      }
      t.style.display = "";
      t.style.left = `${left - visible.left}px`;
      t.style.top = `${top - visible.top}px`;
      t.style.width = axis === "y" ? `${THUMB_BOX}px` : `${track}px`;
      t.style.height = axis === "y" ? `${track}px` : `${THUMB_BOX}px`;
      t.style.setProperty("--track", `${track}px`);
      t.style.setProperty("--at", `${geo.offset}px`);
      t.style.setProperty("--len", `${geo.length}px`);
    };

    const yTop = box.top + INSET + (entry.page ? titlebarHeight() : 0);
    const yBottom = box.bottom - INSET - corner;
    place("y", showY, box.right - EDGE - THUMB_BOX, yTop, yBottom - yTop);
    const xLeft = box.left + INSET;
    const xRight = box.right - INSET - corner;
    place("x", showX, xLeft, box.bottom - EDGE - THUMB_BOX, xRight - xLeft);
  }

  function armHide(entry: Entry) {
    clearTimeout(entry.hide);
    clearTimeout(entry.gone);
    if (entry.hover || entry.drag) return;
    entry.hide = setTimeout(() => {
      entry.y.removeAttribute("data-on");
      entry.x.removeAttribute("data-on");
      entry.gone = setTimeout(() => remove(entry), REMOVE_MS);
    }, HIDE_MS);
  }

  function show(entry: Entry, axes: Axis[]) {
    for (const axis of axes) if (entry.geo[axis]) (axis === "y" ? entry.y : entry.x).setAttribute("data-on", "");
    armHide(entry);
  }

  function endDrag(entry: Entry) {
    const d = entry.drag;
    entry.drag = null;
    dragging = null;
    root.removeAttribute("data-scroll-dragging");
    if (d && entry.hover !== d.axis) (d.axis === "y" ? entry.y : entry.x).removeAttribute("data-hot");
    armHide(entry);
  }

  function wireThumb(entry: Entry, axis: Axis) {
    const t = axis === "y" ? entry.y : entry.x;
    t.addEventListener("pointerenter", () => {
      entry.hover = axis;
      t.setAttribute("data-hot", "");
      show(entry, [axis]);
    });
    t.addEventListener("pointerleave", () => {
      entry.hover = null;
      if (entry.drag?.axis !== axis) t.removeAttribute("data-hot");
      armHide(entry);
    });
    t.addEventListener("pointerdown", (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      try {
        t.setPointerCapture(e.pointerId);
      } catch {
        // Capture is a nicety; the drag works while the pointer stays on the thumb.
      }
      entry.drag = { axis, from: axis === "y" ? e.clientY : e.clientX, start: axis === "y" ? entry.el.scrollTop : entry.el.scrollLeft };
      dragging = entry;
      t.setAttribute("data-hot", "");
      root.setAttribute("data-scroll-dragging", "");
      clearTimeout(entry.hide);
      clearTimeout(entry.gone);
    });
    t.addEventListener("pointermove", (e) => {
      const d = entry.drag;
      const geo = entry.geo[axis];
      if (!d || d.axis !== axis || !geo) return;
      const m = metrics(entry.el, axis);
      const next = dragPosition(d.start, (axis === "y" ? e.clientY : e.clientX) - d.from, geo.track, geo.length, m.content - m.viewport);
      if (axis === "y") entry.el.scrollTop = next;
      else entry.el.scrollLeft = next;
    });
    const end = () => entry.drag && endDrag(entry);
    t.addEventListener("pointerup", end);
    t.addEventListener("pointercancel", end);
  }

  const now = () => Date.now();
  const onInput = () => {
    lastInput = now();
  };

  const onScroll = (e: Event) => {
    const target = e.target;
    const el = target === doc || target === root || target === doc.body ? pageEl() : (target as Element);
    if (!(el instanceof win.Element) || overlay.contains(el)) return;
    let entry = entries.get(el);
    const changed: Axis[] = entry
      ? [...(el.scrollTop !== entry.last.top ? (["y"] as const) : []), ...(el.scrollLeft !== entry.last.left ? (["x"] as const) : [])]
      : ["y", "x"];
    const byHand = now() - lastInput <= INPUT_WINDOW_MS || dragging !== null;
    if (!byHand) {
      if (entry) {
        entry.last = { top: el.scrollTop, left: el.scrollLeft };
        layout(entry);
      }
      for (const other of entries.values()) if (other !== entry) layout(other);
      return;
    }
    entry ??= create(el) ?? undefined;
    for (const other of entries.values()) if (other !== entry) layout(other);
    if (!entry) return;
    entry.last = { top: el.scrollTop, left: el.scrollLeft };
    layout(entry);
    show(entry, changed);
  };

  function edgeAxis(el: Element, x: number, y: number): Axis | null {
    const b = boxOf(el);
    const w = b.right - b.left;
    const h = b.bottom - b.top;
    const inY = y >= b.top && y <= b.bottom;
    const inX = x >= b.left && x <= b.right;
    if (w >= MIN_CROSS && inY && x >= b.right - THUMB_BOX && x <= b.right && canScroll(el, "y")) {
      const m = metrics(el, "y");
      if (m.content - m.viewport >= 1) return "y";
    }
    if (h >= MIN_CROSS && inX && y >= b.bottom - THUMB_BOX && y <= b.bottom && canScroll(el, "x")) {
      const m = metrics(el, "x");
      if (m.content - m.viewport >= 1) return "x";
    }
    return null;
  }

  const hitTest = () => {
    frame = 0;
    const p = pointer;
    pointer = null;
    if (!p || dragging) return;
    let hit: { el: Element; axis: Axis } | null = null;
    for (let el = doc.elementFromPoint(p.x, p.y); el && el !== doc.body && el !== root; el = el.parentElement) {
      if (el.closest('[data-scroll-thumb="off"]')) break;
      const axis = edgeAxis(el, p.x, p.y);
      if (axis) {
        hit = { el, axis };
        break;
      }
    }
    if (!hit) {
      const axis = edgeAxis(pageEl(), p.x, p.y);
      if (axis) hit = { el: pageEl(), axis };
    }
    if (!hit) return;
    const entry = entries.get(hit.el) ?? create(hit.el);
    if (!entry) return;
    layout(entry);
    show(entry, [hit.axis]);
  };

  const onPointerMove = (e: PointerEvent) => {
    if (dragging || overlay.contains(e.target as Node)) return;
    pointer = { x: e.clientX, y: e.clientY };
    if (!frame) frame = win.requestAnimationFrame(hitTest);
  };

  const onResize = () => {
    titlebar = null;
    for (const entry of [...entries.values()]) layout(entry);
  };

  const passive = { passive: true, capture: true } as const;
  doc.addEventListener("scroll", onScroll, passive);
  for (const type of ["wheel", "keydown", "pointerdown", "touchmove"]) doc.addEventListener(type, onInput, passive);
  doc.addEventListener("pointermove", onPointerMove, { passive: true });
  win.addEventListener("resize", onResize);

  return () => {
    doc.removeEventListener("scroll", onScroll, passive);
    for (const type of ["wheel", "keydown", "pointerdown", "touchmove"]) doc.removeEventListener(type, onInput, passive);
    doc.removeEventListener("pointermove", onPointerMove);
    win.removeEventListener("resize", onResize);
    if (frame) win.cancelAnimationFrame(frame);
    resizeObserver?.disconnect();
    for (const entry of [...entries.values()]) remove(entry);
    overlay.remove();
    root.removeAttribute("data-scroll-thumbs");
    root.removeAttribute("data-scroll-dragging");
  };
}
