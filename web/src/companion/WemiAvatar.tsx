// Wemi's face: a small animated character that breathes, glances, blinks, follows the pointer with
// its eyes, listens and thinks. The assistant button, the popover and the orb use it at different
// sizes; below 24 pixels it is a glyph, one outline in the text colour, with no glow and no eyes
// that move. All motion is CSS (avatar.css); this file draws the layers and feeds the pointer pull.
import { useEffect, useId, useRef, useState } from "react";
import { useMotionAllowed } from "../frame";
import "./avatar.css";

export type AvatarHue = "crimson" | "navy" | "forest" | "dusk" | "off";

export interface WemiAvatarProps {
  // "listening" and "thinking" change the look; any other state animates as idle.
  state?: string;
  hue?: AvatarHue;
  size?: number;
  // No idle animation, unless `active` (or a hovered, focused or current control round it).
  still?: boolean;
  active?: boolean;
  className?: string;
}

export const GLYPH_BELOW = 24;
const PULL_REACH = 220;

const BODY = "M15.6 4.4C22.4 4.2 26.6 9.6 27.6 16C28.5 21.8 28.4 26.4 23.8 27.8C19.6 29 12.4 29 8.2 27.8C3.6 26.4 3.5 21.8 4.4 16C5.4 9.8 9 4.6 15.6 4.4Z";
const ANTENNA = "M19.6 5.2L22.2 2.6";

// The eyes' pull toward the pointer: the unit vector from the avatar's centre, shortened while the
// pointer is within reach.
export function pointerPull(centreX: number, centreY: number, x: number, y: number): { x: number; y: number } {
  const dx = x - centreX;
  const dy = y - centreY;
  const d = Math.hypot(dx, dy);
  if (d === 0) return { x: 0, y: 0 };
  const k = Math.min(1, d / PULL_REACH) / d;
  return { x: dx * k, y: dy * k };
}

// Hidden pages and avatars scrolled out of view animate nothing.
function usePaused(ref: React.RefObject<HTMLElement | null>): boolean {
  const [hidden, setHidden] = useState(() => typeof document !== "undefined" && document.visibilityState === "hidden");
  const [offScreen, setOffScreen] = useState(false);
  useEffect(() => {
    const on = () => setHidden(document.visibilityState === "hidden");
    document.addEventListener("visibilitychange", on);
    return () => document.removeEventListener("visibilitychange", on);
  }, []);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const watch = new IntersectionObserver((entries) => {
      const last = entries[entries.length - 1];
      if (last) setOffScreen(!last.isIntersecting);
    });
    watch.observe(el);
    return () => watch.disconnect();
  }, [ref]);
  return hidden || offScreen;
}

// Writes the pull as style variables, at most once per animation frame.
function usePointerPull(ref: React.RefObject<HTMLElement | null>, on: boolean): void {
  useEffect(() => {
    const el = ref.current;
    if (!on || !el) return;
    let frame = 0;
    let last: { x: number; y: number } | null = null;
    const write = (x: number, y: number) => {
      el.style.setProperty("--look-x", x.toFixed(3));
      el.style.setProperty("--look-y", y.toFixed(3));
    };
    const flush = () => {
      frame = 0;
      if (!last) return;
      const box = el.getBoundingClientRect();
      const pull = pointerPull(box.left + box.width / 2, box.top + box.height / 2, last.x, last.y);
      write(pull.x, pull.y);
    };
    const move = (e: PointerEvent) => {
      last = { x: e.clientX, y: e.clientY };
      if (!frame) frame = requestAnimationFrame(flush);
    };
    const leave = (e: PointerEvent | MouseEvent) => {
      if (e.relatedTarget) return;
      last = null;
      write(0, 0);
    };
    document.addEventListener("pointermove", move);
    document.documentElement.addEventListener("pointerleave", leave);
    document.addEventListener("mouseout", leave);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      document.removeEventListener("pointermove", move);
      document.documentElement.removeEventListener("pointerleave", leave);
      document.removeEventListener("mouseout", leave);
      write(0, 0);
    };
  }, [ref, on]);
}

