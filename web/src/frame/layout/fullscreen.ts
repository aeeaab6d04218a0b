import { useEffect } from "react";
import { isDesktop } from "../../shell";
import { windowIsFullscreen } from "./api";

// The title bar's room is not needed in full screen. When the window covers the whole screen
// width and nearly all its height, the frame asks the window whether it is in full screen and
// marks the root with data-fullscreen accordingly; checked at start and after each resize, at most
// once per animation frame.

const HEIGHT_SLACK_PX = 48;

export function coversScreen(win: { outerWidth: number; outerHeight: number }, screen: { width: number; height: number }): boolean {
  return win.outerWidth >= screen.width && win.outerHeight >= screen.height - HEIGHT_SLACK_PX;
}

export function useFullscreenFlag(): void {
  useEffect(() => {
    if (!isDesktop()) return;
    const root = document.documentElement;
    let live = true;
    let frame = 0;
    let asked = 0;
    const check = async () => {
      const turn = ++asked;
      const full = coversScreen(window, window.screen) && (await windowIsFullscreen());
      if (!live || turn !== asked) return;
      if (full) root.setAttribute("data-fullscreen", "");
      else root.removeAttribute("data-fullscreen");
    };
    const onResize = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        void check();
      });
    };
    void check();
    window.addEventListener("resize", onResize);
    return () => {
      live = false;
      if (frame) cancelAnimationFrame(frame);
      window.removeEventListener("resize", onResize);
    };
  }, []);
}
