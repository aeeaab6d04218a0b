import { useEffect } from "react";
import { isDesktopShell } from "../platform";
import { readSetupLive } from "./api";
import { opensByItself } from "./model";
import { readSetupRecord } from "./store";

// The address the page started with, taken before the router replaces a bare one with Today.
const START_HASH = typeof window === "undefined" ? "" : window.location.hash;

// Opens the setup by itself, once per page load in the desktop program: on a bare address, when the
// setup was never completed and nothing is connected, and only when the student has not moved
// elsewhere while this was being checked. A failed read leaves the page where it is.
export function SetupAutoOpen() {
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    const at = window.location.hash;
    void (async () => {
      try {
        const [record, state] = await Promise.all([readSetupRecord(), readSetupLive()]);
        if (!live || window.location.hash !== at) return;
        if (opensByItself(START_HASH, record, state)) window.location.replace("#/wizard");
      } catch {
        // The setup stays closed.
      } finally {
        // Says that the check is over, for whoever waits on it (end-to-end tests do).
        if (live) document.documentElement.dataset.setupCheck = "done";
      }
    })();
    return () => {
      live = false;
    };
  }, []);
  return null;
}