export function WemiAvatar({ state = "idle", hue = "crimson", size = 32, still = false, active = false, className }: WemiAvatarProps) {
  const ref = useRef<HTMLSpanElement>(null);
  const id = useId().replace(/:/g, "");
  const glyph = size < GLYPH_BELOW;
  const motion = useMotionAllowed();
  const paused = usePaused(ref);
  usePointerPull(ref, !glyph && motion && !paused);

  const cls = ["wemi-av", className].filter(Boolean).join(" ");
  const eyes = glyph ? { rx: 1.7, ry: 2.3 } : { rx: 1.6, ry: 2.5 };
  return (
    <span
      ref={ref}
      className={cls}
      aria-hidden="true"
      style={{ width: size, height: size, ["--av-size" as string]: `${size}px` }}
      data-wemi-state={state}
      data-hue={hue}
      data-size={glyph ? "glyph" : undefined}
      data-still={still ? "" : undefined}
      data-active={still && active ? "" : undefined}
      data-paused={paused ? "" : undefined}
    >
      {!glyph && (
        <>
          <span className="wemi-av-glow" />
          <span className="wemi-av-glow-think" />
          <span className="wemi-av-shadow" />
          <span className="wemi-av-puffs">
            <span />
            <span />
            <span />
          </span>
        </>
      )}
      <span className="wemi-av-lift">
        <span className="wemi-av-breathe">
          <span className="wemi-av-lean">
            <svg viewBox="0 0 32 32" width={size} height={size} overflow="visible">
              {!glyph && (
                <defs>
                  <linearGradient id={`${id}-fill`} x1="0.1" y1="1" x2="0.95" y2="0">
                    <stop offset="0" stopColor="#4E1A24" />
                    <stop offset="0.42" stopColor="#8E2C3D" />
                    <stop offset="0.72" stopColor="#C24A5C" />
                    <stop offset="1" stopColor="#E9A383" />
                  </linearGradient>
                  <radialGradient id={`${id}-hi`} cx="0.34" cy="0.24" r="0.5">
                    <stop offset="0" stopColor="#fff" stopOpacity="0.42" />
                    <stop offset="1" stopColor="#fff" stopOpacity="0" />
                  </radialGradient>
                  <linearGradient id={`${id}-dark`} x1="0" y1="0" x2="0" y2="1">
                    <stop offset="0.5" stopColor="#1E060C" stopOpacity="0" />
                    <stop offset="1" stopColor="#1E060C" stopOpacity="0.3" />
                  </linearGradient>
                  <linearGradient id={`${id}-rim`} x1="0" y1="0" x2="0" y2="1">
                    <stop offset="0" stopColor="#fff" stopOpacity="0.5" />
                    <stop offset="0.42" stopColor="#fff" stopOpacity="0.08" />
                    <stop offset="1" stopColor="#fff" stopOpacity="0.04" />
                  </linearGradient>
                  <linearGradient id={`${id}-sheen`} x1="0" y1="0" x2="1" y2="0">
                    <stop offset="0" stopColor="#fff" stopOpacity="0" />
                    <stop offset="0.5" stopColor="#fff" stopOpacity="0.38" />
                    <stop offset="1" stopColor="#fff" stopOpacity="0" />
                  </linearGradient>
                  <clipPath id={`${id}-clip`}>
                    <path d={BODY} />
                  </clipPath>
                </defs>
              )}
              {glyph ? (
                <path className="wemi-av-body" d={BODY} fill="none" stroke="currentColor" strokeWidth={2.2} strokeLinejoin="round" />
              ) : (
                <g className="wemi-av-body">
                  <path d={BODY} fill={`url(#${id}-fill)`} />
                  <path d={BODY} fill={`url(#${id}-hi)`} />
                  <path d={BODY} fill={`url(#${id}-dark)`} />
                  <g clipPath={`url(#${id}-clip)`}>
                    <rect className="wemi-av-sheen" x={-12} y={-4} width={10} height={40} transform="skewX(-18)" fill={`url(#${id}-sheen)`} />
                  </g>
                  <path d={BODY} fill="none" stroke={`url(#${id}-rim)`} strokeWidth={0.7} />
                </g>
              )}
              <g className="wemi-av-antenna">
                <path d={ANTENNA} stroke={glyph ? "currentColor" : "#C24A5C"} strokeWidth={glyph ? 1.8 : 1.1} strokeLinecap="round" fill="none" />
                <circle cx={22.9} cy={1.95} r={1.45} fill={glyph ? "currentColor" : "#F2C4A4"} />
                {!glyph && <circle className="wemi-av-bead-hot" cx={22.9} cy={1.95} r={0.62 * 1.45} fill="#fff" />}
              </g>
              <g className="wemi-av-face">
                <g className="wemi-av-glance">
                  <g className="wemi-av-eyes">
                    <g className="wemi-av-blink">
                      <ellipse cx={12.7} cy={16.6} rx={eyes.rx} ry={eyes.ry} fill={glyph ? "currentColor" : "#fff"} />
                      <ellipse cx={19.3} cy={16.6} rx={eyes.rx} ry={eyes.ry} fill={glyph ? "currentColor" : "#fff"} />
                    </g>
                  </g>
                </g>
                {!glyph && (
                  <g className="wemi-av-dots">
                    {[12.1, 16, 19.9].map((cx) => (
                      <circle key={cx} className="wemi-av-dot" cx={cx} cy={16.8} r={1.55} fill="#fff" />
                    ))}
                  </g>
                )}
              </g>
            </svg>
          </span>
        </span>
      </span>
    </span>
  );
}

// The still glyph the sidebar's Wemi link uses as its icon.
export function WemiGlyph({ hue = "crimson", size = 18, className }: { hue?: AvatarHue; size?: number; className?: string }) {
  return <WemiAvatar hue={hue} size={Math.min(size, GLYPH_BELOW - 1)} still className={className} />;
}
