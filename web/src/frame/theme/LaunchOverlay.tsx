import { useEffect, useRef, useState } from "react";
import { motionAllowed } from "../motion";
import { isDesktopShell } from "../platform";
import { AtmosphereBand } from "./AtmosphereBand";
import { useAtmosphere } from "./AtmosphereProvider";
import { groundIsDark } from "./colour";
import { playLaunch, type LaunchLook, type LaunchRun } from "./launch";
import { systemPrefersDark } from "./values";
import "./launch.css";

export type LaunchPlayer = (canvas: HTMLCanvasElement, look: LaunchLook) => LaunchRun;
export type LaunchPhase = "playing" | "holding" | "fading" | "gone";

// However the animation goes, the overlay never stays longer than this.
export const LAUNCH_FAILSAFE_MS = 12000;
export const LAUNCH_HOLD_MS = 120;
export const LAUNCH_FADE_MS = 360;

// Dark or light from the page's ground colour as the stylesheet resolved it (so a stored choice
// painted before the first frame counts), else from the platform's scheme.
export function launchIsDark(): boolean {
  const ground = getComputedStyle(document.documentElement).getPropertyValue("--ground");
  return groundIsDark(ground) ?? systemPrefersDark();
}

// The layer over the main window while the application loads: the word mark shatters and folds into
// the product mark, then the layer fades and removes itself. Only the desktop program shows it. While
// `loading`, the finished animation stays on its last frame, so the layer never uncovers a window
// whose screens are not in yet; the failsafe still ends it. `onStarted` is told once the animation
// no longer needs the page's thread to get going (at once in a window that opens hidden or when
// there is no overlay), so the rest of the page can load without delaying its first frame.
export function LaunchOverlay({
  player = playLaunch,
  loading = false,
  onStarted,
}: {
  player?: LaunchPlayer;
  loading?: boolean;
  onStarted?: () => void;
}) {
  const [phase, setPhase] = useState<LaunchPhase>(() => (isDesktopShell() ? "playing" : "gone"));
  const [played, setPlayed] = useState(false);
  const [look] = useState<LaunchLook>(() => ({ dark: launchIsDark(), reduced: !motionAllowed() }));
  const { atmosphere } = useAtmosphere();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const runRef = useRef<LaunchRun | null>(null);
  const shown = phase !== "gone";

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!shown || !canvas) {
      onStarted?.();
      return;
    }
    let live = true;
    const failsafe = setTimeout(() => {
      if (!live) return;
      onStarted?.();
      setPhase((p) => (p === "playing" ? "holding" : p));
    }, LAUNCH_FAILSAFE_MS);
    const run = player(canvas, look);
    runRef.current = run;
    if (document.visibilityState === "hidden") onStarted?.();
    else
      void run.started.then(() => {
        if (live) onStarted?.();
      });
    void run.done.then(() => {
      if (live) setPlayed(true);
    });
    return () => {
      live = false;
      clearTimeout(failsafe);
      run.stop();
      runRef.current = null;
    };
    // Plays once per page load: the overlay never comes back once gone.
  }, []);

  useEffect(() => {
    if (played && !loading) setPhase((p) => (p === "playing" ? "holding" : p));
  }, [played, loading]);

  useEffect(() => {
    // A worker that never answered is ended with the overlay.
    if (phase === "gone" && runRef.current) {
      runRef.current.stop();
      // The moment the student can use the page, for the start-up bench.
      if (typeof performance !== "undefined" && typeof performance.mark === "function") performance.mark("tuvora-launch-gone");
    }
    if (phase === "holding") {
      const t = setTimeout(() => setPhase("fading"), LAUNCH_HOLD_MS);
      return () => clearTimeout(t);
    }
    if (phase === "fading") {
      const t = setTimeout(() => setPhase("gone"), LAUNCH_FADE_MS);
      return () => clearTimeout(t);
    }
  }, [phase]);

  if (!shown) return null;
  return (
    <div
      className="launch-overlay"
      role="status"
      aria-label="Opening Tuvora"
      aria-busy={phase === "fading" ? "false" : "true"}
      data-launch={phase}
      data-scheme={look.dark ? "dark" : "light"}
    >
      {atmosphere !== "off" && <AtmosphereBand shape="full" />}
      <canvas ref={canvasRef} className="launch-overlay__canvas" />
    </div>
  );
}
