import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { useMotionAllowed } from "../../motion";
import { useAtmosphere } from "../AtmosphereProvider";
import { auraColours, auraStrengths, DEFAULT_STRENGTHS, type AuraStrengths } from "../colour";
import { DARK_QUERY } from "../values";
import { createAuraRenderer, type AuraRenderer } from "./gl";
import { AuraLoop, type RunConditions } from "./loop";
import { approachFloor, auraMasks, canvasSide, drainProfile, edgeProfile, topProfile } from "./profiles";
import "./aura.css";

export interface AuraProps {
  // Widths (px) of the page's side columns, where the light gathers.
  left: number;
  right: number;
  // Room (px) to leave free at the right.
  inset?: number;
  // The page is at its empty home state.
  home?: boolean;
}

export type AuraMode = "gl" | "css";

// The chrome's height as the stylesheet gives it (--chrome-top), measured with a hidden probe; 48
// when it measures nothing.
function chromeHeight(probe: HTMLElement | null): number {
  const h = probe?.getBoundingClientRect().height ?? 0;
  return h > 0 ? h : 48;
}

// Counts changes of the document's theme: the root's data-theme and the platform's scheme.
function useThemeChanges(): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    const bump = () => setCount((n) => n + 1);
    const observer = typeof MutationObserver === "function" ? new MutationObserver(bump) : null;
    observer?.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    const media = typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
    media?.addEventListener?.("change", bump);
    return () => {
      observer?.disconnect();
      media?.removeEventListener?.("change", bump);
    };
  }, []);
  return count;
}

function readStyle(el: Element | null) {
  const style = el ? getComputedStyle(el) : null;
  return (name: string) => style?.getPropertyValue(name) ?? "";
}

