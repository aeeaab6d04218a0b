// The face the orb and the popover show: the avatar with the companion's states folded into its
// own. Working and searching are thinking; a nudge plays a short swell, restarted on every nudge;
// "found" adds a small dot at the top right.
import { useEffect, useRef, useState } from "react";
import { onNudge } from "./bridge";
import { WemiAvatar, type AvatarHue } from "./WemiAvatar";

export const NUDGE_MS = 2400;

export function avatarStateOf(face: string): "thinking" | "idle" {
  return face === "working" || face === "searching" ? "thinking" : "idle";
}

export function CompanionFace({ face, size, hue }: { face: string; size: number; hue?: AvatarHue }) {
  const ref = useRef<HTMLSpanElement>(null);
  // Re-adding the class restarts the swell, so a second nudge plays it again.
  useEffect(() => {
    const el = ref.current;
    if (!el || face !== "nudge") return;
    el.classList.remove("wemi-nudge");
    void el.offsetWidth;
    el.classList.add("wemi-nudge");
  });
  return (
    <span ref={ref} className={face === "nudge" ? "wemi-face wemi-nudge" : "wemi-face"} data-wemi-companion="" data-face={face}>
      <WemiAvatar state={avatarStateOf(face)} size={size} hue={hue} />
      {face === "found" && <span className="wemi-found-dot" aria-hidden="true" />}
    </span>
  );
}

// The face at rest is "breathing"; a nudge turns it to "nudge" until NUDGE_MS after the last one.
export function useNudgedFace(): string {
  const [face, setFace] = useState("breathing");
  // A second nudge while nudging still re-renders, so the face restarts its swell.
  const [, setCount] = useState(0);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = onNudge(() => {
      clearTimeout(timer);
      setFace("nudge");
      setCount((n) => n + 1);
      timer = setTimeout(() => setFace("breathing"), NUDGE_MS);
    });
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, []);
  return face;
}
