// The walkthrough player: mounts a flow's scene on an element, with its pointer, camera, rings,
// typing, badges, flags and scrolling panes driven from the flow's keyframes, and the captions and
// step controls under it. It writes styles only when a value changes, and measures each part once.
import { platformWording } from "../platform";
import { flowById } from "./flows";
import {
  STAGE_H,
  STAGE_W,
  arcPoint,
  badgeAt,
  cameraOffset,
  chapterAt,
  dotFills,
  easeCosine,
  flagOn,
  keyframeAt,
  lerp,
  parseTarget,
  pointerScale,
  ringAt,
  rippleAt,
  scrollAt,
  typedText,
  walkthroughContext,
  zoomFactor,
  type Flow,
  type Point,
  type Target,
  type TypeItem,
  type WalkthroughContext,
} from "./model";

export interface WalkthroughOptions {
  autoPlay?: boolean;
  loop?: boolean;
  onDone?: () => void;
  host?: string | null;
  units?: readonly string[] | null;
  term?: string | null;
}

export interface WalkthroughHandle {
  play(): void;
  pause(): void;
  goTo(chapter: number): void;
  // Shows the frame at `seconds` (clamped to the flow) and pauses.
  seek(seconds: number): void;
  destroy(): void;
  // The time shown, in seconds.
  readonly time: number;
  readonly playing: boolean;
}

const REDUCED = "(prefers-reduced-motion: reduce)";
const ROOT_ATTRIBUTES = ["class", "data-flow", "role", "aria-label"] as const;

const POINTER_SVG =
  '<svg viewBox="0 0 24 24" width="26" height="26" aria-hidden="true"><path d="M4 2.5v17.2l4.6-4.3 3 6.6 3-1.4-3-6.5h6.3z" fill="#111" stroke="#fff" stroke-width="1.5" stroke-linejoin="round"/></svg>';

const requestFrame = (fn: (now: number) => void): number =>
  typeof requestAnimationFrame === "function" ? requestAnimationFrame(fn) : window.setTimeout(() => fn(performance.now()), 16);