// The animated atmosphere behind the Wemi page. It draws with WebGL when a suitable context can be
// had and falls back to a still picture under the same masks otherwise.
export function Aura({ left, right, inset = 0, home = false }: AuraProps) {
  const { atmosphere } = useAtmosphere();
  const motion = useMotionAllowed();
  const themeChanges = useThemeChanges();
  const [mode, setMode] = useState<AuraMode>("gl");
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [strengths, setStrengths] = useState<AuraStrengths>(DEFAULT_STRENGTHS);
  const [chrome, setChrome] = useState(48);

  const rootRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const probeRef = useRef<HTMLDivElement>(null);
  const props = useRef({ left, right, home });
  props.current = { left: Math.max(0, left), right: Math.max(0, right), home };
  const loopRef = useRef<AuraLoop | null>(null);
  const liveStrengths = useRef<AuraStrengths>(DEFAULT_STRENGTHS);
  const floorRef = useRef(home ? DEFAULT_STRENGTHS.home : DEFAULT_STRENGTHS.floor);

  const off = atmosphere === "off";

  // Theme-dependent readings, for both modes.
  useLayoutEffect(() => {
    if (off) return;
    setStrengths(auraStrengths(readStyle(rootRef.current)));
    setChrome(chromeHeight(probeRef.current));
  }, [off, themeChanges, atmosphere]);

  // The body's size, re-measured when it changes.
  useEffect(() => {
    const body = bodyRef.current;
    if (off || !body) return;
    const measure = () => {
      const r = body.getBoundingClientRect();
      setSize((s) => (s.width === r.width && s.height === r.height ? s : { width: r.width, height: r.height }));
      setChrome(chromeHeight(probeRef.current));
    };
    measure();
    if (typeof ResizeObserver !== "function") return;
    let first = true;
    const observer = new ResizeObserver(() => {
      // The first report only restates the size just measured.
      if (first) {
        first = false;
        return;
      }
      measure();
    });
    observer.observe(body);
    return () => observer.disconnect();
  }, [off, mode]);

  // The WebGL picture and its loop.
  useEffect(() => {
    const canvas = canvasRef.current;
    const root = rootRef.current;
    if (off || mode !== "gl" || !canvas || !root) return;
    let renderer: AuraRenderer | null = createAuraRenderer(canvas);
    if (!renderer) {
      setMode("css");
      return;
    }
    let colours = auraColours(readStyle(root));
    liveStrengths.current = auraStrengths(readStyle(root));
    floorRef.current = props.current.home ? liveStrengths.current.home : liveStrengths.current.floor;
    let chromeNow = chromeHeight(probeRef.current);
    const css = { width: 1, height: 1 };

    const draw = (time: number, dt: number) => {
      if (!renderer) return;
      const p = props.current;
      const s = liveStrengths.current;
      if (dt > 0) floorRef.current = approachFloor(floorRef.current, p.home ? s.home : s.floor, dt);
      renderer.draw({
        time,
        css,
        stage: css.height,
        colours,
        left: edgeProfile(p.left, s.tail),
        right: edgeProfile(p.right, s.tail),
        top: topProfile(chromeNow),
        drain: drainProfile(css.height),
        floor: floorRef.current,
      });
    };
    const loop = new AuraLoop(draw);
    loopRef.current = loop;

    const conditions: RunConditions = { motion, visible: document.visibilityState !== "hidden", inView: true, alive: true };
    const update = () => loop.update(conditions);

    const measure = () => {
      const r = canvas.getBoundingClientRect();
      css.width = Math.max(1, r.width);
      css.height = Math.max(1, r.height);
      const dpr = window.devicePixelRatio || 1;
      canvas.width = canvasSide(css.width, dpr);
      canvas.height = canvasSide(css.height, dpr);
      chromeNow = chromeHeight(probeRef.current);
    };
    measure();
    loop.redraw();

    const onVisibility = () => {
      conditions.visible = document.visibilityState !== "hidden";
      update();
    };
    document.addEventListener("visibilitychange", onVisibility);

    const io =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver((entries) => {
            const entry = entries[entries.length - 1];
            if (!entry) return;
            conditions.inView = entry.isIntersecting;
            update();
          })
        : null;
    io?.observe(root);

    let first = true;
    const ro =
      typeof ResizeObserver === "function"
        ? new ResizeObserver(() => {
            if (first) {
              first = false;
              return;
            }
            measure();
            loop.redraw();
          })
        : null;
    ro?.observe(canvas);

    const onLost = (e: Event) => {
      e.preventDefault();
      e.stopPropagation();
      conditions.alive = false;
      update();
      renderer = null;
      setMode("css");
    };
    canvas.addEventListener("webglcontextlost", onLost);

    const onTheme = () => {
      colours = auraColours(readStyle(root));
      liveStrengths.current = auraStrengths(readStyle(root));
      loop.redraw();
    };
    const observer = typeof MutationObserver === "function" ? new MutationObserver(onTheme) : null;
    observer?.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    const media = typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
    media?.addEventListener?.("change", onTheme);

    update();
    return () => {
      loop.stop();
      loopRef.current = null;
      document.removeEventListener("visibilitychange", onVisibility);
      io?.disconnect();
      ro?.disconnect();
      observer?.disconnect();
      media?.removeEventListener?.("change", onTheme);
      canvas.removeEventListener("webglcontextlost", onLost);
      renderer?.dispose();
      // A canvas that has left the page (the aura unmounted or turned off) gives its context back
      // now; one still in the page keeps it for the next run.
      if (!canvas.isConnected) renderer?.release();
    };
    // The loop reads the latest props through a ref; motion changes restart it.
  }, [off, mode, motion, atmosphere]);

  // While the loop is still (reduced motion, hidden), a change of the page's columns or home state
  // is drawn at once, with the floor already at its target.
  useEffect(() => {
    const loop = loopRef.current;
    if (!loop || loop.isRunning) return;
    floorRef.current = home ? liveStrengths.current.home : liveStrengths.current.floor;
    loop.redraw();
  }, [left, right, home]);

  if (off) return null;

  const floor = home ? strengths.home : strengths.floor;
  let stageStyle: CSSProperties | undefined;
  let bodyStyle: CSSProperties = { right: `${Math.max(0, inset)}px` };
  if (mode === "css" && size.height > 0) {
    const masks = auraMasks({ left: Math.max(0, left), right: Math.max(0, right), tail: strengths.tail, chrome, floor, height: size.height });
    stageStyle = { maskImage: masks.stage, WebkitMaskImage: masks.stage };
    bodyStyle = { ...bodyStyle, maskImage: masks.body, WebkitMaskImage: masks.body };
  }

  return (
    <div
      ref={rootRef}
      className="wemi-aura"
      data-wemi-aura=""
      data-hue={atmosphere}
      data-mode={mode}
      data-home={home ? "" : undefined}
      aria-hidden="true"
    >
      <div ref={probeRef} className="wemi-aura__probe" />
      <div className="wemi-aura__stage" style={stageStyle}>
        <div ref={bodyRef} className="wemi-aura__body" style={bodyStyle}>
          {mode === "gl" ? <canvas ref={canvasRef} className="wemi-aura__canvas" /> : <div className="wemi-aura__still" />}
        </div>
      </div>
    </div>
  );
}
