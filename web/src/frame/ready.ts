import { useEffect } from "react";

// End-to-end tests wait for this mark before they look at a window, so every surface sets it once
// its first render has reached the page.
export function markReady(): void {
  document.documentElement.dataset.tuvoraReady = "1";
}

export function ReadyMark(): null {
  useEffect(markReady, []);
  return null;
}
