import { afterEach, describe, expect, it, vi } from "vitest";
import { TARGET_WAIT_MS, findTarget, watchTarget, type SearchClock, type TargetState } from "./search";

// A clock whose frames run only when the test says so.
function manualClock() {
  let t = 0;
  let pending: (() => void) | null = null;
  const clock: SearchClock = {
    now: () => t,
    frame(run) {
      pending = run;
      return () => {
        if (pending === run) pending = null;
      };
    },
  };
  const advance = (ms: number) => {
    t += ms;
    const run = pending;
    pending = null;
    run?.();
  };
  return { clock, advance, waiting: () => pending !== null };
}

function place(attr: string, box: { left: number; top: number; width: number; height: number } | null) {
  const el = document.createElement("div");
  el.setAttribute("data-tour", attr);
  el.getBoundingClientRect = () => (box ? { ...box, x: box.left, y: box.top, right: box.left + box.width, bottom: box.top + box.height } : new DOMRect()) as DOMRect;
  el.scrollIntoView = vi.fn();
  document.body.append(el);
  return el;
}

afterEach(() => document.body.replaceChildren());

describe("finding a step's target", () => {
  it("takes the first selector that matches an element with a size", () => {
    place("study-write", null);
    const notes = place("study-notes", { left: 10, top: 10, width: 100, height: 50 });
    place("nav-study", { left: 0, top: 0, width: 10, height: 10 });
    expect(findTarget(['[data-tour="study-write"]', '[data-tour="study-notes"]', '[data-tour="nav-study"]'])).toBe(notes);
    expect(findTarget(['[data-tour="talk"]'])).toBeNull();
  });

  it("drops a missing optional target after 1.2 s, and shows another step without a spotlight", () => {
    for (const [optional, last] of [
      [true, "dropped"],
      [false, "none"],
    ] as const) {
      const { clock, advance, waiting } = manualClock();
      const states: TargetState["kind"][] = [];
      watchTarget(['[data-tour="talk"]'], optional, (s) => states.push(s.kind), clock);
      advance(TARGET_WAIT_MS - 1);
      expect(states).toEqual(["looking"]);
      advance(1);
      expect(states).toEqual(["looking", last]);
      expect(waiting()).toBe(false);
    }
  });

  it("follows a target that appears late, scrolling it into view once", () => {
    const { clock, advance } = manualClock();
    const states: TargetState[] = [];
    const stop = watchTarget(['[data-tour="talk"]'], true, (s) => states.push(s), clock);
    advance(600);
    const el = place("talk", { left: 20, top: 30, width: 40, height: 50 });
    advance(16);
    advance(16);
    el.getBoundingClientRect = () => ({ left: 20, top: 10, width: 40, height: 50 }) as DOMRect;
    advance(TARGET_WAIT_MS);
    expect(states).toEqual([
      { kind: "looking" },
      { kind: "found", box: { left: 20, top: 30, width: 40, height: 50 } },
      { kind: "found", box: { left: 20, top: 10, width: 40, height: 50 } },
    ]);
    expect(el.scrollIntoView).toHaveBeenCalledTimes(1);
    expect(el.scrollIntoView).toHaveBeenCalledWith({ block: "nearest", inline: "nearest" });
    stop();
  });

  it("a step without a target reports none at once", () => {
    const states: string[] = [];
    watchTarget([], false, (s) => states.push(s.kind), manualClock().clock);
    expect(states).toEqual(["none"]);
  });
});