const cancelFrame = (id: number) => (typeof cancelAnimationFrame === "function" ? cancelAnimationFrame(id) : window.clearTimeout(id));

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
  r: number;
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function mountWalkthrough(root: HTMLElement, flowId: string, options: WalkthroughOptions = {}): WalkthroughHandle {
  const flow: Flow = flowById(flowId);
  const ctx: WalkthroughContext = walkthroughContext(options);
  const typeItems: TypeItem[] = flow.type(ctx);
  const n = flow.chapters.length;

  // What mounting changes on the root, to put back on destroy.
  const saved = ROOT_ATTRIBUTES.map((name) => [name, root.getAttribute(name)] as const);
  const ownClasses = new Set<string>();
  const addClass = (name: string) => {
    if (root.classList.contains(name)) return;
    root.classList.add(name);
    ownClasses.add(name);
  };
  const toggleRootClass = (name: string, on: boolean) => {
    if (on) addClass(name);
    else if (ownClasses.has(name)) root.classList.remove(name);
  };

  addClass("wt");
  root.setAttribute("data-flow", flow.id);
  root.setAttribute("role", "group");
  root.setAttribute("aria-label", `${flow.title}. A ${Math.round(flow.end)} second walkthrough with captions.`);

  // The stage and its layers.
  const frame = el("div", "wt-frame");
  const viewport = el("div", "wt-viewport");
  viewport.setAttribute("aria-hidden", "true");
  const stage = el("div", "wt-stage");
  const cam = el("div", "wt-cam");
  const scene = el("div", "wt-scene");
  scene.innerHTML = flow.scene(ctx);
  const ring = el("div", "wt-ring");
  const ripple = el("div", "wt-ripple");
  const pointer = el("div", "wt-pointer");
  pointer.innerHTML = POINTER_SVG;
  const badge = el("div", "wt-badge");
  cam.append(scene, ring, ripple, pointer);
  stage.append(cam, badge);
  viewport.append(stage);
  const poster = el("button", "wt-poster");
  poster.type = "button";
  poster.append(el("span", "wt-poster-play", "Play"), el("span", "wt-poster-len", `${Math.round(flow.end)} sec`));
  frame.append(viewport, poster);

  const caption = el("p", "wt-caption");
  const controls = el("div", "wt-controls");
  const prev = el("button", "wt-step wt-prev", "‹");
  prev.type = "button";
  prev.setAttribute("aria-label", "Previous step");
  const playButton = el("button", "wt-play");
  playButton.type = "button";
  const dotsBox = el("div", "wt-dots");
  const dots = flow.chapters.map((c, i) => {
    const dot = el("button", "wt-dot");
    dot.type = "button";
    dot.setAttribute("aria-label", `Step ${i + 1} of ${n}: ${c.caption}`);
    dot.tabIndex = -1;
    const fill = el("span", "wt-dot-fill");
    dot.append(fill);
    dotsBox.append(dot);
    return { dot, fill };
  });
  const next = el("button", "wt-step wt-next", "›");
  next.type = "button";
  next.setAttribute("aria-label", "Next step");
  const counter = el("span", "wt-count num");
  controls.append(prev, playButton, dotsBox, next, counter);
  root.replaceChildren(frame, caption, controls);

  // Named parts and their boxes, each looked up once.
  const parts = new Map<string, HTMLElement>();
  for (const node of scene.querySelectorAll<HTMLElement>("[data-k]")) if (!parts.has(node.dataset.k!)) parts.set(node.dataset.k!, node);
  const part = (name: string): HTMLElement | null => parts.get(name) ?? null;
  const initialText = new Map<string, string>();
  for (const item of typeItems) {
    const p = part(item.part);
    if (p && !initialText.has(item.part)) initialText.set(item.part, p.textContent ?? "");
  }
  const panes = new Map<string, HTMLElement>();
  for (const pane of scene.querySelectorAll<HTMLElement>("[data-scroll]")) panes.set(pane.dataset.scroll!, pane);
  const paneOffset = new Map<string, number>();

  let boxes = new Map<string, Box>();
  const boxOf = (name: string): Box | null => {
    const cached = boxes.get(name);
    const target = part(name);
    if (!target) return null;
    let box = cached;
    if (!box) {
      let x = 0;
      let y = 0;
      let node: HTMLElement | null = target;
      while (node && node !== cam && node !== stage) {
        x += node.offsetLeft;
        y += node.offsetTop;
        node = node.offsetParent as HTMLElement | null;
      }
      const radius = parseFloat(getComputedStyle(target).borderTopLeftRadius);
      box = { x, y, w: target.offsetWidth, h: target.offsetHeight, r: Number.isFinite(radius) && radius > 0 ? radius : 6 };
      boxes.set(name, box);
    }
    const pane = target.closest<HTMLElement>("[data-scroll]");
    const shift = pane ? (paneOffset.get(pane.dataset.scroll!) ?? 0) : 0;
    return shift ? { ...box, y: box.y - shift } : box;
  };
  let live = true;
  void document.fonts?.ready.then(() => {
    if (live) boxes = new Map();
  });

  const pointOf = (target: Target): Point => {
    const t = parseTarget(target);
    if ("point" in t) return t.point;
    const box = boxOf(t.part);
    if (!box) return { x: STAGE_W / 2, y: STAGE_H / 2 };
    return { x: box.x + box.w * t.ax, y: box.y + box.h * t.ay };
  };

  // Style writes only when the value changed.
  const written = new Map<HTMLElement, Map<string, string>>();
  const put = (node: HTMLElement, prop: string, value: string) => {
    let seen = written.get(node);
    if (!seen) written.set(node, (seen = new Map()));
    if (seen.get(prop) === value) return;
    seen.set(prop, value);
    node.style.setProperty(prop, value);
  };
  const texts = new Map<HTMLElement, string>();
  const putText = (node: HTMLElement, value: string) => {
    if (texts.get(node) === value) return;
    texts.set(node, value);
    node.textContent = value;
  };
  const flagState = new Map<string, boolean>();

  // Player state.
  let time = 0;
  let playing = false;
  let ended = false;
  let started = false;
  let touched = false;
  let reduced = typeof window.matchMedia === "function" && window.matchMedia(REDUCED).matches;
  let onScreen = true;
  let pageVisible = document.visibilityState !== "hidden";
  let resumeOnShow = false;
  let shownChapter = -1;
  let frameId: number | null = null;
  let last = 0;
  let zoomA = 1;

  const pointerAt = (t: number): Point => {
    const span = keyframeAt(flow.cursor, t);
    if (!span) return { x: STAGE_W / 2, y: STAGE_H / 2 };
    const a = pointOf(span.from.target);
    if (span.from === span.to) return a;
    return arcPoint(a, pointOf(span.to.target), span.p);
  };

  function renderChapter(index: number) {
    if (index === shownChapter) return;
    shownChapter = index;
    const chapter = flow.chapters[index]!;
    caption.textContent = chapter.caption;
    counter.textContent = `Step ${index + 1} of ${n}`;
    dots.forEach(({ dot }, i) => {
      dot.tabIndex = i === index ? 0 : -1;
      if (i === index) dot.setAttribute("aria-current", "step");
      else dot.removeAttribute("aria-current");
    });
    toggleRootClass("is-first", index === 0);
    toggleRootClass("is-last", index === n - 1);
    if (!reduced) {
      caption.classList.remove("wt-enter");
      void caption.offsetWidth;
      caption.classList.add("wt-enter");
    }
  }

  function render(t: number) {
    // Flags.
    for (const [name, intervals] of Object.entries(flow.flags)) {
      const on = flagOn(intervals, t);
      if (flagState.get(name) === on) continue;
      flagState.set(name, on);
      const dot = name.indexOf(".");
      if (dot < 0) toggleRootClass(`on-${name}`, on);
      else part(name.slice(0, dot))?.classList.toggle(name.slice(dot + 1), on);
    }
    // Scrolling panes.
    for (const [name, keys] of Object.entries(flow.scroll)) {
      const y = scrollAt(keys, t);
      paneOffset.set(name, y);
      const pane = panes.get(name);
      if (pane) put(pane, "transform", `translateY(${-y}px)`);
    }
    // Typing.
    for (const [name, initial] of initialText) {
      const node = part(name);
      if (!node) continue;
      const shown = typedText(typeItems, name, t);
      putText(node, shown ?? initial);
      node.classList.toggle("wt-typed", shown !== null);
    }
    // Camera.
    const camSpan = keyframeAt(flow.cam, t);
    let zoom = 1;
    let offset: Point = { x: 0, y: 0 };
    if (camSpan) {
      const e = easeCosine(camSpan.p);
      const scale = lerp(camSpan.from.scale, camSpan.to.scale, e);
      const a = pointOf(camSpan.from.target);
      const b = pointOf(camSpan.to.target);
      zoom = 1 + (scale - 1) * zoomA;
      offset = cameraOffset({ x: lerp(a.x, b.x, e), y: lerp(a.y, b.y, e) }, zoom);
    }
    put(cam, "transform", `translate(${offset.x.toFixed(1)}px, ${offset.y.toFixed(1)}px) scale(${zoom.toFixed(4)})`);
    // Pointer.
    const at = pointerAt(t);
    put(pointer, "transform", `translate(${at.x.toFixed(1)}px, ${at.y.toFixed(1)}px) scale(${pointerScale(flow.clicks, t).toFixed(3)})`);
    // Ripple.
    const rip = rippleAt(flow.clicks, t);
    if (rip) {
      const p = pointerAt(rip.click);
      put(ripple, "transform", `translate(${p.x.toFixed(1)}px, ${p.y.toFixed(1)}px) scale(${rip.scale.toFixed(3)})`);
    }
    put(ripple, "opacity", rip ? rip.opacity.toFixed(3) : "0");
    // Ring.
    const r = ringAt(flow.rings, t);
    const box = r ? boxFor(r.ring.target) : null;
    if (r && box) {
      put(ring, "left", `${(box.x - 5).toFixed(1)}px`);
      put(ring, "top", `${(box.y - 5).toFixed(1)}px`);
      put(ring, "width", `${(box.w + 10).toFixed(1)}px`);
      put(ring, "height", `${(box.h + 10).toFixed(1)}px`);
      put(ring, "border-radius", `${box.r + 5}px`);
      put(ring, "transform", `scale(${r.scale.toFixed(3)})`);
    }
    put(ring, "opacity", r && box ? r.strength.toFixed(3) : "0");
    // Key badge.
    const b = badgeAt(flow.keys, t);
    if (b) {
      putText(badge, platformWording(b.key.label));
      put(badge, "transform", `translateY(${b.rise.toFixed(1)}px)`);
    }
    put(badge, "opacity", b ? b.opacity.toFixed(3) : "0");
    // Chapter and dots.
    const index = chapterAt(flow.chapters, t);
    renderChapter(index);
    dotFills(flow.chapters, flow.end, t, reduced).forEach((fill, i) => put(dots[i]!.fill, "transform", `scaleX(${fill.toFixed(3)})`));
  }

  const boxFor = (target: Target): Box | null => {
    const t = parseTarget(target);
    if ("point" in t) return { x: t.point.x - 20, y: t.point.y - 20, w: 40, h: 40, r: 20 };
    return boxOf(t.part);
  };

  function syncPlayButton() {
    const label = playing ? "Pause" : ended ? "Replay" : "Play";
    playButton.setAttribute("aria-label", label);
    playButton.textContent = playing ? "❚❚" : ended ? "↻" : "▶";
    toggleRootClass("is-playing", playing);
    toggleRootClass("is-ended", ended);
    toggleRootClass("is-started", started || reduced);
  }

  function stopLoop() {
    if (frameId !== null) cancelFrame(frameId);
    frameId = null;
  }

  function tick(now: number) {
    frameId = null;
    if (!playing) return;
    const dt = Math.min(0.1, Math.max(0, (now - last) / 1000));
    last = now;
    time += dt;
    if (time >= flow.end) {
      if (options.loop) {
        time = 0;
      } else {
        time = flow.end;
        playing = false;
        ended = true;
        render(time);
        syncPlayButton();
        options.onDone?.();
        return;
      }
    }
    render(time);
    frameId = requestFrame(tick);
  }

  function startLoop() {
    if (frameId !== null) return;
    last = performance.now();
    frameId = requestFrame(tick);
  }

  function play() {
    if (!live || reduced) return;
    if (ended || time >= flow.end) {
      time = 0;
      ended = false;
    }
    playing = true;
    started = true;
    syncPlayButton();
    render(time);
    startLoop();
  }

  function pause() {
    playing = false;
    stopLoop();
    syncPlayButton();
  }

  function showStill(index: number) {
    time = flow.chapters[index]!.still;
    render(time);
  }

  function goTo(index: number) {
    const i = Math.max(0, Math.min(n - 1, Math.trunc(index)));
    ended = false;
    if (reduced) {
      showStill(i);
      syncPlayButton();
      return;
    }
    time = flow.chapters[i]!.at;
    render(time);
    play();
  }

  function seek(seconds: number) {
    pause();
    time = Math.max(0, Math.min(flow.end, Number.isFinite(seconds) ? seconds : 0));
    ended = false;
    render(time);
    syncPlayButton();
  }

  // The first thing the student does makes the caption a polite live region.
  function userAction() {
    if (touched) return;
    touched = true;
    caption.setAttribute("aria-live", "polite");
  }

  function maybeAutoPlay() {
    if (options.autoPlay && !started && onScreen && pageVisible && !reduced) play();
  }

  function visibilityChanged() {
    const shown = onScreen && pageVisible;
    if (!shown) {
      if (playing) {
        resumeOnShow = true;
        pause();
      }
      return;
    }
    if (resumeOnShow) {
      resumeOnShow = false;
      play();
      return;
    }
    maybeAutoPlay();
  }

  // Controls.
  const listeners: Array<() => void> = [];
  const on = <E extends Event>(target: EventTarget, type: string, fn: (e: E) => void) => {
    target.addEventListener(type, fn as EventListener);
    listeners.push(() => target.removeEventListener(type, fn as EventListener));
  };
  on(playButton, "click", () => {
    userAction();
    if (playing) pause();
    else play();
  });
  on(poster, "click", () => {
    userAction();
    play();
  });
  on(prev, "click", () => {
    userAction();
    goTo(chapterAt(flow.chapters, time) - 1);
  });
  on(next, "click", () => {
    userAction();
    goTo(chapterAt(flow.chapters, time) + 1);
  });
  dots.forEach(({ dot }, i) => {
    on(dot, "click", () => {
      userAction();
      goTo(i);
    });
    on<KeyboardEvent>(dot, "keydown", (e) => {
      const target = e.key === "ArrowLeft" ? i - 1 : e.key === "ArrowRight" ? i + 1 : e.key === "Home" ? 0 : e.key === "End" ? n - 1 : null;
      if (target === null) return;
      e.preventDefault();
      userAction();
      goTo(target);
      dots[Math.max(0, Math.min(n - 1, target))]!.dot.focus();
    });
  });
  on(document, "visibilitychange", () => {
    pageVisible = document.visibilityState !== "hidden";
    visibilityChanged();
  });

  const media = typeof window.matchMedia === "function" ? window.matchMedia(REDUCED) : null;
  if (media) {
    on<MediaQueryListEvent>(media, "change", (e) => {
      reduced = e.matches;
      if (reduced) {
        pause();
        showStill(chapterAt(flow.chapters, time));
      }
      syncPlayButton();
    });
  }

  let intersection: IntersectionObserver | null = null;
  if (typeof IntersectionObserver === "function") {
    onScreen = false;
    intersection = new IntersectionObserver(
      (entries) => {
        const entry = entries[entries.length - 1];
        if (!entry) return;
        onScreen = entry.isIntersecting && entry.intersectionRatio >= 0.35;
        visibilityChanged();
      },
      { threshold: [0, 0.35, 1] },
    );
    intersection.observe(root);
  }

  // The stage follows the viewport's width; the camera zooms further on narrow players.
  const fit = (width: number) => {
    if (width <= 0) return;
    zoomA = zoomFactor(width);
    put(stage, "transform", `scale(${(width / STAGE_W).toFixed(5)})`);
    render(time);
  };
  let resize: ResizeObserver | null = null;
  if (typeof ResizeObserver === "function") {
    resize = new ResizeObserver((entries) => fit(entries[entries.length - 1]?.contentRect.width ?? 0));
    resize.observe(viewport);
  }
  fit(viewport.clientWidth);

  if (reduced) showStill(0);
  else render(0);
  syncPlayButton();
  maybeAutoPlay();

  return {
    play: () => play(),
    pause: () => pause(),
    goTo: (i) => goTo(i),
    seek: (s) => seek(s),
    get time() {
      return time;
    },
    get playing() {
      return playing;
    },
    destroy() {
      if (!live) return;
      live = false;
      playing = false;
      stopLoop();
      intersection?.disconnect();
      resize?.disconnect();
      for (const off of listeners) off();
      root.replaceChildren();
      for (const name of ownClasses) root.classList.remove(name);
      for (const [name, value] of saved) {
        if (name === "class") {
          if (value === null && root.classList.length === 0) root.removeAttribute("class");
          continue;
        }
        if (value === null) root.removeAttribute(name);
        else root.setAttribute(name, value);
      }
    },
  };
}

// Marks and mounts every element that names a flow in `data-walkthrough` and is not mounted yet,
// at page load or at once when the page has loaded already.
export function mountDeclaredWalkthroughs(doc: Document = document): void {
  const run = () => {
    for (const node of doc.querySelectorAll<HTMLElement>("[data-walkthrough]:not([data-wt-mounted])")) {
      node.setAttribute("data-wt-mounted", "");
      mountWalkthrough(node, node.dataset.walkthrough ?? "", {
        autoPlay: node.hasAttribute("data-autoplay") && node.dataset.autoplay !== "false",
        loop: node.hasAttribute("data-loop") && node.dataset.loop !== "false",
      });
    }
  };
  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", run, { once: true });
  else run();
}
