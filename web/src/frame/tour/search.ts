import type { Box } from "./model";

// Finding a step's target on the page. Screens draw late (after a route change, after their data
// arrives), so the search runs every animation frame; a target that has not appeared after 1.2 s
// is given up on.

export const TARGET_WAIT_MS = 1200;

// The first element matching the selectors, tried in order, that has a size.
export function findTarget(selectors: readonly string[], root: ParentNode = document): HTMLElement | null {
  for (const selector of selectors) {
    for (const el of root.querySelectorAll<HTMLElement>(selector)) {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) return el;
    }
  }
  return null;
}

export type TargetState =
  | { kind: "looking" }
  | { kind: "found"; box: Box }
  // Not found in time: an optional step leaves the run, another is shown without a spotlight.
  | { kind: "dropped" }
  | { kind: "none" };

export interface SearchClock {
  now(): number;
  frame(run: () => void): () => void;
}

const browserClock: SearchClock = {
  now: () => performance.now(),
  frame(run) {
    const id = requestAnimationFrame(run);
    return () => cancelAnimationFrame(id);
  },
};

const sameBox = (a: Box, b: Box) => a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;

// Follows a step's target: reports "looking" until it appears, then its box whenever it moves.
// The first time it appears it is scrolled into view. Answers the function that stops the search.
export function watchTarget(
  selectors: readonly string[],
  optional: boolean,
  report: (state: TargetState) => void,
  clock: SearchClock = browserClock,
): () => void {
  if (selectors.length === 0) {
    report({ kind: "none" });
    return () => undefined;
  }
  const started = clock.now();
  let seen: Box | null = null;
  let cancel: () => void = () => undefined;
  let stopped = false;
  const tick = () => {
    if (stopped) return;
    const el = findTarget(selectors);
    if (el) {
      if (!seen) el.scrollIntoView?.({ block: "nearest", inline: "nearest" });
      const r = el.getBoundingClientRect();
      const box = { left: r.left, top: r.top, width: r.width, height: r.height };
      if (!seen || !sameBox(seen, box)) report({ kind: "found", box });
      seen = box;
    } else if (!seen && clock.now() - started >= TARGET_WAIT_MS) {
      report({ kind: optional ? "dropped" : "none" });
      return;
    }
    cancel = clock.frame(tick);
  };
  report({ kind: "looking" });
  tick();
  return () => {
    stopped = true;
    cancel();
  };
}
